#pragma once
// The data layer behind the data control Data1: the records of "PID Table"
// in table order (ascending "ID"), one current record whose fields are held
// as texts, and the operations and events the windows rely on. No widgets
// here; DataControl binds text boxes to it.
//
// Events, raised synchronously inside the operation that causes them:
//   validate(action) before the current record is left or written; when the
//     record has changed fields it is raised once more with WriteRecord (29)
//     right before they are written, so a handler can still correct them;
//   reposition() after a record became current (and after addNew);
//   error(number, text) when writing or opening fails, with the engine error
//     number (pidtable.h); the operation then fails and nothing is lost: the
//     changed fields stay in the current record. Except ChangedElsewhere: a
//     record someone else changed or deleted since it was read is never
//     written over; it is read again (its current values, or the next record
//     when it is gone) before the event is raised.
//   currentChanged() whenever the field texts were (re)loaded, for bindings.
#include "configdb/library.h"
#include "configdb/pidtable.h"

#include <QObject>
#include <QSqlError>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vcfg::db {

// Action codes of the validate event.
namespace action {
inline constexpr int MoveFirst = 1;
inline constexpr int MovePrevious = 2;
inline constexpr int MoveNext = 3;
inline constexpr int MoveLast = 4;
inline constexpr int AddNew = 5;
inline constexpr int Update = 6;
inline constexpr int Delete = 7;
inline constexpr int Find = 8;
inline constexpr int Bookmark = 9;
inline constexpr int Close = 10;
inline constexpr int Refresh = 11;     // the records are read again (requery)
inline constexpr int WriteRecord = 29; // the current record's changed fields are written next
} // namespace action

class RecordSet : public QObject {
    Q_OBJECT
public:
    using Bookmark = qint64;

    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // Opens the library a URL names (library.h; a bare path is an SQLite
    // file) and makes the first record current. An SQLite file is never
    // created; an empty PostgreSQL database gets the table. Raises error
    // (FileNotFound for a missing file or an unreachable server or
    // database) and returns false when the library cannot be opened.
    bool open(const QString& location = QString::fromLatin1(kDefaultLibrary));
    // Writes the current record's changes (validate Close) and closes.
    void close();
    bool isOpen() const;
    Engine engine() const { return url_.engine; }
    // The SQLite file; empty for a server.
    QString path() const { return url_.engine == Engine::SQLite ? url_.path : QString(); }
    // The library as it may be shown (no password).
    QString location() const { return location_; }

    // Reads the table's records again (records added, changed or deleted
    // elsewhere), first leaving the current record (validate Refresh). The
    // same record stays current when it still exists.
    bool requery();

    int recordCount() const { return static_cast<int>(ids_.size()); }
    // 0-based place of the current record in table order; -1 when there is
    // none (before the first, after the last, a new or a deleted record).
    int absolutePosition() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrent() const { return absolutePosition() >= 0; }
    bool isNewRecord() const { return mode_ == Mode::New; }

    // Moves. Each first leaves the current record (validate with its action,
    // then writes changed fields) and fails without moving when that write
    // is refused. Moving with no record to go to fails without an event.
    bool moveFirst();
    bool moveLast();
    bool moveNext();     // past the last record: eof(), no current record
    bool movePrevious(); // before the first record: bof()
    bool move(int rows); // relative to the current record
    bool setAbsolutePosition(int position);

    std::optional<Bookmark> bookmark() const;
    bool gotoBookmark(Bookmark b);

    // Makes current the first record, in table order, whose column equals
    // value exactly (letter case counting); false and eof() when none does.
    bool findFirst(Column column, const QString& value);

    // Starts a new record with empty fields; it is written by update() or
    // when it is left with changes, and dropped when left unchanged.
    bool addNew();
    // Writes the current or new record. After a new record is written the
    // record that was current before addNew is current again (the new one
    // when there was none).
    bool update();
    // Deletes the current record; afterwards there is no current record
    // until a move: moveNext goes to the record that followed the deleted
    // one, movePrevious to the one before it. Deleting a new record drops it.
    bool deleteRecord();
    // Drops the changes of the current record (or the new record).
    void cancelUpdate();

    QString field(Column c) const { return buffer_[static_cast<int>(c)]; }
    // Changes a field of the current record in memory; the key is never set.
    void setField(Column c, const QString& text);
    bool isChanged() const;

    // The texts of one column for every record, in table order.
    std::vector<QString> columnTexts(Column c) const;

signals:
    void reposition();
    void validate(int action);
    void error(int engineError, const QString& engineText);
    void currentChanged();

private:
    enum class Mode { Browse, New, Deleted };
    using Row = std::array<QString, kColumnCount>;

    bool leave(int act);
    bool writeCurrent();
    bool loadIds();
    void loadRow();
    void clearRow();
    void goTo(int pos); // pos in -1..size; loads and raises reposition for a record
    bool fail(int engineError, const QString& text);
    bool failWith(const QSqlError& error);
    bool refuseStale();          // ChangedElsewhere: reads the record again, then reports
    QString versionTest() const; // the WHERE part matching the version read

    QString connection_;
    LibraryUrl url_;
    QString location_;
    bool versioned_ = false; // the table has the row version column
    qint64 version_ = 0;     // the current record's row version as read
    std::vector<Bookmark> ids_;
    int pos_ = -1;
    int savedPos_ = -1; // current before addNew
    Mode mode_ = Mode::Browse;
    Row buffer_{};
    Row original_{};
};

} // namespace vcfg::db
