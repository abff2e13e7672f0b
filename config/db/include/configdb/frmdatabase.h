#pragma once
// The parameter table window frmDataBase ("PID Table"): one record of the
// table at a time in bound text boxes, browsing, Add, Delete and Assign, and
// the record-name scan that the output editor and the main timer rely on.
// The window owns the open database. It is loaded (created) hidden by the
// editor and the main timer and shown modeless by Database, View...
#include "configdb/datacontrol.h"
#include "configdb/library.h"
#include "device.h"
#include "recordtransfer.h"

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
    // Creating the window runs its set-up: the data control opens the table
    // of the library (the configured one unless another is given), then
    // ScanRecordNames and the scroll bar range. A table that cannot be opened
    // is reported as `report` says, centred on askedBy's window when that is
    // on screen.
    explicit frmDataBase(const QString& library = ConfiguredLibrary(), QWidget* parent = nullptr,
                         OpenReport report = OpenReport::Always, QWidget* askedBy = nullptr);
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

    RecordSet& records() { return Data1->recordset(); }
    // False once set-up or activation failed (the database is unusable).
    bool usable() const { return usable_; }
    // Runs the set-up again for the user (askedBy) after it failed, reporting
    // a failure again.
    void Retry(QWidget* askedBy);

    // The current record's entries as its boxes hold them, and the boxes
    // set from entries (the key box is left alone).
    RecordEntries Entries() const;
    void SetEntries(const RecordEntries& entries);

    // Rebuilds RecordNames / RecordNameCount from the table as it now stands
    // (records others added included) and leaves the table on its first
    // record. False when the table cannot be read or
    // holds no record.
    bool ScanRecordNames();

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

    // Unloads the window: the data control writes the current record and
    // closes, RecordListStale is set, and the window goes away.
    void Unload();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc closes the window as Close does

private:
    void SetUp();
    void ReportSetUpFailure(const QString& text);
    void BuildFields();
    void MarkUnusable();
    QString RecordText() const;

    std::unique_ptr<Ui::frmDataBase> ui;
    QString file_;
    OpenReport report_;
    QPointer<QWidget> askedBy_;
    bool settingUp_ = false;
    bool usable_ = true;
    bool unloaded_ = false;
    ChannelSettings addScratch_;
    QPointer<Device> device_;
};

// The window as a loaded form: at most one exists at a time.
frmDataBase* LoadedDataBase(); // nullptr when not loaded
// Loads it, hidden, when not loaded; a table that cannot be opened is said
// once per run (OpenReport::OncePerRun).
frmDataBase& LoadDataBase();
// The user's own request for the table (Database, View... and the editor's
// opening): loads it, hidden, or runs the set-up of a loaded window whose
// table failed again; a failure is said every time, centred on askedBy's
// window.
frmDataBase& RequestDataBase(QWidget* askedBy);
void UnloadDataBase();              // unloads it when loaded
// Database, View...: requests it and shows it modeless, its Assign writing to
// the device.
void ShowDataBase(Device& device, QWidget* parent);
// The table window, when it is loaded, assigns to `device` from now on.
void RetargetDataBase(Device& device);

// Main timer step: loads the window hidden if needed (a table that cannot be
// opened is said once per run, after the tick), runs ScanRecordNames, moves
// to the first record and clears RecordListStale (also on failure, so a
// table that cannot be read is not tried on every tick).
bool RebuildRecordList();

// Writes the current record of frmDataBase to output ch (1..16) as
// AssignRecord does, saying why when it cannot go; the boxes then show the
// name and message as sent. Loads the window hidden when needed.
void WriteRecordToChannel(Device& device, int ch);

} // namespace vcfg::db
