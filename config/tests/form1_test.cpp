// The main window: start-up and port choice, commands and their enabled
// states, the main timer tick by tick, channel uninitialization, the tile
// click, closing.
#include "testenv.h"

#include "parserctl.h"
#include "portdialog.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace vcfg::test {
namespace {

namespace disp = qz5::disp;
namespace ev = qz5::ev;
using Shown = prompt::ScriptedPrompter::Shown;
using Ids = std::vector<host::DispId>;

class Startup : public ConfigTest {};

TEST_F(Startup, NoFileAsksWithCom1SelectedAndCancelWritesNothing) {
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
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].objectName, "Dialog");
    EXPECT_EQ(state().ComPortNumber, 1);
    EXPECT_FALSE(QFile::exists(profile::ConfigFile()));
    EXPECT_EQ(fake->count(disp::SetSerialPortNumber), 0);

    // The next start asks again.
    Close();
    prompts->clear();
    Open();
    EXPECT_EQ(prompts->shown.size(), 1);
}

TEST_F(Startup, OkStoresThePortWithALeadingBlank) {
    prompts->answerDialog([](QDialog& d) {
        d.findChild<QRadioButton*>("Option2")->click();
        d.findChild<QPushButton*>("OKButton")->click();
        return d.result();
    });
    Open();
    EXPECT_EQ(state().ComPortNumber, 2);
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 2\n");
    // The control made with the window is told the port.
    ASSERT_EQ(fake->methods(), Ids{disp::SetSerialPortNumber});
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{2}));
}

TEST_F(Startup, StoredValues) {
    struct Row { const char* name; QString stored; bool asks; int port; };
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
        prompts->clear();
        resetState();
        WritePort(r.stored);
        prompts->answerDialog([](QDialog&) { return int(QDialog::Rejected); });
        Open();
        EXPECT_EQ(state().ComPortNumber, r.port);
        EXPECT_EQ(prompts->shown.size(), r.asks ? 1 : 0);
        Close();
    }
}

TEST_F(Startup, LoadSetsTheInitialConnectionState) {
    WritePort(" 4");
    state().PingRetries = 0;
    state().RecordListStale = true;
    state().DecimalIsDot = false;
    window = std::make_unique<Form1>([this](std::string*) { return MakeFakeHandle(&fake); });
    const State& s = state();
    EXPECT_EQ(s.DecimalIsDot, QLocale::system().decimalPoint() == ".");
    EXPECT_FALSE(s.RecordListStale);
    EXPECT_EQ(s.PingRetries, 3);
    EXPECT_EQ(s.ConnectCountdown, 0);
    EXPECT_EQ(s.QZ5Parser1, fake);
    EXPECT_EQ(window->Timer1->interval(), 100);
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_EQ(window->Timer1->objectName(), "Timer1");
    EXPECT_EQ(window->windowTitle(), "VantorConfig v2.0");
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
    EXPECT_EQ(window->findChild<QLabel*>("Label2")->text(), "System Status:");
    // At design time only the value box of each tile shows, empty.
    for (int i = 0; i < Form1::kTiles; ++i) {
        EXPECT_FALSE(window->Label1[i]->isVisibleTo(window.get()));
        EXPECT_FALSE(window->Picture1[i]->isVisibleTo(window.get()));
        EXPECT_TRUE(window->Text3[i]->isVisibleTo(window.get()));
        EXPECT_TRUE(window->Text3[i]->isReadOnly());
    }
    window.reset();
    EXPECT_EQ(state().QZ5Parser1, nullptr) << "the control goes with the window";
}

TEST_F(Startup, ControlThatCannotBeLoadedIsReportedAndTheWindowStillRuns) {
    WritePort(" 1");
    window = std::make_unique<Form1>([](std::string* e) {
        *e = "no such module";
        return std::unique_ptr<host::ControlHandle>();
    });
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_TRUE(prompts->shown[0].text.contains("no such module"));
    EXPECT_EQ(prompts->shown[0].icon, prompt::Icon::Critical);
    window->findChild<QPushButton*>("Command1")->click();
    window->Timer1_Timer();
    EXPECT_FALSE(state().DeviceConnected);
}

TEST_F(Startup, IniWriteFailureIsReportedAndThePortKept) {
    // A plain file where the configuration folder should be.
    QFile blocker(dir.filePath("vantor"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts->answerDialog([](QDialog& d) {
        d.findChild<QRadioButton*>("Option4")->click();
        return int(QDialog::Accepted);
    });
    Open();
    EXPECT_EQ(state().ComPortNumber, 4);
    ASSERT_EQ(prompts->shown.size(), 2);
    EXPECT_EQ(prompts->shown[1].text, "An .ini file error has occurred");
    EXPECT_EQ(prompts->shown[1].icon, prompt::Icon::Warning);
}

TEST_F(Startup, PortDialogLaterShowsTheStoredPortAndOkWithoutChoiceGivesZero) {
    WritePort("3");
    Open();
    prompts->answerDialog([](QDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>("Option3")->isChecked());
        // Beside each option: the node the name resolves to.
        EXPECT_TRUE(d.findChild<QLabel*>("PortPath1")->text().contains("/"));
        return int(QDialog::Accepted);
    });
    window->findChild<QAction*>("mnuSetSerialPort")->trigger();
    EXPECT_EQ(state().ComPortNumber, 3);
    EXPECT_EQ(fake->methods(), (Ids{disp::SetSerialPortNumber}));

    // A port number the dialog has no option for leaves all clear; OK then
    // gives port 0, which is stored but not passed to the control.
    state().ComPortNumber = 7;
    fake->clearCalls();
    prompts->answerDialog([](QDialog& d) {
        for (const char* o : {"Option1", "Option2", "Option3", "Option4"})
            EXPECT_FALSE(d.findChild<QRadioButton*>(o)->isChecked()) << o;
        EXPECT_EQ(static_cast<Dialog&>(d).SelectedPort, 0);
        return int(QDialog::Accepted);
    });
    window->findChild<QAction*>("mnuSetSerialPort")->trigger();
    EXPECT_EQ(state().ComPortNumber, 0);
    EXPECT_TRUE(fake->methods().empty());
    EXPECT_EQ(ConfigFileText(), "[Communications]\nCOM Port= 0\n");
    // Connect passes it all the same.
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{0}));
}

class MainWindow : public ConfigTest {
protected:
    void SetUp() override {
        WritePort(" 2");
        Open();
        prompts->clear();
        fake->clearCalls();
    }
    bool Enabled(const char* name) const {
        if (auto* a = window->findChild<QAction*>(name)) return a->isEnabled();
        if (auto* b = window->findChild<QPushButton*>(name)) return b->isEnabled();
        ADD_FAILURE() << "no control " << name;
        return false;
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) window->Timer1_Timer();
    }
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
    const std::pair<const char*, const char*> buttons[] = {
        {"Command1", "Connect"}, {"Command2", "Read Config"}, {"Command3", "Save Config"},
        {"cmdUninitButton", "Uninitialize Channel"}};
    for (auto [name, text] : buttons) EXPECT_EQ(window->findChild<QPushButton*>(name)->text(), text) << name;
}

TEST_F(MainWindow, EnabledStatesAfterLoadConnectedAndDisconnected) {
    struct Row { const char* name; bool load, connected, disconnected; };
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
    window->ConnectedSwitch();
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.name), r.connected) << "connected: " << r.name;
    window->DisconnectedReset("x");
    for (const Row& r : rows) EXPECT_EQ(Enabled(r.name), r.disconnected) << "disconnected: " << r.name;
}

TEST_F(MainWindow, ConnectFromMenuGivesFiftyTicks) {
    window->findChild<QAction*>("mnuConnect")->trigger();
    EXPECT_EQ(fake->methods(), (Ids{disp::SetSerialPortNumber, disp::Connect}));
    EXPECT_EQ(fake->calls[0].args[0], host::Variant(std::int32_t{2}));
    EXPECT_TRUE(s.DeviceConnected);
    EXPECT_EQ(s.ConnectCountdown, 50);

    fake->clearCalls();
    Tick(49);
    // Every tick of a connection attempt parses, then pings.
    EXPECT_EQ(fake->count(disp::ParseCommands), 49);
    EXPECT_EQ(fake->count(disp::PingIt), 49);
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 0);
    Tick();
    ASSERT_EQ(Messages("Unable to Connect With Selected COM Port."), 1);
    EXPECT_EQ(prompts->shown.last().icon, prompt::Icon::Warning);
    EXPECT_EQ(prompts->shown.last().caption, "VantorConfig v2.0");
    EXPECT_EQ(Status(), "Unable to Connect With Selected COM Port");
    // Pings go on every tick, without further messages; Connect stays open.
    Tick(30);
    EXPECT_EQ(fake->count(disp::PingIt), 80);
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 1);
    EXPECT_TRUE(Enabled("Command1"));
    EXPECT_TRUE(Enabled("mnuConnect"));
    EXPECT_EQ(s.TickCount, 80) << "counted on through the attempt";
}

TEST_F(MainWindow, ConnectButtonGivesTenTicks) {
    window->findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(s.ConnectCountdown, 10);
    Tick(9);
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 0);
    Tick();
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 1);
}

TEST_F(MainWindow, PortThatCannotBeOpenedLeavesTheWindowIdle) {
    fake->connectSucceeds = false;
    window->findChild<QPushButton*>("Command1")->click();
    EXPECT_FALSE(s.DeviceConnected);
    EXPECT_EQ(Status(), "Disconnected by OCX");
    fake->clearCalls();
    Tick(20);
    // Idle: no parse, no ping, no message even when the countdown ran.
    EXPECT_EQ(fake->count(disp::ParseCommands), 0);
    EXPECT_EQ(fake->count(disp::PingIt), 0);
    EXPECT_EQ(Messages("Unable to Connect With Selected COM Port."), 0);
}

TEST_F(MainWindow, KeepAliveAndSoftwareTimeout) {
    fake->answerPings = true;
    window->findChild<QPushButton*>("Command1")->click();
    Tick(); // ping queued
    EXPECT_FALSE(s.LinkEstablished);
    Tick(); // answer parsed: established, automatic read
    EXPECT_TRUE(s.LinkEstablished);
    EXPECT_EQ(fake->count(disp::ReadCurrentSettings), 1);
    EXPECT_EQ(Status(), "Vantor 2.10");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "Connected on COM 2");

    // Established: one ping per ten ticks while the device answers.
    fake->clearCalls();
    Tick(40);
    EXPECT_EQ(fake->count(disp::PingIt), 4);
    EXPECT_EQ(fake->count(disp::ParseCommands), 40);
    EXPECT_TRUE(s.LinkEstablished);
    EXPECT_EQ(s.PingRetries, 3);

    // The device falls silent. The answer to the last ping (tick 38 of the
    // count) still arrives; then three unanswered pings, and the fourth
    // one-second step ends the link.
    fake->answerPings = false;
    fake->clearCalls();
    int ticks = 0;
    while (s.DeviceConnected && ticks < 100) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 38);
    EXPECT_EQ(fake->count(disp::PingIt), 3);
    EXPECT_FALSE(s.DeviceConnected);
    EXPECT_FALSE(s.LinkEstablished);
    EXPECT_EQ(Status(), "Disconnected by Software Timeout");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), " ");
    EXPECT_EQ(s.PingRetries, 3);
    EXPECT_EQ(fake->count(disp::ClosePort), 0) << "the port stays open";
    EXPECT_TRUE(Enabled("Command1"));
}

TEST_F(MainWindow, SilentRightAfterTheFirstAnswer) {
    fake->answerPings = true;
    window->findChild<QPushButton*>("Command1")->click();
    Tick(2);
    ASSERT_TRUE(s.LinkEstablished);
    fake->answerPings = false;
    fake->clearCalls();
    // TickCount kept counting through the attempt; the timeout comes at the
    // fourth one-second step after the answer.
    int ticks = 0;
    while (s.DeviceConnected && ticks < 100) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(fake->count(disp::PingIt), 3);
    EXPECT_EQ(ticks, 38) << "steps at ticks 10, 20, 30, 40 of the count, which stood at 2";
}

TEST_F(MainWindow, TicksWaitWhileABoxOpenedInATickIsShown) {
    window->findChild<QPushButton*>("Command1")->click();
    s.PendingEchoCount = 1;
    s.SentSettings.Length = 16;
    fake->queue(ev::Length, {host::Variant(std::int32_t{15}), host::Variant(std::int32_t{3})});
    fake->clearCalls();
    int callsDuringBox = -1;
    prompts->answerDialog([&](QDialog&) {
        // Timer ticks that fall due while the box runs its own loop.
        const std::size_t before = fake->calls.size();
        Tick(3);
        callsDuringBox = static_cast<int>(fake->calls.size() - before);
        return int(QDialog::Accepted);
    });
    Tick();
    EXPECT_EQ(ErrorBoxCount(), 1);
    EXPECT_EQ(callsDuringBox, 0);
    // The held tick then finished its own steps in order: parse, then ping.
    EXPECT_EQ(fake->methods(), (Ids{disp::ParseCommands, disp::PingIt}));
    EXPECT_EQ(s.TickCount, 1);
}

TEST_F(MainWindow, FailedRecordListRebuildTakesTheShortPath) {
    int rebuilds = 0;
    setRecordListHook([&] { ++rebuilds; return false; });
    window->findChild<QPushButton*>("Command1")->click();
    fake->clearCalls();
    s.RecordListStale = true;
    s.TickCount = 9;
    Tick();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(s.RecordListStale) << "a table that cannot be read must not hold up later ticks";
    // Steps 2 to 4 skipped; steps 5 to 9 ran: TickCount was 9, not raised,
    // so no keep-alive step either.
    EXPECT_EQ(fake->count(disp::ParseCommands), 0);
    EXPECT_EQ(fake->count(disp::PingIt), 0);
    EXPECT_EQ(s.TickCount, 9);
    Tick();
    EXPECT_EQ(fake->count(disp::ParseCommands), 1);
    EXPECT_EQ(rebuilds, 1);

    // Successful rebuild runs before the parse of the same tick.
    std::vector<int> order;
    setRecordListHook([&] { order.push_back(1); return true; });
    s.RecordListStale = true;
    fake->clearCalls();
    Tick();
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(fake->count(disp::ParseCommands), 1);
}

TEST_F(MainWindow, FailedControlCallTakesTheKeepAliveSteps) {
    fake->answerPings = true;
    window->findChild<QPushButton*>("Command1")->click();
    Tick(2);
    ASSERT_TRUE(s.LinkEstablished);
    // Without a control every call fails: the tick goes straight to 5..9.
    host::Control* c = s.QZ5Parser1;
    s.QZ5Parser1 = nullptr;
    s.TickCount = 10;
    s.PingRetries = 0;
    Tick();
    EXPECT_FALSE(s.DeviceConnected);
    EXPECT_EQ(Status(), "Disconnected by Software Timeout");
    s.QZ5Parser1 = c;
}

TEST_F(MainWindow, ReadSaveRestoreCommands) {
    window->ConnectedSwitch();
    for (int i = 0; i < Form1::kTiles; ++i) {
        window->Text1[i]->show();
        window->Text2[i]->show();
    }
    fake->clearCalls();
    s.ReadRequested = false;
    window->findChild<QPushButton*>("Command2")->click();
    EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
    EXPECT_TRUE(s.ReadRequested);
    for (int i = 0; i < Form1::kTiles; ++i) {
        EXPECT_FALSE(window->Text1[i]->isVisibleTo(window.get()));
        EXPECT_FALSE(window->Text3[i]->isVisibleTo(window.get()));
    }

    fake->clearCalls();
    s.ReadRequested = false;
    window->findChild<QAction*>("mnuSaveCurrentSettings")->trigger();
    EXPECT_EQ(fake->methods(), (Ids{disp::SaveCurrentSettings, disp::ReadCurrentSettings}));
    EXPECT_FALSE(s.ReadRequested) << "Save leaves ReadRequested alone";

    fake->clearCalls();
    window->findChild<QAction*>("mnuRestorePreviouslySavedSettings")->trigger();
    EXPECT_EQ(fake->methods(), Ids{disp::RestoreSavedSettings});
    EXPECT_TRUE(s.RestorePending);
}

TEST_F(MainWindow, PictureClickOpensTheEditorForThatOutput) {
    int seenChannel = -1;
    QString seenTitle;
    setOutputEditorHook([&](QWidget* parent, const QString& title) {
        EXPECT_EQ(parent, window.get());
        seenChannel = state().SelectedChannel;
        seenTitle = title;
    });
    window->Picture1[4]->show();
    window->Picture1_Click(4);
    EXPECT_EQ(seenChannel, 4);
    EXPECT_EQ(seenTitle, " 5");

    // Without an editor in the build: an empty modal window with the title.
    setOutputEditorHook({});
    window->Picture1_Click(15);
    EXPECT_EQ(s.SelectedChannel, 15);
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].objectName, "Form2");
    EXPECT_EQ(prompts->shown[0].caption, " 16");
}

TEST_F(MainWindow, CloseBoxClosesThePortFileExitDoesNot) {
    int unloads = 0;
    setDatabaseUnloadHook([&] { ++unloads; });
    window->close();
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(fake->methods(), Ids{disp::ClosePort});

    Close();
    Open();
    fake->clearCalls();
    window->findChild<QAction*>("mnuExit")->trigger();
    EXPECT_TRUE(window->exitRequested());
    window->close();
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(fake->methods().empty());
}

TEST_F(MainWindow, AboutBoxIsModelessAndSingle) {
    window->findChild<QAction*>("mnuAbout")->trigger();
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

class Uninit : public MainWindow {
protected:
    void Answer(std::initializer_list<std::optional<QString>> answers) {
        for (const auto& a : answers) prompts->answerInput(a);
        for (int i = 0; i < Form1::kTiles; ++i) {
            window->Text1[i]->setText("n");
            window->Text2[i]->setText("c");
            window->Text3[i]->setText("1");
        }
        fake->clearCalls();
        window->cmdUninitButton_Click();
    }
    int Inputs() const {
        int n = 0;
        for (const Shown& sh : prompts->shown) n += sh.kind == Shown::Input;
        return n;
    }
    bool TileEmpty(int i) const {
        return window->Text1[i]->text().isEmpty() && window->Text2[i]->text().isEmpty() &&
               window->Text3[i]->text().isEmpty();
    }
};

TEST_F(Uninit, PromptsAsDesigned) {
    Answer({std::nullopt});
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].caption, "Channel Uninitialization");
    EXPECT_EQ(prompts->shown[0].text,
              "Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to Unitialize ALL channels.\r\n\r\n"
              "Warning! Entering zero clears all Channel settings from NVRAM.");
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(Uninit, ClearsOneOutput) {
    struct Row { const char* name; QString answer; int output; };
    const Row rows[] = {{"5", "5", 5}, {"blank then 5", " 5", 5}, {"16", "16", 16}, {"1.", "1.", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Answer({r.answer});
        ASSERT_EQ(fake->puts().size(), 1u);
        EXPECT_EQ(fake->puts()[0].id, disp::SourceChannel);
        EXPECT_EQ(fake->puts()[0].channel, r.output);
        EXPECT_EQ(fake->puts()[0].value, host::Variant(std::int32_t{0}));
        EXPECT_EQ(fake->methods(), Ids{disp::ReadCurrentSettings});
        EXPECT_TRUE(TileEmpty(r.output - 1));
        EXPECT_FALSE(TileEmpty(r.output == 1 ? 1 : 0));
    }
}

TEST_F(Uninit, ZeroClearsAllAndStoresThem) {
    Answer({"0"});
    const auto puts = fake->puts();
    ASSERT_EQ(puts.size(), 16u);
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(puts[n - 1].channel, n);
        EXPECT_TRUE(TileEmpty(n - 1));
    }
    EXPECT_EQ(fake->methods(), (Ids{disp::SaveCurrentSettings, disp::RestoreSavedSettings}));
    EXPECT_FALSE(s.RestorePending) << "no automatic read follows";
}

TEST_F(Uninit, AnswersThatDoNothing) {
    struct Row { const char* name; std::initializer_list<std::optional<QString>> answers; int inputs; };
    const Row rows[] = {
        {"cancel", {std::nullopt}, 1},
        {"empty", {QString()}, 1},
        {"17", {"17"}, 1},
        {"-1", {"-1"}, 1},
        {"00 is zero not written as 0", {"00"}, 1},
        {"letters then cancel", {"x", std::nullopt}, 2},
        {"letters then 17", {"x", "17"}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        prompts->clear();
        Answer(r.answers);
        EXPECT_TRUE(fake->calls.empty());
        EXPECT_EQ(Inputs(), r.inputs);
        EXPECT_EQ(prompts->shown.size(), r.inputs) << "no message";
    }
}

TEST_F(Uninit, ThreeInvalidRetriesEndWithTheMessage) {
    // Letters, a three-digit number, letters again, then any fourth answer:
    // the fourth box is shown and answered, and the message follows.
    Answer({"x", "123", "abc", "5"});
    EXPECT_EQ(Inputs(), 4);
    EXPECT_EQ(prompts->shown[1].text, "Enter the Channel Number to Uninitialize.\r\n\r\nEnter 0 to Unitialize ALL channels.");
    ASSERT_EQ(prompts->shown.size(), 5);
    EXPECT_EQ(prompts->shown[4].text, "User Entered an Invalid response.");
    EXPECT_EQ(prompts->shown[4].caption, "Invalid Input.");
    EXPECT_EQ(prompts->shown[4].icon, prompt::Icon::Warning);
    EXPECT_TRUE(fake->calls.empty());

    // A valid third answer is still used.
    prompts->clear();
    Answer({"x", "y", "7"});
    EXPECT_EQ(Inputs(), 3);
    ASSERT_EQ(fake->puts().size(), 1u);
    EXPECT_EQ(fake->puts()[0].channel, 7);
}

} // namespace
} // namespace vcfg::test
