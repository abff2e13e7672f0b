// vantorctl over network ports: a real ser2net on 127.0.0.1 in front of
// vantor-sim's pseudo-terminal, through its telnet (RFC 2217) accepter and
// its raw TCP accepter, with the real control module.
#include "ctlrun.h"
#include "simlink.h"
#include "testing/ser2net.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

using vantor::testing::Ser2netServer;
using vcfg::test::BinDir;
using vcfg::test::SimProcess;

struct Result {
    int exit = -1;
    QString out;
    QString err;
};

std::string Show(const Result& r) { return (r.out + "\n--\n" + r.err).toStdString(); }

// One row per accepter.
struct Accepter {
    const char* name;
    bool telnet;
};
void PrintTo(const Accepter& a, std::ostream* os) { *os << a.name; }

class NetworkPort : public ::testing::TestWithParam<Accepter> {
protected:
    void SetUp() override {
        env = vcfg::test::IsolatedEnvironment(dir.path());
        sim = std::make_unique<SimProcess>(QStringList{"--log", dir.filePath("sim.log")});
        ASSERT_FALSE(sim->pty().isEmpty()) << sim->error().toStdString();
        server = std::make_unique<Ser2netServer>(sim->pty());
        ASSERT_TRUE(server->ok()) << server->error().toStdString();
    }
    QString Url() const { return GetParam().telnet ? server->telnetUrl() : server->rawUrl(); }
    quint16 ServerPort() const { return GetParam().telnet ? server->telnetPort() : server->rawPort(); }
    Result Ctl(const QStringList& args, int timeoutMs = 30000) {
        const vcfg::test::CtlRun run =
            vcfg::test::RunCtl({.program = BinDir() + "/vantorctl", .args = args, .env = env, .timeoutMs = timeoutMs});
        return {run.exit, run.out, run.err};
    }
    // vantorctl monitor started in `p` and read until the answer to the
    // whole report is in, when the opening is long over; what it printed.
    QByteArray Monitor(QProcess& p) const {
        p.setProcessEnvironment(env);
        p.start(BinDir() + "/vantorctl", {"monitor", "--port", Url()});
        // Bound by time, not by reads: the report comes in as many small
        // reads as the program's speed makes (hundreds under sanitizers).
        QByteArray out;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && p.state() != QProcess::NotRunning && !out.contains("QZ5 16,18,")) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        return out;
    }
    // What `stty -F` says of the simulator's side of the line.
    QString Stty() const {
        QProcess p;
        p.start("stty", {"-F", sim->pty(), "-a"});
        p.waitForFinished(5000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    QByteArray ReadFile(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netServer> server;
};

TEST_P(NetworkPort, ReadGivesTheSameFileAsTheLocalPort) {
    Result r = Ctl({"read", "--port", Url(), "-o", dir.filePath("net.txt")});
    ASSERT_EQ(r.exit, 0) << Show(r) << server->output().toStdString();
    const QByteArray net = ReadFile("net.txt");
    EXPECT_TRUE(net.contains(" from " + Url().toUtf8() + "\n[Device]\nFirmware = \"Vantor V2.10\"\n"))
        << net.left(200).constData();
    EXPECT_EQ(net.count("\n[Output "), 16);
    // With the server gone, the local read sees the same device.
    server.reset();
    r = Ctl({"read", "--port", sim->pty(), "-o", dir.filePath("local.txt")});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QByteArray local = ReadFile("local.txt");
    EXPECT_EQ(net.mid(net.indexOf("\n[Device]")), local.mid(local.indexOf("\n[Device]")));
}

TEST_P(NetworkPort, WriteReachesTheDevice) {
    QFile patch(dir.filePath("patch.txt"));
    ASSERT_TRUE(patch.open(QIODevice::WriteOnly));
    // A name with a byte 0xFF in the code page: escaped on the telnet wire,
    // sent as it is over raw TCP, and the device keeps "ÿ" either way.
    patch.write("[Output 3]\nOutputOffset = 1234\nName = \"Pressure \xc3\xbf\"\n");
    patch.close();
    const Result r = Ctl({"write", dir.filePath("patch.txt"), "--port", Url(), "--yes"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QByteArray log = ReadFile("sim.log");
    EXPECT_TRUE(log.contains("QZ5 3,7,1234")) << log.right(300).constData();
    EXPECT_TRUE(log.contains("QZ5 3,11,Pressure \xff")) << log.right(300).constData();
    const Result again = Ctl({"read", "--port", Url()});
    ASSERT_EQ(again.exit, 0) << Show(again);
    EXPECT_TRUE(again.out.contains("[Output 3]\nSourceChannel")) << Show(again);
    EXPECT_TRUE(again.out.contains("OutputOffset = 1234\n"));
    EXPECT_TRUE(again.out.contains(QString::fromUtf8("Name = \"Pressure \xc3\xbf\"\n")));
}

TEST_P(NetworkPort, MonitorShowsTheConversation) {
    QProcess p;
    QByteArray out = Monitor(p);
    ASSERT_GT(p.processId(), 0) << out.left(400).constData(); // still running
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(out.contains("\xe2\x86\x92 QZ5 0,5\\r\\n")) << out.left(400).constData(); // the ping went out
    EXPECT_TRUE(out.contains("\xe2\x86\x90 QZ5 0,5,")) << out.left(400).constData();
    // No telnet byte leaks into the data.
    EXPECT_FALSE(out.contains("\\xFF")) << out.left(400).constData();
}

// RFC 2217 sets the far end's line; raw TCP leaves it as ser2net has it.
// The line is looked at while the client is connected: when the client
// leaves, ser2net closes the node and puts back the settings it found
// there, soon after the client's end, so a look after the command has
// ended sees the old line or the new one depending on which came first.
TEST_P(NetworkPort, LineSettingsReachThePseudoTerminalOnlyOverRfc2217) {
    // A setting neither ser2net nor the client would choose, to see who changed it.
    QProcess::execute("stty", {"-F", sim->pty(), "4800"});
    // The line is set at the opening, before the first line is sent.
    QProcess p;
    const QByteArray out = Monitor(p);
    const QString stty = Stty();
    ASSERT_GT(p.processId(), 0) << out.left(400).constData(); // still running, still connected
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    ASSERT_TRUE(out.contains("QZ5 16,18,")) << out.left(400).constData();
    if (GetParam().telnet) {
        EXPECT_TRUE(stty.contains("speed 115200 baud")) << stty.toStdString();
    } else {
        // Raw TCP sends no line settings: the speed is the one ser2net sets
        // at opening (9600n81 in its configuration).
        EXPECT_TRUE(stty.contains("speed 9600 baud")) << stty.toStdString();
    }
    const QStringList flags = stty.split(QRegularExpression("\\s+"));
    for (const char* f : {"cs8", "-parenb", "-cstopb"}) EXPECT_TRUE(flags.contains(f)) << f << stty.toStdString();
}

TEST_P(NetworkPort, PortInUseByAnotherClientIsInUse) {
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(other, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(ServerPort());
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    QThread::msleep(300); // ser2net has opened the node for it
    const Result r = Ctl({"read", "--port", Url()});
    ::close(other);
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_TRUE(r.err.contains("Selected COM Port Already In Use.")) << Show(r);
}

TEST_P(NetworkPort, RefusedPortIsInvalid) {
    const quint16 nobody = Ser2netServer::FreePort();
    const QString url = QString(GetParam().telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + QString::number(nobody);
    const Result r = Ctl({"read", "--port", url});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_TRUE(r.err.contains("Invalid COM Port Selected.")) << Show(r);
}

// The server dies while the report is coming: vantorctl ends with a failure,
// neither hanging nor crashing.
TEST_P(NetworkPort, ServerKilledMidReadEndsTheRead) {
    sim.reset();
    sim = std::make_unique<SimProcess>(QStringList{"--pace"}); // the report takes about half a second
    ASSERT_FALSE(sim->pty().isEmpty());
    server = std::make_unique<Ser2netServer>(sim->pty());
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(BinDir() + "/vantorctl", {"read", "--port", Url()});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(250);
    server->kill();
    ASSERT_TRUE(p.waitForFinished(15000)) << "vantorctl hangs after the server went away";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "vantorctl crashed";
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_FALSE(p.readAllStandardOutput().contains("[Output 16]"));
}

// The doctor's numbered checks against the real server, and its verdict on
// a port nobody listens on.
TEST_P(NetworkPort, DoctorChecksStepByStep) {
    Result r = Ctl({"doctor", Url()});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << Show(r);
    EXPECT_EQ(lines[0], "1. " + Url() + " is a network port");
    EXPECT_EQ(lines[1], "2. the host resolves to 127.0.0.1");
    EXPECT_EQ(lines[2], "3. connected (TCP)");
    if (GetParam().telnet) {
        EXPECT_EQ(lines[3], "4. the server accepted the telnet COM-PORT option");
        EXPECT_EQ(lines[4], "5. the server accepted 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control");
    } else {
        EXPECT_EQ(lines[3], "4. raw TCP: no telnet option to agree on");
    }
    EXPECT_EQ(lines[5], "6. the device answered the ping");
    EXPECT_TRUE(lines[6].startsWith("7. all good: firmware revision ")) << Show(r);

    const QString refused = QString(Url()).section(':', 0, 1) + ":" + QString::number(Ser2netServer::FreePort());
    r = Ctl({"doctor", refused});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains("3. the connection failed: connection refused")) << Show(r);
}

// ports lists where COM1…COM4 lead, network targets included.
TEST_P(NetworkPort, PortsListsTheNetworkTargetOfAComName) {
    env.insert("VANTOR_COM3", Url());
    const Result r = Ctl({"ports"});
    ASSERT_EQ(r.exit, 0) << Show(r);
    const QStringList lines = r.out.split('\n').filter(Url());
    ASSERT_EQ(lines.size(), 1) << Show(r);
    EXPECT_TRUE(lines[0].contains(GetParam().telnet ? "network port (RFC 2217)" : "network port (raw TCP)"));
    EXPECT_TRUE(lines[0].simplified().endsWith("network - COM3")) << lines[0].toStdString();
    // And the control reaches it through COM3.
    const Result read = Ctl({"read", "--port", "COM3"});
    EXPECT_EQ(read.exit, 0) << Show(read);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Accepters, NetworkPort,
                         ::testing::Values(Accepter{"rfc2217", true}, Accepter{"raw_tcp", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// TLS ports: the server's certificate is checked against [Serial Ports]
// CAFile= (or the system's store); an unknown issuer or a name the
// certificate is not for fails to open, and the doctor says which.
class TlsPort : public ::testing::Test {
protected:
    void SetUp() override {
        env = vcfg::test::IsolatedEnvironment(dir.path());
        const QString made = Ser2netServer::MakeTestCertificates(dir.path());
        ASSERT_TRUE(made.isEmpty()) << made.toStdString();
        for (auto* s : {&telnetSim, &rawSim}) {
            *s = std::make_unique<SimProcess>(QStringList{"--no-live"});
            ASSERT_FALSE((*s)->pty().isEmpty());
        }
        const QString key = dir.filePath("server.key"), cert = dir.filePath("server.pem");
        telnetServer = std::make_unique<Ser2netServer>(telnetSim->pty(), 0, 0, key, cert);
        rawServer = std::make_unique<Ser2netServer>(rawSim->pty(), 0, 0, key, cert);
        ASSERT_TRUE(telnetServer->ok()) << telnetServer->error().toStdString();
        ASSERT_TRUE(rawServer->ok()) << rawServer->error().toStdString();
    }
    QString TelnetUrl(const QString& host = "localhost") const {
        return QString("rfc2217+tls://%1:%2").arg(host).arg(telnetServer->telnetPort());
    }
    QString RawUrl() const { return QString("tcp+tls://localhost:%1").arg(rawServer->rawPort()); }
    void TrustTheTestAuthority() {
        QDir().mkpath(dir.filePath("config/vantor"));
        QFile ini(dir.filePath("config/vantor/QZ5Parser.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[Serial Ports]\nCAFile=" + dir.filePath("ca.pem") + "\n").toUtf8());
    }
    Result Ctl(const QStringList& args) {
        const vcfg::test::CtlRun run =
            vcfg::test::RunCtl({.program = BinDir() + "/vantorctl", .args = args, .env = env});
        return {run.exit, run.out, run.err};
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    std::unique_ptr<SimProcess> telnetSim, rawSim;
    std::unique_ptr<Ser2netServer> telnetServer, rawServer;
};

TEST_F(TlsPort, ReadsWithTheAuthorityOfCAFile) {
    TrustTheTestAuthority();
    Result r = Ctl({"read", "--port", TelnetUrl()});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out.count("\n[Output "), 16);
    QProcess stty;
    stty.start("stty", {"-F", telnetSim->pty()});
    stty.waitForFinished(5000);
    EXPECT_TRUE(stty.readAllStandardOutput().contains("speed 115200 baud")) << "the settings did not pass TLS";
    r = Ctl({"read", "--port", RawUrl()});
    ASSERT_EQ(r.exit, 0) << Show(r);
    EXPECT_EQ(r.out.count("\n[Output "), 16);
    r = Ctl({"doctor", RawUrl()});
    EXPECT_EQ(r.exit, 0) << Show(r);
    EXPECT_TRUE(r.out.contains("3. connected (TCP, TLS with the certificate verified for localhost)")) << Show(r);
}

// The TLS library is loaded with the first TLS port, not with the program:
// its own start costs every start of every program. The dynamic loader's
// record of the files it opens (LD_DEBUG=files, on standard error) shows it.
TEST_F(TlsPort, TheTlsLibraryIsLoadedOnlyForATlsPort) {
    TrustTheTestAuthority();
    const auto loadsTls = [&](const QStringList& args) {
        QProcessEnvironment traced = env;
        traced.insert("LD_DEBUG", "files");
        const vcfg::test::CtlRun run =
            vcfg::test::RunCtl({.program = BinDir() + "/vantorctl", .args = args, .env = traced});
        EXPECT_EQ(run.exit, 0) << run.err.toStdString();
        return run.err.contains("libgnutls");
    };
    EXPECT_FALSE(loadsTls({"read", "--port", telnetSim->pty()})) << "a local port needs no TLS";
    EXPECT_TRUE(loadsTls({"read", "--port", RawUrl()}));
}

TEST_F(TlsPort, UnknownIssuerFailsToOpen) {
    // No CAFile: the system's store does not know the test authority.
    Result r = Ctl({"read", "--port", TelnetUrl()});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_TRUE(r.err.contains("Invalid COM Port Selected.")) << Show(r);
    r = Ctl({"doctor", TelnetUrl()});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains("3. the connection failed: the server's certificate is signed by an unknown "
                               "authority (unknown issuer)"))
        << Show(r);
    EXPECT_TRUE(r.out.contains("CAFile= in [Serial Ports] of QZ5Parser.ini")) << Show(r);
}

TEST_F(TlsPort, NameMismatchFailsToOpen) {
    TrustTheTestAuthority();
    // The certificate names localhost, not the address.
    Result r = Ctl({"read", "--port", TelnetUrl("127.0.0.1")});
    EXPECT_EQ(r.exit, 2) << Show(r);
    EXPECT_TRUE(r.err.contains("Invalid COM Port Selected.")) << Show(r);
    r = Ctl({"doctor", TelnetUrl("127.0.0.1")});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.contains("3. the connection failed: the server's certificate is not for this host name "
                               "(name mismatch)"))
        << Show(r);
}

struct BadPort {
    const char* name;
    const char* port;
    const char* message;
};

TEST(NetworkPortNames, BadAddressesAreRefusedBeforeConnecting) {
    QTemporaryDir dir;
    // clang-format off
    const BadPort cases[] = {
        {"missing port",   "tcp://127.0.0.1",        "missing port"},
        {"port 0",         "rfc2217://127.0.0.1:0",  "port out of range"},
        {"port 70000",     "tcp://127.0.0.1:70000",  "port out of range"},
        {"brackets",       "tcp://[::1:4001",        "unbalanced brackets"},
        {"unknown scheme", "ssh://127.0.0.1:22",     "unknown scheme \"ssh\""},
    };
    // clang-format on
    for (const BadPort& c : cases) {
        SCOPED_TRACE(c.name);
        const vcfg::test::CtlRun r = vcfg::test::RunCtl({.program = BinDir() + "/vantorctl",
                                                         .args = {"read", "--port", c.port},
                                                         .env = vcfg::test::IsolatedEnvironment(dir.path())});
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(r.err.contains(QString("is not a network port: ") + c.message)) << r.err.toStdString();
    }
}

} // namespace
