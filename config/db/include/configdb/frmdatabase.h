#pragma once
// The parameter table window frmDataBase ("PID Table"): one record of the
// library's table at a time in bound text boxes, browsing, Add, Delete and
// Assign. The record set and the names are the RecordLibrary's
// (recordlibrary.h); the window is made only to be shown, modeless, by
// Database, View.... Beside it: the loads of the library with their
// once-per-run reports, which the editor and the main timer use without a
// window.
#include "configcore/device.h"
#include "configcore/recordtransfer.h"
#include "configdb/datacontrol.h"
#include "configdb/library.h"
#include "configdb/recordlibrary.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace Ui {
class frmDataBase;
}

namespace vcfg::db {

// How a table that cannot be opened at set-up is reported.
enum class OpenReport {
    Always,          // the user asked for the table: said every time, at once
    OncePerRun,      // a load nobody asked for: said only when nothing was said yet
    OncePerRunLater, // as OncePerRun, but after the current event (the main
                     // timer's tick must not wait on the box)
};

class frmDataBase : public QDialog {
    Q_OBJECT
public:
    // Creating the window runs its set-up: the library is loaded when it is
    // not (LoadLibrary: the table opened, the names scanned; a table that
    // cannot be opened is reported as `report` says, centred on askedBy's
    // window when that is on screen), then the scroll bar range.
    explicit frmDataBase(RecordLibrary& library, QWidget* parent = nullptr, OpenReport report = OpenReport::Always,
                         QWidget* askedBy = nullptr);
    ~frmDataBase() override;

    static constexpr int kFields = static_cast<int>(kSettingCount) + 1; // the key's box and one per setting
    // Control arrays: txtFields(0..19) bound to the table's columns, and their
    // labels lblLabels (nullptr for the hidden fields 0, 12, 17, 18).
    std::array<QLineEdit*, kFields> txtFields{};
    std::array<QLabel*, kFields> lblLabels{};
    DataControl* Data1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdRefresh = nullptr; // reads the records again
    QLabel* lblLibrary = nullptr;      // names the library in use, never its password
    QPushButton* Command1 = nullptr; // "Assign"
    QLabel* RecordLabel = nullptr;
    QToolButton* cmdMoveFirst = nullptr;
    QToolButton* cmdMoveLast = nullptr;
    QScrollBar* HScroll1 = nullptr;

    RecordLibrary& library() { return library_; }
    RecordSet& records() { return library_.records(); }
    // False once set-up or activation failed (the database is unusable).
    bool usable() const { return library_.usable(); }
    // Runs the set-up again for the user (askedBy) after it failed, reporting
    // a failure again.
    void Retry(QWidget* askedBy);

    // The current record's entries as its boxes hold them, and the boxes
    // set from entries (the key box is left alone).
    RecordEntries Entries() const;
    void SetEntries(const RecordEntries& entries);

    // Add's copy of the current record, as the settings its entries stand
    // for; kept until the next Add.
    const ChannelSettings& addScratch() const { return addScratch_; }

    // The device Assign writes to; without one Assign sends nothing.
    void setDevice(Device* device) { device_ = device; }

    // Handlers.
    void Form_Activate();
    void cmdMoveFirst_Click();
    void cmdMoveLast_Click();
    void HScroll1_Change();
    void Data1_Reposition();
    void Data1_Validate(int action);
    void Data1_Error(int engineError, bool* showEngineMessage);
    void cmdAdd_Click();
    void cmdDelete_Click();
    void Command1_Click();
    void cmdClose_Click();
    void cmdRefresh_Click();

    // Unloads the window: the library writes the current record and is
    // unloaded, RecordListStale is set, and the window goes away.
    void Unload();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc closes the window as Close does

private:
    void SetUp();
    void BuildFields();
    QString RecordText() const;

    std::unique_ptr<Ui::frmDataBase> ui;
    RecordLibrary& library_;
    OpenReport report_;
    QPointer<QWidget> askedBy_;
    bool unloaded_ = false;
    ChannelSettings addScratch_;
    QPointer<Device> device_;
};

// The library for a user that needs its table: loaded when it is not (a
// table that cannot be opened is said as `report` says, by default once per
// run). Its engine errors outside a load are said as the window says them,
// by the window while one is loaded.
RecordLibrary& LoadLibrary(RecordLibrary& library, OpenReport report = OpenReport::OncePerRun,
                           QWidget* askedBy = nullptr);
// The user's own request for the table (Database, View... and the editor's
// opening): loads it, or loads again one whose load failed; a failure is
// said every time, centred on askedBy's window.
RecordLibrary& RequestLibrary(RecordLibrary& library, QWidget* askedBy);
// Unloads the library (and the window when loaded) and sets RecordListStale.
void UnloadLibrary(RecordLibrary& library);

// The window as a loaded form: at most one exists at a time.
frmDataBase* LoadedDataBase(); // nullptr when not loaded
// The window, loaded (not shown) over the library when it is not.
frmDataBase& LoadDataBase(RecordLibrary& library);
void UnloadDataBase(); // unloads it when loaded
// Database, View...: requests the library and shows the window modeless, its
// Assign writing to the device.
void ShowDataBase(Device& device, RecordLibrary& library, QWidget* parent);
// The window, when it is loaded, assigns to `device` from now on.
void RetargetDataBase(Device& device);

// Main timer step: loads the library if needed (a table that cannot be
// opened is said once per run, after the tick), scans its names, moves to
// the first record and clears RecordListStale (also on failure, so a table
// that cannot be read is not tried on every tick).
bool RebuildRecordList(RecordLibrary& library);

// Writes the library's current record to output ch (1..16) as AssignRecord
// does, saying why when it cannot go; the record (and the window's boxes)
// then hold the name and message as sent. Loads the library when needed.
void WriteRecordToChannel(Device& device, RecordLibrary& library, int ch);

} // namespace vcfg::db
