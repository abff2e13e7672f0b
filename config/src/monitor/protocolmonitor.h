#pragma once
// View → Protocol Monitor: a dock window over the wire tap of the device
// link control — every line on the wire with its time since the port was
// opened, its direction, its bytes with control characters visible and
// what it means; filters, Pause, Clear, Copy selected, Save as….
#include "wirelog.h"

#include "host/dispatch.h"
#include "linkctl/wiretap.h"

#include <QDockWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QTableView;
class QToolButton;

namespace vcfg::monitor {

class ProtocolMonitor : public QDockWidget {
    Q_OBJECT
public:
    // Taps the module that made `control`, when that module exports the tap
    // (nullptr: nothing to tap; the window says so).
    // Rows of the table a docked monitor keeps in view.
    static constexpr int kRowsInView = 10;
    explicit ProtocolMonitor(host::Control* control, QWidget* parent = nullptr);
    ~ProtocolMonitor() override; // removes the tap

    bool tapped() const { return tap_ != nullptr; }
    WireLogModel& log() { return *log_; }
    WireLogFilter& filter() { return *filter_; }
    QTableView& table() { return *table_; }

    void copySelected();
    // Writes the rows the filters show; CSV when csv, else text. False with
    // a message shown when the file cannot be written.
    bool saveTo(const QString& path, bool csv);
    void saveAs();

private:
    static void onWire(void* self, int direction, std::uint64_t us, const unsigned char* bytes, std::size_t size);
    QList<int> shownSourceRows(bool selectedOnly) const;
    void updateCount();

    QZ5SetWireObserverFn tap_ = nullptr;
    WireLogModel* log_;
    WireLogFilter* filter_;
    QTableView* table_;
    QLabel* count_;
    QComboBox* output_;
    QComboBox* field_;
    QComboBox* direction_;
    QCheckBox* hidePings_;
    QToolButton* pause_;
};

// Shows the main window's protocol monitor, making it (docked at the
// bottom) the first time. The tap stays on from then until the window goes.
ProtocolMonitor* ShowProtocolMonitor(QMainWindow* window, host::Control* control);

} // namespace vcfg::monitor
