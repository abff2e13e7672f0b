#pragma once
// A throw-away ser2net for tests: on 127.0.0.1, with a YAML configuration of
// its own in front of one serial node (the simulator's pseudo-terminal): one
// telnet accepter with RFC 2217 and one raw TCP accepter, on free ports.
// The server runs in the foreground of a child process and goes with this
// object.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vantor::testing {

class Ser2netServer {
public:
    // Starts ser2net for node; ok() tells whether it listens on both ports
    // (error() says why not). The line settings ser2net opens the node with
    // are 9600n81, so a client that sets its own is seen on the node.
    // Ports 0 are chosen free; given ones start a server where an earlier
    // one listened (a server back after a crash).
    // With tlsKey and tlsCert (PEM files) both accepters speak TLS.
    explicit Ser2netServer(const QString& node, quint16 telnetPort = 0, quint16 rawPort = 0, const QString& tlsKey = {},
                           const QString& tlsCert = {});
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    bool ok() const { return ok_; }
    const QString& error() const { return error_; }
    // "rfc2217://127.0.0.1:<port>" and "tcp://127.0.0.1:<port>" (without TLS).
    QString telnetUrl() const;
    QString rawUrl() const;
    quint16 telnetPort() const { return telnetPort_; }
    quint16 rawPort() const { return rawPort_; }
    // Ends the server at once (SIGKILL), as a server that dies mid-read.
    void kill();
    // What the server printed.
    QString output();

    // A loopback port nobody listens on right now, outside the range the
    // kernel hands out by itself.
    static quint16 FreePort();

    // Makes a certificate authority and a server certificate it signed for
    // the name "localhost" only (no address), as PEM files in dir: ca.pem,
    // server.key, server.pem. Empty when it worked, else why not.
    static QString MakeTestCertificates(const QString& dir);

private:
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 telnetPort_ = 0;
    quint16 rawPort_ = 0;
    bool ok_ = false;
    QString error_;
};

} // namespace vantor::testing
