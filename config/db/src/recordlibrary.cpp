/*
 * Puts a list of record names and a usable-or-not state on top of one RecordSet. Loading opens the
 * set, then reads the names, and only when both succeed does the library count as usable. Field
 * values pass between callers and the set's current record as a whole group of entries.
 */
#include "configdb/recordlibrary.h"

#include <QScopedValueRollback>

namespace vcfg::db {

RecordLibrary::RecordLibrary(std::optional<QString> url, QObject* parent)
    : QObject(parent), url_(std::move(url)), records_(new RecordSet(this)) {}

QString RecordLibrary::url() const { return url_ ? *url_ : ConfiguredLibrary(); }

bool RecordLibrary::load() {
    loaded_ = true;
    bool opened = false;
    {
        const QScopedValueRollback<bool> busy(settingUp_, true);
        opened = records_->open(url());
    }
    if (opened) DatabaseFailureReported = false;
    // The names are scanned even when opening failed: that clears the old list and emits
    // namesChanged.
    if (!scanNames() || !opened) {
        markUnusable();
        return false;
    }
    usable_ = true;
    return true;
}

void RecordLibrary::unload() {
    records_->close(); // writes the current record's changes
    loaded_ = false;
}

void RecordLibrary::markUnusable() {
    usable_ = false;
    RecordListStale = false;
    DatabaseSaveBlocked = true;
}

bool RecordLibrary::scanNames() {
    nameCount_ = 0;
    // Two blank entries end the list in every case, so three names give five entries while
    // nameCount_ stays 3. A failed scan leaves just the blanks and a count of 0.
    names_ = QStringList{QString(), QString()};
    const auto done = [this](bool ok) {
        emit namesChanged();
        return ok;
    };
    // Reading the records again writes any changed field first; the names
    // are then those the table holds, in table order, others' included.
    if (!records_->requery() || !records_->moveFirst()) return done(false);
    const std::vector<QString> names = records_->columnTexts(Column::Name);
    if (names.size() > 32767) return done(false); // RecordNameCount is a 16-bit count
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()) + 2);
    for (const QString& n : names) list.append(n);
    list.append(QString());
    list.append(QString());
    names_ = std::move(list);
    nameCount_ = static_cast<std::int16_t>(names.size());
    return done(true);
}

RecordEntries RecordLibrary::entries() const {
    RecordEntries out;
    for (const ChannelField& f : ChannelFields()) out[FieldIndex(f)] = records_->field(ColumnOf(f));
    return out;
}

void RecordLibrary::setEntries(const RecordEntries& entries) {
    // This fills the set's buffer only; the table changes when the set writes its record.
    for (const ChannelField& f : ChannelFields())
        if (OwnsColumn(f)) records_->setField(ColumnOf(f), entries[FieldIndex(f)]);
}

} // namespace vcfg::db
