#pragma once
// The change journal: one line per setting written to a device, by either
// program, appended to $XDG_STATE_HOME/vantor/journal.log (default
// ~/.local/state/vantor/journal.log). A line holds, tab-separated: the time
// (UTC), the port, the device's firmware, the output, the setting, the value
// before, the value sent and the value the device kept, then the write
// session's id, the user's login name, the reason given (quoted, may be
// empty) and the entry's own unique id; texts quoted as in a settings file
// so a line never holds a tab or a line end. Lines of eight fields (written
// before sessions were kept) are read with the last four empty.
//
// A write session is every put on one link until the link closes or five
// minutes pass without a put. Before its first put, the device's settings
// as the control holds them are saved as a snapshot (snapshots.h) in the
// folder "snapshots" beside the journal. Each line goes to
// the file in one write() with O_APPEND, so a crash never leaves half a line
// that the next line would run into.
#include "configcore/channelfield.h"

#include "host/dispatch.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vcfg {
class Device;
}

namespace vcfg::journal {

// $XDG_STATE_HOME/vantor/journal.log, or ~/.local/state/vantor/journal.log
// when that variable is unset or not an absolute path.
QString DefaultPath();

struct Entry {
    QDateTime time;
    QString port;
    QString firmware;
    int output = 0;
    QString field;
    QString before; // values as a settings file writes them
    QString sent;
    QString kept;    // "(no echo)" when the device never answered the put
    QString session; // the write session's id; empty in a line of eight fields
    QString user;    // the login name
    QString reason;  // as given, may be empty
    QString id;      // unique, for the team's copy
};

// The entry of one journal line (with or without its line end); nullopt for
// a line that is not one.
std::optional<Entry> ParseLine(QStringView line);

// The entry's line, ending in "\n".
QByteArray FormatLine(const Entry& entry);

// Appends the entry's line to the file, creating its folder and the file
// when needed. A file whose last line was cut short (a crash, a full disk)
// gets a line end first. False, with the reason, when it cannot be written.
bool Append(const QString& path, const Entry& entry, QString* error = nullptr);

// Whether a line could be appended to the journal at `path` now: its folder
// exists or can be made, the file can be opened for appending (made when
// missing) and is a regular file, and its file system has room. False, with
// the reason ("Permission denied", "Is a directory", "No space left on
// device"), when not. Nothing is written.
bool CheckWritable(const QString& path, QString* reason);
// "the change journal <path> cannot be written: <reason>"
QString NotWritableText(const QString& path, const QString& reason);

// The login name of the user running the process.
QString LoginName();

// The process's journal: every put of a setting on a device's control
// (the qz5:: helpers) is paired with the device's echo of it and then
// appended. Off until Enable.
void Enable(const QString& path); // an empty path turns it off
bool Enabled();
void SetPort(const QString& port);
void SetFirmware(const QString& firmware);
// The port's node (/dev/ttyUSB0; empty for a network port) and its stable
// name under /dev/serial/by-id, for a snapshot's header.
void SetNode(const QString& node, const QString& byId);
// The reason journaled with every following put; empty for none. It stays
// until set again.
void SetReason(const QString& reason);
QString Reason();

// Called before every put or whole-device command that changes settings:
// opens a write session unless one is open (same link, a put within five
// minutes), and then first saves the device's settings as a snapshot.
void BeforeWrite(Device& device);
// The link closed: the next write opens a new session.
void EndSession();
// The open session's id; empty when none is open.
QString SessionId();
// The snapshot of the last session opened, and why it could not be saved
// (empty when it was).
QString LastSnapshot();
QString SnapshotError();
// Entries and snapshots as they are recorded, for a copy elsewhere (the
// team's database). Empty functions: none.
struct Mirror {
    std::function<void(const Entry&)> entry;
    std::function<void(const QString& session, const QString& port, const QDateTime& time, const QByteArray& file)>
        snapshot;
};
void SetMirror(Mirror mirror);
// A put of the control's indexed property `property` on output `channel`,
// with the value the control held before and the value sent.
void OnPut(host::DispId property, int channel, const host::Variant& before, const host::Variant& sent);
// The last put did not go out (its write failed and ended the link): it is
// forgotten, as nothing of it reached the device.
void WithdrawLastPut();
// A report of a setting; completes the oldest put of it still waiting.
void OnEcho(const ChannelField& field, int channel, const host::Variant& kept);
// Appends the puts still waiting for their echo, as "(no echo)".
void Flush();
// Why the last append failed; empty after a successful one.
QString LastError();
// The path Enable was given; empty while off.
QString Path();
// Settings ("Output 3 OutputOffset") whose line could not be appended since
// Enable or the last ForgetUnrecorded, in the order they failed.
QStringList Unrecorded();
void ForgetUnrecorded();

} // namespace vcfg::journal
