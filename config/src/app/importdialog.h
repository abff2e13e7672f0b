#pragma once
// File, Import Device Settings: the difference between a settings file and
// what was last read from the device, one row per setting with a check box,
// all checked; Write Checked writes only the checked rows and then shows, row
// by row, what the device kept. The difference, the write and its checks are
// the core's (settingsdiff.h, settingstransfer.h); this window shows them.
//
// Reconcile, on connecting while a settings file is open: the same rows
// between the file and the device just read, each with a choice, write the
// file's value or keep the device's (all from file, all from device); Apply
// writes the rows chosen from the file, the same verified write, and the
// owner takes the rows chosen from the device into the file. Cancel before
// Apply sends nothing.
#include "configcore/settingstransfer.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace vcfg {

class LinkSession;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Import, Reconcile };
    ImportDialog(LinkSession& session, const QString& fileName, std::vector<settings::Change> changes,
                 QWidget* parent = nullptr, Mode mode = Mode::Import);
    ~ImportDialog() override;

    // Reconcile: the row's choice; true writes the file's value.
    void chooseFile(int row, bool file);
    bool fileChosen(int row) const;
    void chooseAll(bool file);
    // Apply has been pressed: the file's rows were written.
    bool applied() const { return applied_; }
    // The rows chosen from the device, in row order.
    std::vector<settings::Change> keptFromDevice() const;

    QTableWidget* table() const { return table_; }
    // Reason, journaled with the rows written; the process remembers it.
    QLineEdit* reason() const { return reason_; }
    // Edit, Undo Last Write: the rows put back what `session` changed; the
    // settings a later session changed again are named above them. The
    // reason is "undo of session <id>" unless typed, and is not remembered.
    void setUndo(const QString& session, const QStringList& changedLater);
    // Writes the checked rows; the results follow as the echoes arrive.
    void writeChecked();
    // Ends the wait for echoes: what has not been echoed counts as refused.
    void finish();
    const settings::SettingsWriter& writer() const { return writer_; }

    static constexpr int kEchoWaitMs = 5000;

private:
    void poll();

    LinkSession& session_;
    Mode mode_;
    bool applied_ = false;
    std::vector<QComboBox*> choices_;
    std::vector<QPushButton*> allButtons_;
    std::vector<settings::Change> changes_;
    settings::SettingsWriter writer_;
    std::vector<int> written_; // row of each write
    QTableWidget* table_ = nullptr;
    QLabel* intro_ = nullptr;
    QLineEdit* reason_ = nullptr;
    bool undo_ = false;
    QString rememberedReason_; // the process's reason before an undo's
    QLabel* summary_ = nullptr;
    QPushButton* write_ = nullptr;
    QTimer* poll_ = nullptr;
    int waitedMs_ = 0;
};

} // namespace vcfg
