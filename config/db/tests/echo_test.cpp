// A record written to an output through the real control, the device's
// echoes read back by the main window's timer, and the echo check reporting
// the one value the device did not keep.
#include "configdb/frmdatabase.h"
#include "form1.h"
#include "profile.h"
#include "support.h"

#include "host/registry.h"

#include <QByteArray>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace testsupport;
using vcfg::state;
using vcfg::db::Column;

class EchoTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        savedXdg_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        ASSERT_TRUE(vcfg::profile::WriteString(vcfg::profile::ConfigFile(), QStringLiteral("Communications"),
                                               QStringLiteral("COM Port"), QStringLiteral(" 1")));
        char name[256] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        savedCom1_ = qgetenv("VANTOR_COM1");
        qputenv("VANTOR_COM1", name);

        state().QZ5Parser1 = nullptr; // the window brings the real control
        window_ = std::make_unique<vcfg::Form1>(
            [](std::string* error) { return host::CreateControl(VANTOR_QZ5PARSER_MODULE, error); });
        window_->Timer1->stop(); // the test makes the ticks
        ASSERT_NE(window_->control(), nullptr);
    }
    void TearDown() override {
        window_.reset();
        close(master_);
        close(slave_);
        qputenv("VANTOR_COM1", savedCom1_);
        if (savedXdg_.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedXdg_);
        DatabaseTest::TearDown();
    }
    QByteArray Drain() {
        QByteArray got;
        char buf[4096];
        for (int idle = 0; idle < 3;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 30) <= 0) {
                ++idle;
                continue;
            }
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, n);
        }
        return got;
    }
    // The device reports, and the main window's next tick reads it.
    void DeviceReports(const QByteArray& lines) {
        ASSERT_EQ(write(master_, lines.constData(), lines.size()), lines.size());
        usleep(30000);
        window_->Timer1_Timer();
    }

    int master_ = -1, slave_ = -1;
    QByteArray savedCom1_, savedXdg_;
    std::unique_ptr<vcfg::Form1> window_;
};

TEST_F(EchoTest, EchoCheckReportsTheValueTheDeviceDidNotKeep) {
    MakeTable({Named("Oil", {{Column::SourceChannel, 1},
                             {Column::Index, 24},
                             {Column::Length, 16},
                             {Column::StorageType, 1},
                             {Column::OutputScale, "0.25"},
                             {Column::OutputOffset, -2500},
                             {Column::DisplayScale, "1.5"},
                             {Column::DisplayOffset, -40},
                             {Column::UpdateRate, 100},
                             {Column::Options, 3},
                             {Column::OutputType, 2},
                             {Column::Message, "7DF 02 01 0C"},
                             {Column::Filter, "7E8 04 41 0C"},
                             {Column::Timeout, 500},
                             {Column::DefaultValue, 1000},
                             {Column::OutputMode, 1},
                             {Column::Comments, "tach"}})});
    window_->mnuConnect_Click();
    ASSERT_TRUE(state().DeviceConnected);
    DeviceReports("QZ5 0,5,QZ5 Firmware 2.1\r\nQZ5 3,13,2\r\n");
    ASSERT_TRUE(state().LinkEstablished);
    Drain(); // pings and the read request

    vcfg::db::WriteRecordToChannel(3);
    const QByteArray sent = Drain();
    EXPECT_EQ(sent.count("\r\n"), 19);
    ASSERT_EQ(state().PendingEchoCount, 15);

    // The device echoes every setting as it kept it; it kept the offset at
    // -2000 instead of -2500.
    DeviceReports("QZ5 3,0,1\r\nQZ5 3,11,Oil\r\nQZ5 3,3,24\r\nQZ5 3,4,16\r\nQZ5 3,5,1\r\n"
                  "QZ5 3,6,0.25\r\nQZ5 3,7,-2000\r\nQZ5 3,8,1.5\r\nQZ5 3,9,-40\r\n"
                  "QZ5 3,10,10.000000\r\nQZ5 3,12,3\r\nQZ5 3,13,2\r\nQZ5 3,1,7DF 02 01 0C\r\n"
                  "QZ5 3,2,7E8 04 41 0C\r\nQZ5 3,17,500\r\nQZ5 3,16,1000\r\nQZ5 3,14,1\r\n"
                  "QZ5 3,15,3\r\nQZ5 3,18,tach\r\n");
    std::vector<QStringList> boxes;
    for (const auto& s : prompts.shown)
        if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == QLatin1String("Dialog2"))
            boxes.push_back(DataErrorLabels(s));
    ASSERT_EQ(boxes.size(), 1u) << prompts.texts().join(" | ").toStdString();
    EXPECT_EQ(boxes[0], (QStringList{"Invalid OutputOffset Sent:", "-2500", "Retained OutputOffset:", "-2000"}));
    EXPECT_EQ(state().PendingEchoCount, 0);
    EXPECT_EQ(state().ChannelTable[2].OutputOffset, -2000);
    EXPECT_EQ(state().ChannelTable[2].UpdateRate, 100);
}

} // namespace
