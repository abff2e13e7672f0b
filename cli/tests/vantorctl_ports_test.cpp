// vantorctl ports and doctor as a user runs them: against vantor-sim, pseudo-
// terminals with and without a device behind them, a by-id style link, a
// program that holds the node, /dev/null, and an unprivileged user (setpriv)
// in front of nodes of several owners, groups and modes.
#include "ctlrun.h"
#include "simlink.h"
#include "testing/ordinaryuser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using vcfg::test::BinDir;
using vcfg::test::SimProcess;

using Result = vcfg::test::CtlRun;
using vcfg::test::Show;

// A pseudo-terminal whose far end this test holds and never answers on.
struct Pty {
    Pty() {
        // Close-on-exec: a child that inherited the master would count as the
        // line's far end, not as a holder.
        master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            node = QString::fromLocal8Bit(ptsname(master));
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    int master = -1;
    QString node;
};

class PortsCommands : public ::testing::Test {
protected:
    PortsCommands() : env(vcfg::test::IsolatedEnvironment(dir.path())) {}

    void WriteProfile(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/vantor")));
        QFile f(dir.filePath("config/vantor/QZ5Parser.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // vantorctl with args; wrapped in `setpriv …` when asked.
    Result Ctl(const QStringList& args, const QStringList& wrapper = {}) {
        return vcfg::test::RunCtl(
            {.program = BinDir() + QStringLiteral("/vantorctl"), .args = args, .env = env, .wrapper = wrapper});
    }

    // A program (sleep) that has node open as its standard input.
    static void StartHolder(QProcess& holder, const QString& node) {
        holder.start("sh", {"-c", "exec sleep 30 < \"$0\"", node});
        ASSERT_TRUE(holder.waitForStarted());
        // Opened once the shell has become sleep.
        for (int i = 0;
             i < 100 && QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(holder.processId())) != node; ++i)
            QThread::msleep(10);
    }

    QJsonObject PortEntry(const QString& node) {
        const Result r = Ctl({"ports", "--json"});
        EXPECT_EQ(r.exit, 0) << Show(r);
        for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            if (v.toObject()["node"].toString() == node) return v.toObject();
        ADD_FAILURE() << node.toStdString() << " not listed:\n" << Show(r);
        return {};
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

// COM targets that are pseudo-terminals are listed with the COM names that
// lead to them, also through a link standing in for /dev/serial/by-id.
TEST_F(PortsCommands, PortsListsComTargetsAndTheirHolders) {
    Pty direct, linked;
    ASSERT_FALSE(direct.node.isEmpty());
    const QString link = dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ASSERT_TRUE(QFile::link(linked.node, link));
    env.insert("VANTOR_COM2", direct.node);
    WriteProfile("[Serial Ports]\nCOM1=" + link.toUtf8() + "\n");

    QJsonObject e = PortEntry(direct.node);
    EXPECT_EQ(e["comNames"].toArray(), QJsonArray{"COM2"});
    EXPECT_EQ(e["access"].toString(), "allowed");
    EXPECT_TRUE(e["holders"].toArray().isEmpty()); // the far end does not count
    e = PortEntry(linked.node);
    EXPECT_EQ(e["comNames"].toArray(), QJsonArray{"COM1"});

    // A program that opened the node is named with its process id.
    QProcess holder;
    StartHolder(holder, direct.node);
    e = PortEntry(direct.node);
    ASSERT_EQ(e["holders"].toArray().size(), 1);
    EXPECT_EQ(e["holders"].toArray()[0].toObject()["name"].toString(), "sleep");
    EXPECT_EQ(e["holders"].toArray()[0].toObject()["pid"].toInt(), holder.processId());

    const Result table = Ctl({"ports"});
    EXPECT_EQ(table.exit, 0);
    EXPECT_TRUE(table.out.startsWith("NODE ")) << Show(table);
    const QString row = table.out.split('\n').filter(direct.node).value(0);
    EXPECT_TRUE(row.contains(QStringLiteral("sleep (%1)").arg(holder.processId()))) << row.toStdString();
    EXPECT_TRUE(row.endsWith("COM2")) << row.toStdString();
    holder.kill();
    holder.waitForFinished();
}

TEST_F(PortsCommands, DoctorAllGoodAgainstTheSimulator) {
    SimProcess sim({"--no-live", "--firmware", "V4.5"});
    ASSERT_FALSE(sim.pty().isEmpty()) << sim.error().toStdString();
    env.insert("VANTOR_COM3", sim.pty());
    const Result r = Ctl({"doctor", "COM3"});
    EXPECT_EQ(r.exit, 0) << Show(r);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << Show(r);
    EXPECT_EQ(lines[0], QStringLiteral("1. COM3 resolves to %1 (from VANTOR_COM3)").arg(sim.pty()));
    EXPECT_TRUE(lines[6].startsWith("7. all good: firmware revision ")) << Show(r);
    EXPECT_TRUE(lines[6].contains("V4.5")) << Show(r);
}

// Each way a port fails stops the doctor at its step with exit 1.
TEST_F(PortsCommands, DoctorNamesTheFirstProblem) {
    Pty silent, held;
    ASSERT_FALSE(silent.node.isEmpty());
    QProcess holder;
    StartHolder(holder, held.node);

    struct Case {
        const char* name;
        QString port;
        QString finding; // the start of the last numbered line
    };
    const Case cases[] = {
        {"a name that leads nowhere", "COM0", "1. COM0 leads to no device node"},
        {"a node that does not exist", dir.filePath("ttyUSB9"),
         QStringLiteral("2. %1 does not exist").arg(dir.filePath("ttyUSB9"))},
        {"not a terminal", "/dev/null", "3. /dev/null is not a terminal device"},
        {"held by another program", held.node,
         QStringLiteral("5. %1 is in use by sleep (process %2)").arg(held.node).arg(holder.processId())},
        {"no device answers", silent.node,
         QStringLiteral("6. %1 opens, but no device answered the ping").arg(silent.node)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Ctl({"doctor", c.port});
        EXPECT_EQ(r.exit, 1) << Show(r);
        const QStringList numbered = r.out.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^[1-7]\\. "));
        ASSERT_FALSE(numbered.isEmpty()) << Show(r);
        EXPECT_TRUE(numbered.last().startsWith(c.finding)) << Show(r);
    }
    holder.kill();
    holder.waitForFinished();
}

// An ordinary user is told the node's owner, group and mode and a fix that
// works: joining the node's group only when that group may read and write
// it, else a udev rule that gives the adapter to dialout. The user runs a
// copy of vantorctl, since the build tree may lie where only root may enter.
TEST_F(PortsCommands, DoctorExplainsPermissionDeniedToAnOrdinaryUser) {
    const testsupport::OrdinaryUserCopy ordinary(
        {(BinDir() + "/vantorctl").toStdString(), (BinDir() + "/QZ5Parser.so").toStdString()});
    ASSERT_TRUE(ordinary.ready()) << ordinary.error();
    QStringList asOrdinaryUser;
    for (const std::string& word : ordinary.prefix()) asOrdinaryUser << QString::fromStdString(word);
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "the machine has no group dialout";

    struct Case {
        const char* name;
        gid_t group;
        mode_t mode;
        QString finding;  // after "4. permission denied: NODE belongs to "
        QStringList says; // lines the advice holds
        QString never;    // advice it must not give
    };
    const QString rule = QStringLiteral("GROUP=\"dialout\", MODE=\"0660\"");
    const QString rulesFolder = QStringLiteral("/etc/udev/rules.d/");
    // clang-format off
    const Case cases[] = {
        {"root:root crw-------", 0, 0600,
         "root:root with mode crw-------, which gives its group no read and write access",
         {rule, rulesFolder, "sudo usermod -aG dialout $USER"}, "usermod -aG root"},
        {"root:root crw-rw----", 0, 0660,
         "root:root with mode crw-rw----, and you are not in group root",
         {rule, rulesFolder}, "usermod -aG root"},
        {"root:dialout crw-------", dialout->gr_gid, 0600,
         "root:dialout with mode crw-------, which gives its group no read and write access",
         {rule, rulesFolder}, "Fix: sudo usermod -aG dialout"},
        {"root:dialout crw-rw----", dialout->gr_gid, 0660,
         "root:dialout with mode crw-rw----, and you are not in group dialout",
         {"Fix: sudo usermod -aG dialout $USER, then log out and in again"}, "udev"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_FALSE(pty.node.isEmpty());
        const QByteArray node = QFile::encodeName(pty.node);
        ASSERT_EQ(::chown(node.constData(), 0, c.group), 0);
        ASSERT_EQ(::chmod(node.constData(), c.mode), 0);
        const Result r = vcfg::test::RunCtl({.program = QString::fromStdString(ordinary["vantorctl"].string()),
                                             .args = {"doctor", pty.node},
                                             .env = env,
                                             .wrapper = asOrdinaryUser});
        EXPECT_EQ(r.exit, 1) << Show(r);
        EXPECT_TRUE(r.out.contains(QStringLiteral("4. permission denied: %1 belongs to %2").arg(pty.node, c.finding)))
            << Show(r);
        for (const QString& line : c.says) EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << Show(r);
        EXPECT_FALSE(r.out.contains(c.never)) << Show(r);
    }
}

TEST_F(PortsCommands, DoctorWithoutPortUsesTheStoredOne) {
    const Result none = Ctl({"doctor"});
    EXPECT_EQ(none.exit, 2) << Show(none);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config/vantor")));
    QFile f(dir.filePath("config/vantor/VantorConfig.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Communications]\nCOM Port= 4\n");
    f.close();
    env.insert("VANTOR_COM4", "/dev/null");
    const Result r = Ctl({"doctor"});
    EXPECT_EQ(r.exit, 1) << Show(r);
    EXPECT_TRUE(r.out.startsWith("1. COM4 resolves to /dev/null (from VANTOR_COM4)")) << Show(r);
}

} // namespace
