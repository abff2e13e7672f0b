// File, Export and Import Device Settings on the main window: enabled after a
// whole read, the import dialog writing only its checked rows and showing
// what the device kept, a damaged file changing nothing. Screenshots of the
// dialog go to build/screenshots (import-dialog-*@<scale>x.png).
#include "testenv.h"

#include "configcore/journal.h"
#include "configcore/parserctl.h"
#include "importdialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

namespace vcfg::test {
namespace {

using host::Variant;
namespace disp = qz5::disp;
namespace ev = qz5::ev;

QString ShotName(QWidget& w, const char* what) {
    return QStringLiteral("import-dialog-%1@%2x.png").arg(QLatin1String(what)).arg(w.devicePixelRatioF());
}

// The folder is made first because saving a picture does not create missing folders. A failed save
// fails the test but lets it go on.
void Shot(QWidget& w, const char* what) {
    QString d = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    if (d.isEmpty()) d = QStringLiteral(VANTOR_DEFAULT_SCREENSHOT_DIR);
    QDir().mkpath(d);
    EXPECT_TRUE(w.grab().save(QDir(d).filePath(ShotName(w, what))));
}

class SettingsFiles : public ConfigTest {
protected:
    // Connected, the first read asked for and then reported whole.
    Form1& Connected() {
        WritePort(" 1");
        Form1& w = Open();
        fake->answerPings = true;
        fake->reportOnRead = true;
        w.Command1_Click();
        w.Timer1_Timer();
        w.Timer1_Timer();
        EXPECT_TRUE(w.device().LinkEstablished);
        EXPECT_FALSE(Action(w, "mnuExportDeviceSettings")->isEnabled());
        fake->props[{disp::mName, 3}] = Variant(u"Oil");
        fake->props[{disp::OutputOffset, 3}] = Variant(std::int32_t(0));
        fake->props[{disp::Length, 5}] = Variant(std::int32_t(8));
        w.session().Ping();
        w.Timer1_Timer();
        EXPECT_TRUE(Action(w, "mnuExportDeviceSettings")->isEnabled());
        EXPECT_TRUE(Action(w, "mnuImportDeviceSettings")->isEnabled());
        fake->clearCalls();
        return w;
    }
    static QAction* Action(Form1& w, const char* name) { return w.findChild<QAction*>(QLatin1String(name)); }
    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

TEST_F(SettingsFiles, ExportedFileImportsAsNoDifference) {
    Form1& w = Connected();
    const QString path = dir.filePath(QStringLiteral("device.txt"));
    ASSERT_TRUE(w.ExportDeviceSettings(path));
    // The status bar says where it went.
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Device settings exported to %1").arg(path));
    EXPECT_FALSE(w.statusBar()->isHidden());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Device]\nFirmware = \"Vantor 2.10\"\n"));
    EXPECT_TRUE(text.contains("[Output 3]\nSourceChannel = 0\n"));
    EXPECT_TRUE(text.contains("Name = \"Oil\"\n"));
    EXPECT_EQ(text.count("\n[Output "), 16);
    ASSERT_TRUE(w.ExportDeviceSettings(dir.filePath(QStringLiteral("device.json"))));

    w.ImportDeviceSettings(path);
    w.ImportDeviceSettings(dir.filePath(QStringLiteral("device.json")));
    EXPECT_EQ(prompts->texts(), (QStringList{"The device already holds every setting of " + path + ".",
                                             "The device already holds every setting of " +
                                                 dir.filePath(QStringLiteral("device.json")) + "."}));
    EXPECT_TRUE(fake->puts().empty());
}

// A read whose report keeps losing a line is no whole read: the status line
// says what is missing and Export and Import stay refused until a read comes
// whole.
TEST_F(SettingsFiles, AnIncompleteReadKeepsExportRefused) {
    WritePort(" 1");
    Form1& w = Open();
    fake->answerPings = true;
    fake->reportOnRead = true;
    fake->lostReports = {{ev::OutputScale, 5}};
    w.Command1_Click();
    w.Timer1_Timer();
    w.Timer1_Timer(); // established; the read is asked for
    ASSERT_TRUE(w.device().LinkEstablished);
    auto* status = w.findChild<QLabel*>(QStringLiteral("ConnectedLabel"));
    ASSERT_NE(status, nullptr);
    for (int report = 1; report <= 3; ++report) {
        w.session().Ping();
        w.Timer1_Timer();
    }
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 3);
    EXPECT_EQ(status->text(), QStringLiteral("The read is incomplete: Output 5 OutputScale did not arrive"));
    EXPECT_FALSE(Action(w, "mnuExportDeviceSettings")->isEnabled());
    EXPECT_FALSE(Action(w, "mnuImportDeviceSettings")->isEnabled());
    EXPECT_FALSE(w.ExportDeviceSettings(dir.filePath(QStringLiteral("device.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("device.txt"))));
    w.ImportDeviceSettings(Write("patch.txt", "[Output 3]\nOutputOffset = 25\n"));
    EXPECT_EQ(prompts->texts(), (QStringList{"The device settings cannot be exported: the read is incomplete: "
                                             "Output 5 OutputScale did not arrive",
                                             "The device settings cannot be imported: the read is incomplete: "
                                             "Output 5 OutputScale did not arrive"}));
    EXPECT_TRUE(fake->puts().empty());

    // Still refused after a later ping answer; a whole read ends it.
    w.session().Ping();
    w.Timer1_Timer();
    EXPECT_EQ(status->text(), QStringLiteral("The read is incomplete: Output 5 OutputScale did not arrive"));
    fake->lostReports.clear();
    w.ReadSettings();
    w.session().Ping();
    w.Timer1_Timer();
    EXPECT_EQ(status->text(), QStringLiteral("Vantor 2.10"));
    EXPECT_TRUE(Action(w, "mnuExportDeviceSettings")->isEnabled());
}

TEST_F(SettingsFiles, DamagedFileShowsTheReadersErrorAndChangesNothing) {
    Form1& w = Connected();
    const QString bad = Write("bad.txt", "[Output 3]\nOutputOffset = 25\nNmae = \"x\"\n");
    w.ImportDeviceSettings(bad);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, bad + ":3: unknown key \"Nmae\" in [Output 3]; did you mean Name?");
    EXPECT_EQ(prompts->shown[0].icon, prompt::Icon::Warning);
    EXPECT_TRUE(fake->puts().empty());
}

TEST_F(SettingsFiles, ImportWritesOnlyCheckedRowsThenShowsWhatWasKept) {
    Form1& w = Connected();
    const QString patch = Write("patch.txt", "[Output 3]\nOutputOffset = 25\nName = \"Coolant\"\n"
                                             "[Output 5]\nLength = 12\n");
    int dialogs = 0;
    prompts->answerDialog([&](QDialog& d) {
        ++dialogs;
        auto& dialog = dynamic_cast<ImportDialog&>(d);
        QTableWidget* t = dialog.table();
        dialog.show();
        // One row a setting, in write order, every row checked.
        EXPECT_EQ(t->rowCount(), 3);
        QStringList rows;
        for (int r = 0; r < t->rowCount(); ++r) {
            EXPECT_EQ(t->item(r, 0)->checkState(), Qt::Checked);
            rows << QStringList{t->item(r, 1)->text(), t->item(r, 2)->text(), t->item(r, 3)->text(),
                                t->item(r, 4)->text()}
                        .join(' ');
        }
        EXPECT_EQ(rows, (QStringList{"3 Name \"Oil\" \"Coolant\"", "3 OutputOffset 0 25", "5 Length 8 12"}));
        Shot(dialog, "before");

        t->item(0, 0)->setCheckState(Qt::Unchecked); // the name stays
        fake->queue(ev::OutputOffset, {Variant(std::int32_t(0)), Variant(std::int32_t(3))});
        fake->queue(ev::Length, {Variant(std::int32_t(12)), Variant(std::int32_t(5))});
        dialog.findChild<QPushButton*>(QStringLiteral("cmdWrite"))->click();
        w.Timer1_Timer(); // the echoes arrive with the next parse
        EXPECT_FALSE(dialog.writer().waiting());
        QTest::qWait(250); // the dialog's poll shows the result
        EXPECT_FALSE(t->isColumnHidden(5));
        EXPECT_EQ(t->item(0, 5), nullptr);
        EXPECT_EQ(t->item(1, 5)->text(), QStringLiteral("device kept 0"));
        EXPECT_EQ(t->item(2, 5)->text(), QStringLiteral("kept"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblSummary"))->text(),
                  QStringLiteral("2 settings written, 1 refused or changed by the device.\n"
                                 "2 setting(s) are in the device's working settings only; \"vantorctl save\" "
                                 "stores them"));
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("cmdWrite"))->isEnabled());
        Shot(dialog, "after");
        return int(QDialog::Rejected);
    });
    w.ImportDeviceSettings(patch);
    EXPECT_EQ(dialogs, 1);
    const auto puts = fake->puts();
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].id, disp::OutputOffset);
    EXPECT_EQ(puts[0].value, Variant(std::int32_t(25)));
    EXPECT_EQ(puts[1].id, disp::Length);
    EXPECT_EQ(puts[1].channel, 5);
    EXPECT_EQ(ErrorBoxCount(), 0); // the dialog reports, not the data error box
}

// The port goes away in the middle of the write: the put whose write fails
// ends the link, nothing after it is sent, and the rows and the result line
// say what was confirmed, what went out unconfirmed and what never went.
TEST_F(SettingsFiles, ALinkLostDuringTheImportIsNoRefusal) {
    Form1& w = Connected();
    const QString patch = Write("patch.txt", "[Output 3]\nOutputOffset = 25\nTimeout = 300\n[Output 5]\nLength = 12\n");
    prompts->answerDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<ImportDialog&>(d);
        QTableWidget* t = dialog.table();
        fake->putsBeforeLoss = 2;
        dialog.findChild<QPushButton*>(QStringLiteral("cmdWrite"))->click();
        EXPECT_TRUE(dialog.writer().linkLost());
        QTest::qWait(250); // the dialog's poll shows the result
        EXPECT_EQ(t->item(0, 5)->text(), QStringLiteral("unconfirmed (not seen back)"));
        EXPECT_EQ(t->item(1, 5)->text(), QStringLiteral("unconfirmed (not seen back)"));
        EXPECT_EQ(t->item(2, 5)->text(), QStringLiteral("not sent"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblSummary"))->text(),
                  QStringLiteral("The link was lost after 2 of 3 settings were sent: 0 confirmed, 2 unconfirmed (not "
                                 "seen back)."));
        return int(QDialog::Rejected);
    });
    w.ImportDeviceSettings(patch);
    EXPECT_EQ(fake->puts().size(), 3u); // the third failed; nothing was tried after it
    EXPECT_EQ(ErrorBoxCount(), 0);
}

// A change journal that cannot take a line: the write asks first. No, the
// default, sends nothing and leaves the rows to write; Yes writes without
// recording.
TEST_F(SettingsFiles, AnUnwritableJournalIsAskedAboutBeforeTheImportWrites) {
    Form1& w = Connected();
    const QString journalPath = dir.filePath(QStringLiteral("state/vantor/journal.log"));
    ASSERT_TRUE(QDir().mkpath(journalPath));
    journal::Enable(journalPath);
    const QString patch = Write("patch.txt", "[Output 3]\nOutputOffset = 25\n");
    const QString question =
        "The change journal " + journalPath + " cannot be written: Is a directory.\n\nWrite without recording?";
    prompts->answerDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<ImportDialog&>(d);
        auto* write = dialog.findChild<QPushButton*>(QStringLiteral("cmdWrite"));
        write->click(); // unanswered: the default, No
        EXPECT_TRUE(fake->puts().empty());
        EXPECT_TRUE(write->isEnabled());
        prompts->answer(prompt::Answer::Yes);
        write->click();
        EXPECT_EQ(fake->puts().size(), 1u);
        return int(QDialog::Rejected);
    });
    w.ImportDeviceSettings(patch);
    journal::Enable(QString());
    QStringList asked;
    for (const auto& shown : prompts->shown)
        if (shown.buttons == prompt::Buttons::YesNoDefaultNo) asked << shown.text;
    EXPECT_EQ(asked, (QStringList{question, question}));
}

} // namespace
} // namespace vcfg::test
