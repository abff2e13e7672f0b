// The port list's merge and formats, and the doctor's verdict for each step,
// from facts given by hand.
#include "configports/doctor.h"
#include "configports/portlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace vcfg::ports;

// The two names for ttyUSB0 stand out of name order on purpose: the AAA link comes last in the
// list but sorts first. A lookup that returned the first match it met would give the
// USB-Serial_Controller link and fail the ByIdFor test.
const QList<ByIdLink> kLinks = {
    {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB1"},
    {"/dev/serial/by-id/usb-Prolific_USB-Serial_Controller-if00-port0", "/dev/ttyUSB0"},
    // A second name for the same adapter: the first in name order is used.
    {"/dev/serial/by-id/usb-Prolific_AAA-if00-port0", "/dev/ttyUSB0"},
};

// ByIdFor goes backwards from a link's target to the link's own path. A node that no link points
// to gives an empty string, not the node itself; falling back to the node is the work of
// stablePath(), checked in the merge test.
TEST(PortList, ByIdForFollowsTheLinkTargets) {
    struct Case {
        const char* name;
        QString node;
        QString byId;
    };
    const Case cases[] = {
        {"one link", "/dev/ttyUSB1", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {"two links, first in name order", "/dev/ttyUSB0", "/dev/serial/by-id/usb-Prolific_AAA-if00-port0"},
        {"a UART without a stable name", "/dev/ttyS0", ""},
        {"a pseudo-terminal", "/dev/pts/3", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ByIdFor(c.node, kLinks), c.byId) << c.name;
}

// Two discovered ports and four COM targets come out as three ports. COM1 and COM4 join the
// discovered ttyUSB1, COM2 adds a port of its own because its node exists, and COM3 is dropped
// because its node does not.
TEST(PortList, MergeKeepsDiscoveredPortsAndExistingComTargets) {
    Found ftdi{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001, {}};
    // A port without USB ids: the two nullopt values are what make UsbId() return an empty string
    // at the end of this test.
    Found uart{"/dev/ttyS0", "", "", "", std::nullopt, std::nullopt, {}};
    const QList<ComTarget> targets = {
        {"COM1", "/dev/ttyUSB1"}, // the adapter, by its by-id path already followed
        {"COM2", "/dev/pts/7"},   // the simulator: not discovered, exists
        {"COM3", "/dev/ttyS2"},   // nothing there: left out
        {"COM4", "/dev/ttyUSB1"}, // two names for one adapter
    };
    // Stands in for the disk, so the result does not depend on the machine running the test. Only
    // COM3's node is reported as absent.
    const auto exists = [](const QString& node) { return node != "/dev/ttyS2"; };
    const QList<PortInfo> ports = Merge({ftdi, uart}, kLinks, targets, exists);
    // ASSERT rather than EXPECT, since the lines below index the list and would run past its end
    // if a port were lost.
    ASSERT_EQ(ports.size(), 3);
    // In node order "pts" comes before "tty", and "ttyS0" before "ttyUSB1", so the port known only
    // from a COM target comes ahead of both discovered ones.
    EXPECT_EQ(ports[0].node, "/dev/pts/7"); // sorted by node
    EXPECT_EQ(ports[0].comNames, QStringList{"COM2"});
    EXPECT_EQ(ports[1].node, "/dev/ttyS0");
    EXPECT_TRUE(ports[1].comNames.isEmpty());
    // Without a by-id link the stable path is the node itself, so callers get a usable path for a
    // plain UART too.
    EXPECT_EQ(ports[1].stablePath(), "/dev/ttyS0");
    EXPECT_EQ(ports[2].node, "/dev/ttyUSB1");
    // Both names are kept on the one port, in the order of the targets list.
    EXPECT_EQ(ports[2].comNames, (QStringList{"COM1", "COM4"}));
    EXPECT_EQ(ports[2].stablePath(), "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // Each id is written as four lower-case hex digits with leading zeros kept: 0x0403 and 0x6001
    // give "0403:6001".
    EXPECT_EQ(UsbId(ports[2]), "0403:6001");
    EXPECT_EQ(UsbId(ports[1]), "");
}

// Shared by the table, JSON and doctor tests. The first port has all its facts, the second only a
// node, access and COM names, so it shows how unknown values are written. The doctor tests pass
// the list as the adapters present, and their expected udev rules and advice repeat the first
// port's node, by-id path and ids; a change here must be made there as well.
QList<PortInfo> TwoPorts() {
    PortInfo a;
    a.node = "/dev/ttyUSB0";
    a.byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    a.description = "FT232R USB UART";
    a.manufacturer = "FTDI";
    a.serialNumber = "A50285BI";
    a.vendorId = 0x0403;
    a.productId = 0x6001;
    a.access = Access::Denied;
    a.holders = {{812, "ModemManager"}};
    a.comNames = {"COM1"};
    PortInfo b;
    b.node = "/dev/pts/3";
    b.access = Access::Allowed;
    b.comNames = {"COM2", "COM3"};
    return {a, b};
}

// Network targets are listed as the COM names lead to them, never looked
// for on the disk or the network.
TEST(PortList, MergeListsNetworkTargets) {
    // COM1 and COM3 hold the same target and share one entry, so four names give three ports. COM4
    // has no port number, yet it is still listed, marked as malformed, so that the user can see
    // the bad mapping.
    const QList<ComTarget> targets{{"COM1", "rfc2217://cabinet-4:4001"},
                                   {"COM2", "tcp://[::1]:2000"},
                                   {"COM3", "rfc2217://cabinet-4:4001"},
                                   {"COM4", "tcp://nohost"}};
    // Says no to everything: had Merge asked it about a network target, that target would be left
    // out like a missing node and the count below would fall short.
    const auto exists = [](const QString&) { return false; };
    const QList<PortInfo> ports = Merge({}, {}, targets, exists);
    ASSERT_EQ(ports.size(), 3);
    // The order follows the target text: "rfc2217" before "tcp", and then "[" before "n" for the
    // two raw targets.
    EXPECT_EQ(ports[0].node, "rfc2217://cabinet-4:4001");
    EXPECT_EQ(ports[0].comNames, (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(ports[0].description, "network port (RFC 2217)");
    EXPECT_EQ(ports[0].access, Access::Network);
    EXPECT_EQ(ports[1].description, "network port (raw TCP)");
    EXPECT_EQ(ports[2].description, "network port (malformed)");
    EXPECT_EQ(AccessText(ports[1].access), "network");
    // The space after the colon matters: it is there in Qt's indented JSON and not in the compact
    // form, so this line also fixes the layout of the output.
    EXPECT_TRUE(ToJson(ports).contains("\"access\": \"network\""));
}

TEST(PortList, TableHasAHeaderAndOneAlignedLinePerPort) {
    // Empty parts are skipped so that a newline at the end of the table does not count as a
    // further line.
    const QStringList lines = FormatTable(TwoPorts()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // The first column is as wide as its longest cell plus two spaces: "/dev/ttyUSB0" has 12
    // characters, so BY-ID starts at column 14, counted from 0.
    EXPECT_TRUE(lines[0].startsWith("NODE          BY-ID  ")) << lines[0].toStdString();
    // simplified() folds each run of padding into one space, which leaves the text and order of
    // the cells to compare; the padding is checked separately at the end.
    EXPECT_EQ(lines[1].simplified(),
              "/dev/ttyUSB0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 FT232R USB UART FTDI "
              "A50285BI 0403:6001 no: permission denied ModemManager (812) COM1");
    // The five dashes before "yes" are by-id path, description, manufacturer, serial number and
    // USB ids; the one after it is the empty list of holders. A dash keeps the number of cells the
    // same for a port with few facts.
    EXPECT_EQ(lines[2].simplified(), "/dev/pts/3 - - - - - yes - COM2,COM3");
    // Columns line up: every line has the access column at the same place.
    const qsizetype at = lines[0].indexOf("ACCESS");
    // Three characters are enough to tell the cells apart, as the denied one goes on with its
    // reason after "no:".
    EXPECT_EQ(lines[1].mid(at, 3), "no:");
    EXPECT_EQ(lines[2].mid(at, 3), "yes");
}

// Reads the output back through Qt's parser, so the test depends on keys and values and not on
// spacing or key order.
TEST(PortList, JsonNamesEveryFactAndNullForTheUnknown) {
    const QJsonArray a = QJsonDocument::fromJson(ToJson(TwoPorts())).array();
    ASSERT_EQ(a.size(), 2);
    const QJsonObject usb = a[0].toObject();
    // The ids are JSON strings, not numbers: toString() on a number would give an empty string,
    // and a number would lose the leading zero of "0403".
    EXPECT_EQ(usb["vendorId"].toString(), "0403");
    EXPECT_EQ(usb["productId"].toString(), "6001");
    EXPECT_EQ(usb["access"].toString(), "denied");
    EXPECT_EQ(usb["holders"].toArray()[0].toObject()["pid"].toInt(), 812);
    EXPECT_EQ(usb["holders"].toArray()[0].toObject()["name"].toString(), "ModemManager");
    const QJsonObject pty = a[1].toObject();
    // isNull() holds for an explicit null only; a key left out reads as undefined and fails here.
    // Readers of the JSON can therefore count on the key being there even when the value is
    // unknown.
    EXPECT_TRUE(pty["byId"].isNull());
    EXPECT_TRUE(pty["vendorId"].isNull());
    EXPECT_EQ(pty["comNames"].toArray().size(), 2);
}

// Facts of a port that passes every check; each case spoils one.
DoctorFacts Good() {
    DoctorFacts f;
    f.port = "COM1";
    // The same node as the first entry of TwoPorts(), which is how a case that adds those adapters
    // gets advice with that adapter's USB ids.
    f.node = "/dev/ttyUSB0";
    f.origin = "QZ5Parser.ini, /home/t/.config/vantor/QZ5Parser.ini";
    // These flags describe one open attempt in stages, so a case in which the open fails clears
    // both opened and terminal.
    f.exists = f.charDevice = f.opened = f.terminal = true;
    f.owner = "root";
    f.group = "dialout";
    // Octal, as chmod takes it; the permission findings show it as "crw-rw----".
    f.mode = 0660;
    f.inGroup = true;
    f.pinged = true;
    f.firmware = "Vantor v3.2";
    return f;
}

// One row of the table below: spoil changes a fresh copy of Good(), and step is the number of the
// check expected to decide, with 7 meaning that all passed. Finding and advice are compared as
// whole lines, so a change of wording in the doctor has to be made here too.
struct DoctorCase {
    const char* name;
    std::function<void(DoctorFacts&)> spoil;
    int step;
    const char* finding; // the last numbered line
    const char* advice;  // a line of advice under it, or ""
};

// The verdict holds one numbered line for each check reached and indented advice after the last.
// With exists set to false, for example, the numbered lines are 1 for the name and 2 for the
// missing node, and step is 2; the checks behind it leave no line.
TEST(Doctor, StopsAtTheFirstFailingCheck) {
    const DoctorCase cases[] = {
        {"all good", [](DoctorFacts&) {}, 7, "7. all good: firmware revision Vantor v3.2", ""},
        {"name leads nowhere", [](DoctorFacts& f) { f.port = "COM0", f.node.clear(); }, 1,
         "1. COM0 leads to no device node: give COM1 to COM4 or a device path, or map the name in [Serial Ports] of "
         "QZ5Parser.ini",
         ""},
        {"node missing, no adapters", [](DoctorFacts& f) { f.exists = false; }, 2, "2. /dev/ttyUSB0 does not exist",
         "   No serial port is present: plug the adapter in, then check its cable and that the system has a driver "
         "for it."},
        {"node missing, another adapter present",
         [](DoctorFacts& f) {
             // opened and terminal stay true here, which no real port would show, yet the verdict
             // is still step 2: a later fact does not count once an earlier check has failed. The
             // list of adapters is printed as given, even though it contains the missing node
             // itself.
             f.exists = false;
             f.adapters = TwoPorts();
         },
         2, "2. /dev/ttyUSB0 does not exist",
         "     /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (/dev/ttyUSB0)  FT232R USB UART"},
        {"a regular file", [](DoctorFacts& f) { f.charDevice = f.opened = f.terminal = false; }, 3,
         "3. /dev/ttyUSB0 is not a terminal device: point COM1 at the adapter's node instead", ""},
        {"a character device that is no terminal (/dev/null)", [](DoctorFacts& f) { f.terminal = false; }, 3,
         "3. /dev/ttyUSB0 is not a terminal device: point COM1 at the adapter's node instead", ""},
        {"a node that fails to open",
         [](DoctorFacts& f) {
             // A failed open with neither permissionDenied nor busy set ends at step 3 with the
             // system's own error text. Those two flags move the same failure to step 4 or 5, as
             // the cases below show.
             f.opened = f.terminal = false;
             f.openError = "No such device or address";
         },
         3, "3. /dev/ttyUSB0 cannot be opened as a terminal: No such device or address", ""},
        {"permission denied, not in the group",
         [](DoctorFacts& f) {
             // Step 3 counts as passed although nothing was opened, because a refusal for lack of
             // rights has a check of its own.
             f.opened = f.terminal = false;
             f.permissionDenied = true;
             f.inGroup = false;
         },
         4,
         "4. permission denied: /dev/ttyUSB0 belongs to root:dialout with mode crw-rw----, and you are not in group "
         "dialout",
         "   Fix: sudo usermod -aG dialout $USER, then log out and in again; or let the desktop's device access rule "
         "give the adapter to your session."},
        {"held by a terminal program",
         [](DoctorFacts& f) {
             // The open worked here, but a known holder is enough to stop at step 5 before the
             // ping.
             f.holders = {{4242, "minicom"}};
         },
         5, "5. /dev/ttyUSB0 is in use by minicom (process 4242): close that program first", ""},
        {"held by the modem manager",
         [](DoctorFacts& f) {
             // ModemManager gets more than the plain request to close the program: a udev rule
             // that makes it ignore the adapter. The rule needs the USB ids, hence the adapters.
             f.holders = {{812, "ModemManager"}};
             f.adapters = TwoPorts();
         },
         5, "5. /dev/ttyUSB0 is in use by ModemManager (process 812): close that program first",
         "     ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
        {"held exclusively by someone unseen",
         [](DoctorFacts& f) {
             // Busy without a holder means that the open was refused but no process could be
             // named, so the finding gives a command that root can run to find it.
             f.opened = f.terminal = false;
             f.busy = true;
         },
         5,
         "5. /dev/ttyUSB0 is held by another program that you may not see; as root, \"fuser -v /dev/ttyUSB0\" names it",
         ""},
        {"no answer to the ping", [](DoctorFacts& f) { f.firmware.reset(); }, 6,
         "6. /dev/ttyUSB0 opens, but no device answered the ping: check the device's power and cable, and that this "
         "adapter is the one the device hangs on",
         ""},
    };
    for (const DoctorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that what one case spoils does not reach the next.
        DoctorFacts f = Good();
        c.spoil(f);
        const Verdict v = Diagnose(f);
        EXPECT_EQ(v.step, c.step);
        EXPECT_EQ(v.ok(), c.step == 7);
        // Every check before the deciding one is shown as passed, in order.
        QStringList numbered;
        // Advice lines are indented and step lines are not, so the leading space alone separates
        // them.
        for (const QString& l : v.lines)
            if (!l.startsWith(' ')) numbered << l;
        // Stops the test before the loop and last() would read past a list that is too short. Each
        // case has a step of at least 1, so an empty list fails here as well.
        ASSERT_EQ(numbered.size(), c.step);
        // Steps count from 1 and the list from 0: numbered[0] must start with "1. ".
        for (int i = 0; i < c.step; ++i) EXPECT_TRUE(numbered[i].startsWith(QString::number(i + 1) + ". "));
        EXPECT_EQ(numbered.last().toStdString(), c.finding);
        // An empty string has the terminating zero as its first character, so cases without advice
        // skip the check; extra advice in the verdict is not noticed here.
        if (*c.advice) {
            EXPECT_TRUE(v.lines.contains(c.advice)) << v.lines.join('\n').toStdString();
        }
    }
}

// The configurator's Diagnose box is read by someone who picks ports in the
// port dialog: its hints name the dialog, never vantorctl's options, and
// vantorctl's doctor keeps its own words.
TEST(Doctor, TheConfiguratorsWordingNamesThePortDialogNotOptions) {
    // Each case names one line in both wordings. The facts are the same for both, so a difference
    // comes from the audience alone.
    struct Case {
        const char* name;
        std::function<void(DoctorFacts&)> spoil;
        const char* commandLine; // a line vantorctl's doctor shows
        const char* window;      // the same line in the configurator
    };
    // clang-format off
    const Case cases[] = {
        {"node missing, another adapter present",
         [](DoctorFacts& f) { f.exists = false; f.adapters = TwoPorts(); },
         "   Serial ports present (map the name to one of them in the port dialog, or give it with --port):",
         "   Serial ports present (map the name to one of them in Device, Set Serial Port...):"},
        {"name leads nowhere",
         [](DoctorFacts& f) { f.port = "COM0", f.node.clear(); },
         "1. COM0 leads to no device node: give COM1 to COM4 or a device path, or map the name in [Serial Ports] of "
         "QZ5Parser.ini",
         "1. COM0 leads to no device node: map the name to an adapter in Device, Set Serial Port..., or in [Serial "
         "Ports] of QZ5Parser.ini"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoctorFacts f = Good();
        c.spoil(f);
        const Verdict terminal = Diagnose(f, Audience::CommandLine);
        const Verdict window = Diagnose(f, Audience::Window);
        EXPECT_TRUE(terminal.lines.contains(c.commandLine)) << terminal.lines.join('\n').toStdString();
        EXPECT_TRUE(window.lines.contains(c.window)) << window.lines.join('\n').toStdString();
        // Searches the whole text and not just the line under test, so an option such as --port in
        // any other hint of these cases fails as well.
        EXPECT_FALSE(window.lines.join('\n').contains("--")) << window.lines.join('\n').toStdString();
        // The audience may change words only: the deciding step and the number of lines have to
        // agree.
        EXPECT_EQ(window.step, terminal.step);
        EXPECT_EQ(window.lines.size(), terminal.lines.size());
    }
}

// Advice after a refused open, by the node's owner, group and mode and the
// user's groups: a group is named only when it may read and write the node
// (and never root); otherwise a udev rule gives the adapter to dialout.
TEST(Doctor, PermissionAdviceNamesAGroupOnlyWhenItMayReadAndWrite) {
    // Besides the node's rights, a case sets three facts that steer the advice: inGroup is about
    // the node's own group, inDialout about dialout whatever the node's group is, and adapterKnown
    // decides whether USB ids are at hand for the rule.
    struct Case {
        const char* name;
        const char* owner;
        const char* group;
        unsigned mode;
        bool inGroup, inDialout, adapterKnown;
        const char* finding; // after "4. permission denied: /dev/ttyUSB0 belongs to "
        QStringList advice;  // every line under it
    };
    // The placeholder takes the node's group in each case, so uucp is advised where the node
    // belongs to uucp.
    const QString join = "   Fix: sudo usermod -aG %1 $USER, then log out and in again; or let the desktop's device "
                         "access rule give the adapter to your session.";
    const QString ruleFile = "   Fix: give the adapter to group dialout with a udev rule, for instance in "
                             "/etc/udev/rules.d/99-vantor.rules:";
    // The ids are those of the first port in TwoPorts(). Without a known adapter the rule matches
    // the kernel name ttyUSB0 instead, as the case of unknown make expects.
    const QString rule = "     SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
                         "GROUP=\"dialout\", MODE=\"0660\"";
    // The rule alone does not help a user outside dialout, so this ending adds the usermod
    // command; the shorter one below is for a user who is already a member.
    const QString reloadAndJoin = "   then: sudo udevadm control --reload; re-plug the adapter; and sudo usermod -aG "
                                  "dialout $USER, then log out and in again.";
    const QString reload = "   then: sudo udevadm control --reload; and re-plug the adapter.";
    const QString noGroup = "   No group may read and write /dev/ttyUSB0, so joining one does not help.";
    // clang-format off
    const Case cases[] = {
        {"root:dialout crw-rw----", "root", "dialout", 0660, false, false, true,
         "root:dialout with mode crw-rw----, and you are not in group dialout", {join.arg("dialout")}},
        {"another owner, uucp:dialout crw-rw----", "uucp", "dialout", 0660, false, false, true,
         "uucp:dialout with mode crw-rw----, and you are not in group dialout", {join.arg("dialout")}},
        {"a group other than dialout, root:uucp crw-rw----", "root", "uucp", 0660, false, false, true,
         "root:uucp with mode crw-rw----, and you are not in group uucp", {join.arg("uucp")}},
        {"root:root crw-------", "root", "root", 0600, false, false, true,
         "root:root with mode crw-------, which gives its group no read and write access",
         {noGroup, ruleFile, rule, reloadAndJoin}},
        {"root:root crw-rw----: root is no group to join", "root", "root", 0660, false, false, true,
         "root:root with mode crw-rw----, and you are not in group root",
         {"   Joining group root would open far more than this port.", ruleFile, rule, reloadAndJoin}},
        {"root:dialout crw-------: joining dialout gives nothing", "root", "dialout", 0600, false, false, true,
         "root:dialout with mode crw-------, which gives its group no read and write access",
         {noGroup, ruleFile, rule, reloadAndJoin}},
        {"root:dialout crw-r-----: the group may only read", "root", "dialout", 0640, false, false, true,
         "root:dialout with mode crw-r-----, which gives its group no read and write access",
         {noGroup, ruleFile, rule, reloadAndJoin}},
        {"root:tty crw--w----: a terminal's group may only write", "root", "tty", 0620, false, false, true,
         "root:tty with mode crw--w----, which gives its group no read and write access",
         {noGroup, ruleFile, rule, reloadAndJoin}},
        {"root:root crw-------, already in dialout", "root", "root", 0600, false, true, true,
         "root:root with mode crw-------, which gives its group no read and write access",
         {noGroup, ruleFile, rule, reload}},
        {"root:root crw-------, an adapter of unknown make", "root", "root", 0600, false, false, false,
         "root:root with mode crw-------, which gives its group no read and write access",
         {noGroup, ruleFile, "     SUBSYSTEM==\"tty\", KERNEL==\"ttyUSB0\", GROUP=\"dialout\", MODE=\"0660\"",
          reloadAndJoin}},
        {"root:dialout crw-rw----, in the group yet refused", "root", "dialout", 0660, true, true, true,
         "root:dialout with mode crw-rw----, and you are in group dialout",
         {"   Your group may read and write /dev/ttyUSB0, yet the system refused the open: look at the node's "
          "access control list (getfacl /dev/ttyUSB0) and the system's security policy."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoctorFacts f = Good();
        // The facts of a refused open, the same as in the step 4 case of the first doctor test.
        f.opened = f.terminal = false;
        f.permissionDenied = true;
        f.owner = c.owner;
        f.group = c.group;
        // The middle octal digit decides whether the group is worth joining: it must hold both
        // read (4) and write (2). 0660 has 6 and passes; 0640 has 4, 0620 has 2 and 0600 has 0,
        // and these three lead to the udev rule.
        f.mode = c.mode;
        f.inGroup = c.inGroup;
        f.inDialout = c.inDialout;
        // Otherwise the list is left as Good() made it, without adapters, and the advice has no
        // ids to use.
        if (c.adapterKnown) f.adapters = TwoPorts();
        const Verdict v = Diagnose(f);
        EXPECT_EQ(v.step, 4);
        const QString finding = QStringLiteral("4. permission denied: /dev/ttyUSB0 belongs to ") + c.finding;
        // Index 3 means that exactly three lines, the passed checks, come before the finding.
        // ASSERT, because the next line relies on that position.
        ASSERT_EQ(v.lines.indexOf(finding), 3) << v.lines.join('\n').toStdString();
        // Compares everything after the finding as a list, so a missing, extra or reordered line
        // of advice fails, unlike the looser check in the first doctor test.
        EXPECT_EQ(v.lines.mid(4), c.advice) << v.lines.join('\n').toStdString();
    }
}

// A COM name is shown with the node it resolves to and the files that mapping came from. When port
// and node are the same path there is nothing to resolve, and the line leaves the origin "given"
// out.
TEST(Doctor, FirstLineSaysWhereTheNodeCameFrom) {
    DoctorFacts f = Good();
    EXPECT_EQ(Diagnose(f).lines[0],
              "1. COM1 resolves to /dev/ttyUSB0 (from QZ5Parser.ini, /home/t/.config/vantor/QZ5Parser.ini)");
    f.port = f.node = "/dev/ttyACM0";
    f.origin = "given";
    EXPECT_EQ(Diagnose(f).lines[0], "1. /dev/ttyACM0 is a device path");
}

// The second argument chooses the first character, "c" for a character device or "-" for a file.
// Each octal digit then gives three letters: 0660 is rw-, rw- and ---, and mode 0 still gives all
// nine places as dashes.
TEST(Doctor, ModeText) {
    EXPECT_EQ(ModeText(0660, true), "crw-rw----");
    EXPECT_EQ(ModeText(0644, false), "-rw-r--r--");
    EXPECT_EQ(ModeText(0, true), "c---------");
}

} // namespace

namespace vcfg::ports {
namespace {

using linkctl::net::Stage;
using linkctl::rfc2217::OptionState;

// A network port that passes every check; each case spoils one.
NetworkFacts GoodNetwork() {
    NetworkFacts f;
    f.port = "COM3";
    f.target = "rfc2217://cabinet-4:4001";
    f.origin = "QZ5Parser.ini, /home/t/.config/vantor/QZ5Parser.ini";
    // With telnet true, steps 4 and 5 report on the COM-PORT option and the line settings; the raw
    // TCP case turns it off.
    f.parsed = f.resolved = f.telnet = true;
    f.addresses = {"192.0.2.4"};
    f.connect = Stage::Ok;
    f.comPort = OptionState::Accepted;
    // One state for each setting that step 5 reports: baud rate, data bits, parity, stop bits and
    // flow control.
    f.line = {OptionState::Accepted, OptionState::Accepted, OptionState::Accepted, OptionState::Accepted,
              OptionState::Accepted};
    f.pinged = true;
    f.firmware = QStringLiteral("Vantor V2.10");
    return f;
}

// The ladder has seven steps like that of a local port, but a refusal at step 4 or 5 is only noted
// and the checks go on. A server that refuses COM-PORT can still carry the data if its line is
// already set up rightly, so only the ping settles whether the port works.
TEST(NetworkDoctor, StopsAtTheFirstFailingCheckAndToleratesRefusedOptions) {
    struct Case {
        const char* name;
        std::function<void(NetworkFacts&)> spoil;
        int step;
        // Not always the deciding line: for a tolerated refusal, step is 7 while this line is the
        // note at 4 or 5.
        const char* line; // the line of that step
    };
    // clang-format off
    const Case cases[] = {
        {"all good", [](NetworkFacts&) {}, 7, "7. all good: firmware revision Vantor V2.10"},
        {"malformed", [](NetworkFacts& f) { f.parsed = false; f.target = "tcp://h"; f.parseError = "missing port"; }, 1,
         "1. tcp://h is not a network port: missing port; write it as rfc2217://HOST:PORT or tcp://HOST:PORT (IPv6 in brackets)"},
        {"name does not resolve", [](NetworkFacts& f) { f.resolved = false; f.resolveError = "Name or service not known"; }, 2,
         "2. the host name does not resolve: Name or service not known; check the name or give the address"},
        {"refused", [](NetworkFacts& f) { f.connect = Stage::Refused; f.connectText = "connection refused"; }, 3,
         "3. the connection failed: connection refused"},
        {"in use", [](NetworkFacts& f) { f.connect = Stage::InUse; f.connectText = "in use"; }, 3,
         "3. the connection failed: in use"},
        {"COM-PORT refused is tolerated", [](NetworkFacts& f) { f.comPort = OptionState::Refused; }, 7,
         "4. note: the server refused the telnet COM-PORT option: the line runs as the device server is set up (115200 8N1 needed)"},
        {"a setting refused is tolerated", [](NetworkFacts& f) { f.line.control = OptionState::Refused; }, 7,
         "5. note: line settings: baud rate accepted, data bits accepted, parity accepted, stop bits accepted, flow control refused"},
        {"raw TCP has no option", [](NetworkFacts& f) { f.telnet = false; }, 7, "4. raw TCP: no telnet option to agree on"},
        {"no answer to the ping", [](NetworkFacts& f) { f.firmware.reset(); }, 6,
         "6. connected, but no device answered the ping: check the device's power and its cable to the device server"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkFacts f = GoodNetwork();
        c.spoil(f);
        const Verdict v = DiagnoseNetwork(f);
        EXPECT_EQ(v.step, c.step);
        EXPECT_EQ(v.ok(), c.step == 7);
        // Looks for the whole line anywhere in the verdict, since a note stands before the final
        // line.
        EXPECT_TRUE(v.lines.contains(QString::fromUtf8(c.line))) << v.lines.join('\n').toStdString();
        if (c.step > 1) {
            EXPECT_EQ(v.lines[0], "1. COM3 leads to rfc2217://cabinet-4:4001 (from QZ5Parser.ini, "
                                  "/home/t/.config/vantor/QZ5Parser.ini)");
        }
    }
}

} // namespace
} // namespace vcfg::ports
