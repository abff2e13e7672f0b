// A settings file open in the main window when the device connects: the
// reconcile dialog against vantor-sim on a pseudo-terminal through the real
// device link control, with the simulator's log saying what was sent and
// the saved file what was taken from the device.
#include "testenv.h"

#include "configcore/appinfo.h"
#include "configcore/settingsedit.h"
#include "configcore/settingsfile.h"
#include "importdialog.h"
#include "simlink.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

namespace vcfg::test {
namespace {

class ReconcileOnConnect : public ConfigTest {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(
            QStringList{"--nvram", dir.filePath("nvram"), "--no-live", "--log", dir.filePath("sim.log")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        PointComAt(1, sim->pty());
        WritePort(" 1");
        window = std::make_unique<Form1>();
        ASSERT_NE(window->control(), nullptr) << prompts->texts().join("; ").toStdString();
        window->show();
        // What the device holds, as a file: the base of the file prepared
        // at the desk.
        Connect();
        ASSERT_TRUE(window->ExportDeviceSettings(dir.filePath("device.txt")));
        window->findChild<QAction*>("mnuDisconnect")->trigger();
        ASSERT_TRUE(WaitFor([this] { return !window->session().linkActive(); }, 3000));
        const settings::ParseResult device = settings::LoadFile(dir.filePath("device.txt"));
        ASSERT_TRUE(device.ok());
        unit = device.settings;
        onDevice = unit;
        // Three settings the desk changed; output 5's name is the one the
        // technician then keeps as the device has it.
        for (const char* set : {"Output 3 OutputOffset=12345", "Output 5 Name=\"Throttle 2\"", "Output 7 Timeout=4321"})
            ASSERT_EQ(settings::ApplyAssignment(unit, QString::fromLatin1(set)), std::nullopt);
        path = dir.filePath("unit7.txt");
        bytes = settings::WriteText(unit, {"test", QDateTime::currentDateTimeUtc(), QString()});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void TearDown() override {
        window.reset();
        sim.reset();
    }
    void Connect() {
        window->findChild<QAction*>("mnuConnect")->trigger();
        ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 15000)) << "no whole read";
    }
    QStringList SettingLinesSent() const {
        QFile f(dir.filePath("sim.log"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        static const QRegularExpression setting(QStringLiteral("^QZ5 [1-9][0-9]*,"));
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts).filter(setting);
    }
    static int Row(const QTableWidget& t, int output, const char* field) {
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.item(r, 1)->text() == QString::number(output) && t.item(r, 2)->text() == QLatin1String(field))
                return r;
        return -1;
    }
    settings::Value ValueIn(const settings::DeviceSettings& s, int output, const char* field) {
        return *s.outputs.at(output).values[settings::PositionOf(*settings::FieldNamed(QString::fromLatin1(field)))];
    }

    std::unique_ptr<SimProcess> sim;
    settings::DeviceSettings unit;     // the file prepared at the desk
    settings::DeviceSettings onDevice; // what the device held
    QString path;
    QByteArray bytes;
};

TEST_F(ReconcileOnConnect, OnlyTheChosenSettingsAreSentAndTheRestGoIntoTheFile) {
    ASSERT_TRUE(window->OpenSettingsFile(path));
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(),
              QStringLiteral("Editing unit7.txt \u2014 no device"));
    const int sentBefore = static_cast<int>(SettingLinesSent().size());
    bool shown = false;
    prompts->answerDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<ImportDialog&>(d);
        shown = true;
        EXPECT_EQ(dialog.objectName(), QStringLiteral("ReconcileDialog"));
        QTableWidget& t = *dialog.table();
        EXPECT_EQ(t.rowCount(), 3);
        const int name = Row(t, 5, "Name");
        EXPECT_GE(name, 0);
        EXPECT_EQ(t.item(name, 3)->text(), settings::FormatValue(ValueIn(onDevice, 5, "Name")));
        EXPECT_EQ(t.item(name, 4)->text(), QStringLiteral("\"Throttle 2\""));
        // All from device, then two rows back to the file: every choice counts.
        dialog.findChild<QPushButton*>("cmdAllFromDevice")->click();
        dialog.chooseFile(Row(t, 3, "OutputOffset"), true);
        dialog.chooseFile(Row(t, 7, "Timeout"), true);
        dialog.findChild<QPushButton*>("cmdWrite")->click();
        auto* summary = dialog.findChild<QLabel*>("lblSummary");
        EXPECT_TRUE(WaitFor([&] { return !summary->text().startsWith(QStringLiteral("Waiting")); }, 8000));
        // What went stays in the device's working settings until saved.
        EXPECT_EQ(summary->text(), QStringLiteral("2 settings written, 0 refused or changed by the device.\n"
                                                  "2 setting(s) are in the device's working settings only; "
                                                  "\"vantorctl save\" stores them"))
            << summary->text().toStdString();
        EXPECT_EQ(t.item(name, 5)->text(), QStringLiteral("taken into the file"));
        return int(QDialog::Accepted);
    });
    Connect();
    ASSERT_TRUE(WaitFor([&] { return shown && window->document() == nullptr; }, 10000))
        << prompts->texts().join("; ").toStdString();

    // Only the chosen settings went to the device, in the whole-record order.
    EXPECT_EQ(
        SettingLinesSent().mid(sentBefore),
        (QStringList{"QZ5 3,7,12345",
                     QStringLiteral("QZ5 7,%1,4321").arg(settings::WireCode(*settings::FieldNamed(u"Timeout")))}));
    // The file holds the device's name for output 5 and its own values for the rest.
    const settings::ParseResult saved = settings::LoadFile(path);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(ValueIn(saved.settings, 5, "Name"), ValueIn(onDevice, 5, "Name"));
    EXPECT_EQ(ValueIn(saved.settings, 3, "OutputOffset"), settings::Value(std::int32_t(12345)));
    EXPECT_EQ(ValueIn(saved.settings, 7, "Timeout"), settings::Value(std::int32_t(4321)));
    EXPECT_TRUE(settings::CompareFiles(saved.settings, unit).size() == 1);
    // The window goes on with the device, which now holds what the file does.
    EXPECT_EQ(window->windowTitle(), appinfo::Title());
    EXPECT_EQ(window->Text1[4]->text(), std::get<QString>(ValueIn(onDevice, 5, "Name")));
    EXPECT_TRUE(window->device().LinkEstablished);
}

TEST_F(ReconcileOnConnect, CancelSendsNothingAndChangesNoFile) {
    ASSERT_TRUE(window->OpenSettingsFile(path));
    const int sentBefore = static_cast<int>(SettingLinesSent().size());
    bool shown = false;
    prompts->answerDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<ImportDialog&>(d);
        shown = true;
        dialog.chooseAll(false);
        return int(QDialog::Rejected);
    });
    Connect();
    ASSERT_TRUE(WaitFor([&] { return shown && !window->session().linkActive(); }, 10000));
    EXPECT_EQ(SettingLinesSent().mid(sentBefore), QStringList());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    ASSERT_NE(window->document(), nullptr);
    EXPECT_FALSE(window->document()->dirty());
    window->Timer1_Timer();
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(),
              QStringLiteral("Editing unit7.txt \u2014 no device"));
    EXPECT_EQ(window->Text1[4]->text(), QStringLiteral("Throttle 2"));
}

} // namespace
} // namespace vcfg::test
