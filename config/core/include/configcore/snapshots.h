#pragma once
// Snapshots: a device's whole settings saved just before a write session's
// first put, one settings file each, in $XDG_STATE_HOME/vantor/snapshots
// (beside the change journal), named by the time and the port:
// "2027-01-02T17-03-51Z COM1.txt". The file is an ordinary settings file
// (vantorctl write takes it as it is); its first comment lines name the
// port's node, its by-id name, the firmware and the session:
//   # Vantor device settings — written by vantorctl 2.0.0 at … from COM1
//   # Port: COM1
//   # Node: /dev/ttyUSB0
//   # By-id: /dev/serial/by-id/usb-…-if00-port0
//   # Firmware: Vantor V2.10
//   # Session: 20270102T170351Z-3fa9c1
#include "configcore/settingsfile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vcfg::snapshots {

// Snapshots beyond the newest kKeepNewest are removed once older than the
// days kept ([Journal] KeepDays= of VantorConfig.ini, else kDefaultKeepDays).
inline constexpr int kKeepNewest = 200;
inline constexpr int kDefaultKeepDays = 90;

struct Header {
    QString port;
    QString node; // empty: none (a network port)
    QString byId; // empty: none
    QString firmware;
    QString session;
    QDateTime time;
};

// The snapshots' folder beside a journal file.
QString FolderBeside(const QString& journalPath);
// "2027-01-02T17-03-51Z COM1.txt"; characters a file name cannot hold ("/")
// and ":" of a network port become "_".
QString FileName(const QDateTime& time, const QString& port);
// The time a snapshot's file name begins with; invalid when it has none.
QDateTime TimeOfName(const QString& fileName);

QByteArray Format(const settings::DeviceSettings& settings, const Header& header);
// The header's facts of a snapshot's bytes; nullopt when it names no session.
std::optional<Header> ReadHeader(const QByteArray& bytes);

// Saves the snapshot under a name not yet taken in folder (made with the
// user's umask when missing). The path, or nullopt with why.
std::optional<QString> Save(const QString& folder, const settings::DeviceSettings& settings, const Header& header,
                            QString* why = nullptr);
// The snapshot of that session in folder; empty when there is none.
QString FindSession(const QString& folder, const QString& session);
// Its settings; nullopt when there is none or it cannot be read.
std::optional<settings::DeviceSettings> LoadSession(const QString& folder, const QString& session);

// [Journal] KeepDays= of VantorConfig.ini, else kDefaultKeepDays.
int KeepDays();
// Removes the snapshots beyond the newest keepNewest whose names' time is
// more than keepDays days before now; the names removed.
QStringList Prune(const QString& folder, const QDateTime& now, int keepDays, int keepNewest = kKeepNewest);

// The entry of /dev/serial/by-id that leads to node; empty when none does.
QString ByIdOf(const QString& node, const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"));

} // namespace vcfg::snapshots
