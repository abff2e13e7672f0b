// The configurator's port dialog and the link control read QZ5Parser.ini
// with one reader, so both name the same device node for every file, damaged
// ones included.
#include "configcore/startup.h"

#include "linkctl/serial.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProfileCase {
    const char* name;
    QByteArray text;
    const char* node; // what COM1 resolves to
};

TEST(PortProfile, ConfiguratorAndControlResolveTheSameNode) {
    const ProfileCase cases[] = {
        // QSettings writes the section name's blank as %20.
        {"percent-encoded section", "[Serial%20Ports]\nCOM1=/dev/ttyUSB1\n", "/dev/ttyUSB1"},
        // Once a header of its own to one reader and a key line to the other.
        {"header without closing bracket", "[Serial Ports]\n[Other\nCOM1=/dev/ttyUSB2\n", "/dev/ttyUSB2"},
        // Once a value that ended in CR for one of them.
        {"CR CR LF line ends", "[Serial Ports]\r\r\nCOM1=/dev/ttyUSB3\r\r\n", "/dev/ttyUSB3"},
        {"leading vertical tab", "[Serial Ports]\n\vCOM1=/dev/ttyUSB4\n", "/dev/ttyUSB4"},
        // Bytes that are no UTF-8 elsewhere in the file change nothing...
        {"invalid UTF-8 in another entry", "[Serial Ports]\nCOM2=/dev/\xff\xfe\nCOM1=/dev/ttyUSB5\n", "/dev/ttyUSB5"},
        // ...and a value that is none counts as missing on both sides.
        {"invalid UTF-8 in the value", "[Serial Ports]\nCOM1=/dev/tty\xc3\x28\n", "/dev/ttyS0"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qunsetenv("VANTOR_COM1");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("vantor")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.filePath("vantor/QZ5Parser.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        EXPECT_EQ(linkctl::ResolvePortName("COM1"), c.node);
        EXPECT_EQ(vcfg::startup::ResolvePort(1).path.toStdString(), c.node);
    }
    if (savedXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedXdg);
}

} // namespace
