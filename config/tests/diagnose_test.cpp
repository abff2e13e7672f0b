// Diagnose… beside the status line: after a Connect that fails on a missing
// node (the real control, its own box kept as it is) the main window offers
// the connection doctor for that port; pressing it shows the doctor's
// verdict, and the offer goes when a port opens again.
#include "testenv.h"

#include "simlink.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vcfg::test {
namespace {

class DiagnoseAfterFailure : public ConfigTest {
protected:
    void SetUp() override {
        node = dir.filePath("ttyUSB-by-id");
        PointComAt(1, node);
    }
    void TearDown() override {
        window.reset();
        sim.reset();
    }
    QPushButton* Diagnose() const { return window->findChild<QPushButton*>("cmdDiagnose"); }

    QString node;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(DiagnoseAfterFailure, OfferedAfterAFailedConnectAndGoneWhenThePortOpens) {
    WritePort(" 1");
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    ASSERT_NE(Diagnose(), nullptr);
    EXPECT_FALSE(Diagnose()->isVisible()) << "nothing failed yet";

    window->findChild<QPushButton*>("Command1")->click();
    // The control's own failure box, exactly as it was, and the status line.
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "Invalid COM Port Selected.");
    EXPECT_EQ(prompts->shown[0].caption, "QZ5Parser");
    EXPECT_EQ(window->findChild<QLabel*>("ConnectedLabel")->text(), "Disconnected by OCX");
    ASSERT_TRUE(Diagnose()->isVisible());

    prompts->clear();
    Diagnose()->click();
    ASSERT_EQ(prompts->shown.size(), 1);
    const auto& verdict = prompts->shown[0];
    EXPECT_EQ(verdict.caption, "Diagnose COM1");
    EXPECT_EQ(verdict.icon, prompt::Icon::Warning);
    EXPECT_TRUE(verdict.text.startsWith(
        QStringLiteral("1. COM1 resolves to %1 (from VANTOR_COM1)\n2. %1 does not exist\n").arg(node)))
        << verdict.text.toStdString();
    EXPECT_TRUE(Diagnose()->isVisible()) << "the offer stays until a port opens";

    // The adapter appears under the name: the next Connect opens it.
    sim = std::make_unique<SimProcess>(QStringList{"--no-live", "--link", node});
    ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
    window->findChild<QPushButton*>("Command1")->click();
    EXPECT_FALSE(Diagnose()->isVisible());
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 5000));
    EXPECT_FALSE(Diagnose()->isVisible());
}

} // namespace
} // namespace vcfg::test

namespace vcfg::test {
namespace {

// A COM name that leads to a network port nobody listens on: the failed
// Connect offers Diagnose…, which runs the network checks.
TEST_F(DiagnoseAfterFailure, NetworkPortGetsTheNetworkChecks) {
    // A loopback port that was free a moment ago: nothing listens there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(ntohs(a.sin_port));
    PointComAt(1, url);
    WritePort(" 1");
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    window->findChild<QPushButton*>("Command1")->click();
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text, "Invalid COM Port Selected.");
    ASSERT_TRUE(Diagnose()->isVisible());
    prompts->clear();
    Diagnose()->click();
    ASSERT_EQ(prompts->shown.size(), 1);
    EXPECT_EQ(prompts->shown[0].text,
              QStringLiteral("1. COM1 leads to %1 (from VANTOR_COM1)\n2. the host resolves to 127.0.0.1\n"
                             "3. the connection failed: connection refused: nothing listens on that port\n"
                             "   Check the port number and that the device server (ser2net) runs and listens on it.")
                  .arg(url));
    EXPECT_EQ(prompts->shown[0].icon, prompt::Icon::Warning);
}

} // namespace
} // namespace vcfg::test
