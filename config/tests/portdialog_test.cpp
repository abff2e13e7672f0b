// The port dialog's adapter list and Diagnose…, with two adapters standing in
// for discovery.
#include "testenv.h"

#include "configcore/profile.h"
#include "configcore/startup.h"
#include "configports/portlist.h"
#include "portdialog.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace vcfg::test {
namespace {

// The first adapter's row is found by this path and the same string is expected back from the
// profile file, so both ends of the mapping are held to one value.
const QString kFtdiById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// Two USB adapters: one with a stable name, one without.
QList<ports::Found> TwoAdapters() {
    // The last field is the stable link. Where it is filled, the row carries it instead of
    // /dev/ttyUSB1, and it is what OK writes.
    ports::Found ftdi{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001, kFtdiById};
    // With the last field empty there is nothing better than the node, so this row is found and
    // mapped as /dev/ttyUSB0.
    ports::Found pl{"/dev/ttyUSB0", "USB-Serial Controller", "Prolific Technology Inc.", "", 0x067b, 0x2303, {}};
    return {ftdi, pl};
}

// Discovery is replaced before a test body opens any dialog, so the rows don't depend on what is
// plugged into the machine.
class PortDialog : public ConfigTest {
protected:
    PortDialog() { ports::SetSource(TwoAdapters); }
    // The source is set through a free function and would outlive the fixture, so TwoAdapters is
    // taken out again for the tests that follow.
    ~PortDialog() override { ports::SetSource({}); }

    // Compares the path kept under Qt::UserRole, not the text shown, so neither wording nor row
    // order matters. The dialog must hold an AdapterList. No match gives -1, which the callers'
    // checks for at least 0 catch.
    static int RowOf(QDialog& d, const QString& path) {
        auto* list = d.findChild<QListWidget*>("AdapterList");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == path) return i;
        return -1;
    }
};

// Picks for two COM names are made in one visit and both must be written by the one OK.
TEST_F(PortDialog, PickingAnAdapterMapsTheComNameToItsStablePathOnOk) {
    WritePort(" 2");
    Open();
    // The answer is queued before the menu handler runs, because the dialog is opened and closed
    // inside that call.
    prompts->answerDialog([](QDialog& d) {
        auto& dlg = static_cast<Dialog&>(d);
        EXPECT_EQ(d.findChild<QGroupBox*>("AdapterFrame")->title(), "Adapters for COM2:");
        const int ftdi = RowOf(d, kFtdiById);
        const int pl = RowOf(d, "/dev/ttyUSB0"); // no stable name: the node itself
        EXPECT_GE(ftdi, 0);
        EXPECT_GE(pl, 0);
        // A pick belongs to the COM name selected at that moment: here COM2, from WritePort, and
        // after selectPort(3) the next one goes to COM3.
        dlg.pickAdapter(ftdi);
        dlg.selectPort(3);
        EXPECT_EQ(d.findChild<QGroupBox*>("AdapterFrame")->title(), "Adapters for COM3:");
        dlg.pickAdapter(pl);
        // Going back to COM2 must not lose the pick made for COM3, and it leaves COM2 as the
        // number the device gets.
        dlg.selectPort(2);
        d.findChild<QPushButton*>("OKButton")->click();
        return d.result();
    });
    window->mnuSetSerialPort_Click();
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM2", {}, 200), kFtdiById);
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM3", {}, 200), "/dev/ttyUSB0");
    // The control and the dialog now resolve COM2 to the stable name.
    EXPECT_EQ(startup::ResolvePort(2).path, kFtdiById);
    // The origin tells that the file decided; a path from the environment would be reported as in
    // the Diagnose test, "from VANTOR_COM2".
    EXPECT_EQ(startup::ResolvePort(2).origin, "QZ5Parser.ini");
    EXPECT_EQ(window->device().ComPortNumber, 2);
}

// An adapter is picked before the dialog is rejected, so the test shows that a pick alone stays in
// memory. Asking for no file at all also covers the opening of the window and the dialog.
TEST_F(PortDialog, CancelWritesNoMapping) {
    WritePort(" 1");
    Open();
    prompts->answerDialog([](QDialog& d) {
        static_cast<Dialog&>(d).pickAdapter(RowOf(d, kFtdiById));
        return int(QDialog::Rejected);
    });
    window->mnuSetSerialPort_Click();
    EXPECT_FALSE(QFile::exists(profile::ControlProfileFile()));
}

TEST_F(PortDialog, DiagnoseShowsTheDoctorsVerdict) {
    WritePort(" 2");
    Open();
    // /dev/null exists but is no terminal, so the first two steps of the report succeed and the
    // third gives the warning, on any machine and without hardware.
    PointComAt(2, "/dev/null");
    Dialog d(window.get(), &window->device());
    d.findChild<QPushButton*>("DiagnoseButton")->click();
    ASSERT_FALSE(prompts->shown.empty());
    const auto& box = prompts->shown.back();
    EXPECT_EQ(box.caption, "Diagnose COM2");
    EXPECT_EQ(box.icon, prompt::Icon::Warning);
    // Only the beginning is compared, which leaves room for more text after the third step.
    EXPECT_TRUE(box.text.startsWith("1. COM2 resolves to /dev/null (from VANTOR_COM2)\n2. /dev/null exists\n"
                                    "3. /dev/null is not a terminal device"))
        << box.text.toStdString();
}

// While the main window's device is connecting, Diagnose… from the port
// dialog the main window opens leaves the port alone and says why.
TEST_F(PortDialog, DiagnoseWhileTheDeviceIsConnectingSaysSo) {
    WritePort(" 2");
    Open();
    // The flag alone puts the device in the connecting state; no port is opened and
    // LinkEstablished is not touched.
    window->device().DeviceConnected = true;
    prompts->answerDialog([](QDialog& d) {
        d.findChild<QPushButton*>("DiagnoseButton")->click();
        return int(QDialog::Rejected);
    });
    window->mnuSetSerialPort_Click();
    ASSERT_FALSE(prompts->shown.empty());
    const auto& box = prompts->shown.back();
    EXPECT_EQ(box.caption, "Diagnose COM2");
    // Information rather than Warning tells this notice from a verdict of the doctor.
    EXPECT_EQ(box.icon, prompt::Icon::Information);
    EXPECT_TRUE(box.text.contains("is connecting on COM2 now")) << box.text.toStdString();
    window->device().DeviceConnected = false;
}

// Network…: protocol, host and port entered map the COM name to the address
// on OK, and the address joins the bookmarks, which the list offers next time.
TEST_F(PortDialog, NetworkPortIsMappedAndBookmarked) {
    WritePort(" 3");
    Open();
    // Two answers are queued: this one for the port dialog, the next for the entry box that its
    // Network button opens. The click returns only when the entry box is answered, so the checks
    // after it already see the new address.
    prompts->answerDialog([](QDialog& d) {
        auto& dlg = static_cast<Dialog&>(d);
        d.findChild<QPushButton*>("NetworkButton")->click();
        EXPECT_TRUE(d.findChild<QLabel*>("PortPath3")->text().startsWith("→ tcp://[fd00::20]:2001  (network port)"))
            << d.findChild<QLabel*>("PortPath3")->text().toStdString();
        EXPECT_GE(RowOf(d, "tcp://[fd00::20]:2001"), 0) << "the entered port is not offered in the list";
        dlg.selectPort(3);
        return int(QDialog::Accepted);
    });
    prompts->answerDialog([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "NetworkPortDialog");
        auto* protocol = d.findChild<QComboBox*>("ProtocolBox");
        // The protocol is chosen by its data, so the order of the entries in the box may change.
        protocol->setCurrentIndex(protocol->findData("tcp"));
        d.findChild<QLineEdit*>("HostEdit")->setText("fd00::20"); // brackets added
        d.findChild<QSpinBox*>("PortBox")->setValue(2001);
        return int(QDialog::Accepted);
    });
    window->mnuSetSerialPort_Click();
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM3", {}, 200),
              "tcp://[fd00::20]:2001");
    // The first address entered takes the name Bookmark1.
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Network Ports", "Bookmark1", {}, 200),
              "tcp://[fd00::20]:2001");
    EXPECT_EQ(startup::ResolvePort(3).path, "tcp://[fd00::20]:2001");

    // Next time the bookmark maps COM1 with one click.
    prompts->answerDialog([](QDialog& d) {
        auto& dlg = static_cast<Dialog&>(d);
        dlg.selectPort(1);
        const int row = RowOf(d, "tcp://[fd00::20]:2001");
        EXPECT_GE(row, 0);
        dlg.pickAdapter(row);
        return int(QDialog::Accepted);
    });
    // The Network button is not used this time: the row can only come from what the first visit
    // stored.
    window->mnuSetSerialPort_Click();
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM1", {}, 200),
              "tcp://[fd00::20]:2001");
}

// A malformed entry is refused with the reason and asked for again.
TEST_F(PortDialog, MalformedNetworkPortIsRefused) {
    WritePort(" 2");
    Open();
    Dialog d(window.get(), &window->device());
    prompts->answerDialog([](QDialog& e) {
        // Only the host is filled in; the rfc2217 scheme and port 4001 in the expected message are
        // the entry box's initial values.
        e.findChild<QLineEdit*>("HostEdit")->setText("my host");
        return int(QDialog::Accepted);
    });
    // The refusal opens the entry box again, so a second answer is needed; rejecting it ends the
    // asking.
    prompts->answerDialog([](QDialog&) { return int(QDialog::Rejected); });
    d.enterNetworkPort();
    EXPECT_TRUE(prompts->texts().contains("rfc2217://my host:4001 is not a network port: bad host name."))
        << prompts->texts().join(" | ").toStdString();
    EXPECT_TRUE(d.pickedAdapters().isEmpty());
}

// The entry box offers the four kinds and shows a bookmark as it was written.
TEST_F(PortDialog, NetworkEntryShowsAndComposesEveryKind) {
    NetworkPortDialog entry;
    auto* protocol = entry.findChild<QComboBox*>("ProtocolBox");
    ASSERT_EQ(protocol->count(), 4);
    for (const char* address :
         {"rfc2217://cabinet-4:4001", "tcp://[fd00::20]:2001", "rfc2217+tls://h.example:443", "tcp+tls://h:7"}) {
        SCOPED_TRACE(address);
        entry.setAddress(address);
        EXPECT_EQ(entry.address(), address);
    }
}

} // namespace
} // namespace vcfg::test
