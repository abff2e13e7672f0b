// What the main window shows of the control's events: the tiles, the status
// line and the data error box. What lands in the channel table and how
// echoes are checked is the session's (config/core tests).
#include "testenv.h"

#include "liveview.h"

#include "configcore/parserctl.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace vcfg::test {
namespace {

namespace ev = qz5::ev;
using host::Variant;

// Shorthands for event arguments: L wraps a 32-bit integer and T a UTF-16 string. In the
// per-output events below the new setting comes first and the output number second. Outputs count
// from 1 while the tile arrays and ChannelTable count from 0, so L(2) lands in index 1.
Variant L(std::int32_t v) { return Variant(v); }
Variant T(const char16_t* s) { return Variant(s); }

class Handlers : public ConfigTest {
protected:
    // The port entry is written before the window opens, and the prompts are cleared after it, so
    // a test starts with an empty prompt record whatever opening produced.
    void SetUp() override {
        WritePort(" 1");
        Open();
        prompts->clear();
        // As the editor reads the device's reports.
        QObject::connect(&window->device(), &Device::settingReported, [this](int, const ChannelField* f) {
            // The flag is only ever raised here. A test that checks it more than once has to lower
            // it before the next event, or an earlier report would satisfy the check.
            if (f->setsArrived) settingsArrived = true;
        });
    }
    State& s = state();
    bool settingsArrived = false; // a setting the editor refreshes on was reported
};

TEST_F(Handlers, ErrorBoxLooksAsDesigned) {
    // One echo is expected for a sent length of 16. The device then reports 15, and this mismatch
    // is what brings up the box.
    window->device().expectCountedEchoes(1);
    window->device().SentSettings.Length = 16;
    // The answer is registered before the event fires because the box is already counted straight
    // after fire() returns.
    prompts->answerDialog([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "Dialog2");
        EXPECT_EQ(d.windowTitle(), "Error ");
        EXPECT_TRUE(d.isModal());
        auto* ok = d.findChild<QPushButton*>("OKButton");
        EXPECT_NE(ok, nullptr);
        // EXPECT_NE does not stop the lambda, and an ASSERT cannot be used in a function that
        // returns a value, so this test keeps a missing button from being dereferenced.
        if (ok) {
            EXPECT_EQ(ok->text(), "OK");
        }
        return int(QDialog::Accepted);
    });
    fake->fire(ev::Length, {L(15), L(3)});
    ASSERT_EQ(ErrorBoxCount(), 1);
    // The order matters: the message, then the sent 16 under its caption, then the reported 15
    // under its own.
    EXPECT_EQ(ErrorBox(), (QStringList{"A Data Value Was Not Accepted By The Vantor!", "Invalid Length Sent:", "16",
                                       "Retained Length:", "15"}));
}

TEST_F(Handlers, NameCommentsValueFillTheTile) {
    Form1& w = *window;
    fake->fire(ev::Name, {T(u"Engine Speed"), L(2)});
    EXPECT_TRUE(w.Label1[1]->isVisibleTo(&w));
    EXPECT_TRUE(w.Text1[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text1[1]->text(), "Engine Speed");
    EXPECT_EQ(window->device().ChannelTable[1].Name, "Engine Speed");
    EXPECT_TRUE(settingsArrived);
    EXPECT_EQ(w.Label1[1]->text(), "Output2: ");
    EXPECT_TRUE(w.Label1[1]->font().underline());

    // Lowered again so that the check below can be met only by the Comments event, not by the Name
    // event before it.
    settingsArrived = false;
    fake->fire(ev::Comments, {T(u"rpm, 0-8000"), L(2)});
    EXPECT_TRUE(w.Text2[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text2[1]->text(), "rpm, 0-8000");
    EXPECT_EQ(window->device().ChannelTable[1].Comments, "rpm, 0-8000");
    EXPECT_TRUE(settingsArrived);

    // Values before the first read request change nothing at all.
    settingsArrived = false;
    // Hidden by hand, so the visibility checks below depend on what the Value events do and not on
    // how the tile stood before.
    w.Text3[1]->hide();
    fake->fire(ev::Value, {L(512), L(2)});
    EXPECT_FALSE(w.Text3[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text3[1]->text(), "");
    EXPECT_EQ(window->device().ChannelTable[1].Value, 0);
    window->device().ReadRequested = true;
    // The number differs from the ignored 512, which shows that the text comes from this event,
    // and its minus sign must survive in both the tile and the table.
    fake->fire(ev::Value, {L(-512), L(2)});
    EXPECT_TRUE(w.Text3[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text3[1]->text(), "-512");
    EXPECT_EQ(window->device().ChannelTable[1].Value, -512);
    // A Value event, unlike Name and Comments, does not count as a settings report, even when it
    // is accepted.
    EXPECT_FALSE(settingsArrived);
    // Other tiles are untouched.
    EXPECT_FALSE(w.Text1[0]->isVisibleTo(&w));
}

TEST_F(Handlers, OutputTypeChoosesThePicture) {
    Form1& w = *window;
    QTemporaryDir pics;
    for (const char* f : {"Squarewave.ico", "Sinewave.ico", "NumericDisplay.ico"})
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + f, pics.filePath(f))) << f;
    w.setPictureFolder(pics.path());
    struct Row {
        const char* name;
        std::int32_t type;
        QString file;
    };
    // The order of the rows matters because they all act on the same tile. The last row stores
    // type 3 in the table but expects the picture file left by the row before it.
    const Row rows[] = {
        {"squarewave", 2, "Squarewave.ico"},
        {"sinewave", 4, "Sinewave.ico"},
        {"numeric display", 8, "NumericDisplay.ico"},
        {"type 3 keeps the old picture", 3, "NumericDisplay.ico"},
    };
    for (const Row& r : rows) {
        fake->fire(ev::OutputType, {L(r.type), L(9)});
        EXPECT_TRUE(w.Picture1[8]->isVisibleTo(&w)) << r.name;
        EXPECT_EQ(window->device().ChannelTable[8].OutputType, r.type) << r.name;
        EXPECT_EQ(w.Picture1[8]->property("PictureFile").toString(), r.file) << r.name;
        EXPECT_FALSE(w.Picture1[8]->pixmap().isNull()) << r.name;
    }

    // The same type again only shows the picture: no reload even when the
    // file changed meanwhile.
    fake->fire(ev::OutputType, {L(2), L(9)});
    // The marker stands in for the file name. A reload would overwrite it with Squarewave.ico, so
    // finding it intact proves that the picture was not loaded again.
    w.Picture1[8]->setProperty("PictureFile", "marker");
    w.Picture1[8]->hide();
    fake->fire(ev::OutputType, {L(2), L(9)});
    EXPECT_TRUE(w.Picture1[8]->isVisibleTo(&w));
    EXPECT_EQ(w.Picture1[8]->property("PictureFile").toString(), "marker");
}

TEST_F(Handlers, MissingPictureFileKeepsTheTileWorking) {
    Form1& w = *window;
    QTemporaryDir empty;
    w.setPictureFolder(empty.path());
    // A copied QPixmap shares its data and cache key with the source, so equal keys later mean the
    // very same picture, not merely one that looks alike.
    const QPixmap before = w.Picture1[0]->pixmap();
    fake->fire(ev::OutputType, {L(4), L(1)});
    EXPECT_EQ(window->device().ChannelTable[0].OutputType, 4);
    EXPECT_TRUE(w.Picture1[0]->isVisibleTo(&w));
    EXPECT_EQ(w.Picture1[0]->pixmap().cacheKey(), before.cacheKey()) << "the default picture stays";
    // A file that is not a picture is no better than none.
    QFile junk(empty.filePath("Squarewave.ico"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an icon");
    // Closing flushes the buffered bytes, so the file really has its bad content when the event
    // makes the window look for it.
    junk.close();
    // Type 2 differs from the stored 4, so this is a change of type and not the repeat that only
    // shows the picture.
    fake->fire(ev::OutputType, {L(2), L(1)});
    EXPECT_EQ(window->device().ChannelTable[0].OutputType, 2);
    EXPECT_EQ(w.Picture1[0]->pixmap().cacheKey(), before.cacheKey());
}

TEST_F(Handlers, FirmwareRevisionMakesTheConnectedSwitchOnce) {
    Form1& w = *window;
    auto* status = w.findChild<QLabel*>("ConnectedLabel");
    auto* port = w.findChild<QLabel*>("Label3");
    window->device().ComPortNumber = 3;
    window->device().DeviceConnected = true;
    // The countdown of 7 and the single retry are chosen to differ from the expected 0 and 3, so
    // the checks below cannot pass on untouched fields.
    window->device().ConnectCountdown = 7;
    window->device().PingRetries = 1;
    fake->reportOnRead = true;
    // Earlier calls are dropped so that methods() lists just what the event caused: exactly one
    // read.
    fake->clearCalls();
    // The text holds the replaced phrase twice, and both places must change in the status line.
    fake->fire(ev::FirmwareRevision, {T(u"QZ5 Firmware 2.10 (QZ5 Firmware core)")});
    EXPECT_EQ(status->text(), "Vantor 2.10 (Vantor core)");
    EXPECT_EQ(port->text(), "Connected on COM 3");
    EXPECT_TRUE(status->isVisibleTo(&w));
    EXPECT_TRUE(window->device().LinkEstablished);
    EXPECT_TRUE(window->device().ReadRequested);
    EXPECT_EQ(window->device().ConnectCountdown, 0);
    EXPECT_EQ(window->device().PingRetries, 3);
    EXPECT_EQ(fake->methods(), std::vector<host::DispId>{qz5::disp::ReadCurrentSettings});

    // Established: only the status line and PingRetries change (once the
    // read's report is in, which is whole).
    qz5::Call(window->device(), qz5::disp::ParseCommands);
    fake->clearCalls();
    window->device().PingRetries = 0;
    window->device().ReadRequested = false;
    fake->fire(ev::FirmwareRevision, {T(u"qz5 firmware 2.11")});
    EXPECT_EQ(status->text(), "qz5 firmware 2.11") << "the replacement is case-exact";
    EXPECT_EQ(window->device().PingRetries, 3);
    EXPECT_TRUE(fake->methods().empty());
    EXPECT_FALSE(window->device().ReadRequested);

    // A pending restore is followed by one read.
    window->device().RestorePending = true;
    // The call list was empty and ReadRequested was false just before, so the one read and the
    // raised flag both come from this event.
    fake->fire(ev::FirmwareRevision, {T(u"2.11")});
    EXPECT_FALSE(window->device().RestorePending);
    EXPECT_TRUE(window->device().ReadRequested);
    EXPECT_EQ(fake->methods(), std::vector<host::DispId>{qz5::disp::ReadCurrentSettings});
}

// The link ends: a tile that showed an output keeps its last values,
// greyed, and says it is not connected; the others stay hidden.
TEST_F(Handlers, DisconnectGreysTheShownTilesAndKeepsTheTable) {
    Form1& w = *window;
    window->device().DeviceConnected = true;
    // This establishes the link first, so that the cleared LinkEstablished after the disconnect is
    // a real change.
    fake->fire(ev::FirmwareRevision, {T(u"2.10")});
    fake->fire(ev::Name, {T(u"Coolant"), L(4)});
    fake->fire(ev::Comments, {T(u"deg C"), L(4)});
    fake->fire(ev::OutputType, {L(8), L(4)});
    fake->fire(ev::Disconnect);
    EXPECT_FALSE(window->device().DeviceConnected);
    EXPECT_FALSE(window->device().LinkEstablished);
    EXPECT_EQ(window->device().PingRetries, 3);
    for (int i = 0; i < Form1::kTiles; ++i) {
        // The casts give the list a single element type, since the parts are different widget
        // classes. Output 4 is index 3, where all five parts must stay visible, Text3 included,
        // although no Value event was fired.
        for (QWidget* part :
             {static_cast<QWidget*>(w.Label1[i]), static_cast<QWidget*>(w.Text1[i]), static_cast<QWidget*>(w.Text2[i]),
              static_cast<QWidget*>(w.Text3[i]), static_cast<QWidget*>(w.Picture1[i])})
            EXPECT_EQ(part->isVisibleTo(&w), i == 3) << part->objectName().toStdString() << i;
        // Every tile is disabled, including the one that stays visible, which is what greys it.
        EXPECT_FALSE(w.Tile[i]->isEnabled()) << i;
        EXPECT_EQ(w.Trend[i]->note(), i == 3 ? "not connected" : "") << i;
    }
    EXPECT_EQ(w.Text1[3]->text(), "Coolant") << "only visibility changes";
    EXPECT_EQ(window->device().ChannelTable[3].Name, "Coolant");
    EXPECT_EQ(window->device().ChannelTable[3].OutputType, 8);
    EXPECT_EQ(w.findChild<QLabel*>("ConnectedLabel")->text(), "Disconnected by OCX");
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), " ");
}

} // namespace
} // namespace vcfg::test
