// The configurator's windows in the look of the run (see looks.h): the main
// window with all sixteen outputs, after a disconnection and after a failed
// Connect, the port dialog, the data error box, the about box, the database
// window and the output editor over the sample parameter library.
#include "looks.h"
#include "testenv.h"

#include "about.h"
#include "configports/doctor.h"
#include "configports/portlist.h"
#include "dataerror.h"
#include "portdialog.h"

#include "configcore/appinfo.h"
#include "configcore/device.h"
#include "configcore/parserctl.h"
#include "configcore/settingsdiff.h"
#include "configcore/settingsfile.h"
#include "configdb/frmdatabase.h"
#include "form2.h"
#include "importdialog.h"
#include "liveview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

class Looks : public vcfg::test::ConfigTest {};

// A settings file open without a device: fourteen outputs whole, output 12
// with a name no device could take, output 15 left out (a patch).
TEST_F(Looks, MainWindowWithASettingsFile) {
    WritePort(" 1");
    const char* names[16][3] = {{"Engine Speed", "rpm, 0-8000", "2"},  {"Vehicle Speed", "km/h", "4"},
                                {"Coolant Temperature", "deg C", "8"}, {"Throttle Position", "percent", "4"},
                                {"Intake Air Temp", "deg C", "8"},     {"Fuel Level", "percent of tank", "4"},
                                {"Manifold Pressure", "kPa", "2"},     {"Battery Voltage", "mV", "8"},
                                {"Oil Pressure", "kPa", "4"},          {"Transmission Temp", "deg C", "8"},
                                {"Turbo Boost", "kPa gauge", "2"},     {"Lambda", "ratio x 1000", "4"},
                                {"Wheel Speed FL", "km/h", "2"},       {"Wheel Speed FR", "km/h", "2"},
                                {nullptr, nullptr, nullptr},           {"Brake Pressure", "bar x 10", "8"}};
    QByteArray text;
    for (int i = 0; i < 16; ++i) {
        if (!names[i][0]) continue;
        text += QStringLiteral("[Output %1]\nName = \"%2\"\nComments = \"%3\"\nOutputType = %4\n")
                    .arg(i + 1)
                    .arg(QLatin1String(names[i][0]), QLatin1String(names[i][1]), QLatin1String(names[i][2]))
                    .toUtf8();
    }
    QFile f(dir.filePath(QStringLiteral("unit7.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    vcfg::Form1& w = Open();
    ASSERT_TRUE(w.OpenSettingsFile(f.fileName()));
    w.shownDevice().editOutput(12, {QStringLiteral("\u0394p Lambda"), QStringLiteral("ratio x 1000"),
                                    QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    w.show();
    looks::Check(w, "main-window-file");
}

TEST_F(Looks, ReconcileDialog) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    namespace s = vcfg::settings;
    const auto field = [](const char* name) { return s::FieldNamed(QString::fromLatin1(name)); };
    std::vector<s::Change> changes = {
        {3, field("OutputOffset"), s::Value(std::int32_t(0)), s::Value(std::int32_t(12345))},
        {5, field("Name"), s::Value(QStringLiteral("Throttle Position")), s::Value(QStringLiteral("Throttle 2"))},
        {5, field("Message"), s::Value(QStringLiteral("7DF 02 01 11")), s::Value(QStringLiteral("7E0 02 01 11"))},
        {7, field("Timeout"), s::Value(std::int32_t(500)), s::Value(std::int32_t(4321))},
        {9, field("UpdateRate"), s::Value(10.0f), s::Value(0.5f)},
        {12, field("OutputScale"), s::Value(QStringLiteral("19607.8")), s::Value(QStringLiteral("0.25"))},
    };
    vcfg::ImportDialog d(w.session(), QStringLiteral("unit7.txt"), std::move(changes), &w,
                         vcfg::ImportDialog::Mode::Reconcile);
    d.chooseFile(1, false);
    looks::Check(d, "reconcile-dialog");
}

TEST_F(Looks, MainWindow) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    w.show();
    ConnectAnswered(w);
    ASSERT_TRUE(w.device().LinkEstablished);
    FireSixteenOutputs();
    looks::Check(w, "main-window");
    // Two settings put and not saved, and the status bar after an action.
    vcfg::qz5::PutLong(w.device(), vcfg::qz5::disp::OutputOffset, 3, 25);
    vcfg::qz5::PutLong(w.device(), vcfg::qz5::disp::Timeout, 5, 300);
    emit w.device().actionDone(QStringLiteral("Output 5 uninitialized (source channel 0); Save Config keeps it"));
    // Output 14 is told to send no live value.
    fake->fire(vcfg::qz5::ev::UpdateRate, {host::Variant(0.0f), host::Variant(std::int32_t(14))});
    w.Timer1_Timer();
    looks::Check(w, "main-window-unsaved");
    // The link ends: the tiles keep their last values, greyed.
    w.session().DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
    looks::Check(w, "main-window-disconnected");
}

// The import dialog after its write, with the unsaved line.
TEST_F(Looks, ImportDialogAfterTheWrite) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    w.show();
    ConnectAnswered(w);
    FireSixteenOutputs();
    const QString patch = dir.filePath(QStringLiteral("patch.txt"));
    QFile f(patch);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Output 3]\nOutputOffset = 25\n[Output 5]\nLength = 12\n");
    f.close();
    const auto changes = vcfg::settings::Diff(vcfg::settings::FromControl(w.device(), w.device().Firmware),
                                              vcfg::settings::LoadFile(patch).settings);
    ASSERT_EQ(changes.size(), 2u);
    vcfg::ImportDialog dialog(w.session(), QStringLiteral("patch.txt"), changes, &w);
    // The device keeps both.
    fake->queue(vcfg::qz5::ev::OutputOffset, {host::Variant(std::int32_t(25)), host::Variant(std::int32_t(3))});
    fake->queue(vcfg::qz5::ev::Length, {host::Variant(std::int32_t(12)), host::Variant(std::int32_t(5))});
    dialog.writeChecked();
    w.Timer1_Timer();
    dialog.finish();
    looks::Check(dialog, "import-unsaved");
}

// The offer to replace a record of the same name, as the program's own
// boxes show it.
TEST_F(Looks, ReplaceRecordQuestion) {
    vcfg::Form1& w = Open();
    prompt::QtPrompter real;
    prompt::setPrompter(&real);
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        looks::Check(*box, "replace-record");
        box->close();
    });
    prompt::prompter().message(&w, QStringLiteral("Replace the record \"Oil\" with the settings of output 3?"),
                               vcfg::appinfo::Title(), prompt::Icon::Question, prompt::Buttons::YesNoDefaultNo);
    prompt::setPrompter(prompts.get());
}

// A minute of live values on the tiles' trends (a wave, steps, a ramp, and
// output 16 silent, so grey) and the Live Values window over the same.
TEST_F(Looks, MainWindowWithLiveValues) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    // The minute first: a ring's times never go back, so nothing may be
    // newer than its last point yet.
    vcfg::LiveFeed& feed = w.liveFeed();
    const std::int64_t now = feed.nowMs();
    feed.addAt(15, now - 50'000, 0);
    feed.addAt(15, now - 40'000, 5000);
    for (std::int64_t ago = 60'000; ago >= 0; ago -= 50)
        for (int i = 0; i < 15; ++i) {
            const double t = double(60'000 - ago) / 1000.0;
            const double f = 1 + i % 4; // cycles for every few seconds
            const double v = i % 3 == 0   ? std::sin(t * f / 3.0)
                             : i % 3 == 1 ? (int(t * f / 8.0) % 2 ? 1.0 : -1.0)
                                          : std::fmod(t * f / 10.0, 2.0) - 1.0;
            feed.addAt(i, now - ago, std::int32_t(v * 100000 * (i + 1)));
        }
    w.show();
    ConnectAnswered(w);
    ASSERT_TRUE(w.device().LinkEstablished);
    FireSixteenOutputs();
    w.Timer1_Timer();
    looks::Check(w, "main-window-live");
    vcfg::LiveValuesWindow* chart = w.ShowLiveValues();
    for (const char* box : {"chkOutput2", "chkOutput6", "chkOutput9", "chkOutput15"})
        chart->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
    chart->resize(980, 520);
    chart->chart()->setPaused(true);
    looks::Check(*chart, "live-values");
    // Each output on its own scale, the cursor in the middle of the plot.
    chart->findChild<QComboBox*>(QStringLiteral("cboScale"))->setCurrentIndex(1);
    const QRect plot = chart->chart()->plotRect();
    chart->chart()->setCursorAt(plot.center());
    looks::Check(*chart, "live-values-own-scale");
}

// The protocol monitor docked under the tiles.
TEST_F(Looks, MainWindowWithTheProtocolMonitor) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    w.show();
    w.findChild<QAction*>(QStringLiteral("mnuProtocolMonitor"))->trigger();
    looks::Check(w, "main-window-monitor");
}

// The Diagnose box as the configurator words it: a COM name that leads to
// a missing node while two adapters are present.
TEST_F(Looks, DiagnoseBox) {
    vcfg::ports::DoctorFacts f;
    f.port = QStringLiteral("COM1");
    f.node = QStringLiteral("/dev/ttyUSB3");
    f.origin = QStringLiteral("QZ5Parser.ini, /etc/QZ5Parser.ini");
    vcfg::ports::PortInfo adapter;
    adapter.node = QStringLiteral("/dev/ttyUSB0");
    adapter.byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    adapter.description = QStringLiteral("FT232R USB UART");
    f.adapters = {adapter};
    const vcfg::ports::Verdict v = vcfg::ports::Diagnose(f, vcfg::ports::Audience::Window);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Diagnose COM1"), v.lines.join(QLatin1Char('\n')));
    looks::Check(box, "diagnose");
}

// A Connect that failed: the control's box was shown, and Diagnose… waits
// at the end of the status line.
TEST_F(Looks, MainWindowAfterAFailedConnect) {
    WritePort(" 3");
    vcfg::Form1& w = Open();
    fake->connectSucceeds = false;
    w.show();
    w.Command1_Click();
    auto* diagnose = w.findChild<QPushButton*>(QStringLiteral("cmdDiagnose"));
    ASSERT_NE(diagnose, nullptr);
    EXPECT_TRUE(diagnose->isVisible());
    looks::Check(w, "main-window-connect-failed");
}

TEST_F(Looks, Dialogs) {
    WritePort(" 2");
    vcfg::Form1& w = Open();
    {
        // Two USB adapters stand in for discovery.
        vcfg::ports::SetSource([] {
            return QList<vcfg::ports::Found>{
                {"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001,
                 "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
                {"/dev/ttyUSB0", "USB-Serial Controller", "Prolific Technology Inc.", "", 0x067b, 0x2303, {}}};
        });
        vcfg::Dialog d(&w);
        looks::Check(d, "port-dialog");
        vcfg::ports::SetSource({});
    }
    {
        vcfg::Dialog2 d(&w);
        d.setLabels("Invalid OutputScale Sent:", "1.50", "Retained OutputScale:", "1.25");
        looks::Check(d, "data-error");
    }
    {
        vcfg::frmAbout a(&w);
        looks::Check(a, "about");
    }
}

// The windows that open vantor.db from the working directory.
class DatabaseLooks : public vcfg::test::ConfigTest {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOR_SAMPLE_DB), dir.filePath(QStringLiteral("vantor.db"))));
        QDir::setCurrent(dir.path());
    }
    void TearDown() override {
        vcfg::db::UnloadDataBase();
        QDir::setCurrent(previous);
    }
    QString previous;
    vcfg::db::RecordLibrary library;
};

TEST_F(DatabaseLooks, DatabaseWindow) {
    vcfg::db::frmDataBase& w = vcfg::db::LoadDataBase(library);
    ASSERT_TRUE(w.usable());
    looks::Check(w, "database");
}

TEST_F(DatabaseLooks, OutputEditor) {
    vcfg::Device device;
    vcfg::ChannelSettings& c = device.ChannelTable[4];
    c.Name = QStringLiteral("Throttle Position");
    c.Comments = QStringLiteral("percent");
    c.OutputScale = QStringLiteral("19607.8");
    c.OutputOffset = -2500000;
    c.UpdateRate = 2000;
    c.OutputType = 4;
    device.SelectedChannel = 4;
    vcfg::Form2 editor(device, library);
    looks::Check(editor, "editor");
    editor.Unload();
}

} // namespace

namespace {

// Every command of the main window's menus, in menu order (the submenus'
// too), as the user finds them.
QList<QAction*> MenuCommands(QWidget* menuOwner) {
    QList<QAction*> found;
    for (QAction* a : menuOwner->actions()) {
        if (a->isSeparator()) continue;
        if (QMenu* m = a->menu()) found << MenuCommands(m);
        else found << a;
    }
    return found;
}

class MenuWindows : public DatabaseLooks {
protected:
    // Triggers each enabled command and checks every window it opens, modal
    // (through the prompter) or not; a file dialog to open is given the
    // patch, one to save is cancelled. Returns the names of the windows met.
    QStringList Walk(vcfg::Form1& w, const char* stage) {
        QStringList met;
        const QString patch = dir.filePath(QStringLiteral("patch.txt"));
        QFile f(patch);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Output 3]\nOutputOffset = 25\n");
        f.close();
        for (QAction* a : MenuCommands(w.menuBar())) {
            const QString command = a->objectName();
            // Exit ends the run; High Contrast changes the look under test.
            if (!a->isEnabled() || command == QLatin1String("mnuExit") || command == QLatin1String("mnuHighContrast"))
                continue;
            const QString name = QStringLiteral("menu-%1-%2").arg(QLatin1String(stage), command);
            prompts.reset();
            prompts = std::make_unique<prompt::ScriptedPrompter>();
            auto check = [&, name](QDialog& d) {
                if (auto* files = qobject_cast<QFileDialog*>(&d)) {
                    if (files->acceptMode() == QFileDialog::AcceptSave) return int(QDialog::Rejected);
                    files->selectFile(patch);
                    return int(QDialog::Accepted);
                }
                const QString shot = name + QLatin1Char('-') + d.objectName();
                looks::Check(d, shot.toUtf8().constData());
                met << shot;
                return int(QDialog::Rejected);
            };
            for (int k = 0; k < 4; ++k) prompts->answerDialog(check);
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            a->trigger();
            QApplication::processEvents();
            for (QWidget* t : QApplication::topLevelWidgets()) {
                if (before.contains(t) || !t->isVisible()) continue;
                const QString shot = name + QLatin1Char('-') + t->objectName();
                looks::Check(*t, shot.toUtf8().constData());
                met << shot;
                t->close();
            }
        }
        // The docks the commands opened, in the main window.
        looks::Check(w, (QStringLiteral("menu-%1-main-window").arg(QLatin1String(stage))).toUtf8().constData());
        return met;
    }
};

// Every window the menus open, as it opens: a window added to a menu later
// is checked here without a change to this test.
TEST_F(MenuWindows, EveryWindowTheMenusOpen) {
    WritePort(" 1");
    vcfg::Form1& w = Open();
    w.show();
    const QStringList idle = Walk(w, "idle");
    // The port dialog, the database window and the about box at least.
    EXPECT_GE(idle.size(), 3) << idle.join(QLatin1Char(' ')).toStdString();
    std::printf("windows met: %s\n", qPrintable(idle.join(QLatin1Char(' '))));
    w.session().Disconnect();
    fake->answerPings = true;
    fake->reportOnRead = true;
    w.Command1_Click();
    w.Timer1_Timer();
    w.Timer1_Timer();
    w.session().Ping();
    w.Timer1_Timer();
    ASSERT_TRUE(w.device().LinkEstablished);
    const QStringList connected = Walk(w, "connected");
    std::printf("windows met: %s\n", qPrintable(connected.join(QLatin1Char(' '))));
    // The import dialog over the patch, among the others.
    EXPECT_TRUE(connected.join(QLatin1Char(' ')).contains(QLatin1String("mnuImportDeviceSettings")))
        << connected.join(QLatin1Char(' ')).toStdString();
}

} // namespace
