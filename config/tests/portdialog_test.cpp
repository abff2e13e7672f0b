// The port dialog's adapter list and Diagnose…, with two adapters standing in
// for discovery.
#include "testenv.h"

#include "portdialog.h"
#include "portlist.h"
#include "profile.h"
#include "startup.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>

namespace vcfg::test {
namespace {

// Drives the port dialog through the main window's menu handler, or directly for Diagnose, with a
// fixed pair of adapters as the port source. Picks are made per COM name and reach the control's
// profile on OK; the tests then read that profile and resolve the port from it. Prompt answers are
// registered before the dialog opens, because they run while it is showing.
const QString kFtdiById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// Two USB adapters: one with a stable name, one without.
QList<ports::Found> TwoAdapters() {
    // The last field is the stable path. It is left empty for the second adapter, whose node path
    // is used instead.
    ports::Found ftdi{"/dev/ttyUSB1", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001, kFtdiById};
    ports::Found pl{"/dev/ttyUSB0", "USB-Serial Controller", "Prolific Technology Inc.", "", 0x067b, 0x2303, {}};
    return {ftdi, pl};
}

class PortDialog : public ConfigTest {
protected:
    // The source is replaced before any test opens a dialog, and the destructor resets it so that
    // later tests do not see these adapters.
    PortDialog() { ports::SetSource(TwoAdapters); }
    ~PortDialog() override { ports::SetSource({}); }

    // Finds a row by the path stored in its item data, not by its label; -1 means the path is not
    // listed.
    static int RowOf(QDialog& d, const QString& path) {
        auto* list = d.findChild<QListWidget*>("AdapterList");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == path) return i;
        return -1;
    }
};

TEST_F(PortDialog, PickingAnAdapterMapsTheComNameToItsStablePathOnOk) {
    WritePort(" 2");
    Open();
    prompts->answerDialog([](QDialog& d) {
        auto& dlg = static_cast<Dialog&>(d);
        EXPECT_EQ(d.findChild<QGroupBox*>("AdapterFrame")->title(), "Adapters for COM2:");
        const int ftdi = RowOf(d, kFtdiById);
        const int pl = RowOf(d, "/dev/ttyUSB0"); // no stable name: the node itself
        EXPECT_GE(ftdi, 0);
        EXPECT_GE(pl, 0);
        dlg.pickAdapter(ftdi);
        // Switching ports must keep the pick made for COM2. Returning to port 2 before OK also
        // makes it the port in use, although COM3 gets a mapping as well.
        dlg.selectPort(3);
        EXPECT_EQ(d.findChild<QGroupBox*>("AdapterFrame")->title(), "Adapters for COM3:");
        dlg.pickAdapter(pl);
        dlg.selectPort(2);
        d.findChild<QPushButton*>("OKButton")->click();
        return d.result();
    });
    window->mnuSetSerialPort_Click();
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM2", {}, 200), kFtdiById);
    EXPECT_EQ(profile::ReadString(profile::ControlProfileFile(), "Serial Ports", "COM3", {}, 200), "/dev/ttyUSB0");
    // The control and the dialog now resolve COM2 to the stable name.
    EXPECT_EQ(startup::ResolvePort(2).path, kFtdiById);
    EXPECT_EQ(startup::ResolvePort(2).origin, "QZ5Parser.ini");
    EXPECT_EQ(state().ComPortNumber, 2);
}

TEST_F(PortDialog, CancelWritesNoMapping) {
    WritePort(" 1");
    Open();
    prompts->answerDialog([](QDialog& d) {
        // The pick is made but OK is never pressed, so the profile file must not even be created.
        static_cast<Dialog&>(d).pickAdapter(RowOf(d, kFtdiById));
        return int(QDialog::Rejected);
    });
    window->mnuSetSerialPort_Click();
    EXPECT_FALSE(QFile::exists(profile::ControlProfileFile()));
}

TEST_F(PortDialog, DiagnoseShowsTheDoctorsVerdict) {
    WritePort(" 2");
    Open();
    // /dev/null exists but is no terminal, so the diagnosis gets past the existence step and
    // reports its finding at the third.
    PointComAt(2, "/dev/null");
    Dialog d(window.get());
    d.findChild<QPushButton*>("DiagnoseButton")->click();
    ASSERT_FALSE(prompts->shown.empty());
    const auto& box = prompts->shown.back();
    EXPECT_EQ(box.caption, "Diagnose COM2");
    EXPECT_EQ(box.icon, prompt::Icon::Warning);
    EXPECT_TRUE(box.text.startsWith("1. COM2 resolves to /dev/null (from VANTOR_COM2)\n2. /dev/null exists\n"
                                    "3. /dev/null is not a terminal device"))
        << box.text.toStdString();
}

} // namespace
} // namespace vcfg::test
