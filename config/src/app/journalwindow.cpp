/*
 * Shows the change journal in a dialog and hands a request to undo one session to its owner by
 * signal. reload() reads the journal into entries_, refills the port and user boxes from it and
 * only then picks the rows, since filter() takes its values from those boxes. Later filter changes
 * select from entries_ without reading the journal again. Each of these paths ends in
 * showEntries(), which also rewrites the status line and turns the undo button off.
 */
#include "journalwindow.h"

#include "a11y/a11y.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace vcfg {

namespace {
// Counted from 0, so the eighth cell of a row. selectedSession() reads the id back from this cell:
// if the order of headings and cells changes, this must follow, or another column's text goes out
// as the session to undo.
constexpr int kSession = 7; // the column of TableHeadings()

// "" (any) first, then the distinct values in the order met.
QStringList Choices(const std::vector<journal::Entry>& entries, QString journal::Entry::*member) {
    // The empty first item also takes in entries whose field is empty: COM3, "", COM4, COM3 give
    // "", COM3, COM4.
    QStringList out{QString()};
    for (const journal::Entry& e : entries)
        if (!out.contains(e.*member)) out << e.*member;
    return out;
}
} // namespace

JournalWindow::JournalWindow(const QString& journalPath, QWidget* parent) : QDialog(parent), path_(journalPath) {
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(QStringLiteral("Change Journal"));
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    auto add = [&](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, this);
        l->setBuddy(w);
        filters->addWidget(l);
        filters->addWidget(w);
    };
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("cboPort"));
    add(QStringLiteral("&Port"), port_);
    output_ = new QSpinBox(this);
    output_->setObjectName(QStringLiteral("spnOutput"));
    // 0 stands for every output. A spin box shows its special text at its minimum, so the range
    // has to start there.
    output_->setRange(0, kOutputCount);
    output_->setSpecialValueText(QStringLiteral("all"));
    add(QStringLiteral("&Output"), output_);
    sinceOn_ = new QCheckBox(QStringLiteral("&From"), this);
    sinceOn_->setObjectName(QStringLiteral("chkSince"));
    filters->addWidget(sinceOn_);
    since_ = new QDateEdit(QDate::currentDate(), this);
    since_->setObjectName(QStringLiteral("dtSince"));
    since_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    since_->setCalendarPopup(true);
    since_->setEnabled(false);
    // Named after its check box, which says whether it counts.
    a11y::Name(since_, QStringLiteral("From date"), QStringLiteral("Entries from this day on, when From is checked"));
    filters->addWidget(since_);
    user_ = new QComboBox(this);
    user_->setObjectName(QStringLiteral("cboUser"));
    add(QStringLiteral("&User"), user_);
    filters->addStretch(1);
    layout->addLayout(filters);

    table_ = new QTableWidget(0, static_cast<int>(journal::TableHeadings().size()), this);
    table_->setObjectName(QStringLiteral("tblJournal"));
    table_->setHorizontalHeaderLabels(journal::TableHeadings());
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Tab goes on to the buttons; the arrows move between entries.
    table_->setTabKeyNavigation(false);
    a11y::Name(table_, QStringLiteral("Journal entries"), QStringLiteral("One row a field written to a device"));
    a11y::ShowFocus(table_);
    layout->addWidget(table_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblJournalStatus"));
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    // The action role leaves the dialog open when pressed, unlike Close, whose reject role ends
    // it.
    undo_ = buttons->addButton(QStringLiteral("&Undo this session"), QDialogButtonBox::ActionRole);
    undo_->setObjectName(QStringLiteral("cmdUndoSession"));
    undo_->setEnabled(false);
    QPushButton* refresh = buttons->addButton(QStringLiteral("Re&fresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("cmdRefresh"));
    buttons->addButton(QDialogButtonBox::Close)->setObjectName(QStringLiteral("cmdClose"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &JournalWindow::reload);
    connect(undo_, &QPushButton::clicked, this, [this] {
        if (const QString s = selectedSession(); !s.isEmpty()) emit undoSession(s);
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { undo_->setEnabled(!selectedSession().isEmpty()); });
    // Captures only this, and the handlers keep copies of it, because the connections outlive the
    // constructor's locals.
    const auto filterChanged = [this] { showEntries(journal::Select(entries_, filter())); };
    connect(port_, &QComboBox::currentIndexChanged, this, filterChanged);
    connect(user_, &QComboBox::currentIndexChanged, this, filterChanged);
    connect(output_, &QSpinBox::valueChanged, this, filterChanged);
    connect(since_, &QDateEdit::dateChanged, this, filterChanged);
    connect(sinceOn_, &QCheckBox::toggled, this, [this, filterChanged](bool on) {
        since_->setEnabled(on);
        filterChanged();
    });
    reload();
    // At least 900 by 420, more where the contents ask for it: a hint of 700 by 500 gives 900 by
    // 500.
    resize(sizeHint().expandedTo(QSize(900, 420)));
}

void JournalWindow::refill(QComboBox* box, const QStringList& items) {
    const QString current = box->currentText();
    // Without the block, clearing and filling the box would signal index changes and filter the
    // table by a half filled box.
    const QSignalBlocker block(box);
    box->clear();
    for (const QString& i : items) box->addItem(i.isEmpty() ? QStringLiteral("(all)") : i, i);
    // The old choice is found by its text, which is also its data except for the first item.
    // "(all)" matches no data, so findData() gives -1 and max() makes it 0; a value gone from the
    // journal falls back to "(all)" the same way.
    box->setCurrentIndex(std::max(0, box->findData(current)));
}

void JournalWindow::reload() {
    int skipped = 0;
    QString why;
    const auto entries = journal::ReadJournal(path_, &skipped, &why);
    // A failed read empties the list, so no rows of an earlier read stay on show.
    entries_ = entries.value_or(std::vector<journal::Entry>{});
    refill(port_, Choices(entries_, &journal::Entry::port));
    refill(user_, Choices(entries_, &journal::Entry::user));
    showEntries(journal::Select(entries_, filter()));
    // Has to follow showEntries(), which sets the status text. The error replaces the count;
    // damaged lines are added behind it, as in "3 of 120 entries (2 damaged lines left out)".
    if (!entries) status_->setText(QStringLiteral("%1 cannot be read: %2").arg(path_, why));
    else if (skipped) status_->setText(status_->text() + QStringLiteral(" (%1 damaged lines left out)").arg(skipped));
}

journal::Filter JournalWindow::filter() const {
    journal::Filter f;
    f.port = port_->currentData().toString();
    f.output = output_->value();
    // Unchecked, the date keeps its default, and setFilter() turns an invalid date back into an
    // unchecked box.
    if (sinceOn_->isChecked()) f.since = since_->date();
    f.user = user_->currentData().toString();
    return f;
}

void JournalWindow::setFilter(const journal::Filter& f) {
    // A port or user that is not in its box selects "(all)".
    port_->setCurrentIndex(std::max(0, port_->findData(f.port)));
    output_->setValue(f.output);
    sinceOn_->setChecked(f.since.isValid());
    if (f.since.isValid()) since_->setDate(f.since);
    user_->setCurrentIndex(std::max(0, user_->findData(f.user)));
    // The setters above may each have filtered with only part of f in place; this last call shows
    // the rows for the complete filter, also when no setter changed anything.
    showEntries(journal::Select(entries_, filter()));
}

QString JournalWindow::selectedSession() const {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty()) return {};
    // Whole rows are selected, one at a time, so any selected item gives the row.
    const QTableWidgetItem* s = table_->item(items.first()->row(), kSession);
    return s ? s->text() : QString();
}

void JournalWindow::showEntries(const std::vector<journal::Entry>& entries) {
    shown_ = entries;
    // Deletes the old items and drops the selection; the table owns the new ones set below.
    table_->clearContents();
    table_->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const journal::Entry& e = entries[static_cast<std::size_t>(row)];
        const QStringList cells = journal::TableCells(e);
        for (int c = 0; c < cells.size(); ++c) table_->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    status_->setText(QStringLiteral("%1 of %2 entries").arg(entries.size()).arg(entries_.size()));
    // No row is selected after a refill, so undo waits until one is picked again.
    undo_->setEnabled(false);
}

} // namespace vcfg
