// Tools, Provision... over two simulated units with vantorctl as its engine:
// the rows follow the engine's events, the verdicts are told in colour and
// in words, Stop ends a run that waits for more units. The window's pictures
// are saved (build/screenshots or $VANTOR_SCREENSHOT_DIR) at this run's
// scale, light and dark, for people to look at.
#include "provisionwindow.h"
#include "simlink.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace vcfg::test {
namespace {

// Variables of this process set for one test and put back after it.
class Environment {
public:
    // Only the pointer to the name is kept, so it must stay valid until the destructor runs;
    // string literals do.
    void set(const char* name, const QString& value) {
        // The old value is taken before it is overwritten. The flag is needed because qgetenv
        // gives an empty array both for an unset variable and for one set to nothing.
        saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qputenv(name, value.toLocal8Bit());
    }
    ~Environment() {
        // Newest first, so a variable set twice ends at its first value: from A to B to C, the
        // entries hold A and B, and undoing B, then A, leaves A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (std::get<2>(*it)) qputenv(std::get<0>(*it), std::get<1>(*it));
            else qunsetenv(std::get<0>(*it));
        }
    }

private:
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

// The sample library made in dir, the one this process's windows open.
bool UseSampleLibrary(const QTemporaryDir& dir, Environment& env) {
    QProcess make;
    make.start(BinDir() + "/vantor-sampledb", {dir.filePath("lib.db")});
    // The exit code is looked at only once the tool has finished; a tool that doesn't start, takes
    // over ten seconds or fails leaves VANTOR_DB as it was.
    if (!make.waitForFinished(10000) || make.exitCode() != 0) return false;
    // Call this before the window is made: the tests look for the record names right after
    // constructing it.
    env.set("VANTOR_DB", dir.filePath("lib.db"));
    return true;
}

// Both units get the same profile and differ only in how they treat a value out of range, so one
// run shows a pass and a failure side by side. The run loops, so it ends only through Stop.
TEST(ProvisionWindow, TwoUnitsInColourAndTextUntilStop) {
    QTemporaryDir dir;
    // Declared after dir and before the simulators and the window: on leaving, the window goes
    // first, then the simulators, then the variables are put back, and the folder is deleted last.
    Environment env;
    ASSERT_TRUE(UseSampleLibrary(dir, env)); // for the record picker in the pictures
    // Reports land under XDG_STATE_HOME, so this keeps them in the test's folder, where the log
    // line is checked later.
    for (const char* k : {"XDG_STATE_HOME", "XDG_CONFIG_HOME"}) env.set(k, dir.filePath(QString::fromLatin1(k)));
    const QString a = dir.filePath("benchA"), b = dir.filePath("benchB");
    SimProcess good({"--no-live", "--link", a});
    SimProcess refusing({"--no-live", "--link", b, "--reject-out-of-range"});
    ASSERT_FALSE(good.pty().isEmpty() || refusing.pty().isEmpty()) << good.error().toStdString();
    // Set before the window exists, so that its port list offers both names.
    env.set("VANTOR_COM1", a);
    env.set("VANTOR_COM2", b);
    {
        // The inner block closes the file, so its text is on disk before the engine reads it.
        QFile f(dir.filePath("profile.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two settings, hence "2 settings written" for the unit that takes both. The offset is the
        // one the other unit refuses, while the name goes through.
        f.write("[Output 3]\nOutputOffset = 99999999\nName = \"Boost\"\n");
    }

    vcfg::ProvisionWindow w;
    w.setEngine(BinDir() + "/vantorctl");
    w.show();
    auto* ports = w.findChild<QListWidget*>("lstPorts");
    ASSERT_TRUE(ports);
    int ticked = 0;
    // Ports are recognised by the name under Qt::UserRole. The count proves that both were
    // offered, since a missing one would otherwise just stay unticked.
    for (int i = 0; i < ports->count(); ++i) {
        const QString name = ports->item(i)->data(Qt::UserRole).toString();
        if (name == "COM1" || name == "COM2") {
            ports->item(i)->setCheckState(Qt::Checked);
            ++ticked;
        }
    }
    ASSERT_EQ(ticked, 2) << "both simulated units are offered";
    w.findChild<QLineEdit*>("txtProfile")->setText(dir.filePath("profile.txt"));
    w.findChild<QLineEdit*>("txtReason")->setText("bench 3");
    QString why;
    // Neither --save nor --loop was asked for above: both come from the window's initial ticks.
    EXPECT_EQ(w.engineArguments(&why), (QStringList{"provision", dir.filePath("profile.txt"), "--ports", "COM1,COM2",
                                                    "--progress=json", "--save", "--loop", "--reason", "bench 3"}));

    // Connected before Start, so that an engine that ends at once is not missed.
    QSignalSpy finished(&w, &vcfg::ProvisionWindow::finished);
    w.findChild<QPushButton*>("cmdStart")->click();
    auto* table = w.findChild<QTableWidget*>("tblPorts");
    // Rows are searched by port name because their order is not promised. Null means that the port
    // has no row, which the wait below has to allow for.
    const auto verdictOf = [&](const QString& port) -> QTableWidgetItem* {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, vcfg::ProvisionWindow::PortColumn)->text() == port)
                return table->item(r, vcfg::ProvisionWindow::VerdictColumn);
        return nullptr;
    };
    // A port without a row gives an empty text, which equals no expected state.
    const auto stateOf = [&](const QString& port) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, vcfg::ProvisionWindow::PortColumn)->text() == port)
                return table->item(r, vcfg::ProvisionWindow::StateColumn)->text();
        return QString();
    };
    // The verdict alone is not enough: in a loop the unit must still be taken off, and "remove the
    // unit" in both rows shows that neither is being written when the log is read and Stop is
    // pressed.
    ASSERT_TRUE(WaitFor(
        [&] {
            return verdictOf("COM1") && verdictOf("COM1")->text() == "PASSED" && verdictOf("COM2") &&
                   verdictOf("COM2")->text() == "FAILED" && stateOf("COM1") == "remove the unit" &&
                   stateOf("COM2") == "remove the unit";
        },
        20000))
        << w.findChild<QPlainTextEdit*>("txtLog")->toPlainText().toStdString();
    // Told in words and in colour; larger than the table's own text.
    EXPECT_NE(verdictOf("COM1")->background().color(), verdictOf("COM2")->background().color());
    // Only the balance of green and red is compared, so the exact shades may change.
    EXPECT_GT(verdictOf("COM1")->background().color().green(), verdictOf("COM1")->background().color().red());
    EXPECT_GT(verdictOf("COM2")->background().color().red(), verdictOf("COM2")->background().color().green());
    // With a table font of 10 points the verdict must be larger than 14.
    EXPECT_GT(verdictOf("COM1")->font().pointSizeF(), table->font().pointSizeF() * 1.4);
    const QString log = w.findChild<QPlainTextEdit*>("txtLog")->toPlainText();
    EXPECT_TRUE(log.contains("COM1 unit 1: verified, 2 settings written, saved\n")) << log.toStdString();
    // One setting, not two, is counted as refused, and the line gives both the value sent and the
    // value the device kept.
    EXPECT_TRUE(log.contains("COM2 unit 1: FAILED while writing: 1 setting refused or changed by the device: "
                             "Output 3 OutputOffset: sent 99999999, device kept 0\n"))
        << log.toStdString();
    // The check stops at the folder, so the name of the report file is left open.
    EXPECT_TRUE(log.contains("  report: " + dir.filePath("XDG_STATE_HOME/vantor/provision/"))) << log.toStdString();

    // The scale is part of the file name, so runs at different scales don't overwrite each other's
    // pictures.
    const QString scale = QString::number(qApp->devicePixelRatio());
    w.resize(860, 620);
    // The new size reaches the layout only through the event loop; without this the picture could
    // show the old one. The palette change below needs the same.
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(ShotDir()).filePath("provision-" + scale + "x.png")));
    w.setPalette(DarkPalette());
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(ShotDir()).filePath("provision-dark-" + scale + "x.png")));

    // Stop while both wait for their unit to go: nothing was half done.
    w.findChild<QPushButton*>("cmdStop")->click();
    // The signal is awaited before the states are read, since Stop only asks the engine to end.
    ASSERT_TRUE(WaitFor([&] { return !finished.isEmpty(); }, 20000));
    EXPECT_EQ(finished.first().first().toInt(), 1) << "one unit failed";
    EXPECT_EQ(stateOf("COM1"), "stopped");
    EXPECT_TRUE(w.findChild<QPlainTextEdit*>("txtLog")->toPlainText().contains("COM2: 0 passed, 1 failed"));
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdStart")->isEnabled());
}

// What the window cannot start without is said before anything runs.
TEST(ProvisionWindow, NoProfileOrNoPortIsSaid) {
    vcfg::ProvisionWindow w;
    QString why;
    // An empty list means that the run cannot start, and the reason is put in why. The profile is
    // checked before the ports, so with both missing the profile is named.
    EXPECT_TRUE(w.engineArguments(&why).isEmpty());
    EXPECT_EQ(why, "Choose a settings file or records to provision.");
    // Untidy on purpose: doubled blanks, a blank before the last comma and nothing after it. The
    // argument expected below has the names trimmed and the empty entry dropped.
    w.findChild<QLineEdit*>("txtRecords")->setText("Engine Speed@1,  Coolant Temperature@3 ,");
    w.findChild<QRadioButton*>("optProfileRecords")->setChecked(true);
    // The machine's own ports may be listed, so all are unticked before the message about ports is
    // expected.
    for (int i = 0; i < w.findChild<QListWidget*>("lstPorts")->count(); ++i)
        w.findChild<QListWidget*>("lstPorts")->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(w.engineArguments(&why).isEmpty());
    EXPECT_EQ(why, "Tick the ports to provision on.");
    auto* ports = w.findChild<QListWidget*>("lstPorts");
    // Made with the list as parent, the item is appended and owned by it. It gives the test a port
    // whether or not the machine has one.
    auto* item = new QListWidgetItem("COM3", ports);
    item->setData(Qt::UserRole, "COM3");
    item->setCheckState(Qt::Checked);
    // With the tick gone, --loop must vanish from the arguments while --save stays.
    w.findChild<QCheckBox*>("chkLoop")->setChecked(false);
    EXPECT_EQ(w.engineArguments(&why), (QStringList{"provision", "record:Engine Speed@1,Coolant Temperature@3",
                                                    "--ports", "COM3", "--progress=json", "--save"}));
}

// The library's records are offered by name; Add puts NAME@OUTPUT on the
// records line, which then is the profile.
TEST(ProvisionWindow, RecordsOfTheLibraryAreAddedByName) {
    QTemporaryDir dir;
    Environment env;
    ASSERT_TRUE(UseSampleLibrary(dir, env));
    vcfg::ProvisionWindow w;
    auto* names = w.findChild<QComboBox*>("cboRecord");
    ASSERT_TRUE(names);
    // An enabled box shows that the library was opened and had names to offer.
    ASSERT_TRUE(names->isEnabled());
    ASSERT_GE(names->findText("Coolant Temperature"), 0);
    // Found by text, so the order of the library's records doesn't matter.
    names->setCurrentIndex(names->findText("Engine Speed"));
    w.findChild<QSpinBox*>("spnOutput")->setValue(1);
    w.findChild<QPushButton*>("cmdAddRecord")->click();
    names->setCurrentIndex(names->findText("Coolant Temperature"));
    w.findChild<QSpinBox*>("spnOutput")->setValue(3);
    // The second Add must append with a comma and keep the first record.
    w.findChild<QPushButton*>("cmdAddRecord")->click();
    EXPECT_EQ(w.findChild<QLineEdit*>("txtRecords")->text(), "Engine Speed@1, Coolant Temperature@3");
    // Nothing here clicks the radio button, so Add itself must have switched the profile to the
    // records.
    EXPECT_TRUE(w.findChild<QRadioButton*>("optProfileRecords")->isChecked());
    auto* ports = w.findChild<QListWidget*>("lstPorts");
    // Without a ticked port engineArguments would return an empty list, whatever the records say.
    auto* item = new QListWidgetItem("COM4", ports);
    item->setData(Qt::UserRole, "COM4");
    item->setCheckState(Qt::Checked);
    QString why;
    // Only the first two arguments are compared, as the ports after them are not this test's
    // matter. The blank after the comma on the records line is gone in the argument.
    EXPECT_EQ(w.engineArguments(&why).mid(0, 2),
              (QStringList{"provision", "record:Engine Speed@1,Coolant Temperature@3"}));
}

// Tools, Provision... in the main window opens the one provisioning window.
class ProvisionMenu : public ConfigTest {};

TEST_F(ProvisionMenu, ToolsProvisionOpensOneWindow) {
    Form1& w = Open();
    auto* action = w.findChild<QAction*>("mnuProvision");
    ASSERT_TRUE(action);
    // The cast gives null if the action hangs on something other than a menu, and the test stops
    // before using it.
    auto* menu = qobject_cast<QMenu*>(action->parent());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "&Tools");
    EXPECT_EQ(action->text(), "&Provision...");
    action->trigger();
    auto* window = w.findChild<vcfg::ProvisionWindow*>();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The second trigger comes while the window is still open and must reuse it; the search covers
    // all descendants of the main window, so a second one would be counted.
    action->trigger();
    EXPECT_EQ(w.findChildren<vcfg::ProvisionWindow*>().size(), 1);
}

} // namespace
} // namespace vcfg::test
