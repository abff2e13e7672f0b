#pragma once
// The port dialog Dialog ("Select COM Port"): COM1 to COM4, each shown with
// the device node its name leads to on this machine and whether that node
// exists; for the chosen name, the adapters found, of which one can be
// picked to map the name to its stable path; Diagnose… for why a port will
// not open. OK commits the choice (see Commit), Cancel changes nothing.
#include "configports/portlist.h"

#include <QDialog>
#include <QMap>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace vcfg::ports {
class HotplugMonitor;
}

namespace Ui {
class Dialog;
}

namespace vcfg {

class Device;

class Dialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the device's port (ComPortNumber) when it is one of COM1..COM4.
    explicit Dialog(QWidget* parent = nullptr, Device* device = nullptr);
    ~Dialog() override;

    // The port of the option last selected; 0 while none is.
    int SelectedPort = 0;

    // The connection whose state Diagnose… looks at and whose control OK
    // hands the chosen port; none: not connecting, no control to tell.
    void setDevice(Device* device) { device_ = device; }

    // The folder that stands for /dev: dialogs made afterwards watch it and
    // its serial/ and serial/by-id/ for nodes and links that come and go.
    // A test gives a folder of its own, where nobody else makes nodes;
    // empty means /dev again.
    static void SetWatchedDeviceFolder(const QString& dir);

    // Selects the option of port n (1..4) as a user click would.
    void selectPort(int n);

    // What OK does once the dialog has closed: each adapter picked is
    // written as its COM name's node to [Serial Ports] of QZ5Parser.ini;
    // the device's ComPortNumber becomes SelectedPort, a port above 0 goes to
    // its control with SetSerialPortNumber, and the choice is written to the
    // configuration file; a failed write is reported with "An .ini file error
    // has occurred".
    void Commit();

    // Scans the ports again and refills the adapter list.
    void refreshAdapters();
    // Maps the selected COM name to the adapter at row of the list, as a
    // click does (written by Commit).
    void pickAdapter(int row);
    // The adapters picked so far, by port number: the path to write.
    const QMap<int, QString>& pickedAdapters() const { return picked_; }
    // Runs the doctor on the selected COM name and shows its verdict.
    void diagnose();
    // Network…: asks for a network port (protocol, host, port) in the
    // NetworkPortDialog and maps the selected COM name to it.
    void enterNetworkPort();
    // Maps the selected COM name to a network address (written by Commit,
    // which also keeps it among the bookmarks); false, with nothing
    // changed, when the address is malformed.
    bool pickNetwork(const QString& address);

private:
    void showTargets();
    void fillAdapterList();
    QString targetOf(int n) const;

    std::unique_ptr<Ui::Dialog> ui;
    QList<ports::PortInfo> ports_;
    QStringList bookmarks_;
    QMap<int, QString> picked_;
    QFileSystemWatcher* watcher_ = nullptr;
    std::unique_ptr<ports::HotplugMonitor> hotplug_;
    QTimer* rescan_ = nullptr;
    Device* device_ = nullptr;
};

// The entry of one network port: protocol, host (an IPv6 address without
// brackets) and port.
class NetworkPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);
    // Fills the boxes from an address (a bookmark or the current target).
    void setAddress(const QString& address);
    // "rfc2217://host:4001" from the boxes, brackets around IPv6.
    QString address() const;
};

// Loads a fresh port dialog over parent, shows it modally through the
// prompter, and commits the choice when it was closed with OK.
// Diagnose… in it looks at device's connection (none: not connecting), and
// OK hands the chosen port to device's control.
void RunPortDialog(QWidget* parent, Device* device = nullptr);

} // namespace vcfg
