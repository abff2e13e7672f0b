#pragma once
// File, Import Device Settings: the difference between a settings file and
// what was last read from the device, one row per setting with a check box,
// all checked; Write Checked writes only the checked rows and then shows, row
// by row, what the device kept. The difference, the write and its checks are
// the core's (settingsdiff.h, settingstransfer.h); this window shows them.
#include "settingstransfer.h"

#include <QDialog>

#include <vector>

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
    ImportDialog(LinkSession& session, const QString& fileName, std::vector<settings::Change> changes,
                 QWidget* parent = nullptr);
    ~ImportDialog() override;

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
