// Edit, Undo Last Write and View, Change Journal against the real control and
// vantor-sim: an import with a reason, its snapshot, the undo dialog listing
// what it puts back, the simulator receiving exactly those puts, and the
// journal window's filters and "Undo this session".
#include "testenv.h"

#include "configcore/journal.h"
#include "importdialog.h"
#include "journalwindow.h"
#include "simlink.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>

namespace vcfg::test {
namespace {

class UndoWindow : public ConfigTest {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(QStringList{"--no-live", "--log", dir.filePath("sim.log")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        PointComAt(1, sim->pty());
        WritePort(" 1");
        journal::Enable(JournalPath());
    }
    void TearDown() override {
        window.reset();
        sim.reset();
        journal::Enable(QString());
    }
    QString JournalPath() const { return dir.filePath("state/vantor/journal.log"); }
    QStringList JournalLines() const {
        QFile f(JournalPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Setting lines the simulator received ("QZ5 c,k,v" with c > 0).
    QStringList SettingLinesSent() const {
        QFile f(dir.filePath("sim.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        static const QRegularExpression setting("^QZ5 [1-9][0-9]*,");
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts).filter(setting);
    }
    void ConnectAndRead() {
        window = std::make_unique<Form1>();
        ASSERT_NE(window->control(), nullptr) << prompts->texts().join("; ").toStdString();
        window->show();
        window->findChild<QAction*>("mnuConnect")->trigger();
        ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 10000)) << "no whole read";
    }
    // Answers the next dialog (import or undo): its rows as "Output Field Value",
    // then, with a reason typed when given, Write Checked and its echoes.
    void WriteNextDialog(QStringList* rows, const QString& reason = {}) {
        prompts->answerDialog([rows, reason](QDialog& d) {
            auto& dialog = dynamic_cast<ImportDialog&>(d);
            QTableWidget* t = dialog.table();
            for (int r = 0; r < t->rowCount(); ++r)
                *rows << t->item(r, 1)->text() + " " + t->item(r, 2)->text() + " " + t->item(r, 4)->text();
            if (!reason.isEmpty()) dialog.reason()->setText(reason);
            dialog.writeChecked();
            auto* summary = dialog.findChild<QLabel*>("lblSummary");
            EXPECT_TRUE(WaitFor([&] { return !summary->text().startsWith("Waiting"); }, 6000));
            return int(QDialog::Accepted);
        });
    }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(UndoWindow, UndoLastWritePutsBackWhatTheImportChanged) {
    ConnectAndRead();
    const QString patch = dir.filePath("patch.txt");
    QFile f(patch);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Output 3]\nOutputOffset = 25\n[Output 9]\nName = \"Boost\"\n");
    f.close();

    QStringList imported;
    WriteNextDialog(&imported, "new sensor");
    window->ImportDeviceSettings(patch);
    EXPECT_EQ(imported, (QStringList{"3 OutputOffset 25", "9 Name \"Boost\""}));
    const QStringList writes = SettingLinesSent();
    ASSERT_EQ(writes, (QStringList{"QZ5 3,7,25", "QZ5 9,11,Boost"}));
    QStringList journal = JournalLines();
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(journal[0].split('\t').value(10), "\"new sensor\"");
    EXPECT_EQ(journal[0].split('\t').value(1), "\"COM1\"");
    const QString session = journal[0].split('\t').value(8);
    const QStringList snapshots = QDir(dir.filePath("state/vantor/snapshots")).entryList(QDir::Files);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_TRUE(snapshots[0].endsWith(" COM1.txt")) << snapshots[0].toStdString();
    // The editor and the next import start with the reason given.
    EXPECT_EQ(journal::Reason(), "new sensor");

    // Edit, Undo Last Write lists what it puts back and sends exactly that.
    QStringList undone;
    WriteNextDialog(&undone);
    prompts->clear();
    window->findChild<QAction*>("mnuUndoLastWrite")->trigger();
    ASSERT_EQ(prompts->shown.size(), 1) << prompts->texts().join("; ").toStdString();
    EXPECT_EQ(prompts->shown[0].caption, "Undo Last Write");
    EXPECT_TRUE(prompts->shown[0].text.contains("2 settings that write session " + session + " changed are put back"))
        << prompts->shown[0].text.toStdString();
    EXPECT_EQ(undone, (QStringList{"3 OutputOffset 0", "9 Name \"Timing Advance\""}));
    EXPECT_EQ(SettingLinesSent().mid(writes.size()), (QStringList{"QZ5 3,7,0", "QZ5 9,11,Timing Advance"}));
    journal = JournalLines();
    ASSERT_EQ(journal.size(), 4);
    EXPECT_EQ(journal[2].split('\t').value(10), "\"undo of session " + session + "\"");
    // The undo's reason is not remembered for the next write.
    EXPECT_EQ(journal::Reason(), "new sensor");

    // View, Change Journal: the four entries, the filter by output, and
    // "Undo this session" on the import's row: its settings were changed
    // again by the undo, so nothing is put back and the box says why.
    JournalWindow* jw = window->ShowChangeJournal();
    ASSERT_NE(jw, nullptr);
    EXPECT_EQ(jw->table()->rowCount(), 4);
    jw->findChild<QSpinBox*>("spnOutput")->setValue(9);
    ASSERT_EQ(jw->table()->rowCount(), 2);
    EXPECT_EQ(jw->table()->item(0, 3)->text(), "Name");
    jw->table()->selectRow(0);
    EXPECT_EQ(jw->selectedSession(), session);
    prompts->clear();
    const qsizetype sent = SettingLinesSent().size();
    jw->findChild<QPushButton*>("cmdUndoSession")->click();
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "The device already holds what it held before write session " + session +
                                          ".\nChanged again by a later session, left as they are: Output 3 "
                                          "OutputOffset (session " +
                                          journal[2].split('\t').value(8) + "), Output 9 Name (session " +
                                          journal[2].split('\t').value(8) + ").")
        << prompts->shown[0].text.toStdString();
    EXPECT_EQ(SettingLinesSent().size(), sent);

    // Device, Restore Previously Saved Settings changes settings without a
    // put: it saves a snapshot first too (a session of its own after the undo's).
    const qsizetype before = QDir(dir.filePath("state/vantor/snapshots")).entryList(QDir::Files).size();
    window->findChild<QAction*>("mnuRestorePreviouslySavedSettings")->trigger();
    EXPECT_EQ(QDir(dir.filePath("state/vantor/snapshots")).entryList(QDir::Files).size(), before + 1);
    window->close();
}

} // namespace
} // namespace vcfg::test
