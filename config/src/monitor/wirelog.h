#pragma once
// The protocol monitor's memory: the last lines on the wire, fed by the
// device link control's wire tap, as a table model (Qt Core only). Lines
// gather in a queue and enter the table in batches on a timer, so a flood
// costs one row insertion per batch, not one per line. At most kCapacity
// lines are kept; the oldest go first.
#include "linkctl/protocol.h"
#include "tapsession.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace vcfg::monitor {

// What one row holds: compact, its words made only when shown.
struct WireLine {
    std::int64_t timeUs = 0; // since the port was opened
    enum class Dir : std::uint8_t { Sent, Received, Opened } dir = Dir::Sent;
    linkctl::protocol::LineKind kind = linkctl::protocol::LineKind::Unknown;
    bool hasHeader = false;
    std::int32_t channel = 0;
    std::int32_t code = 0;
    std::string_view field; // static text of the protocol core; empty when none
    QByteArray raw;
};

class WireLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kCapacity = 100000;
    // A received line that never ends is shown once it is this long.
    static constexpr int kLongestPartial = 1024;
    enum Column { Time, Direction, Raw, Meaning, ColumnCount };

    explicit WireLogModel(QObject* parent = nullptr, int capacity = kCapacity);

    // One call of the wire tap (QZ5WireDirection, monotonic µs, bytes).
    void append(int direction, std::uint64_t timestampUs, const char* bytes, std::size_t size);
    // Moves what waits into the table now (the timer does it every batchMs).
    void flush();
    void setBatchInterval(int ms) { timer_.setInterval(ms); }
    // While paused, lines wait (the newest kCapacity of them) and the table
    // stays as it is.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void clear();

    int capacity() const { return capacity_; }
    int pendingCount() const { return static_cast<int>(pending_.size()); }
    const WireLine& line(int row) const { return ring_[static_cast<std::size_t>((head_ + row) % capacity_)]; }

    // The row in words, and rows as text (tab-separated) or CSV with a header.
    static QString TimeText(const WireLine& l);
    static QString DirectionText(const WireLine& l);
    static QString RawText(const WireLine& l);
    static QString MeaningText(const WireLine& l);
    QString rowsAsText(const QList<int>& rows) const;
    QString rowsAsCsv(const QList<int>& rows) const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : size_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void appendLine(int direction, std::uint64_t sinceOriginUs, std::string_view data);
    void enqueue(WireLine line);

    int capacity_;
    std::vector<WireLine> ring_;
    int head_ = 0; // row 0
    int size_ = 0;
    std::deque<WireLine> pending_;
    linkctl::trace::TapSession session_{kLongestPartial};
    bool paused_ = false;
    QTimer timer_;
};

// The monitor's filters over the log: output, field, direction, pings.
class WireLogFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr int kAnyOutput = -1; // 0: the device as a whole
    explicit WireLogFilter(QObject* parent = nullptr);
    void setOutput(int channel);
    void setField(const QString& field); // empty: every field
    void setDirection(int direction);    // -1 both, else QZ5_WIRE_SENT / QZ5_WIRE_RECEIVED
    void setHidePings(bool hide);
    bool hidePings() const { return hidePings_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int output_ = kAnyOutput;
    QString field_;
    int direction_ = -1;
    bool hidePings_ = true;
};

} // namespace vcfg::monitor
