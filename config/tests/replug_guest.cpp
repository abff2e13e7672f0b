// The configurator against a real USB serial adapter, run inside the
// real-driver test's guest (testing/realdriver), never by ctest directly:
// connected to the port $VANTOR_GUEST_PORT, it asks the host to unplug the
// adapter ("@@ UNPLUG" on standard output), sees it removed, asks for it back
// ("@@ PLUG") and must have asked the device for its settings again within
// five seconds, as the simulator's log $VANTOR_GUEST_SIM_LOG (on the host,
// read through the guest's 9p root) shows.
#include "testenv.h"

#include "simlink.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace vcfg::test {
namespace {

void Marker(const char* text) {
    std::printf("@@ %s\n", text);
    std::fflush(stdout);
}

// No USB serial port number is taken (the guest has the one adapter).
bool UsbSerialNumbersFree() {
    QFile f(QStringLiteral("/proc/tty/driver/usbserial"));
    if (!f.open(QIODevice::ReadOnly)) return true;
    static const QRegularExpression taken(QStringLiteral("(^|\\n)\\d+:"));
    return !taken.match(QString::fromLatin1(f.readAll())).hasMatch();
}

class RealAdapter : public ConfigTest {
protected:
    int ReadsAsked() const {
        QFile f(simLog);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return QString::fromUtf8(f.readAll()).split('\n').count("QZ5 0,1");
    }
    QString Label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }

    const QString port = qEnvironmentVariable("VANTOR_GUEST_PORT");
    const QString simLog = qEnvironmentVariable("VANTOR_GUEST_SIM_LOG");
};

TEST_F(RealAdapter, ConnectsAgainAfterAReplugAndReadsTheSettings) {
    ASSERT_FALSE(port.isEmpty() || simLog.isEmpty()) << "run by the real-driver test's guest only";
    WritePort(" 1");
    PointComAt(1, port);
    window = std::make_unique<Form1>();
    ASSERT_NE(window->control(), nullptr);
    window->show();
    const int readsBefore = ReadsAsked();
    window->findChild<QAction*>("mnuConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 20000))
        << Label("ConnectedLabel").toStdString();
    ASSERT_TRUE(WaitFor([&] { return ReadsAsked() > readsBefore; }, 10000)) << "the settings were not read";
    const int readsConnected = ReadsAsked();

    Marker("UNPLUG");
    ASSERT_TRUE(WaitFor([this] { return !window->device().DeviceConnected; }, 10000)) << "the unplug was not noticed";
    ASSERT_TRUE(WaitFor([&] { return Label("Label3") == "The adapter was removed; waiting for it to return"; }, 5000))
        << Label("Label3").toStdString();
    EXPECT_EQ(prompts->texts(), QStringList()) << prompts->texts().join('\n').toStdString();

    // The kernel frees the adapter's number a moment after its last
    // descriptor is closed (a person re-plugs later than that); while the
    // configurator holds the dead port it is never freed.
    if (!WaitFor(UsbSerialNumbersFree, 5000)) Marker("INFO the adapter's number is still taken");
    // The time from the marker bounds the time from the re-plug, which the
    // host does after it has read the marker.
    Marker("PLUG");
    QElapsedTimer sincePlug;
    sincePlug.start();
    // Under software emulation a device added right after one was removed is
    // now and then never seen by the guest's xHCI driver: a person would
    // plug it in again, and so does this. What is measured is the time from
    // the re-plug that brought the node back.
    if (!WaitFor([&] { return QFile::exists(port); }, 15000)) {
        Marker("INFO the adapter did not come back; plugging it in once more");
        Marker("UNPLUG");
        QThread::sleep(2);
        Marker("PLUG");
        sincePlug.restart();
    }
    ASSERT_TRUE(WaitFor([&] { return ReadsAsked() > readsConnected; }, 30000))
        << "never read again; status " << Label("ConnectedLabel").toStdString() << " / "
        << Label("Label3").toStdString() << "; nodes now: "
        << QDir(QStringLiteral("/dev")).entryList({QStringLiteral("ttyUSB*")}, QDir::System).join(' ').toStdString();
    const qint64 ms = sincePlug.elapsed();
    std::printf("@@ INFO %s: settings asked for again %lld ms after the re-plug\n", qPrintable(port),
                static_cast<long long>(ms));
    std::fflush(stdout);
    EXPECT_LE(ms, 5000);
    EXPECT_TRUE(WaitFor([this] { return window->device().LinkEstablished; }, 10000));
    window.reset();
}

} // namespace
} // namespace vcfg::test
