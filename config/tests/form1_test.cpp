// The main window: start-up and port choice, commands and their enabled
// states, the main timer tick by tick, channel uninitialization, the tile
// click, closing.
#include "testenv.h"

#include "a11y/a11y.h"
#include "configcore/parserctl.h"
#include "portdialog.h"

#include "configdb/frmdatabase.h"
#include "configdb/pidtable.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace vcfg::test {
namespace {

namespace disp = qz5::disp;
namespace ev = qz5::ev;
using Shown = prompt::ScriptedPrompter::Shown;
using Ids = std::vector<host::DispId>;

// These tests open the window themselves, so a test can first write a stored port and queue the
// answer to the port dialog. MainWindow below does the opening in SetUp instead.
class Startup : public ConfigTest {};

TEST_F(Startup, NoFileAsksWithCom1SelectedAndCancelWritesNothing) {
    // The queued function gets the real dialog object and its return value serves as the dialog's
    // result. Its checks count only if the dialog comes up, which the test confirms afterwards
    // through the list of shown boxes.
    prompts->answerDialog([](QDialog& d) {
        auto& dlg = static_cast<Dialog&>(d);
        EXPECT_EQ(d.objectName(), "Dialog");
        EXPECT_EQ(d.windowTitle(), "Select COM Port");
        EXPECT_EQ(d.findChild<QGroupBox*>("Frame1")->title(), "Communications Ports:");
        EXPECT_TRUE(d.findChild<QRadioButton*>("Option1")->isChecked());
        EXPECT_EQ(dlg.SelectedPort, 1);
        return int(QDialog::Rejected);
    });
    Open();
    // ASSERT, because the next line indexes the list. It also proves that the function queued
    // above has run.
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].objectName, "Dialog");
    // After Cancel the device works with port 1, yet the control is not told and no file is
    // written. The absent file is what makes the next start ask again.
    EXPECT_EQ(window->device().ComPortNumber, 1);
    EXPECT_FALSE(QFile::exists(profile::ConfigFile()));
    EXPECT_EQ(fake->count(disp::SetSerialPortNumber), 0);

    // The next start asks again.
    Close();
    // Drops the first start's entry, so that the count of 1 below stands for the second start
    // alone.
    prompts->clear();
    Open();
    EXPECT_EQ(prompts->shown.size(), 1);
}

TEST_F(Startup, OkStoresThePortWithALeadingBlank) {
    // Both clicks go through the dialog's own handlers and the result is read back from it, so the
    // test covers the path from the option to the accepted port and not just a returned value.
    prompts->answerDialog([](QDialog& d) {
        d.findChild<QRadioButton*>("Option2")->click();
        d.findChild<QPushButton*>("OKButton")->click();
        return d.result();
    });
    Open();
    EXPECT_EQ(window->device().ComPortNumber, 2);
    // The blank after the equals sign belongs to the stored value: port 2 is written as " 2".
    // StoredValues below checks that reading accepts a port with or without it.
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 2\n");
    // The control made with the window is told the port.
    ASSERT_EQ(fake->methods(), Ids{disp::SetSerialPortNumber});
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{2}));
}

TEST_F(Startup, StoredValues) {
    struct Row {
        const char* name;
        // Written as it stands, blanks included, before the window opens.
        QString stored;
        bool asks;
        // The port the device must hold after the start. Rows that ask are answered with Cancel,
        // which leaves port 1.
        int port;
    };
    // Zero counts as a stored number, so it raises no dialog and the device gets port 0. Three
    // blanks or "COM three" give no number: the dialog comes, is cancelled, and port 1 results.
    const Row rows[] = {
        {"port with leading blank", " 3", false, 3},
        {"port without blank", "3", false, 3},
        {"zero", "0", false, 0},
        {"blanks only count as missing", "   ", true, 1},
        // Our choice: a value that is no whole number is treated as missing,
        // so the user gets the dialog and can put it right.
        {"garbage", "COM three", true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The number of dialogs is checked per row, so what the row before has shown must go
        // first.
        prompts->clear();
        WritePort(r.stored);
        prompts->answerDialog([](QDialog&) { return int(QDialog::Rejected); });
        Open();
        EXPECT_EQ(window->device().ComPortNumber, r.port);
        EXPECT_EQ(prompts->shown.size(), r.asks ? 1 : 0);
        // The stored port is read when a window opens. The next row therefore needs this window
        // gone, or its new value would not be looked at.
        Close();
    }
}

TEST_F(Startup, LoadSetsTheInitialConnectionState) {
    WritePort(" 4");
    // Set to the wrong value for a system with a decimal point, so that the check below fails
    // there if the load does not assign it. On a system with a decimal comma the expected value is
    // false anyway.
    state().DecimalIsDot = false;
    // Built with its control factory in plain sight: the factory hands out the fake and notes it
    // in the fixture's pointer, which the check on control() below compares with what the device
    // holds.
    window = std::make_unique<Form1>([this](std::string*) { return MakeFakeHandle(&fake); });
    const State& s = state();
    EXPECT_EQ(s.DecimalIsDot, QLocale::system().decimalPoint() == ".");
    EXPECT_FALSE(window->library().RecordListStale);
    EXPECT_EQ(window->device().PingRetries, 3);
    EXPECT_EQ(window->device().ConnectCountdown, 0);
    EXPECT_EQ(window->device().control(), fake) << "the window's device holds the control";
    // In milliseconds. The connect countdowns are counted in these ticks, so a countdown of 10
    // lasts about one second and one of 50 about five.
    EXPECT_EQ(window->Timer1->interval(), 100);
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_EQ(window->Timer1->objectName(), "Timer1");
    EXPECT_EQ(window->windowTitle(), "VantorConfig v2.0");
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
    EXPECT_EQ(window->findChild<QLabel*>("Label2")->text(), "System Status:");
    // At design time only the value box of each tile shows, empty.
    for (int i = 0; i < Form1::kTiles; ++i) {
        // The window itself has not been shown, so isVisible() would be false for every box.
        // isVisibleTo() tells whether the box would appear once the window does.
        EXPECT_FALSE(window->Label1[i]->isVisibleTo(window.get()));
        EXPECT_FALSE(window->Picture1[i]->isVisibleTo(window.get()));
        EXPECT_TRUE(window->Text3[i]->isVisibleTo(window.get()));
        EXPECT_TRUE(window->Text3[i]->isReadOnly());
    }
    // The other windows reach the tiles through the device only.
    window->Text3[4]->setText(QStringLiteral("123"));
    // Outputs count from 1 and tiles from 0, so output 5 is the box at index 4. A withdrawn value
    // leaves a single blank in the box, while a box never filled stays empty, as the neighbour at
    // index 3 shows.
    window->device().withdrawValue(5);
    EXPECT_EQ(window->Text3[4]->text(), QStringLiteral(" "));
    EXPECT_TRUE(window->Text3[3]->text().isEmpty());
    window.reset();
}

TEST_F(Startup, ControlThatCannotBeLoadedIsReportedAndTheWindowStillRuns) {
    WritePort(" 1");
    // The factory reports failure in two parts: a reason in the string it is given, and an empty
    // handle. The reason must turn up in the box the user sees.
    window = std::make_unique<Form1>([](std::string* e) {
        *e = "no such module";
        return std::unique_ptr<host::ControlHandle>();
    });
    // A port is stored, so no port dialog mixes in and the one entry is the error box.
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains("no such module"));
    EXPECT_EQ(prompts->shown[0].icon, prompt::Icon::Critical);
    // The command and the tick now run with no control behind the device. Both must get through
    // that, and neither may leave the device marked as connected.
    window->findChild<QPushButton*>("Command1")->click();
    window->Timer1_Timer();
    EXPECT_FALSE(window->device().DeviceConnected);
}

TEST_F(Startup, IniWriteFailureIsReportedAndThePortKept) {
    // A plain file where the configuration folder should be.
    QFile blocker(dir.filePath("vantor"));
    // A file in the way makes creating the folder fail for every account, including one that
    // folder permissions would not stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts->answerDialog([](QDialog& d) {
        // Only the option is clicked and the OK button is passed over, so the chosen port must
        // already be set by the click on the option.
        d.findChild<QRadioButton*>("Option4")->click();
        return int(QDialog::Accepted);
    });
    Open();
    EXPECT_EQ(window->device().ComPortNumber, 4);
    // The port dialog is the first entry and the warning about the file the second. The failed
    // write comes after the choice and does not undo it.
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown[1].text, "An .ini file error has occurred");
    EXPECT_EQ(prompts->shown[1].icon, prompt::Icon::Warning);
}

TEST_F(Startup, PortDialogLaterShowsTheStoredPortAndOkWithoutChoiceGivesZero) {
    WritePort("3");
    Open();
    // The start found a stored port and did not ask, so this answer is used by the menu command
    // further down.
    prompts->answerDialog([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>("Option3")->isChecked());
        // Beside each option: the node the name resolves to.
        EXPECT_TRUE(d.findChild<QLabel*>("PortPath1")->text().contains("/"));
        // OK with no click: the option preselected from the device's port 3 counts as the choice,
        // so the port stays 3.
        return int(QDialog::Accepted);
    });
    window->findChild<QAction*>("mnuSetSerialPort")->trigger();
    EXPECT_EQ(window->device().ComPortNumber, 3);
    // The calls were not cleared after opening, so this covers the start and the dialog together:
    // the control is told the port once in all.
    EXPECT_EQ(fake->methods(), (Ids{disp::SetSerialPortNumber}));

    // A port number the dialog has no option for leaves all clear; OK then
    // gives port 0, which is stored but not passed to the control.
    window->device().ComPortNumber = 7;
    // Leaves only what this second dialog causes, so that the empty list below means port 0 was
    // held back.
    fake->clearCalls();
    prompts->answerDialog([](QDialog& d) {
        for (const char* o : {"Option1", "Option2", "Option3", "Option4"})
            EXPECT_FALSE(d.findChild<QRadioButton*>(o)->isChecked()) << o;
        EXPECT_EQ(static_cast<Dialog&>(d).SelectedPort, 0);
        return int(QDialog::Accepted);
    });
    window->findChild<QAction*>("mnuSetSerialPort")->trigger();
    EXPECT_EQ(window->device().ComPortNumber, 0);
    EXPECT_TRUE(fake->methods().empty());
    // The zero does replace the stored 3. The next start would read it as a valid port and not
    // ask, as the "zero" row of StoredValues shows.
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 0\n");
    // Connect passes it all the same.
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{0}));
}

// Opens the window with port 2 stored, so no port dialog comes up, and then forgets the boxes and
// control calls of the start. What a test finds in either list is its own doing.
class MainWindow : public ConfigTest {
protected:
    void SetUp() override {
        WritePort(" 2");
        Open();
        prompts->clear();
        fake->clearCalls();
    }
    // Menu commands are looked up first, then buttons. A name that matches neither fails the test,
    // since a plain false would pass for a disabled control wherever a row expects one.
    bool Enabled(const char* name) const {
        if (auto* a = window->findChild<QAction*>(name)) return a->isEnabled();
        if (auto* b = window->findChild<QPushButton*>(name)) return b->isEnabled();
        ADD_FAILURE() << "no control " << name;
        return false;
    }
    // Calls the timer's slot directly, so tests count exact ticks without waiting. The real Timer1
    // fires only while events are processed, so it adds no tick of its own between these calls.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) window->Timer1_Timer();
    }
    // Counts message boxes with exactly this text. Dialogs and input boxes with the same words are
    // left out.
    int Messages(const QString& text) const {
        int n = 0;
        for (const Shown& s : prompts->shown)
            if (s.kind == Shown::Message && s.text == text) ++n;
        return n;
    }
    QString Status() const { return window->findChild<QLabel*>("ConnectedLabel")->text(); }
    State& s = state();
};

TEST_F(MainWindow, MenusAndButtonsAsDesigned) {
    const std::pair<const char*, const char*> captions[] = {
        {"mnuFile", "&File"}, {"mnuDevice", "&Device"}, {"mnuDataBase", "Data&base"}, {"mnuHelp", "&Help"}};
    // The ampersand is part of the text and marks the access key, so a changed key fails here just
    // as a changed word does.
    for (auto [name, text] : captions) EXPECT_EQ(window->findChild<QMenu*>(name)->title(), text) << name;
    const std::pair<const char*, const char*> items[] = {
        {"mnuExit", "E&xit"},
        {"mnuSetSerialPort", "&Set Serial Port..."},
        {"mnuConnect", "&Connect"},
        {"mnuReadCurrentSettings", "&Read Current Settings"},
        {"mnuRestorePreviouslySavedSettings", "R&estore Previously Saved Settings"},
        {"mnuSaveCurrentSettings", "S&ave Current Settings"},
        {"mnuView", "&View..."},
        {"mnuAbout", "About..."}};
    for (auto [name, text] : items) EXPECT_EQ(window->findChild<QAction*>(name)->text(), text) << name;
    const std::pair<const char*, const char*> buttons[] = {{"Command1", "Connect"},
                                                           {"Command2", "Read Config"},
                                                           {"Command3", "Save Config"},
                                                           {"cmdUninitButton", "Uninitialize Channel"}};
    for (auto [name, text] : buttons) EXPECT_EQ(window->findChild<QPushButton*>(name)->text(), text) << name;
}

TEST_F(MainWindow, EnabledStatesAfterLoadConnectedAndDisconnected) {
    struct Row {
        const char* name;
        // The expected state at three moments. The last column equals the first in every row:
        // losing the link must bring back the commands as they were after the load.
        bool load, connected, disconnected;
    };
    const Row rows[] = {
        {"mnuSetSerialPort", true, false, true},
        {"mnuConnect", true, false, true},
        {"Command1", true, false, true},
        {"mnuReadCurrentSettings", false, true, false},
        {"mnuRestorePreviouslySavedSettings", false, true, false},
        {"mnuSaveCurrentSettings", false, true, false},
        {"Command2", false, true, false},
        {"Command3", false, true, false},
        {"cmdUninitButton", false, true, false},
        {"mnuExit", true, true, true},
        {"mnuView", true, true, true},
        {"mnuAbout", true, true, true},
    };
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.name), r.load) << "after load: " << r.name;
    // Calls the session's switch directly, with no link behind it, because only its effect on the
    // commands is of interest. The text given to the reset below is arbitrary for the same reason.
    window->session().ConnectedSwitch();
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.name), r.connected) << "connected: " << r.name;
    window->session().DisconnectedReset("x");
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.name), r.disconnected) << "disconnected: " << r.name;
}

// The tick and the events are the session's (config/core tests); here the
// window's part: which command starts what, and where the session's words
// and boxes appear.

TEST_F(MainWindow, ConnectCommandsGiveTheirCountdownsAndTheUnableMessage) {
    window->findChild<QAction*>("mnuConnect")->trigger();
    // The order matters: the control is told the port before it is asked to connect.
    EXPECT_EQ(fake->methods(), (Ids{disp::SetSerialPortNumber, disp::Connect}));
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{2}));
    EXPECT_EQ(window->device().ConnectCountdown, 50);

    window->findChild<QPushButton*>("Command1")->click();
    // The button sets its own shorter countdown over the menu's 50, which was still running.
    EXPECT_EQ(window->device().ConnectCountdown, 10);
    // Nine ticks take the countdown from 10 to 1 without a message. The tenth ends it and brings
    // the warning, once.
    Tick(9);
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 0);
    Tick();
    ASSERT_EQ(Messages("Unable to Connect With Selected COM Port."), 1);
    EXPECT_EQ(prompts->shown.last().icon, prompt::Icon::Warning);
    EXPECT_EQ(prompts->shown.last().caption, "VantorConfig v2.0");
    EXPECT_EQ(Status(), "Unable to Connect With Selected COM Port");
    // A failed attempt must leave both connect commands usable for another try.
    EXPECT_TRUE(Enabled("Command1"));
    EXPECT_TRUE(Enabled("mnuConnect"));
}

TEST_F(MainWindow, StatusLineAndCommandsFollowTheLink) {
    // From here the fake answers pings, which is what lets the link come up within the two ticks
    // below.
    fake->answerPings = true;
    window->findChild<QPushButton*>("Command1")->click();
    Tick(2);
    ASSERT_TRUE(window->device().LinkEstablished);
    EXPECT_EQ(Status(), "Vantor 2.10");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "Connected on COM 2");
    EXPECT_TRUE(Enabled("Command2"));
    EXPECT_FALSE(Enabled("Command1"));

    fake->answerPings = false;
    // How many unanswered pings it takes is left open here. The limit of 100 ticks makes the test
    // fail instead of running forever if the link never drops.
    for (int ticks = 0; window->device().DeviceConnected && ticks < 100; ++ticks) Tick();
    EXPECT_FALSE(window->device().DeviceConnected);
    EXPECT_EQ(Status(), "Disconnected by Software Timeout");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), " ");
    EXPECT_TRUE(Enabled("Command1"));
    EXPECT_FALSE(Enabled("Command2"));
}

TEST_F(MainWindow, TheTimerTicksTheSessionAndARecordListOverrideIsUsed) {
    window->findChild<QPushButton*>("Command1")->click();
    fake->clearCalls();
    int rebuilds = 0;
    // Takes the place of the record list rebuild and reports failure, so the test needs no
    // database and can follow what a failed rebuild does to the tick.
    window->databaseWindows().rebuildRecordList = [&] {
        ++rebuilds;
        return false;
    };
    window->library().RecordListStale = true;
    Tick();
    EXPECT_EQ(rebuilds, 1);
    // The mark is cleared although the rebuild failed, so the ticks that follow do not try again
    // and again.
    EXPECT_FALSE(window->library().RecordListStale);
    EXPECT_EQ(fake->count(disp::ParseCommands), 0) << "a failed rebuild takes the short path";
    // Now the real timer: it needs events to be processed, and two calls are awaited to show that
    // it repeats. The limit of two seconds leaves room for about twenty intervals.
    window->Timer1->start();
    QElapsedTimer clock;
    clock.start();
    while (fake->count(disp::ParseCommands) < 2 && clock.elapsed() < 2000) QCoreApplication::processEvents();
    window->Timer1->stop();
    EXPECT_GE(fake->count(disp::ParseCommands), 2) << "Timer1 drives the ticks";
}

TEST_F(MainWindow, ReadSaveRestoreCommands) {
    // Enables the commands. A click on a disabled button or a trigger of a disabled action does
    // nothing, and the checks below would then fail.
    window->session().ConnectedSwitch();
    for (int i = 0; i < Form1::kTiles; ++i) {
        // Made and shown first, since boxes that were hidden all along would not show that the
        // read command hides them.
        window->Text1[i]->show();
        window->Text2[i]->show();
    }
    fake->clearCalls();
    // Cleared so that a true value after the click can come only from the command.
    window->device().ReadRequested = false;
    window->findChild<QPushButton*>("Command2")->click();
    EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
    EXPECT_TRUE(window->device().ReadRequested);
    for (int i = 0; i < Form1::kTiles; ++i) {
        EXPECT_FALSE(window->Text1[i]->isVisibleTo(window.get()));
        EXPECT_FALSE(window->Text3[i]->isVisibleTo(window.get()));
    }

    fake->clearCalls();
    window->device().ReadRequested = false;
    window->findChild<QAction*>("mnuSaveCurrentSettings")->trigger();
    // Saving is followed by a read in the same command, in this order, yet without the mark that
    // Read Config sets.
    EXPECT_EQ(fake->methods(), (Ids{disp::SaveCurrentSettings, disp::ReadCurrentSettings}));
    EXPECT_FALSE(window->device().ReadRequested) << "Save leaves ReadRequested alone";

    fake->clearCalls();
    window->findChild<QAction*>("mnuRestorePreviouslySavedSettings")->trigger();
    EXPECT_EQ(fake->methods(), Ids{disp::RestoreSavedSettings});
    EXPECT_TRUE(window->device().RestorePending);
}

// The tiles' name and comment boxes are made when first shown (start-up
// memory): showing the window, a link that comes and goes without a read and
// the tile descriptions make none. Until a box is made its tile keeps its
// place, asking its grid for what a tile with the hidden box asks for, also
// after the window's font or style changed.
TEST_F(MainWindow, NameAndCommentBoxesKeepTheirPlaceUntilMade) {
    struct Row {
        const char* name;
        // Applied after one tile has its boxes and another has not, so both tiles go through the
        // same change before they are compared.
        std::function<void(Form1&)> change;
    };
    // clang-format off
    const Row rows[] = {
        {"as built",                     [](Form1&) {}},
        {"a window font twice as large", [](Form1& w) {
                                             QFont f = w.font();
                                             f.setPointSizeF(f.pointSizeF() * 2);
                                             w.setFont(f);
                                         }},
        {"the high contrast style",      [](Form1&) { a11y::SetHighContrast(true); }},
        {"a style sheet padding boxes",  [](Form1& w) { w.setStyleSheet(QStringLiteral("QLineEdit { padding: 5px; }")); }},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window per row, because a box once made stays and would spoil the check that
        // none exists.
        Close();
        Open();
        window->show();
        // Brings the link up, and the next line takes it down again without a read in between.
        // Neither step may make a box.
        ConnectAnswered(*window);
        window->session().DisconnectedReset(QStringLiteral("Disconnected by Software Timeout"));
        window->activateWindow();
        QCoreApplication::processEvents();
        // Searches the window's children by object name, which makes nothing. Indexing Text1 or
        // Text2 makes the box, so it must not be used until this check and the loop below are
        // done.
        EXPECT_TRUE(window->findChildren<QLineEdit*>("Text1").isEmpty());
        EXPECT_TRUE(window->findChildren<QLineEdit*>("Text2").isEmpty());
        for (int i = 0; i < Form1::kTiles; ++i) EXPECT_FALSE(window->Text1.made(i) || window->Text2.made(i)) << i;

        // Tile 1 gets its boxes (hidden, as before a read), tile 5 not.
        QLineEdit* name = window->Text1[0];
        QLineEdit* comment = window->Text2[0];
        EXPECT_TRUE(name->isHidden() && comment->isHidden());
        // One box in the whole window: indexing made the asked one and no neighbours.
        EXPECT_EQ(window->findChildren<QLineEdit*>("Text1"), QList<QLineEdit*>{name});
        EXPECT_EQ(name->property("Index").toInt(), 0);
        EXPECT_TRUE(name->font().bold());
        EXPECT_FALSE(comment->font().bold());
        row.change(*window);
        // Lets the font, style and layout events take effect before the size hints are compared.
        QCoreApplication::processEvents();
        const QWidget* made = window->Tile[0];
        const QWidget* kept = window->Tile[4];
        EXPECT_FALSE(window->Text1.made(4));
        // The tile without boxes must ask for the same room as the one with hidden real boxes, or
        // the grid would shift when the boxes are made.
        EXPECT_EQ(kept->sizeHint(), made->sizeHint());
        EXPECT_EQ(kept->minimumSizeHint(), made->minimumSizeHint());
        // The setting is not tied to a window, so it would otherwise carry over into the next row.
        a11y::SetHighContrast(false);
    }
}

TEST_F(MainWindow, PictureClickOpensTheEditorForThatOutput) {
    int seenChannel = -1;
    QString seenTitle;
    // Kept so that the second half can put the built-in editor opener back in place of the
    // override.
    const Form1::DatabaseWindows defaults = window->databaseWindows();
    window->databaseWindows().openEditor = [&](QWidget* parent, const QString& title) {
        EXPECT_EQ(parent, window.get());
        // Read inside the opener: the channel must be selected before the editor opens, since the
        // editor works on the selected channel.
        seenChannel = window->device().SelectedChannel;
        seenTitle = title;
    };
    window->Picture1[4]->show();
    window->Picture1_Click(4);
    // The channel is the tile's index, counted from 0, while the title shows the output's number
    // from 1 after a blank: 4 and " 5".
    EXPECT_EQ(seenChannel, 4);
    EXPECT_EQ(seenTitle, " 5");

    // Without an override: the database layer's editor, modal, with the
    // title, filled from that output's entry.
    window->databaseWindows() = defaults;
    // The database name used below is relative, so the current folder is moved to the test's own
    // folder and put back at the end.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(db::CreateDatabase(QStringLiteral("vantor.db")));
    window->device().ChannelTable[15].Name = "Brake Pressure";
    QString shownName;
    prompts->answerDialog([&](QDialog& d) {
        shownName = d.findChild<QLineEdit*>("Text1")->text();
        return int(QDialog::Rejected);
    });
    window->Picture1_Click(15);
    db::UnloadDataBase();
    QDir::setCurrent(previous);
    EXPECT_EQ(window->device().SelectedChannel, 15);
    ASSERT_EQ(prompts->shown.size(), 1) << prompts->texts().join("; ").toStdString();
    EXPECT_EQ(prompts->shown[0].objectName, "Form2");
    EXPECT_EQ(prompts->shown[0].caption, " 16");
    EXPECT_EQ(shownName, "Brake Pressure");
}

TEST_F(MainWindow, CloseBoxClosesThePortFileExitDoesNot) {
    int unloads = 0;
    window->databaseWindows().unloadDatabase = [&] { ++unloads; };
    window->close();
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(fake->methods(), Ids{disp::ClosePort});

    Close();
    Open();
    // The override belongs to the window closed above, so the new window needs it set again.
    window->databaseWindows().unloadDatabase = [&] { ++unloads; };
    fake->clearCalls();
    window->findChild<QAction*>("mnuExit")->trigger();
    EXPECT_TRUE(window->exitRequested());
    window->close();
    // Still 1, the first window's count: closing after Exit neither unloads the database nor
    // closes the port.
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(fake->methods().empty());
}

TEST_F(MainWindow, AboutBoxIsModelessAndSingle) {
    window->findChild<QAction*>("mnuAbout")->trigger();
    // Found by name as a child of the window, so the second trigger can be checked for reusing it
    // instead of adding another.
    auto* about = window->findChild<QDialog*>("frmAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isModal());
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About VantorConfig v2.0");
    EXPECT_EQ(about->findChild<QLabel*>("lblTitle")->text(), "VantorConfig v2.0");
    EXPECT_FALSE(about->findChild<QLabel*>("lblDisclaimer")->text().isEmpty());
    auto* ok = about->findChild<QPushButton*>("cmdOK");
    EXPECT_TRUE(ok->isDefault());
    window->findChild<QAction*>("mnuAbout")->trigger();
    EXPECT_EQ(window->findChildren<QDialog*>("frmAbout").size(), 1);
    ok->click();
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(prompts->shown.isEmpty()) << "not through the modal prompter";
}

TEST_F(MainWindow, UninitializeAsksAndEmptiesTheTileTexts) {
    for (int i = 0; i < Form1::kTiles; ++i) {
        // Indexing also makes the name and comment boxes, which do not exist until first used.
        window->Text1[i]->setText("n");
        window->Text2[i]->setText("c");
        window->Text3[i]->setText("1");
    }
    prompts->answerInput(QString("5"));
    // The window is not connected, so the button is disabled and a click on it would do nothing.
    window->findChild<QPushButton*>("cmdUninitButton")->setEnabled(true);
    window->findChild<QPushButton*>("cmdUninitButton")->click();
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].kind, Shown::Input);
    EXPECT_EQ(prompts->shown[0].caption, "Channel Uninitialization");
    ASSERT_EQ(fake->puts().size(), 1u);
    EXPECT_EQ(fake->puts()[0].channel, 5);
    // The answer 5 goes to the control as channel 5 and empties the tile at index 4.
    EXPECT_TRUE(window->Text1[4]->text().isEmpty() && window->Text2[4]->text().isEmpty() &&
                window->Text3[4]->text().isEmpty());
    EXPECT_EQ(window->Text1[3]->text(), "n") << "only the cleared output's tile";

    // Four boxes without a usable answer: the warning through the prompter.
    prompts->clear();
    // The last answer, 5, was accepted in a first box above but comes too late in the fourth: the
    // warning follows as the fifth entry.
    for (const char* a : {"x", "123", "abc", "5"}) prompts->answerInput(QString(a));
    window->cmdUninitButton_Click();
    ASSERT_EQ(prompts->shown.size(), 5);
    EXPECT_EQ(prompts->shown[4].text, "User Entered an Invalid response.");
    EXPECT_EQ(prompts->shown[4].caption, "Invalid Input.");
    EXPECT_EQ(prompts->shown[4].icon, prompt::Icon::Warning);
}

} // namespace
} // namespace vcfg::test
