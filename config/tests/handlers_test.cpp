// The main window's handling of every control event: what lands in the
// channel table, what the tile shows, and how echoes are checked.
#include "testenv.h"

#include "parserctl.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vcfg::test {
namespace {

namespace ev = qz5::ev;
using host::Variant;

Variant L(std::int32_t v) { return Variant(v); }
Variant T(const char16_t* s) { return Variant(s); }

class Handlers : public ConfigTest {
protected:
    void SetUp() override {
        WritePort(" 1");
        Open();
        prompts->clear();
    }
    State& s = state();
};

// Whole-number settings: table field, captions of the error box, and whether
// the event marks settings as arrived for the editor.
struct WholeRow {
    const char* name;
    host::DispId event;
    std::int32_t ChannelSettings::*field;
    const char* sentCaption;
    const char* retainedCaption;
    bool setsArrived;
};
const WholeRow kWholeRows[] = {
    {"SourceChannel", ev::SourceChannel, &ChannelSettings::SourceChannel, "Invalid SourceChannel Sent:", "Retained SourceChannel:", false},
    {"Index", ev::Index, &ChannelSettings::Index, "Invalid Index Sent:", "Retained Index:", false},
    {"Length", ev::Length, &ChannelSettings::Length, "Invalid Length Sent:", "Retained Length:", false},
    {"StorageType", ev::StorageType, &ChannelSettings::StorageType, "Invalid StorageType Sent:", "Retained StorageType:", false},
    {"OutputOffset", ev::OutputOffset, &ChannelSettings::OutputOffset, "Invalid OutputOffset Sent:", "Retained OutputOffset:", true},
    {"DisplayOffset", ev::DisplayOffset, &ChannelSettings::DisplayOffset, "Invalid Display Offset Sent:", "", false},
    {"Options", ev::Options, &ChannelSettings::Options, "Invalid Options Sent:", "Retained Options:", false},
    {"OutputMode", ev::OutputMode, &ChannelSettings::OutputMode, "Invalid OutputMode Sent:", "Retained OutputMode:", false},
    {"AuxValue", ev::AuxValue, &ChannelSettings::AuxValue, "Invalid AuxValue Sent:", "Retained AuxValue:", false},
    {"Timeout", ev::Timeout, &ChannelSettings::Timeout, "Invalid Timeout Sent:", "Retained Timeout:", false},
    {"DefaultValue", ev::DefaultValue, &ChannelSettings::DefaultValue, "Invalid DefaultValue Sent:", "Retained DefaultValue:", false},
};

TEST_F(Handlers, WholeNumberEchoesFollowTheCheckingRule) {
    for (const WholeRow& r : kWholeRows) {
        SCOPED_TRACE(r.name);
        prompts->clear();
        s.SettingsArrived = false;

        // No check pending: stored, nothing shown, the count stays at 0.
        s.PendingEchoCount = 0;
        s.SentSettings.*r.field = 1;
        fake->fire(r.event, {L(-2500), L(3)});
        EXPECT_EQ(s.ChannelTable[2].*r.field, -2500);
        EXPECT_EQ(s.PendingEchoCount, 0);
        EXPECT_EQ(ErrorBoxCount(), 0);
        EXPECT_EQ(s.SettingsArrived, r.setsArrived);

        // Equal echo: consumes one count, shows nothing.
        s.PendingEchoCount = 2;
        s.SentSettings.*r.field = 77;
        fake->fire(r.event, {L(77), L(3)});
        EXPECT_EQ(s.PendingEchoCount, 1);
        EXPECT_EQ(ErrorBoxCount(), 0);

        // Different echo: consumes one count and shows the data error box.
        s.SettingsArrived = false;
        fake->fire(r.event, {L(76), L(3)});
        EXPECT_EQ(s.PendingEchoCount, 0);
        EXPECT_EQ(s.ChannelTable[2].*r.field, 76) << "the device's value is what the table keeps";
        ASSERT_EQ(ErrorBoxCount(), 1);
        EXPECT_EQ(ErrorBox(), (QStringList{"A Data Value Was Not Accepted By The Vantor!", r.sentCaption, "77",
                                           r.retainedCaption, "76"}));
        EXPECT_EQ(s.SettingsArrived, r.setsArrived) << "set on every path, whatever the check found";
    }
}

TEST_F(Handlers, ErrorBoxLooksAsDesigned) {
    s.PendingEchoCount = 1;
    s.SentSettings.Length = 16;
    prompts->answerDialog([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "Dialog2");
        EXPECT_EQ(d.windowTitle(), "Error ");
        EXPECT_TRUE(d.isModal());
        auto* ok = d.findChild<QPushButton*>("OKButton");
        EXPECT_NE(ok, nullptr);
        if (ok) {
            EXPECT_EQ(ok->text(), "OK");
        }
        return int(QDialog::Accepted);
    });
    fake->fire(ev::Length, {L(15), L(3)});
    EXPECT_EQ(ErrorBoxCount(), 1);
}

TEST_F(Handlers, MessageAndFilterCompareTrimmedAndCaseBlind) {
    struct Row { const char* name; host::DispId event; QString ChannelSettings::*field; const char* sentCaption; const char* retainedCaption; };
    const Row rows[] = {
        {"Message", ev::Message, &ChannelSettings::Message, "Invalid Message Sent:", "Retained Message:"},
        {"Filter", ev::Filter, &ChannelSettings::Filter, "Invalid Filter Sent:", "Retained Filter:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        prompts->clear();
        s.PendingEchoCount = 2;
        s.SentSettings.*r.field = "7e0 02 01 0c ";
        fake->fire(r.event, {T(u" 7E0 02 01 0C"), L(16)});
        EXPECT_EQ(s.ChannelTable[15].*r.field, " 7E0 02 01 0C") << "stored as received";
        EXPECT_EQ(ErrorBoxCount(), 0);
        fake->fire(r.event, {T(u"7E0 02 01 0D"), L(16)});
        EXPECT_EQ(s.PendingEchoCount, 0);
        EXPECT_EQ(ErrorBox(), (QStringList{"A Data Value Was Not Accepted By The Vantor!", r.sentCaption,
                                           "7e0 02 01 0c ", r.retainedCaption, "7E0 02 01 0D"}));
        EXPECT_FALSE(s.SettingsArrived);
    }
}

TEST_F(Handlers, ScaleEchoesInBothLocales) {
    struct Row {
        const char* name;
        bool dot;
        host::DispId event;
        QString sent, received;
        bool reported;
        QString sentAfter;      // SentSettings keeps a replaced comma
        QStringList box;        // when reported
    };
    const QString banner = "A Data Value Was Not Accepted By The Vantor!";
    const Row rows[] = {
        {"dot, 1.50 vs 1.5", true, ev::OutputScale, "1.50", "1.5", false, "1.50", {}},
        {"dot, 1.5 vs 1.25", true, ev::OutputScale, "1.5", "1.25", true, "1.5",
         {banner, "Invalid OutputScale Sent:", "1.5", "Retained OutputScale:", "1.25"}},
        {"comma, 1,5 vs 1.5", false, ev::OutputScale, "1,5", "1.5", false, "1.5", {}},
        {"comma, 1.50 vs 1.5", false, ev::OutputScale, "1.50", "1.5", true, "1.50",
         {banner, "Invalid OutputScale Sent:", "1.50", "Retained OutputScale:", "1.5"}},
        {"comma, display scale with comma echo", false, ev::DisplayScale, "0,5", "0,25", true, "0.5",
         {banner, "Invalid DisplayScale Sent:", "0.5", "Retained DisplayScale:", "0.25"}},
        {"dot, display scale equal", true, ev::DisplayScale, "10", "10.000", false, "10", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        prompts->clear();
        s.DecimalIsDot = r.dot;
        s.SettingsArrived = false;
        s.PendingEchoCount = 1;
        QString& sent = r.event == ev::OutputScale ? s.SentSettings.OutputScale : s.SentSettings.DisplayScale;
        sent = r.sent;
        fake->fire(r.event, {Variant(r.received.toStdU16String()), L(5)});
        const QString& stored = r.event == ev::OutputScale ? s.ChannelTable[4].OutputScale : s.ChannelTable[4].DisplayScale;
        EXPECT_EQ(stored, r.received) << "the table keeps the text as the device sent it";
        EXPECT_EQ(sent, r.sentAfter);
        EXPECT_EQ(s.PendingEchoCount, 0);
        EXPECT_EQ(ErrorBoxCount(), r.reported ? 1 : 0);
        if (r.reported) {
            EXPECT_EQ(ErrorBox(), r.box);
        }
        EXPECT_EQ(s.SettingsArrived, r.event == ev::OutputScale);
    }
}

TEST_F(Handlers, UpdateRateIsStoredAndCheckedAsAPeriod) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    s.PendingEchoCount = 2;
    s.SentSettings.UpdateRate = 100;
    fake->fire(ev::UpdateRate, {Variant(10.0f), L(7)});
    EXPECT_EQ(s.ChannelTable[6].UpdateRate, 100);
    EXPECT_EQ(ErrorBoxCount(), 0);
    EXPECT_TRUE(s.SettingsArrived);

    s.SettingsArrived = false;
    s.SentSettings.UpdateRate = 50;
    fake->fire(ev::UpdateRate, {Variant(10.0f), L(7)});
    // The box shows the sent period and the rate as received, not its period.
    EXPECT_EQ(ErrorBox(), (QStringList{"A Data Value Was Not Accepted By The Vantor!", "Invalid UpdateRate Sent:", "50",
                                       "Retained UpdateRate:", "10"}));
    EXPECT_TRUE(s.SettingsArrived);

    s.SettingsArrived = false;
    fake->fire(ev::UpdateRate, {Variant(400.0f), L(7)});
    EXPECT_EQ(s.ChannelTable[6].UpdateRate, 2);
    EXPECT_EQ(s.PendingEchoCount, 0) << "never below 0";
    EXPECT_TRUE(s.SettingsArrived);
    QLocale::setDefault(QLocale::system());
}

TEST_F(Handlers, NameCommentsValueFillTheTile) {
    Form1& w = *window;
    fake->fire(ev::Name, {T(u"Engine Speed"), L(2)});
    EXPECT_TRUE(w.Label1[1]->isVisibleTo(&w));
    EXPECT_TRUE(w.Text1[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text1[1]->text(), "Engine Speed");
    EXPECT_EQ(s.ChannelTable[1].Name, "Engine Speed");
    EXPECT_TRUE(s.SettingsArrived);
    EXPECT_EQ(w.Label1[1]->text(), "Output2: ");
    EXPECT_TRUE(w.Label1[1]->font().underline());

    s.SettingsArrived = false;
    fake->fire(ev::Comments, {T(u"rpm, 0-8000"), L(2)});
    EXPECT_TRUE(w.Text2[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text2[1]->text(), "rpm, 0-8000");
    EXPECT_EQ(s.ChannelTable[1].Comments, "rpm, 0-8000");
    EXPECT_TRUE(s.SettingsArrived);

    // Values before the first read request change nothing at all.
    s.SettingsArrived = false;
    w.Text3[1]->hide();
    fake->fire(ev::Value, {L(512), L(2)});
    EXPECT_FALSE(w.Text3[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text3[1]->text(), "");
    EXPECT_EQ(s.ChannelTable[1].Value, 0);
    s.ReadRequested = true;
    fake->fire(ev::Value, {L(-512), L(2)});
    EXPECT_TRUE(w.Text3[1]->isVisibleTo(&w));
    EXPECT_EQ(w.Text3[1]->text(), "-512");
    EXPECT_EQ(s.ChannelTable[1].Value, -512);
    EXPECT_FALSE(s.SettingsArrived);
    // Other tiles are untouched.
    EXPECT_FALSE(w.Text1[0]->isVisibleTo(&w));
}

TEST_F(Handlers, OutputTypeChoosesThePicture) {
    Form1& w = *window;
    QTemporaryDir pics;
    for (const char* f : {"Squarewave.ico", "Sinewave.ico", "NumericDisplay.ico"})
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + f, pics.filePath(f))) << f;
    w.setPictureFolder(pics.path());
    struct Row { const char* name; std::int32_t type; QString file; };
    const Row rows[] = {
        {"squarewave", 2, "Squarewave.ico"},
        {"sinewave", 4, "Sinewave.ico"},
        {"numeric display", 8, "NumericDisplay.ico"},
        {"type 3 keeps the old picture", 3, "NumericDisplay.ico"},
    };
    for (const Row& r : rows) {
        fake->fire(ev::OutputType, {L(r.type), L(9)});
        EXPECT_TRUE(w.Picture1[8]->isVisibleTo(&w)) << r.name;
        EXPECT_EQ(s.ChannelTable[8].OutputType, r.type) << r.name;
        EXPECT_EQ(w.Picture1[8]->property("PictureFile").toString(), r.file) << r.name;
        EXPECT_FALSE(w.Picture1[8]->pixmap().isNull()) << r.name;
    }

    // The same type again only shows the picture: no reload even when the
    // file changed meanwhile.
    fake->fire(ev::OutputType, {L(2), L(9)});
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
    const QPixmap before = w.Picture1[0]->pixmap();
    fake->fire(ev::OutputType, {L(4), L(1)});
    EXPECT_EQ(s.ChannelTable[0].OutputType, 4);
    EXPECT_TRUE(w.Picture1[0]->isVisibleTo(&w));
    EXPECT_EQ(w.Picture1[0]->pixmap().cacheKey(), before.cacheKey()) << "the default picture stays";
    // A file that is not a picture is no better than none.
    QFile junk(empty.filePath("Squarewave.ico"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an icon");
    junk.close();
    fake->fire(ev::OutputType, {L(2), L(1)});
    EXPECT_EQ(s.ChannelTable[0].OutputType, 2);
    EXPECT_EQ(w.Picture1[0]->pixmap().cacheKey(), before.cacheKey());
}

TEST_F(Handlers, NameCommentsValueTypeAreNeverChecked) {
    s.PendingEchoCount = 3;
    s.ReadRequested = true;
    fake->fire(ev::Name, {T(u"x"), L(1)});
    fake->fire(ev::Comments, {T(u"y"), L(1)});
    fake->fire(ev::Value, {L(1), L(1)});
    fake->fire(ev::OutputType, {L(2), L(1)});
    EXPECT_EQ(s.PendingEchoCount, 3);
    EXPECT_EQ(ErrorBoxCount(), 0);
}

TEST_F(Handlers, ChannelsOutsideTheOutputsAreIgnored) {
    s.PendingEchoCount = 2;
    s.ReadRequested = true;
    const auto before = s.ChannelTable;
    for (std::int32_t ch : {0, 17, 24, 25, -1, 100000}) {
        fake->fire(ev::Name, {T(u"ghost"), L(ch)});
        fake->fire(ev::Length, {L(9), L(ch)});
        fake->fire(ev::OutputType, {L(2), L(ch)});
        fake->fire(ev::UpdateRate, {Variant(10.0f), L(ch)});
        fake->fire(ev::Value, {L(5), L(ch)});
    }
    // Malformed events (missing channel, wrong types) do no harm either.
    fake->fire(ev::Length, {L(9)});
    fake->fire(ev::Name, {L(9), T(u"1")});
    EXPECT_EQ(s.ChannelTable, before);
    EXPECT_EQ(s.PendingEchoCount, 2);
    EXPECT_EQ(ErrorBoxCount(), 0);
}

TEST_F(Handlers, FirmwareRevisionMakesTheConnectedSwitchOnce) {
    Form1& w = *window;
    auto* status = w.findChild<QLabel*>("ConnectedLabel");
    auto* port = w.findChild<QLabel*>("Label3");
    s.ComPortNumber = 3;
    s.DeviceConnected = true;
    s.ConnectCountdown = 7;
    s.PingRetries = 1;
    fake->clearCalls();
    fake->fire(ev::FirmwareRevision, {T(u"QZ5 Firmware 2.10 (QZ5 Firmware core)")});
    EXPECT_EQ(status->text(), "Vantor 2.10 (Vantor core)");
    EXPECT_EQ(port->text(), "Connected on COM 3");
    EXPECT_TRUE(status->isVisibleTo(&w));
    EXPECT_TRUE(s.LinkEstablished);
    EXPECT_TRUE(s.ReadRequested);
    EXPECT_EQ(s.ConnectCountdown, 0);
    EXPECT_EQ(s.PingRetries, 3);
    EXPECT_EQ(fake->methods(), std::vector<host::DispId>{qz5::disp::ReadCurrentSettings});

    // Established: only the status line and PingRetries change.
    fake->clearCalls();
    s.PingRetries = 0;
    s.ReadRequested = false;
    fake->fire(ev::FirmwareRevision, {T(u"qz5 firmware 2.11")});
    EXPECT_EQ(status->text(), "qz5 firmware 2.11") << "the replacement is case-exact";
    EXPECT_EQ(s.PingRetries, 3);
    EXPECT_TRUE(fake->methods().empty());
    EXPECT_FALSE(s.ReadRequested);

    // A pending restore is followed by one read.
    s.RestorePending = true;
    fake->fire(ev::FirmwareRevision, {T(u"2.11")});
    EXPECT_FALSE(s.RestorePending);
    EXPECT_TRUE(s.ReadRequested);
    EXPECT_EQ(fake->methods(), std::vector<host::DispId>{qz5::disp::ReadCurrentSettings});
}

TEST_F(Handlers, PortTextForEveryPortNumber) {
    auto* port = window->findChild<QLabel*>("Label3");
    const std::pair<int, const char*> rows[] = {
        {1, "Connected on COM 1"}, {2, "Connected on COM 2"}, {3, "Connected on COM 3"},
        {4, "Connected on COM 4"}, {0, ""}, {7, ""}};
    for (auto [n, text] : rows) {
        s.ComPortNumber = n;
        fake->fire(ev::FirmwareRevision, {T(u"2.10")});
        EXPECT_EQ(port->text(), text) << n;
    }
}

TEST_F(Handlers, DisconnectHidesTilesAndKeepsTheTable) {
    Form1& w = *window;
    s.DeviceConnected = true;
    fake->fire(ev::FirmwareRevision, {T(u"2.10")});
    fake->fire(ev::Name, {T(u"Coolant"), L(4)});
    fake->fire(ev::Comments, {T(u"deg C"), L(4)});
    fake->fire(ev::OutputType, {L(8), L(4)});
    fake->fire(ev::Disconnect);
    EXPECT_FALSE(s.DeviceConnected);
    EXPECT_FALSE(s.LinkEstablished);
    EXPECT_EQ(s.PingRetries, 3);
    for (int i = 0; i < Form1::kTiles; ++i) {
        for (QWidget* part : {static_cast<QWidget*>(w.Label1[i]), static_cast<QWidget*>(w.Text1[i]),
                              static_cast<QWidget*>(w.Text2[i]), static_cast<QWidget*>(w.Text3[i]),
                              static_cast<QWidget*>(w.Picture1[i])})
            EXPECT_FALSE(part->isVisibleTo(&w)) << part->objectName().toStdString() << i;
    }
    EXPECT_EQ(w.Text1[3]->text(), "Coolant") << "only visibility changes";
    EXPECT_EQ(s.ChannelTable[3].Name, "Coolant");
    EXPECT_EQ(s.ChannelTable[3].OutputType, 8);
    EXPECT_EQ(w.findChild<QLabel*>("ConnectedLabel")->text(), "Disconnected by OCX");
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), " ");
}

TEST_F(Handlers, ConnectEventOnlySetsDeviceConnected) {
    fake->clearCalls();
    fake->fire(ev::Connect);
    EXPECT_TRUE(s.DeviceConnected);
    EXPECT_FALSE(s.LinkEstablished);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Not Connected");
}

} // namespace
} // namespace vcfg::test
