/*
 * Turns bytes from the wire tap into decoded table rows and decides which of them a view shows.
 * append feeds the session, whose entries become WireLines in pending_; flush, run by the timer or
 * on resuming, moves them into a ring where head_ is row 0. The words of a row are made from its
 * stored bytes only on request, for display and export alike, while the filter reads the WireLine
 * itself. No lock guards the queue or the ring, so append and flush must share a thread.
 */
#include "wirelog.h"

#include "linkctl/wiretap.h"

#include <QStringList>

#include <utility>

namespace vcfg::monitor {

namespace protocol = linkctl::protocol;

namespace {

// Quotes a field only when a comma, quote or newline would break the row; inner quotes are
// doubled, so a,"b" becomes "a,""b""".
QString csvField(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))) return s;
    QString q = s;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// A capacity of zero or less becomes 1, since ring positions are taken modulo capacity_ and the
// ring needs at least one slot.
WireLogModel::WireLogModel(QObject* parent, int capacity)
    : QAbstractTableModel(parent), capacity_(capacity > 0 ? capacity : 1) {
    ring_.resize(static_cast<std::size_t>(capacity_));
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &WireLogModel::flush);
    timer_.start();
}

void WireLogModel::append(int direction, std::uint64_t timestampUs, const char* bytes, std::size_t size) {
    // A line that came in pieces is one row, timed by its first piece; a
    // line end that came late is a row of its own, timed when it came.
    session_.feed(direction, timestampUs, std::string_view(bytes, size), [this](const linkctl::trace::WireEntry& e) {
        // An opened entry holds no line to decode: its bytes are kept as the port name for
        // MeaningText, and timeUs stays 0.
        if (e.direction == QZ5_WIRE_OPENED) {
            WireLine l;
            l.dir = WireLine::Dir::Opened;
            l.raw = QByteArray(e.bytes.data(), static_cast<qsizetype>(e.bytes.size()));
            enqueue(std::move(l));
            return;
        }
        appendLine(e.direction, e.lineStartUs, e.bytes);
    });
}

void WireLogModel::appendLine(int direction, std::uint64_t sinceOriginUs, std::string_view data) {
    // The row needs its own copy, as data is only a view and the text is made from raw long after
    // this call.
    QByteArray raw(data.data(), static_cast<qsizetype>(data.size()));
    const auto dir = direction == QZ5_WIRE_SENT ? protocol::Direction::Sent : protocol::Direction::Received;
    const protocol::DecodedLine d = protocol::DecodeLine(dir, std::string_view(raw.constData(), raw.size()));
    WireLine l;
    l.timeUs = static_cast<std::int64_t>(sinceOriginUs);
    l.dir = direction == QZ5_WIRE_SENT ? WireLine::Dir::Sent : WireLine::Dir::Received;
    l.kind = d.kind;
    l.hasHeader = d.hasHeader;
    l.channel = d.channel;
    l.code = d.code;
    l.field = d.field;
    l.raw = std::move(raw);
    enqueue(std::move(l));
}

// The queue never stays longer than capacity_, so while paused it sheds its oldest lines; flush
// relies on this bound to fit a whole batch into the ring.
void WireLogModel::enqueue(WireLine line) {
    pending_.push_back(std::move(line));
    // Lines that could never be shown are not kept waiting.
    if (pending_.size() > static_cast<std::size_t>(capacity_)) pending_.pop_front();
}

void WireLogModel::flush() {
    // An empty batch must stop here, because beginInsertRows needs a last row no smaller than the
    // first.
    if (paused_ || pending_.empty()) return;
    const int n = static_cast<int>(pending_.size());
    // The oldest rows make room first: removal then insertion, one batch each.
    const int overflow = size_ + n - capacity_;
    // With capacity 5, 4 rows held and 3 waiting, overflow is 2: rows 0 and 1 go, head_ moves on
    // by 2, and the new lines become rows 2 to 4.
    if (overflow > 0) {
        const int drop = std::min(overflow, size_);
        if (drop > 0) {
            beginRemoveRows({}, 0, drop - 1);
            for (int i = 0; i < drop; ++i) ring_[static_cast<std::size_t>((head_ + i) % capacity_)] = WireLine{};
            head_ = (head_ + drop) % capacity_;
            size_ -= drop;
            endRemoveRows();
        }
    }
    beginInsertRows({}, size_, size_ + n - 1);
    for (WireLine& l : pending_) {
        ring_[static_cast<std::size_t>((head_ + size_) % capacity_)] = std::move(l);
        ++size_;
    }
    pending_.clear();
    endInsertRows();
}

void WireLogModel::setPaused(bool paused) {
    paused_ = paused;
    if (!paused_) flush();
}

// Lines still waiting are discarded too, even while paused, so nothing queued earlier turns up in
// the emptied table.
void WireLogModel::clear() {
    beginResetModel();
    for (int i = 0; i < size_; ++i) ring_[static_cast<std::size_t>((head_ + i) % capacity_)] = WireLine{};
    head_ = 0;
    size_ = 0;
    pending_.clear();
    endResetModel();
}

// Microseconds become milliseconds with one decimal: 1234567 gives "1234.6".
QString WireLogModel::TimeText(const WireLine& l) {
    return QString::number(static_cast<double>(l.timeUs) / 1000.0, 'f', 1);
}

QString WireLogModel::DirectionText(const WireLine& l) {
    switch (l.dir) {
    case WireLine::Dir::Sent: return QStringLiteral("\u2192");
    case WireLine::Dir::Received: return QStringLiteral("\u2190");
    case WireLine::Dir::Opened: break;
    }
    return QStringLiteral("\u00b7");
}

QString WireLogModel::RawText(const WireLine& l) {
    return QString::fromStdString(protocol::VisibleBytes(std::string_view(l.raw.constData(), l.raw.size())));
}

// The line is decoded again from raw on each call, so rows nobody looks at cost no text.
QString WireLogModel::MeaningText(const WireLine& l) {
    const std::string_view raw(l.raw.constData(), l.raw.size());
    if (l.dir == WireLine::Dir::Opened)
        return QStringLiteral("Port %1 opened").arg(QString::fromStdString(protocol::VisibleBytes(raw)));
    const auto dir = l.dir == WireLine::Dir::Sent ? protocol::Direction::Sent : protocol::Direction::Received;
    return QString::fromStdString(protocol::DescribeLine(protocol::DecodeLine(dir, raw)));
}

QVariant WireLogModel::data(const QModelIndex& index, int role) const {
    // line() checks no bounds and wraps modulo capacity_, so a row past size_ would reach an
    // unused or wrong slot.
    if (!index.isValid() || index.row() >= size_) return {};
    const WireLine& l = line(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case Time: return TimeText(l);
        case Direction: return DirectionText(l);
        case Raw: return RawText(l);
        case Meaning: return MeaningText(l);
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() <= Direction)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant WireLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time: return QStringLiteral("Time (ms)");
    case Direction: return QStringLiteral("Dir");
    case Raw: return QStringLiteral("Line");
    case Meaning: return QStringLiteral("Meaning");
    default: return {};
    }
}

QString WireLogModel::rowsAsText(const QList<int>& rows) const {
    QString out;
    for (int r : rows) {
        if (r < 0 || r >= size_) continue;
        const WireLine& l = line(r);
        out += TimeText(l) + QLatin1Char('\t') + DirectionText(l) + QLatin1Char('\t') + RawText(l) + QLatin1Char('\t') +
               MeaningText(l) + QLatin1Char('\n');
    }
    return out;
}

QString WireLogModel::rowsAsCsv(const QList<int>& rows) const {
    QString out = QStringLiteral("time_ms,direction,line,meaning\n");
    for (int r : rows) {
        if (r < 0 || r >= size_) continue;
        const WireLine& l = line(r);
        const QString dir = l.dir == WireLine::Dir::Sent       ? QStringLiteral("sent")
                            : l.dir == WireLine::Dir::Received ? QStringLiteral("received")
                                                               : QStringLiteral("opened");
        // Time and direction go unquoted because neither can contain a comma: QString::number
        // ignores the locale and writes a point.
        out += TimeText(l) + QLatin1Char(',') + dir + QLatin1Char(',') + csvField(RawText(l)) + QLatin1Char(',') +
               csvField(MeaningText(l)) + QLatin1Char('\n');
    }
    return out;
}

// ---- filter ---------------------------------------------------------------

WireLogFilter::WireLogFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void WireLogFilter::setOutput(int channel) {
    output_ = channel;
    invalidateRowsFilter();
}
void WireLogFilter::setField(const QString& field) {
    field_ = field;
    invalidateRowsFilter();
}
void WireLogFilter::setDirection(int direction) {
    direction_ = direction;
    invalidateRowsFilter();
}
void WireLogFilter::setHidePings(bool hide) {
    hidePings_ = hide;
    invalidateRowsFilter();
}

// A row must pass every filter that is set. The cast is unchecked, so the source model has to be a
// WireLogModel.
bool WireLogFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const auto* log = static_cast<const WireLogModel*>(sourceModel());
    const WireLine& l = log->line(sourceRow);
    if (hidePings_ && linkctl::trace::IsPing(l.kind)) return false;
    // With -1 neither test applies and opened rows pass; choosing one direction hides them.
    if (direction_ == QZ5_WIRE_SENT && l.dir != WireLine::Dir::Sent) return false;
    if (direction_ == QZ5_WIRE_RECEIVED && l.dir != WireLine::Dir::Received) return false;
    if (output_ != kAnyOutput) {
        // A line without a header counts as output 0. Opened rows belong to no output, so even
        // output 0 hides them.
        const int channel = l.hasHeader ? l.channel : 0;
        if (channel != output_ || l.dir == WireLine::Dir::Opened) return false;
    }
    // Rows without a field, opened ones included, disappear once a field is chosen.
    if (!field_.isEmpty() && QLatin1String(l.field.data(), static_cast<qsizetype>(l.field.size())) != field_)
        return false;
    return true;
}

} // namespace vcfg::monitor
