/*
 * Presents the table as a list of records with one current record that can be read, edited, added
 * or deleted. The keys are held in memory in ascending order, and pos_ indexes them; only the
 * current row's texts are loaded, into buffer_, with original_ as the copy that shows what was
 * edited. Moves first pass through leave(), which writes pending changes and can stop the move,
 * and then through goTo(), which loads the new row and signals it. Updates and deletes test the
 * row's version where the table has one.
 */
#include "configdb/recordset.h"

#include "recordset_p.h"

#include "configcore/numeric.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace vcfg::db {

using detail::Quoted;

namespace {

QString TableName() { return Quoted(kTableName); }

QString AllColumns() {
    QStringList l;
    for (const ColumnInfo& c : Columns()) l << Quoted(c.name);
    return l.join(QStringLiteral(", "));
}

// The value a field's text is stored as, or nullopt when the column cannot
// hold it. Texts are stored as typed (an empty text as the empty text); a
// scale must read as a number with "." as its separator. A whole-number
// field is read as the user's number (numeric.h) and stored as the number
// read, never as its text, so the table holds what the rest of the program
// reads; an empty one is no value.
std::optional<QVariant> Stored(const ColumnInfo& c, const QString& text) {
    // A null QString would be bound as SQL NULL, so it is turned into an empty but non-null text
    // first.
    const QString typed = text.isNull() ? QString(QLatin1String("")) : text;
    switch (c.kind) {
    case ColumnKind::Key:
    case ColumnKind::Text: return typed;
    case ColumnKind::Scale:
        if (!typed.isEmpty() && !IsScaleText(typed)) return std::nullopt;
        return typed;
    case ColumnKind::Whole32:
    case ColumnKind::Whole16: {
        // The null carries an integer type, so the driver binds NULL to a whole-number column and
        // not an empty text.
        if (typed.isEmpty()) return QVariant(QMetaType::fromType<qlonglong>());
        const WholeEntry e = c.kind == ColumnKind::Whole16 ? ReadWhole16(typed) : ReadWhole32(typed);
        if (!e.ok()) return std::nullopt;
        return QVariant(static_cast<qlonglong>(e.value));
    }
    }
    return std::nullopt;
}

QString Shown(const QVariant& v) { return v.isNull() ? QString(QLatin1String("")) : v.toString(); }

} // namespace

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

// Unlike close(), this writes nothing and emits no signal: pending edits are lost unless close()
// was called first.
RecordSet::~RecordSet() {
    if (!connection_.isEmpty()) {
        { QSqlDatabase::database(connection_, false).close(); }
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Passing false keeps database() from opening a closed connection as a side effect of looking it
// up.
bool RecordSet::isOpen() const { return !connection_.isEmpty() && QSqlDatabase::database(connection_, false).isOpen(); }

bool RecordSet::fail(int engineError, const QString& text) {
    emit error(engineError, text);
    return false;
}

// The condition brings its own "?" mark, so whoever appends it must bind version_ after the key,
// and only when versioned_ is set. A table without the version column is written with no such
// test.
QString RecordSet::versionTest() const {
    return versioned_ ? QStringLiteral(" AND %1 = ?").arg(Quoted(kVersionColumn)) : QString();
}

bool RecordSet::failWith(const QSqlError& e) {
    // The engine's own words, without the driver's note that follows them.
    const QString text = e.databaseText().trimmed();
    return fail(detail::EngineErrorOf(e, url_.engine), text.isEmpty() ? e.text() : text);
}

// A set that is already open is closed first, which writes its pending changes. If the new
// location then fails, the set stays closed and does not return to the old library.
bool RecordSet::open(const QString& location) {
    if (!connection_.isEmpty()) close();
    QString why;
    const std::optional<LibraryUrl> url = ParseLibraryUrl(location, &why);
    if (!url) return fail(engine::InvalidLocation, why);
    url_ = *url;
    location_ = DisplayText(url_);
    // Without the driver Qt says only "Driver not loaded": name the package.
    if (url_.engine == Engine::PostgreSQL && !QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(engine::InvalidLocation,
                    QStringLiteral("Qt's PostgreSQL driver is not installed (Debian package libqt6sql6-psql)"));
    static std::atomic<int> serial{0};
    connection_ = QStringLiteral("vantor-records-%1").arg(serial++);
    int failure = 0;
    QString failureText;
    {
        // The handle is confined to this block so that no copy is left when a failed connection is
        // removed further down.
        QSqlDatabase db = detail::Connect(url_, connection_);
        if (!db.isOpen()) {
            failure = detail::EngineErrorOf(db.lastError(), url_.engine, true, url_.path);
            failureText = db.lastError().databaseText().trimmed();
        }
    }
    // The condition is false for every row, so nothing is read, yet the engine must still resolve
    // the table and the column. An invalid error therefore means that both exist.
    const auto probe = [this](const QString& column) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, TableName()));
        return q.lastError();
    };
    if (!failure) {
        QSqlError missing = probe(Quoted("ID"));
        // An empty database on a server gets the table; an SQLite file that
        // lacks it stays as it is.
        if (missing.isValid() && url_.engine == Engine::PostgreSQL &&
            detail::EngineErrorOf(missing, url_.engine) == engine::TableNotFound) {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            QString createWhy;
            // Another program may have made it meanwhile: look again.
            if (!detail::CreatePostgresTable(db, &createWhy)) missing = probe(Quoted("ID"));
            else missing = QSqlError();
        }
        if (missing.isValid()) {
            failure = detail::EngineErrorOf(missing, url_.engine);
            failureText = missing.text();
        }
    }
    if (!failure) {
        // Qualified: SQLite would read an unknown "name" alone as a text.
        versioned_ = !probe(TableName() + QLatin1Char('.') + Quoted(kVersionColumn)).isValid();
        // loadIds() keeps its query to itself, so after a failure the probe runs again to obtain
        // an error to report. If the probe now succeeds, the general code is used.
        if (!loadIds()) {
            const QSqlError e = probe(Quoted("ID"));
            failure = e.isValid() ? detail::EngineErrorOf(e, url_.engine) : engine::Other;
            failureText = e.text();
        }
    }
    // All state is undone before the error is emitted, so a handler that asks isOpen() gets false.
    if (failure) {
        { QSqlDatabase::database(connection_, false).close(); }
        QSqlDatabase::removeDatabase(connection_);
        connection_.clear();
        ids_.clear();
        return fail(failure, failureText);
    }
    mode_ = Mode::Browse;
    goTo(ids_.empty() ? -1 : 0);
    return true;
}

bool RecordSet::requery() {
    if (!isOpen() || !leave(action::Refresh)) return false;
    // The bookmark is taken after leave(), because writing a new record can change which record is
    // current.
    const std::optional<Bookmark> mark = mode_ == Mode::Browse ? bookmark() : std::nullopt;
    const int pos = pos_;
    // On failure loadIds() leaves the old key list as it was. The small query after it serves only
    // to get an error to report.
    if (!loadIds()) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.exec(QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(TableName()));
        return failWith(q.lastError());
    }
    const auto it = mark ? std::lower_bound(ids_.begin(), ids_.end(), *mark) : ids_.end();
    // The same record is kept if its key survives; otherwise the position is kept within range.
    // With keys 10, 20, 30 and 20 current at position 1, a reload that finds 10 and 30 lands on
    // 30, again position 1. An emptied table gives -1. Without a mark the iterator is the end, so
    // *mark is not read.
    goTo(it != ids_.end() && *it == *mark ? static_cast<int>(it - ids_.begin())
                                          : std::min(std::max(pos, 0), recordCount() - 1));
    return true;
}

// Called when an UPDATE or DELETE matched no row. It reloads the keys and the row, which discards
// the user's edits, then emits the error and returns false so that the caller's action stops.
bool RecordSet::refuseStale() {
    // The key is copied out before loadIds() replaces the vector it stands in.
    const Bookmark id = ids_[pos_];
    if (loadIds()) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        // Gone: the record that took its place (or the last one).
        goTo(it != ids_.end() && *it == id ? static_cast<int>(it - ids_.begin()) : std::min(pos_, recordCount() - 1));
    } else {
        goTo(pos_); // the record as it now stands, if it still does
    }
    return fail(engine::ChangedElsewhere,
                QStringLiteral("The record was changed or deleted by someone else since it was read."));
}

void RecordSet::close() {
    if (connection_.isEmpty()) return;
    leave(action::Close); // a refused write was reported; closing goes on
    { QSqlDatabase::database(connection_, false).close(); }
    QSqlDatabase::removeDatabase(connection_);
    connection_.clear();
    ids_.clear();
    pos_ = -1;
    mode_ = Mode::Browse;
    clearRow();
    emit currentChanged();
}

// The ascending order is a rule the rest relies on: the binary searches and the merge in
// columnTexts() need it. The new list replaces ids_ only after the query has run, so a refused
// query changes nothing.
bool RecordSet::loadIds() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(Quoted("ID"), TableName()))) return false;
    std::vector<Bookmark> ids;
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    ids_ = std::move(ids);
    return true;
}

// Returns -1 before the first record, after the last, on a new record and just after a deletion.
int RecordSet::absolutePosition() const {
    if (mode_ != Mode::Browse || pos_ < 0 || pos_ >= recordCount()) return -1;
    return pos_;
}

// Position -1 stands before the first record and recordCount() after the last. An empty table is
// at both ends at once.
bool RecordSet::bof() const { return ids_.empty() || (mode_ == Mode::Browse && pos_ < 0); }
bool RecordSet::eof() const { return ids_.empty() || (mode_ == Mode::Browse && pos_ >= recordCount()); }

// The copy is reset together with the buffer, so an emptied row does not count as changed.
void RecordSet::clearRow() {
    for (QString& s : buffer_) s = QString(QLatin1String(""));
    original_ = buffer_;
}

void RecordSet::loadRow() {
    clearRow();
    if (pos_ < 0 || pos_ >= recordCount()) return;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const QString version = versioned_ ? Quoted(kVersionColumn) : QStringLiteral("0");
    q.prepare(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?").arg(AllColumns(), version, TableName(), Quoted("ID")));
    q.addBindValue(ids_[pos_]);
    version_ = -1; // a record deleted meanwhile matches no version
    if (q.exec() && q.next()) {
        // AllColumns() follows the order of Columns(), so result column i belongs to buffer_[i],
        // and the version comes right after them at index kColumnCount. A table without versions
        // supplies a constant 0 there.
        for (int i = 0; i < kColumnCount; ++i) buffer_[i] = Shown(q.value(i));
        version_ = q.value(kColumnCount).toLongLong();
    }
    original_ = buffer_;
}

// Replaces the buffer without looking at pending edits, so callers run leave() first unless they
// mean to drop them. The row is loaded before the signals go out, so handlers read the new record.
// currentChanged is emitted even when no record is there, reposition only when there is one.
void RecordSet::goTo(int pos) {
    pos_ = std::clamp(pos, -1, recordCount());
    mode_ = Mode::Browse;
    loadRow();
    emit currentChanged();
    if (hasCurrent()) emit reposition();
}

bool RecordSet::isChanged() const {
    switch (mode_) {
    case Mode::Deleted: return false;
    case Mode::New:
        // The search starts past the key, and a new record counts as changed once one of its
        // fields holds text.
        return std::any_of(buffer_.begin() + 1, buffer_.end(), [](const QString& s) { return !s.isEmpty(); });
    case Mode::Browse:
        if (!hasCurrent()) return false;
        for (int i = 1; i < kColumnCount; ++i)
            if (buffer_[i] != original_[i]) return true;
        return false;
    }
    return false;
}

// Edits stay in the buffer until leave() or update() writes them. The key cannot be set, and the
// call does nothing when there is no record to edit.
void RecordSet::setField(Column c, const QString& text) {
    if (c == Column::ID || mode_ == Mode::Deleted || (mode_ == Mode::Browse && !hasCurrent())) return;
    buffer_[static_cast<int>(c)] = text.isNull() ? QString(QLatin1String("")) : text;
}

// Inserts a new record or updates the changed columns of a stored one. On false after an invalid
// value or an engine error, the buffer and mode are kept, so the user can correct the entry and
// try again.
bool RecordSet::writeCurrent() {
    // The columns to write (every one of a new record, the changed ones of a
    // stored record) and their values; nothing is written when one of them
    // cannot be stored.
    QStringList names;
    std::vector<QVariant> values;
    for (const ColumnInfo& c : Columns()) {
        const int i = static_cast<int>(c.column);
        if (c.kind == ColumnKind::Key || (mode_ != Mode::New && buffer_[i] == original_[i])) continue;
        const std::optional<QVariant> v = Stored(c, buffer_[i]);
        if (!v)
            return fail(engine::InvalidValue,
                        QStringLiteral("The value of \"%1\" is not a valid number.").arg(QLatin1String(c.name)));
        names << Quoted(c.name);
        values.push_back(*v);
    }
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (mode_ == Mode::New) {
        const QStringList marks(names.size(), QStringLiteral("?"));
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(TableName(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QVariant& v : values) q.addBindValue(v);
        if (!q.exec()) return failWith(q.lastError());
        ids_.push_back(q.lastInsertId().toLongLong()); // keys only grow: table order stays sorted
        mode_ = Mode::Browse;
        // After an insert the record that was current before addNew() becomes current again. With
        // five records and savedPos_ 2, the new one takes position 5 and pos_ returns to 2. If
        // savedPos_ was -1 or past the end, the new record itself becomes current.
        pos_ = (savedPos_ >= 0 && savedPos_ < recordCount() - 1) ? savedPos_ : recordCount() - 1;
        loadRow();
        emit currentChanged();
        return true;
    }
    if (names.isEmpty()) return true;
    // Only the version that was read is written over; a record changed or
    // deleted since then matches no row.
    QStringList sets;
    for (const QString& n : names) sets << n + QStringLiteral(" = ?");
    // Raising the version makes every older copy stale. If two sessions read version 4 and the
    // first one writes, the row holds 5; the second one's test for 4 then matches no row and it
    // ends in refuseStale().
    if (versioned_) sets << QStringLiteral("%1 = %1 + 1").arg(Quoted(kVersionColumn));
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                  .arg(TableName(), sets.join(QStringLiteral(", ")), Quoted("ID"), versionTest()));
    // The marks are filled by position: the new values, then the key, then the version.
    for (const QVariant& v : values) q.addBindValue(v);
    q.addBindValue(ids_[pos_]);
    if (versioned_) q.addBindValue(version_);
    if (!q.exec()) return failWith(q.lastError());
    if (q.numRowsAffected() == 0) return refuseStale();
    loadRow(); // what the table now holds
    emit currentChanged();
    return true;
}

// The gate before a change of position. False means a changed record could not be written, and the
// caller must then stay where it is. After a new record has been written or dropped, the mode is
// Browse and pos_ is valid to count from; after a deletion the mode stays Deleted.
bool RecordSet::leave(int act) {
    if (mode_ == Mode::Deleted || (mode_ == Mode::Browse && !hasCurrent())) return true;
    // The signal comes before isChanged(), so a field that a directly connected handler fills in
    // here is still noticed and written.
    emit validate(act);
    if (isChanged()) {
        emit validate(action::WriteRecord);
        if (!writeCurrent()) return false;
    } else if (mode_ == Mode::New) {
        mode_ = Mode::Browse; // an untouched new record is dropped
        pos_ = savedPos_;
    }
    return true;
}

// An empty table also gives false, though nothing failed.
bool RecordSet::moveFirst() {
    if (!isOpen() || !leave(action::MoveFirst)) return false;
    goTo(ids_.empty() ? -1 : 0);
    return !ids_.empty();
}

bool RecordSet::moveLast() {
    if (!isOpen() || !leave(action::MoveLast)) return false;
    goTo(ids_.empty() ? -1 : recordCount() - 1);
    return !ids_.empty();
}

// Stepping off the last record succeeds and leaves the set after the end, so a loop has to test
// eof() and not just the result.
bool RecordSet::moveNext() {
    if (!isOpen() || (mode_ == Mode::Browse && eof())) return false;
    const bool fromDeleted = mode_ == Mode::Deleted; // pos_ already names the follower
    if (!leave(action::MoveNext)) return false;
    // With A, B, C and B deleted at position 1, C has moved up to 1, so the next record is pos_
    // itself and not pos_ + 1.
    goTo(fromDeleted ? pos_ : pos_ + 1);
    return true;
}

bool RecordSet::movePrevious() {
    if (!isOpen() || (mode_ == Mode::Browse && bof())) return false;
    if (!leave(action::MovePrevious)) return false;
    // No case for a deletion is needed here: the record before the deleted one still stands one
    // place lower.
    goTo(std::min(pos_, recordCount()) - 1);
    return true;
}

bool RecordSet::move(int rows) {
    if (!isOpen()) return false;
    // Moving by zero rows writes nothing and only tells whether there is a current record.
    if (rows == 0) return hasCurrent();
    const bool fromDeleted = mode_ == Mode::Deleted;
    if (!leave(rows > 0 ? action::MoveNext : action::MovePrevious)) return false;
    if (mode_ == Mode::Browse && (pos_ < 0 || pos_ >= recordCount()) && !fromDeleted) {
        // From before the first or after the last record only the way back in counts.
        if ((pos_ < 0 && rows < 0) || (pos_ >= recordCount() && rows > 0)) return false;
    }
    // After a deletion the follower already counts as the first step forward. With A, B, C, D and
    // B deleted at position 1, move(2) starts from 0 and reaches 2, which is D. Backward moves
    // count from pos_ unchanged. The sum is made in long long so that a huge row count is clamped
    // and does not overflow.
    const long long base = fromDeleted && rows > 0 ? pos_ - 1 : pos_;
    goTo(static_cast<int>(std::clamp<long long>(base + rows, -1, recordCount())));
    return hasCurrent();
}

bool RecordSet::setAbsolutePosition(int position) {
    // The range is tested before leave(), so a position that does not exist causes no write.
    if (!isOpen() || position < 0 || position >= recordCount()) return false;
    if (!leave(action::Bookmark)) return false;
    goTo(position);
    return true;
}

std::optional<RecordSet::Bookmark> RecordSet::bookmark() const {
    if (!hasCurrent()) return std::nullopt;
    return ids_[pos_];
}

bool RecordSet::gotoBookmark(Bookmark b) {
    if (!isOpen()) return false;
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), b);
    if (it == ids_.end() || *it != b) return false;
    if (!leave(action::Bookmark)) return false;
    // The key is looked up again because leave() may have added a new record to ids_, which can
    // invalidate the earlier iterator.
    goTo(static_cast<int>(std::lower_bound(ids_.begin(), ids_.end(), b) - ids_.begin()));
    return true;
}

// The search runs in the engine and covers the stored values; pending edits are written first. The
// match with the lowest key wins.
bool RecordSet::findFirst(Column column, const QString& value) {
    if (!isOpen() || !leave(action::Find)) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // Letter case counts: SQLite compares "Name" without it unless told.
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?%4 ORDER BY %1")
                  .arg(Quoted("ID"), TableName(), Quoted(Info(column).name),
                       url_.engine == Engine::SQLite ? QStringLiteral(" COLLATE BINARY") : QString()));
    q.addBindValue(value);
    if (q.exec()) {
        while (q.next()) {
            const Bookmark id = q.value(0).toLongLong();
            const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
            // A match whose key is not in ids_, such as a record added elsewhere since the keys
            // were read, is skipped until requery() picks it up.
            if (it != ids_.end() && *it == id) {
                goTo(static_cast<int>(it - ids_.begin()));
                return true;
            }
        }
    }
    // Without a match the set stands after the last record, so eof() is true and the earlier
    // position is lost.
    goTo(recordCount());
    return false;
}

bool RecordSet::addNew() {
    if (!isOpen() || !leave(action::AddNew)) return false;
    // Remembered so that cancelling or writing can return there. Right after a deletion there is
    // no such record, hence -1.
    savedPos_ = mode_ == Mode::Browse ? pos_ : -1;
    mode_ = Mode::New;
    clearRow();
    emit currentChanged();
    emit reposition();
    return true;
}

bool RecordSet::update() {
    if (!isOpen()) return false;
    // Asked for explicitly, a new record is written even with all its fields empty, whereas
    // leave() would drop it.
    if (mode_ == Mode::New) {
        emit validate(action::Update);
        emit validate(action::WriteRecord);
        if (!writeCurrent()) return false;
        // Loads the row once more so that reposition is emitted too, which writeCurrent() does not
        // do.
        goTo(pos_);
        return true;
    }
    if (!hasCurrent()) return false;
    emit validate(action::Update);
    if (!isChanged()) return true;
    emit validate(action::WriteRecord);
    return writeCurrent();
}

bool RecordSet::deleteRecord() {
    if (!isOpen()) return false;
    if (mode_ == Mode::New) {
        // A new record has no row in the table yet, so deleting it only abandons it.
        cancelUpdate();
        return true;
    }
    if (!hasCurrent()) return false;
    emit validate(action::Delete);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // With the version test, a record that someone else changed since it was read is not deleted
    // but reloaded by refuseStale(). Unsaved edits play no part, as the row goes anyway.
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?%3").arg(TableName(), Quoted("ID"), versionTest()));
    q.addBindValue(ids_[pos_]);
    if (versioned_) q.addBindValue(version_);
    if (!q.exec()) return failWith(q.lastError());
    if (q.numRowsAffected() == 0) return refuseStale();
    ids_.erase(ids_.begin() + pos_);
    mode_ = Mode::Deleted; // pos_ now names the record that followed
    clearRow();
    emit currentChanged();
    return true;
}

void RecordSet::cancelUpdate() {
    if (mode_ == Mode::New) {
        // Reads the earlier record from the table again, while a stored record below gets its
        // texts back from original_ without a query.
        goTo(savedPos_);
        return;
    }
    if (mode_ == Mode::Browse && hasCurrent()) {
        buffer_ = original_;
        emit currentChanged();
    }
}

// Entry i belongs to the record at position i, so the result has the size of ids_ even when the
// query fails. Records deleted since the keys were read keep an empty text.
std::vector<QString> RecordSet::columnTexts(Column c) const {
    std::vector<QString> out(ids_.size());
    if (!isOpen()) return out;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(Quoted("ID"), Quoted(Info(c).name), TableName())))
        return out;
    // Both sequences ascend by key: one merge pass.
    std::size_t i = 0;
    // With ids_ 1, 3, 5 and table keys 1, 4, 5, key 1 fills entry 0, key 4 skips past 3 and
    // matches nothing, and key 5 fills entry 2. Entry 1 stays empty.
    while (q.next() && i < ids_.size()) {
        const Bookmark id = q.value(0).toLongLong();
        while (i < ids_.size() && ids_[i] < id) ++i;
        if (i < ids_.size() && ids_[i] == id) out[i++] = Shown(q.value(1));
    }
    return out;
}

} // namespace vcfg::db
