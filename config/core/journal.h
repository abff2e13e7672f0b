#pragma once
// The change journal: one line per setting written to a device, by either
// program, appended to $XDG_STATE_HOME/vantor/journal.log (default
// ~/.local/state/vantor/journal.log). A line holds, tab-separated: the time
// (UTC), the port, the device's firmware, the output, the setting, the value
// before, the value sent and the value the device kept, texts quoted as in a
// settings file so a line never holds a tab or a line end. Each line goes to
// the file in one write() with O_APPEND, so a crash never leaves half a line
// that the next line would run into.
#include "channelfield.h"

#include "host/dispatch.h"

#include <QDateTime>
#include <QString>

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
    QString kept; // "(no echo)" when the device never answered the put
};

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

// The process's journal: every put of a setting on a device's control
// (the qz5:: helpers) is paired with the device's echo of it and then
// appended. Off until Enable.
void Enable(const QString& path); // an empty path turns it off
bool Enabled();
void SetPort(const QString& port);
void SetFirmware(const QString& firmware);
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
