// The configurator against the real device link control and vantor-sim on a
// pseudo-terminal: connect, reach Established, read, and find all sixteen
// tiles filled with what the device reported; the protocol monitor of that read.
#include "testenv.h"

#include "configcore/parserctl.h"
#include "liveview.h"
#include "protocolmonitor.h"
#include "simlink.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace vcfg::test {
namespace {

namespace disp = qz5::disp;

QStringList MeaningColumn(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, monitor::WireLogModel::Meaning).data().toString();
    return out;
}

class EndToEnd : public ConfigTest {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(QStringList{"--nvram", dir.filePath("nvram")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        PointComAt(1, sim->pty());
        WritePort(" 1");
    }
    void TearDown() override {
        window.reset();
        sim.reset();
    }
    bool TilesFilled() const {
        for (int i = 0; i < Form1::kTiles; ++i)
            if (!window->Text1[i]->isVisible() || !window->Text2[i]->isVisible() || !window->Picture1[i]->isVisible())
                return false;
        return true;
    }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(EndToEnd, ConnectReadAndFillAllSixteenTiles) {
    window = std::make_unique<Form1>(); // the real control, from this build's folder
    ASSERT_NE(window->control(), nullptr) << prompts->texts().join("; ").toStdString();
    window->show();
    window->findChild<QAction*>("mnuConnect")->trigger();
    EXPECT_TRUE(window->device().DeviceConnected) << prompts->texts().join("; ").toStdString();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000)) << "no answer to the ping";
    EXPECT_TRUE(window->findChild<QLabel*>("ConnectedLabel")->text().startsWith("Vantor"))
        << window->findChild<QLabel*>("ConnectedLabel")->text().toStdString();
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "Connected on COM 1");

    ASSERT_TRUE(WaitFor([this] { return TilesFilled(); }, 10000)) << "the full report did not fill every tile";
    // Wait for the rest of the report (settings after the comments).
    WaitFor([] { return false; }, 400);

    // The table and the tiles hold what the control's store holds.
    for (int ch = 1; ch <= 16; ++ch) {
        SCOPED_TRACE(ch);
        const ChannelSettings& e = window->device().ChannelTable[ch - 1];
        EXPECT_FALSE(e.Name.isEmpty());
        EXPECT_EQ(qz5::GetText(window->device(), disp::mName, ch), e.Name);
        EXPECT_EQ(window->Text1[ch - 1]->text(), e.Name);
        EXPECT_EQ(qz5::GetText(window->device(), disp::Comments, ch), e.Comments);
        EXPECT_EQ(window->Text2[ch - 1]->text(), e.Comments);
        EXPECT_EQ(qz5::GetText(window->device(), disp::OutputScale, ch), e.OutputScale);
        EXPECT_EQ(qz5::GetLong(window->device(), disp::OutputType, ch), e.OutputType);
        EXPECT_EQ(qz5::GetLong(window->device(), disp::OutputOffset, ch), e.OutputOffset);
        EXPECT_EQ(RateToPeriod(qz5::GetRate(window->device(), ch).value_or(-99.0f)), e.UpdateRate);
        const QString pictureFile = window->Picture1[ch - 1]->property("PictureFile").toString();
        const QString expected = e.OutputType == 2   ? "Squarewave.ico"
                                 : e.OutputType == 4 ? "Sinewave.ico"
                                 : e.OutputType == 8 ? "NumericDisplay.ico"
                                                     : "";
        EXPECT_EQ(pictureFile, expected) << "type " << e.OutputType;
    }
    // Live values arrive at each output's rate once a read was asked for.
    EXPECT_TRUE(WaitFor(
        [this] {
            for (int i = 0; i < Form1::kTiles; ++i)
                if (window->Text3[i]->isVisible() && !window->Text3[i]->text().isEmpty()) return true;
            return false;
        },
        3000));

    // A whole-record write's echo that matches raises no box; the device's
    // echo is checked against the staging record.
    window->device().SentSettings.OutputOffset = -2500;
    window->device().expectCountedEchoes(1);
    ASSERT_TRUE(qz5::PutLong(window->device(), disp::OutputOffset, 5, -2500));
    ASSERT_TRUE(WaitFor([this] { return window->device().PendingEchoCount() == 0; }, 3000));
    EXPECT_EQ(window->device().ChannelTable[4].OutputOffset, -2500);
    EXPECT_EQ(ErrorBoxCount(), 0);
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->texts().join("; ").toStdString();

    window->close();
}

// Descriptors of this process open on node: the control's port while it
// holds one.
int OpenDescriptorsOn(const QString& node) {
    int n = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (QFile::symLinkTarget(fd.filePath()) == node) ++n;
    return n;
}

// Device, Disconnect ends an established link: the port is released, the
// window is idle with Set Serial Port and Connect back, and Connect connects
// again.
// The read makes the tiles' name and comment boxes (a window that read
// nothing has none: start-up memory) in the place each tile kept for them,
// so every tile is as high after the read as before it.
TEST_F(EndToEnd, TheReadMakesTheNameAndCommentBoxesInTheirKeptPlace) {
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->findChildren<QLineEdit*>("Text1").isEmpty());
    EXPECT_TRUE(window->findChildren<QLineEdit*>("Text2").isEmpty());
    std::array<int, Form1::kTiles> heights{}, hinted{};
    for (int i = 0; i < Form1::kTiles; ++i) {
        heights[i] = window->Tile[i]->height();
        hinted[i] = window->Tile[i]->sizeHint().height();
    }

    window->findChild<QAction*>("mnuConnect")->trigger();
    const auto shown = [](const QLineEdit* box) { return box && box->isVisible() && !box->text().isEmpty(); };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!window->session().readComplete()) return false;
            for (int i = 0; i < Form1::kTiles; ++i)
                if (!shown(window->Text1.ifMade(i)) || !shown(window->Text2.ifMade(i))) return false;
            return true;
        },
        10000))
        << "the read did not show every name and comment";
    QCoreApplication::processEvents();
    EXPECT_EQ(window->findChildren<QLineEdit*>("Text1").size(), Form1::kTiles);
    EXPECT_EQ(window->findChildren<QLineEdit*>("Text2").size(), Form1::kTiles);
    for (int i = 0; i < Form1::kTiles; ++i) {
        SCOPED_TRACE(i);
        const ChannelSettings& c = window->device().ChannelTable[i];
        const QLineEdit* name = window->Text1.ifMade(i);
        const QLineEdit* comment = window->Text2.ifMade(i);
        EXPECT_EQ(name->text(), c.Name);
        EXPECT_EQ(comment->text(), c.Comments);
        EXPECT_EQ(name->accessibleName(), QStringLiteral("Output %1 name").arg(i + 1));
        EXPECT_EQ(comment->accessibleName(), QStringLiteral("Output %1 comment").arg(i + 1));
        EXPECT_EQ(name->parentWidget(), window->Tile[i]);
        EXPECT_EQ(window->Tile[i]->height(), heights[i]);
        EXPECT_EQ(window->Tile[i]->sizeHint().height(), hinted[i]);
    }
}

TEST_F(EndToEnd, DisconnectReleasesThePortAndConnectConnectsAgain) {
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr) << prompts->texts().join("; ").toStdString();
    window->show();
    auto* disconnect = window->findChild<QAction*>("mnuDisconnect");
    ASSERT_NE(disconnect, nullptr);
    auto* setPort = window->findChild<QAction*>("mnuSetSerialPort");
    auto* connectItem = window->findChild<QAction*>("mnuConnect");
    EXPECT_FALSE(disconnect->isEnabled()) << "nothing to end before a connect";
    // It sits under Connect in the Device menu.
    const QList<QAction*> device = window->findChild<QMenu*>("mnuDevice")->actions();
    EXPECT_EQ(device.indexOf(disconnect), device.indexOf(connectItem) + 1);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        connectItem->trigger();
        ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000)) << "no answer to the ping";
        EXPECT_TRUE(disconnect->isEnabled());
        EXPECT_FALSE(setPort->isEnabled());
        EXPECT_EQ(OpenDescriptorsOn(sim->pty()), 1);

        disconnect->trigger();
        EXPECT_FALSE(window->device().DeviceConnected);
        EXPECT_FALSE(window->device().LinkEstablished);
        EXPECT_EQ(OpenDescriptorsOn(sim->pty()), 0) << "the port is still held";
        EXPECT_TRUE(setPort->isEnabled());
        EXPECT_TRUE(connectItem->isEnabled());
        EXPECT_TRUE(window->findChild<QPushButton*>("Command1")->isEnabled());
        EXPECT_FALSE(window->findChild<QPushButton*>("Command2")->isEnabled());
        EXPECT_FALSE(disconnect->isEnabled());
        EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
        // Idle: no software timeout, no box, nothing more sent.
        WaitFor([] { return false; }, 1500);
        EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
    }
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->texts().join("; ").toStdString();
    window->close();
}

// A connect the device does not answer can be ended before its countdown:
// no "Unable to Connect" box follows, and the port is free.
TEST_F(EndToEnd, DisconnectWhileConnectingEndsTheAttempt) {
    sim = std::make_unique<SimProcess>(QStringList{"--no-live", "--silent-after", "0"});
    ASSERT_FALSE(sim->pty().isEmpty());
    PointComAt(1, sim->pty());
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    auto* disconnect = window->findChild<QAction*>("mnuDisconnect");
    window->findChild<QPushButton*>("Command1")->click(); // a one-second countdown
    ASSERT_TRUE(window->device().DeviceConnected);
    EXPECT_TRUE(disconnect->isEnabled());
    WaitFor([] { return false; }, 300);
    disconnect->trigger();
    EXPECT_FALSE(window->device().DeviceConnected);
    EXPECT_EQ(OpenDescriptorsOn(sim->pty()), 0);
    EXPECT_TRUE(window->findChild<QAction*>("mnuSetSerialPort")->isEnabled());
    WaitFor([] { return false; }, 1500);
    EXPECT_TRUE(prompts->shown.isEmpty()) << prompts->texts().join("; ").toStdString();
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
    window->close();
}

// What was put since the last save is counted in the status line, with the
// hint to save: once per output and setting, whoever put it; Save Config
// clears it, and so does the whole read after a restore (which brings the
// stored value back).
TEST_F(EndToEnd, UnsavedSettingsShowInTheStatusLineUntilSavedOrRestored) {
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    auto* unsaved = window->findChild<QLabel*>("lblUnsaved");
    ASSERT_NE(unsaved, nullptr);
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 10000));
    EXPECT_FALSE(unsaved->isVisible()) << "a read puts nothing";

    ASSERT_TRUE(qz5::PutLong(window->device(), disp::OutputOffset, 5, -2500));
    EXPECT_TRUE(unsaved->isVisible());
    EXPECT_EQ(unsaved->text(), "1 setting unsaved on the device (Save Config stores them)");
    // The same setting again is still one; another output's is a second.
    ASSERT_TRUE(qz5::PutLong(window->device(), disp::OutputOffset, 5, -2400));
    ASSERT_TRUE(qz5::PutLong(window->device(), disp::OutputOffset, 6, 100));
    EXPECT_EQ(unsaved->text(), "2 settings unsaved on the device (Save Config stores them)");
    ASSERT_TRUE(WaitFor([this] { return window->device().ChannelTable[5].OutputOffset == 100; }, 3000));

    window->findChild<QPushButton*>("Command3")->click(); // Save Config
    EXPECT_FALSE(unsaved->isVisible());
    EXPECT_EQ(window->statusBar()->currentMessage(), "The device stores its settings in its memory; reading them back");
    ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 10000));

    // After a restore the count stands until the read shows the device's memory.
    ASSERT_TRUE(qz5::PutLong(window->device(), disp::OutputOffset, 6, 777));
    ASSERT_TRUE(WaitFor([this] { return window->device().ChannelTable[5].OutputOffset == 777; }, 3000));
    EXPECT_EQ(unsaved->text(), "1 setting unsaved on the device (Save Config stores them)");
    window->findChild<QAction*>("mnuRestorePreviouslySavedSettings")->trigger();
    EXPECT_TRUE(unsaved->isVisible()) << "cleared before the device showed it went back";
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "The device goes back to the settings in its memory; they are read next");
    // The read follows the device's next answer.
    ASSERT_TRUE(WaitFor([this] { return !window->session().readComplete(); }, 3000));
    EXPECT_TRUE(unsaved->isVisible()) << "cleared before the read was whole";
    ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 10000));
    EXPECT_FALSE(unsaved->isVisible());
    EXPECT_EQ(window->device().ChannelTable[5].OutputOffset, 100) << "the saved value is back";

    // A single clear is a put too, and the status bar says what it did.
    prompts->answerInput(QStringLiteral("5"));
    window->findChild<QPushButton*>("cmdUninitButton")->click();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Output 5 uninitialized (source channel 0); Save Config keeps it");
    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_EQ(unsaved->text(), "1 setting unsaved on the device (Save Config stores them)");
    window->close();
}

// After the link ends, each tile keeps what it last showed, greyed, and its
// trend says "not connected"; connected again, the tiles are live. An output
// with update rate 0 (Fuel Rate, output 14) says why it has no trend.
TEST_F(EndToEnd, TilesKeepTheirLastValuesGreyedWhenNotConnected) {
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return window->session().readComplete() && TilesFilled(); }, 10000));
    WaitFor([] { return false; }, 300); // a tick after the read
    EXPECT_EQ(window->device().ChannelTable[13].UpdateRate, 0);
    EXPECT_EQ(window->Trend[13]->note(), "no live value (update rate 0)");
    EXPECT_EQ(window->Trend[0]->note(), "");
    const QString name = window->Text1[2]->text();
    ASSERT_FALSE(name.isEmpty());

    window->findChild<QAction*>("mnuDisconnect")->trigger();
    for (int i = 0; i < Form1::kTiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(window->Text1[i]->isVisible());
        EXPECT_TRUE(window->Text2[i]->isVisible());
        EXPECT_TRUE(window->Picture1[i]->isVisible());
        EXPECT_FALSE(window->Tile[i]->isEnabled()) << "greyed";
        EXPECT_EQ(window->Trend[i]->note(), "not connected");
    }
    EXPECT_EQ(window->Text1[2]->text(), name) << "the last value stays";

    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000));
    EXPECT_TRUE(window->Tile[2]->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return window->session().readComplete(); }, 10000));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(window->Trend[2]->note(), "");
    EXPECT_EQ(window->Trend[13]->note(), "no live value (update rate 0)");
    window->close();
}

// The protocol monitor after a full read, saved for people to look at
// (build/screenshots, or $VANTOR_SCREENSHOT_DIR).
TEST_F(EndToEnd, ProtocolMonitorShowsAFullRead) {
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->resize(1100, 900);
    window->show();
    auto* open = window->findChild<QAction*>("mnuProtocolMonitor");
    ASSERT_NE(open, nullptr);
    open->trigger();
    auto* mon = window->findChild<monitor::ProtocolMonitor*>("ProtocolMonitor");
    ASSERT_NE(mon, nullptr);
    ASSERT_TRUE(mon->tapped()) << "QZ5Parser.so exports the wire tap";
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000)) << "no answer to the ping";
    // 16 outputs × 19 settings after the read-all, pings hidden.
    ASSERT_TRUE(WaitFor([&] { return mon->filter().rowCount() >= 1 + 1 + 16 * 19; }, 10000))
        << mon->filter().rowCount();
    WaitFor([] { return false; }, 300);
    const QStringList meaning = MeaningColumn(mon->log());
    EXPECT_EQ(meaning.first(), "Port COM1 opened");
    EXPECT_TRUE(meaning.contains("Device \u00b7 Ping"));
    EXPECT_TRUE(meaning.contains("Device \u00b7 ReadCurrentSettings"));
    for (int r = 0; r < mon->filter().rowCount(); ++r)
        EXPECT_NE(mon->filter().index(r, monitor::WireLogModel::Meaning).data().toString(), "Device \u00b7 Ping");

    // Scrolled to a stretch of the report for the picture.
    mon->table().scrollTo(mon->filter().index(40, 0), QAbstractItemView::PositionAtTop);
    QString d = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    if (d.isEmpty()) d = QStringLiteral(VANTOR_DEFAULT_SCREENSHOT_DIR);
    QDir().mkpath(d);
    const QString file = QDir(d).filePath(QStringLiteral("protocol-monitor@%1x.png").arg(window->devicePixelRatio()));
    EXPECT_TRUE(window->grab().save(file)) << file.toStdString();

    const QString saved = dir.filePath("monitor.csv");
    ASSERT_TRUE(mon->saveTo(saved, true));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 1 + mon->filter().rowCount());
    window->close();
}

} // namespace
} // namespace vcfg::test
