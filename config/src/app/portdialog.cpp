/*
 * Maps the names COM1 to COM4 to serial adapters or network ports and commits the choice. Picks
 * gather in picked_, keyed by port number, and reach the files only in Commit(). showTargets() and
 * fillAdapterList() redraw from picked_, ports_ and SelectedPort, where a pick goes before the
 * target the name resolves to. refreshAdapters() scans anew for the button directly, and for
 * folder changes and hot-plug events through one shared timer. RunPortDialog() shows the dialog
 * and calls Commit() once it was accepted.
 */
#include "portdialog.h"

#include "configcore/device.h"

#include "ui_Dialog.h"

#include "configcore/appinfo.h"
#include "configcore/configstate.h"
#include "configcore/netbookmarks.h"
#include "configcore/parserctl.h"
#include "configcore/profile.h"
#include "configcore/startup.h"
#include "configports/hotplugmonitor.h"
#include "diagnose.h"
#include "readable.h"

#include "a11y/a11y.h"
#include "prompt/prompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "linkctl/netaddress.h"
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vcfg {

namespace {

// The folder that stands for /dev (see Dialog::SetWatchedDeviceFolder).
QString& WatchedDeviceFolder() {
    // Handed out by reference, so SetWatchedDeviceFolder() assigns through it. Each dialog copies
    // the value when it is made; a later change does not move the watch of an open one.
    static QString dir = QStringLiteral("/dev");
    return dir;
}

bool IsNetwork(const QString& path) { return linkctl::net::IsNetworkTarget(path.toStdString()); }

// Follows symbolic links so that a by-id link and the node it leads to compare equal: a link to
// ../../ttyUSB0 in /dev/serial/by-id becomes /dev/ttyUSB0. canonicalFilePath() is empty for a path
// that does not exist, and then the path is kept as given. A network address is no file name and
// passes unchanged.
QString Canonical(const QString& path) {
    if (IsNetwork(path)) return path;
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// Two lines: what the adapter is and its node, then the stable name the
// COM name will be mapped to.
QString AdapterText(const ports::PortInfo& p) {
    // Empty parts are left out, so description "USB Serial", no manufacturer and serial number
    // "A1" on /dev/ttyUSB0 read "USB Serial, A1  (/dev/ttyUSB0)".
    QStringList about;
    for (const QString& s : {p.description, p.manufacturer, p.serialNumber})
        if (!s.isEmpty()) about << s;
    // The two-argument arg() fills both places in one pass, so a "%2" within an adapter's own
    // description stays plain text.
    QString text = about.isEmpty() ? p.node : QStringLiteral("%1  (%2)").arg(about.join(QStringLiteral(", ")), p.node);
    if (p.access == ports::Access::Denied) text += QStringLiteral("  [no permission]");
    if (!p.holders.isEmpty()) text += QStringLiteral("  [in use by %1]").arg(p.holders.front().name);
    if (!p.byId.isEmpty()) text += QStringLiteral("\n    ") + p.byId;
    return text;
}

} // namespace

// The order matters here: setupUi() creates the widgets all later lines use, rescan_ exists before
// the watcher and the monitor that start it, and the ports are scanned before a port is selected,
// since the list is filled from that scan.
Dialog::Dialog(QWidget* parent, Device* device)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::Dialog>()), device_(device) {
    ui->setupUi(this);
    QRadioButton* options[] = {ui->Option1, ui->Option2, ui->Option3, ui->Option4};
    for (int n = 1; n <= 4; ++n) {
        connect(options[n - 1], &QRadioButton::toggled, this, [this, n](bool on) {
            // toggled also fires for the option that is being switched off; only the one switched
            // on sets the port.
            if (!on) return;
            SelectedPort = n;
            fillAdapterList();
        });
    }
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->RefreshButton, &QPushButton::clicked, this, &Dialog::refreshAdapters);
    connect(ui->DiagnoseButton, &QPushButton::clicked, this, &Dialog::diagnose);
    auto* network = new QPushButton(QStringLiteral("Network…"), this);
    network->setObjectName(QStringLiteral("NetworkButton"));
    network->setToolTip(QStringLiteral("Map the COM name to a port on a device server (RFC 2217 or raw TCP)"));
    // Placed right below Diagnose. Were that button not in the column, indexOf() would give -1 and
    // the new one would go to the top.
    if (auto* column = findChild<QBoxLayout*>(QStringLiteral("buttonColumn")))
        column->insertWidget(column->indexOf(ui->DiagnoseButton) + 1, network);
    connect(network, &QPushButton::clicked, this, &Dialog::enterNetworkPort);
    bookmarks_ = netbookmarks::Load();
    // Long stable names are shortened in the middle, whole in the tool tip.
    ui->AdapterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->AdapterList->setTextElideMode(Qt::ElideMiddle);
    connect(ui->AdapterList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickAdapter(ui->AdapterList->row(item)); });
    // Enter on the list picks the current adapter as a click does.
    connect(ui->AdapterList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { pickAdapter(ui->AdapterList->row(item)); });
    a11y::Name(ui->AdapterList, QStringLiteral("Serial adapters"),
               QStringLiteral("The adapters of this computer; Enter picks the current one"));

    // Adapters come and go as udev reports them, and as nodes and their
    // by-id links appear in /dev (where udev does not run); a burst of
    // changes is scanned once.
    rescan_ = new QTimer(this);
    // start() on a running timer begins the 300 ms again, so the scan comes after the last change:
    // changes at 0, 100 and 250 ms give one scan at about 550 ms.
    rescan_->setSingleShot(true);
    rescan_->setInterval(300);
    connect(rescan_, &QTimer::timeout, this, &Dialog::refreshAdapters);
    watcher_ = new QFileSystemWatcher(this);
    // Adds only folders that exist and are not watched yet, so it can be called again and again.
    // The watcher drops a folder that is deleted; the next call takes it up again if it has come
    // back. The lambda holds its own copy of the folder name.
    auto watch = [this, dev = WatchedDeviceFolder()] {
        for (const QString& dir : {dev, dev + QStringLiteral("/serial"), dev + QStringLiteral("/serial/by-id")})
            if (QFileInfo(dir).isDir() && !watcher_->directories().contains(dir)) watcher_->addPath(dir);
    };
    watch();
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this, watch] {
        watch(); // /dev/serial/by-id appears with the first adapter
        rescan_->start();
    });
    // As a member the monitor is destroyed before the QDialog base deletes its child objects, so
    // the timer its callback starts outlives it.
    hotplug_ = std::make_unique<ports::HotplugMonitor>([this](const hotplug::Event& e) {
        if (hotplug::ChangesPorts(e)) rescan_->start();
    });

    refreshAdapters();
    // With no device, or a port outside 1 to 4, SelectedPort stays 0 and fillAdapterList() leaves
    // the list disabled until an option is chosen.
    const int port = device_ ? device_->ComPortNumber : 0;
    if (port >= 1 && port <= 4) selectPort(port);
    else fillAdapterList();
}

// Defined here because the unique_ptr members need the complete Ui::Dialog and HotplugMonitor to
// delete them; the header only declares both.
Dialog::~Dialog() = default;

void Dialog::SetWatchedDeviceFolder(const QString& dir) {
    WatchedDeviceFolder() = dir.isEmpty() ? QStringLiteral("/dev") : dir;
}

// setChecked() emits toggled only when the state changes. Setting SelectedPort and filling the
// list again covers an option that was checked already.
void Dialog::selectPort(int n) {
    QRadioButton* options[] = {ui->Option1, ui->Option2, ui->Option3, ui->Option4};
    if (n < 1 || n > 4) return;
    options[n - 1]->setChecked(true);
    SelectedPort = n;
    fillAdapterList();
}

QString Dialog::targetOf(int n) const {
    if (picked_.contains(n)) return picked_.value(n);
    return startup::ResolvePort(n).path;
}

// ports_ is renewed first, as both calls below read it. Picks are kept, even for an adapter that
// has gone.
void Dialog::refreshAdapters() {
    ports_ = ports::Scan();
    showTargets();
    fillAdapterList();
}

void Dialog::showTargets() {
    QLabel* paths[] = {ui->PortPath1, ui->PortPath2, ui->PortPath3, ui->PortPath4};
    for (int n = 1; n <= 4; ++n) {
        const startup::PortTarget t = startup::ResolvePort(n);
        const bool picked = picked_.contains(n);
        const QString path = picked ? picked_.value(n) : t.path;
        const bool network = IsNetwork(path);
        // A network port has no node to look for, so it never counts as missing.
        const bool exists = network || QFileInfo::exists(path);
        QString text = QStringLiteral("→ %1").arg(path);
        if (network) text += QStringLiteral("  (network port)");
        else if (!exists) text += QStringLiteral("  (not present)");
        else {
            QString description;
            // The path may be a by-id link while p.node is the device node, hence the canonical
            // form. An existing node that matches no scanned adapter, or one without a
            // description, is just called "present".
            for (const ports::PortInfo& p : ports_)
                if (p.node == Canonical(path)) description = p.description;
            text += QStringLiteral("  (%1)").arg(description.isEmpty() ? QStringLiteral("present") : description);
        }
        paths[n - 1]->setText(text);
        paths[n - 1]->setToolTip(picked ? QStringLiteral("COM%1 is mapped to this adapter when you press OK").arg(n)
                                        : QStringLiteral("COM%1 resolves through %2").arg(n).arg(t.origin));
        // Reset before dimming: the label may still be grey from an earlier call, when its target
        // was absent.
        paths[n - 1]->setPalette(QPalette());                                         // the dialog's own colours again
        if (!exists) readable::SetTextColour(paths[n - 1], QColor(0x80, 0x80, 0x80)); // dimmed, still legible
    }
}

void Dialog::fillAdapterList() {
    ui->AdapterFrame->setTitle(SelectedPort >= 1 ? QStringLiteral("Adapters for COM%1:").arg(SelectedPort)
                                                 : QStringLiteral("Adapters:"));
    // clear() deletes the items, so no item pointer may be kept across a refill. The current row
    // is lost too and is set again below from the target path.
    ui->AdapterList->clear();
    const QString current = SelectedPort >= 1 ? Canonical(targetOf(SelectedPort)) : QString();
    for (const ports::PortInfo& p : ports_) {
        auto* item = new QListWidgetItem(AdapterText(p), ui->AdapterList);
        // pickAdapter() reads this path back and not the text shown. A row without it, such as the
        // "No serial adapter found" one, cannot be picked.
        item->setData(Qt::UserRole, p.stablePath());
        item->setToolTip(p.stablePath());
        if (!current.isEmpty() && p.node == current) ui->AdapterList->setCurrentItem(item);
    }
    if (ports_.isEmpty()) {
        auto* item = new QListWidgetItem(QStringLiteral("No serial adapter found"), ui->AdapterList);
        item->setFlags(Qt::NoItemFlags);
    }
    // The network ports used last, to choose again with one click, and the
    // one the name leads to now.
    QStringList offered = bookmarks_;
    // offered is a copy, so the current target is shown first without becoming a bookmark.
    if (IsNetwork(current) && !offered.contains(current)) offered.prepend(current);
    for (const QString& b : offered) {
        if (std::any_of(ports_.cbegin(), ports_.cend(), [&](const ports::PortInfo& p) { return p.node == b; }))
            continue; // already listed as a COM target
        auto* item = new QListWidgetItem(QStringLiteral("Network port  %1").arg(b), ui->AdapterList);
        item->setData(Qt::UserRole, b);
        item->setToolTip(b);
        if (b == current) ui->AdapterList->setCurrentItem(item);
    }
    ui->AdapterList->setEnabled(SelectedPort >= 1);
}

// Only notes the pick; Commit() writes it. The list is not refilled here, as that would delete the
// item whose click is still being handled.
void Dialog::pickAdapter(int row) {
    if (SelectedPort < 1 || row < 0 || row >= ui->AdapterList->count()) return;
    const QString path = ui->AdapterList->item(row)->data(Qt::UserRole).toString();
    if (path.isEmpty()) return; // "No serial adapter found"
    picked_[SelectedPort] = path;
    ui->AdapterList->setCurrentRow(row);
    showTargets();
}

// Checks before it changes anything. What is kept is the parsed address formatted again, not the
// text as typed, so different spellings that parse alike are stored alike.
bool Dialog::pickNetwork(const QString& address) {
    const auto a = linkctl::net::ParseAddress(address.toStdString());
    if (SelectedPort < 1 || !a) return false;
    picked_[SelectedPort] = QString::fromStdString(linkctl::net::FormatAddress(*a));
    showTargets();
    fillAdapterList();
    return true;
}

void Dialog::enterNetworkPort() {
    if (SelectedPort < 1) return;
    NetworkPortDialog entry(this);
    const QString current = targetOf(SelectedPort);
    // value(0) gives an empty string when there are no bookmarks, where an index would fail.
    entry.setAddress(IsNetwork(current) ? current : bookmarks_.value(0));
    // The same entry dialog is shown again after a malformed address, so what was typed is still
    // there to correct. The loop ends with a valid address or with Cancel.
    while (prompt::prompter().exec(entry) == QDialog::Accepted) {
        std::string why;
        // Parsed here for the reason in why, which pickNetwork() does not pass on; pickNetwork()
        // then parses again and stores.
        if (linkctl::net::ParseAddress(entry.address().toStdString(), &why)) {
            pickNetwork(entry.address());
            return;
        }
        prompt::prompter().message(
            this, QStringLiteral("%1 is not a network port: %2.").arg(entry.address(), QString::fromStdString(why)),
            QStringLiteral("Network Port"), prompt::Icon::Warning);
    }
}

void Dialog::diagnose() {
    if (SelectedPort < 1) return;
    // value() is empty when this port has no pick. A pick not yet committed is handed over as it
    // stands, since the files do not hold it yet.
    RunDoctor(this, ConnectingOn(device_), SelectedPort, picked_.value(SelectedPort),
              QStringLiteral("picked in this dialog"));
}

void Dialog::Commit() {
    bool written = true;
    // Loaded afresh rather than taken from bookmarks_, so that an address stored since the dialog
    // opened is not overwritten with the older list.
    QStringList bookmarks = netbookmarks::Load();
    for (auto it = picked_.cbegin(); it != picked_.cend(); ++it) {
        // The write stands to the left of && so that it runs even after an earlier one failed; the
        // other way round, the first failure would skip all later writes. The same holds for the
        // two writes below.
        written = profile::WriteString(profile::ControlProfileFile(), QStringLiteral("Serial Ports"),
                                       QStringLiteral("COM%1").arg(it.key()), it.value()) &&
                  written;
        if (IsNetwork(it.value())) bookmarks = netbookmarks::Remember(bookmarks, it.value());
    }
    // Stored only when a network pick changed the list; adapter picks alone leave the bookmarks
    // untouched.
    if (bookmarks != netbookmarks::Load()) written = netbookmarks::Store(bookmarks) && written;
    if (device_) {
        device_->ComPortNumber = SelectedPort;
        // 0 means no option was chosen. It is still kept in the device and the configuration file,
        // but not sent to the control.
        if (SelectedPort > 0)
            qz5::Call(*device_, qz5::disp::SetSerialPortNumber, {host::Variant(std::int32_t(SelectedPort))});
    }
    written = profile::WriteString(profile::ConfigFile(), startup::kSection, startup::kKey,
                                   startup::StoredPortText(SelectedPort)) &&
              written;
    // One message covers all failed writes. Its parent is the dialog's own parent, since the
    // dialog is closed by now.
    if (!written)
        prompt::prompter().message(parentWidget(), QStringLiteral("An .ini file error has occurred"), appinfo::Title(),
                                   prompt::Icon::Warning);
}

// The boxes have no member pointers: setAddress() and address() find them by object name, so a
// name changed here must change there too, or findChild() gives null.
NetworkPortDialog::NetworkPortDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NetworkPortDialog"));
    setWindowTitle(QStringLiteral("Network Port"));
    auto* protocol = new QComboBox(this);
    protocol->setObjectName(QStringLiteral("ProtocolBox"));
    // The second argument is the item's data, the scheme that address() puts before "://" and
    // setAddress() looks up. The visible text can change freely, the data cannot.
    protocol->addItem(QStringLiteral("RFC 2217 (telnet, line settings sent)"), QStringLiteral("rfc2217"));
    protocol->addItem(QStringLiteral("Raw TCP (bytes as they are)"), QStringLiteral("tcp"));
    protocol->addItem(QStringLiteral("RFC 2217 over TLS"), QStringLiteral("rfc2217+tls"));
    protocol->addItem(QStringLiteral("Raw TCP over TLS"), QStringLiteral("tcp+tls"));
    auto* host = new QLineEdit(this);
    host->setObjectName(QStringLiteral("HostEdit"));
    host->setPlaceholderText(QStringLiteral("cabinet-4, 192.168.1.20 or fd00::20"));
    auto* port = new QSpinBox(this);
    port->setObjectName(QStringLiteral("PortBox"));
    port->setRange(1, 65535);
    port->setValue(4001);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Protocol:"), protocol);
    form->addRow(QStringLiteral("&Host:"), host);
    form->addRow(QStringLiteral("P&ort:"), port);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    auto* ok = buttons->button(QDialogButtonBox::Ok);
    // The host starts empty and textChanged comes only with a change, so OK has to be switched off
    // by hand. setAddress() switches it on again through setText().
    ok->setEnabled(false);
    connect(host, &QLineEdit::textChanged, ok, [ok](const QString& t) { ok->setEnabled(!t.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// An address that does not parse leaves the boxes as they were. A scheme missing from the box
// gives -1 from findData(), and max() then selects the first protocol.
void NetworkPortDialog::setAddress(const QString& address) {
    const auto a = linkctl::net::ParseAddress(address.toStdString());
    if (!a) return;
    auto* protocol = findChild<QComboBox*>(QStringLiteral("ProtocolBox"));
    protocol->setCurrentIndex(
        std::max(0, protocol->findData(QString::fromLatin1(linkctl::net::SchemeName(a->scheme, a->tls).data()))));
    findChild<QLineEdit*>(QStringLiteral("HostEdit"))->setText(QString::fromStdString(a->host));
    findChild<QSpinBox*>(QStringLiteral("PortBox"))->setValue(a->port);
}

QString NetworkPortDialog::address() const {
    QString host = findChild<QLineEdit*>(QStringLiteral("HostEdit"))->text().trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) host = u'[' + host + u']';
    return QStringLiteral("%1://%2:%3")
        .arg(findChild<QComboBox*>(QStringLiteral("ProtocolBox"))->currentData().toString(), host)
        .arg(findChild<QSpinBox*>(QStringLiteral("PortBox"))->value());
}

void RunPortDialog(QWidget* parent, Device* device) {
    Dialog dlg(parent, device);
    // At start-up the main window is not shown yet: centre on the screen.
    if (!parent || !parent->isVisible()) {
        // Without a parent the primary screen is used; if there is none either, the dialog's
        // position is left to the system.
        if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
            // Sized first, as the centre is worked out from the frame's width and height.
            dlg.adjustSize();
            QRect r = dlg.frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            dlg.move(r.topLeft());
        }
    }
    // dlg is only hidden when exec() returns, not destroyed, so its picks are still there for
    // Commit(). Any other result drops them.
    if (prompt::prompter().exec(dlg) == QDialog::Accepted) dlg.Commit();
}

} // namespace vcfg
