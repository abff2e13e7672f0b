// The configurator over a network port: the real control through a real
// ser2net in front of vantor-sim, offscreen. A full read fills every tile;
// a server that dies is a lost connection, tried again with a growing pause
// until the server is back, and read again.
#include "testenv.h"

#include "configcore/linksession.h"
#include "simlink.h"
#include "testing/ser2net.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vcfg::test {
namespace {

using vantor::testing::Ser2netServer;

// Another client on a loopback port, for as long as it lives.
class OtherClient {
public:
    explicit OtherClient(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~OtherClient() { leave(); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;
    bool connected() const { return connected_; }
    void leave() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool connected_ = false;
};

class NetworkEndToEnd : public ConfigTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(QStringList{"--no-live", "--log", dir.filePath("sim.log")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        server = std::make_unique<Ser2netServer>(sim->pty());
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
        PointComAt(1, Url());
        WritePort(" 1");
    }
    void TearDown() override {
        window.reset();
        server.reset();
        sim.reset();
    }
    QString Url() const { return GetParam() ? server->telnetUrl() : server->rawUrl(); }
    int ReadsAsked() const {
        QFile f(dir.filePath("sim.log"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return QString::fromUtf8(f.readAll()).split('\n').count("QZ5 0,1");
    }
    QString Label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }
    bool TilesFilled() const {
        for (int i = 0; i < Form1::kTiles; ++i)
            if (!window->Text1[i]->isVisible() || window->Text1[i]->text().isEmpty()) return false;
        return true;
    }
    void ConnectAndRead() {
        window = std::make_unique<Form1>();
        ASSERT_NE(window->control(), nullptr);
        window->show();
        window->findChild<QAction*>("mnuConnect")->trigger();
        ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000))
            << prompts->texts().join("; ").toStdString();
        ASSERT_TRUE(WaitFor([this] { return TilesFilled(); }, 10000)) << "the full report did not fill every tile";
    }

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netServer> server;
};

TEST_P(NetworkEndToEnd, ConnectReadAndFillAllSixteenTiles) {
    ConnectAndRead();
    EXPECT_EQ(Label("Label3"), "Connected on COM 1");
    EXPECT_EQ(ReadsAsked(), 1);
    for (int ch = 1; ch <= 16; ++ch) EXPECT_FALSE(window->device().ChannelTable[ch - 1].Name.isEmpty()) << ch;
    EXPECT_TRUE(prompts->texts().isEmpty()) << prompts->texts().join("; ").toStdString();
}

TEST_P(NetworkEndToEnd, DroppedLinkIsTriedAgainWithAGrowingPauseAndReadAgain) {
    ConnectAndRead();
    const quint16 telnet = server->telnetPort(), raw = server->rawPort();
    server->kill();
    // The tick's read finds the connection closed by the far end and ends
    // the link there, before a keep-alive ping could fail: no box.
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 5000));
    EXPECT_EQ(Label("ConnectedLabel"), "Disconnected by OCX");
    EXPECT_TRUE(Label("Label3").startsWith("The connection was lost; trying again")) << Label("Label3").toStdString();
    EXPECT_EQ(prompts->texts(), QStringList()) << prompts->texts().join('\n').toStdString();
    // Nobody listens: each try waits longer, never more than ten seconds.
    ASSERT_TRUE(WaitFor([this] { return window->session().retryPauseMs() >= 4000; }, 8000))
        << Label("Label3").toStdString();
    EXPECT_EQ(Label("Label3"), "The connection was lost; trying again in 4 s");
    EXPECT_LE(window->session().retryPauseMs(), LinkSession::kMaxRetryPauseMs);
    EXPECT_FALSE(window->device().DeviceConnected);

    server = std::make_unique<Ser2netServer>(sim->pty(), telnet, raw);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 12000)) << Label("Label3").toStdString();
    EXPECT_EQ(Label("Label3"), "Connected on COM 1");
    ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 2; }, 3000)) << "the settings were not read again";
}

// A server that takes the look for a listener but then refuses the
// connection (another client holds its port) is tried again as before,
// not given up on: the link comes back once the port is free.
TEST_P(NetworkEndToEnd, AServerThatRefusesTheRetryIsTriedAgain) {
    ConnectAndRead();
    const quint16 telnet = server->telnetPort(), raw = server->rawPort();
    server->kill();
    ASSERT_TRUE(WaitFor([this] { return window->session().awaitingReplug(); }, 5000));

    server = std::make_unique<Ser2netServer>(sim->pty(), telnet, raw);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    OtherClient other(GetParam() ? telnet : raw);
    ASSERT_TRUE(other.connected());
    // The configurator's try meets the held port and fails (a failed
    // Connect offers the port doctor); it waits again.
    int failedTries = 0;
    QObject::connect(&window->device(), &Device::diagnoseOffered, window.get(), [&] { ++failedTries; });
    ASSERT_TRUE(WaitFor([&] { return failedTries > 0; }, LinkSession::kMaxRetryPauseMs + 3000))
        << Label("Label3").toStdString();
    ASSERT_TRUE(WaitFor([this] { return window->session().awaitingReplug(); }, 1000))
        << "gave up after the refused try: " << Label("ConnectedLabel").toStdString() << " / "
        << Label("Label3").toStdString();
    EXPECT_TRUE(Label("Label3").startsWith("The connection was lost; trying again in "))
        << Label("Label3").toStdString();
    EXPECT_FALSE(window->device().LinkEstablished);

    other.leave();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, LinkSession::kMaxRetryPauseMs + 5000))
        << Label("Label3").toStdString();
    ASSERT_TRUE(WaitFor([this] { return ReadsAsked() == 2; }, 3000)) << "the settings were not read again";
}

INSTANTIATE_TEST_SUITE_P(Accepters, NetworkEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "rfc2217" : "raw_tcp"); });

} // namespace
} // namespace vcfg::test
