/*
 * Runs ser2net as a child process that offers one serial node on two loopback TCP ports, one
 * speaking telnet with RFC 2217 and one raw, both inside TLS when a key is given. The constructor
 * picks the ports, writes the configuration, starts the program and returns once both ports are
 * taken; ok_ is set only then, otherwise error_ tells what failed. The port search and the wait
 * for the server share one probe, which tries to bind a port and lets it go at once.
 * MakeTestCertificates stands apart and makes files that can serve as the key and certificate.
 */
#include "testing/ser2net.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::testing {

namespace {

// Binds 127.0.0.1:port (0 for any): the port bound, 0 when taken.
quint16 bindLoopback(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // Stays 0 when the bind fails, which callers read as taken.
    quint16 bound = 0;
    socklen_t len = sizeof a;
    // For port 0 the kernel chooses, and getsockname tells which port it was.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        bound = ntohs(a.sin_port);
    ::close(fd);
    return bound;
}

} // namespace

quint16 Ser2netServer::FreePort() {
    // Below the kernel's range for ports it hands out itself (to bind(0) and
    // to every outgoing connection), so that a port a test frees while it
    // restarts its server is not taken by another program meanwhile.
    int first = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> first;
    // With first at 32768 the picks run from 10000 to 32767. The cap at 65536 keeps high within 16
    // bits.
    const int low = 10000, high = std::min(first, 65536) - 1;
    // A kernel range that starts low leaves too little room: first at 1024 gives high 1023, and
    // the kernel chooses below instead.
    if (high - low >= 1000) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            // bounded() leaves out its upper end, hence high + 1.
            const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(low, high + 1));
            if (bindLoopback(port) == port) return port;
        }
    }
    return bindLoopback(0);
}

// Returns an empty string on success, otherwise the reason.
QString Ser2netServer::MakeTestCertificates(const QString& dir) {
    const QDir d(dir);
    QFile ext(d.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write %1").arg(ext.fileName());
    // Clients compare the host name with subjectAltName, so the certificate holds for localhost.
    ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
    ext.close();
    // The order matters: the last step signs server.csr with the ca.pem and ca.key that the
    // earlier steps wrote. -nodes leaves the keys without a passphrase, which nobody could type
    // here.
    const QList<QStringList> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d.filePath("ca.key"), "-out", d.filePath("ca.pem"),
         "-days", "2", "-subj", "/CN=Vantor Test CA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d.filePath("server.key"), "-out", d.filePath("server.csr"),
         "-subj", "/CN=localhost"},
        {"x509", "-req", "-in", d.filePath("server.csr"), "-CA", d.filePath("ca.pem"), "-CAkey", d.filePath("ca.key"),
         "-CAcreateserial", "-out", d.filePath("server.pem"), "-days", "2", "-extfile", ext.fileName()},
    };
    for (const QStringList& args : steps) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("openssl %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAll()));
    }
    return {};
}

Ser2netServer::Ser2netServer(const QString& node, quint16 telnetPort, quint16 rawPort, const QString& tlsKey,
                             const QString& tlsCert) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin"});
    if (program.isEmpty()) {
        error_ = QStringLiteral("ser2net is not installed (scripts/install-deps installs it)");
        return;
    }
    telnetPort_ = telnetPort ? telnetPort : FreePort();
    // FreePort reserves nothing, so the second pick can equal the first; the loop below then draws
    // again.
    rawPort_ = rawPort ? rawPort : FreePort();
    while (rawPort_ == telnetPort_) rawPort_ = FreePort();
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    const QString connector = QStringLiteral("serialdev,%1,9600n81,local").arg(node);
    const QString tls = tlsKey.isEmpty() ? QString() : QStringLiteral("ssl(key=%1,cert=%2),").arg(tlsKey, tlsCert);
    // Each arg() fills the lowest number still open, in all its places, so the calls must follow
    // the numbers: telnet port, connector, raw port, TLS prefix. An empty prefix leaves plain tcp.
    f.write(QStringLiteral("connection: &telnet\n"
                           "    accepter: telnet(rfc2217),%4tcp,127.0.0.1,%1\n"
                           "    connector: %2\n"
                           "connection: &raw\n"
                           "    accepter: %4tcp,127.0.0.1,%3\n"
                           "    connector: %2\n")
                .arg(telnetPort_)
                .arg(connector)
                .arg(rawPort_)
                .arg(tls)
                .toUtf8());
    // Closing writes out the buffered text before ser2net reads the file.
    f.close();
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    // -n: foreground, -u: no UUCP lock files in /var/lock.
    proc_.start(program, {"-n", "-u", "-c", config, "-P", dir_.filePath(QStringLiteral("pid"))});
    if (!proc_.waitForStarted(5000)) {
        error_ = QStringLiteral("ser2net did not start: %1").arg(proc_.errorString());
        return;
    }
    // Listening is seen without connecting: a connection would open the node.
    const QDeadlineTimer deadline(5000);
    // Ends early when ser2net exits, for instance over a bad configuration, so the error comes
    // without the full wait.
    while (!deadline.hasExpired() && proc_.state() == QProcess::Running) {
        // A failed bind on both ports is the sign that the server holds them.
        if (bindLoopback(telnetPort_) == 0 && bindLoopback(rawPort_) == 0) {
            ok_ = true;
            return;
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("ser2net does not listen on %1 and %2: %3").arg(telnetPort_).arg(rawPort_).arg(output());
}

Ser2netServer::~Ser2netServer() {
    if (proc_.state() != QProcess::NotRunning) {
        // A polite stop first; kill only after three seconds without an exit.
        proc_.terminate();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
}

QString Ser2netServer::telnetUrl() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnetPort_); }
QString Ser2netServer::rawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort_); }

void Ser2netServer::kill() {
    proc_.kill();
    // Waits for the exit, so that the process no longer holds its ports or the node when a test
    // goes on.
    proc_.waitForFinished(3000);
}

// Takes what it returns out of the buffer: a second call gives only what came since.
QString Ser2netServer::output() { return QString::fromLocal8Bit(proc_.readAll()); }

} // namespace vantor::testing
