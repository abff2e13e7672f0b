#pragma once
// View, Change Journal: the change journal as a table, newest last, with
// filters by port, output, date and user, and "Undo this session" for the
// session of the selected row. What the journal holds and which entries a
// filter keeps are the core's (journalquery.h); this window shows them.
#include "configcore/journalquery.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QDateEdit;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace vcfg {

class JournalWindow : public QDialog {
    Q_OBJECT
public:
    explicit JournalWindow(const QString& journalPath, QWidget* parent = nullptr);

    // Reads the journal again and shows what the filters keep.
    void reload();
    // The filters as set now.
    journal::Filter filter() const;
    void setFilter(const journal::Filter& filter);

    QTableWidget* table() const { return table_; }
    // The session of the selected row; empty when none is selected.
    QString selectedSession() const;

signals:
    // "Undo this session" was pressed with a row of that session selected.
    void undoSession(const QString& session);

private:
    void showEntries(const std::vector<journal::Entry>& entries);
    void refill(QComboBox* box, const QStringList& items);

    QString path_;
    std::vector<journal::Entry> entries_;
    std::vector<journal::Entry> shown_;
    QComboBox* port_ = nullptr;
    QSpinBox* output_ = nullptr;
    QCheckBox* sinceOn_ = nullptr;
    QDateEdit* since_ = nullptr;
    QComboBox* user_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* undo_ = nullptr;
};

} // namespace vcfg
