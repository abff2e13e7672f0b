#pragma once
// The team's copy of the change journal and the snapshots, when the parameter
// library is a PostgreSQL database: tables "Change Journal" and "Snapshots",
// made on first use; the programs only ever insert rows, each with the
// database role that inserted it (the server's current_user) and the machine
// it came from.
//
// Entries and snapshots go first to an outbox beside the journal
// ($XDG_STATE_HOME/vantor/team-outbox/, one file each, written whole) and
// from there to the server. A file is removed once its row is in; a row is
// keyed by the entry's unique id (a snapshot's by its session), and one
// already there is left as it is, so an entry sent again after an
// interruption is not stored twice. The outbox never holds the URL or a
// password.
#include "configcore/journal.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vcfg::db::team {

// The outbox beside a journal file.
QString OutboxBeside(const QString& journalPath);

bool QueueEntry(const QString& outbox, const journal::Entry& entry, QString* why = nullptr);
bool QueueSnapshot(const QString& outbox, const QString& session, const QString& port, const QDateTime& time,
                   const QByteArray& file, QString* why = nullptr);
// Files waiting in the outbox.
int Pending(const QString& outbox);

struct SendResult {
    int sent = 0;    // rows inserted (or found already there)
    int pending = 0; // files still waiting
    QString error;   // why the sending stopped; empty when all went
};
// Sends what waits in the outbox, oldest first, to the library at url.
SendResult Send(const QString& outbox, const QString& url);

// The rows of "Change Journal" as entries, oldest first (an empty table
// when it was not made yet); nullopt, with why, when the server cannot be
// read.
std::optional<std::vector<journal::Entry>> ReadEntries(const QString& url, QString* why = nullptr);

// The journal's mirror that queues every entry and snapshot in outbox.
journal::Mirror OutboxMirror(const QString& outbox);

} // namespace vcfg::db::team
