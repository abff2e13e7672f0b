/*
 * Shows the settings whose file and device values differ, one table row each, writes the chosen
 * ones to the device and reports what came of each. Rows carry a check box on an import and a
 * two-way choice on a reconcile; setUndo turns the box into an undo by changing its texts and its
 * journal handling. writeChecked locks the rows, sends them and starts a timer; poll then waits
 * for the echoes, and finish fills the Result column. A table row number is also the index into
 * changes_, and written_ leads from each result back to its row.
 */
#include "importdialog.h"

#include "a11y/a11y.h"

#include "configcore/configstate.h"
#include "configcore/journal.h"
#include "configcore/linksession.h"
#include "windowprompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vcfg {

namespace {
// The order is that of the header labels set in the constructor, and kColumns, being last, gives
// the column count. A new column needs its place in both.
enum Column { kWrite, kOutput, kField, kDevice, kFile, kResult, kColumns };
// Both the timer's interval and the amount poll adds to waitedMs_, so the wait is counted in calls
// to poll and not measured by a clock.
constexpr int kPollMs = 100;
} // namespace

// The list is moved into changes_, so the body reads the member; the parameter no longer holds the
// rows.
ImportDialog::ImportDialog(LinkSession& session, const QString& fileName, std::vector<settings::Change> changes,
                           QWidget* parent, Mode mode)
    : QDialog(parent), session_(session), mode_(mode), changes_(std::move(changes)) {
    const bool reconcile = mode_ == Mode::Reconcile;
    setObjectName(reconcile ? QStringLiteral("ReconcileDialog") : QStringLiteral("ImportDialog"));
    setWindowTitle(reconcile ? QStringLiteral("Reconcile %1 with the Device").arg(fileName)
                             : QStringLiteral("Import Device Settings"));
    auto* layout = new QVBoxLayout(this);
    // Kept in intro_ because setUndo replaces the text. The count is filled in before the file
    // name, so a percent sign and digit in a file name are not taken for a placeholder.
    auto* intro = intro_ = new QLabel(
        reconcile ? QStringLiteral("%1 settings of %2 differ from the device just read.\n"
                                   "Choose for each which stands: the file's value is written to the device, the "
                                   "device's is taken into the file.")
                        .arg(changes_.size())
                        .arg(fileName)
                  : QStringLiteral("%1 settings of %2 differ from what was last read from the device.\n"
                                   "The checked rows are written.")
                        .arg(changes_.size())
                        .arg(fileName),
        this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // One row for each change, in the order of changes_. Rows must not be sorted or removed, since
    // the other methods use the row number as an index.
    table_ = new QTableWidget(static_cast<int>(changes_.size()), kColumns, this);
    table_->setObjectName(QStringLiteral("tblChanges"));
    table_->setHorizontalHeaderLabels({reconcile ? QStringLiteral("Take") : QStringLiteral("Write"),
                                       QStringLiteral("Output"), QStringLiteral("Field"),
                                       QStringLiteral("Device Value"), QStringLiteral("File Value"),
                                       QStringLiteral("Result")});
    table_->setColumnHidden(kResult, true);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrows move between rows
    // and Space checks or clears the row's Write box.
    table_->setTabKeyNavigation(false);
    a11y::Name(table_, QStringLiteral("Settings to write"),
               QStringLiteral("One row a setting that differs; Space checks or clears its Write box"));
    a11y::ShowFocus(table_);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const settings::Change& c = changes_[static_cast<std::size_t>(row)];
        auto* check = new QTableWidgetItem;
        if (reconcile) {
            // Index 0 stands for the file and index 1 for the device; chooseFile and fileChosen
            // rely on this order. The first entry added becomes current, so every row starts on
            // the file's value.
            auto* choice = new QComboBox(table_);
            choice->setObjectName(QStringLiteral("cboTake"));
            choice->addItems({QStringLiteral("Write the file's"), QStringLiteral("Keep the device's")});
            choice->setAccessibleName(QStringLiteral("Output %1 %2").arg(c.output).arg(QLatin1String(c.field->name)));
            table_->setCellWidget(row, kWrite, choice);
            // Pushed once a row, so the position in choices_ is the row number. The table owns the
            // combo boxes; these are plain pointers to them.
            choices_.push_back(choice);
            // The item behind the combo box is needed too, as writeChecked changes the flags of
            // each row's item. Without the checkable flag or a check state it shows no box of its
            // own.
            check->setFlags(Qt::ItemIsEnabled);
        } else {
            check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            check->setCheckState(Qt::Checked);
        }
        table_->setItem(row, kWrite, check);
        auto* output = new QTableWidgetItem(QString::number(c.output));
        output->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, kOutput, output);
        table_->setItem(row, kField, new QTableWidgetItem(QLatin1String(c.field->name)));
        table_->setItem(
            row, kDevice,
            new QTableWidgetItem(c.device ? settings::FormatValue(*c.device) : QStringLiteral("(unknown)")));
        table_->setItem(row, kFile, new QTableWidgetItem(settings::FormatValue(c.file)));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto* reasonRow = new QFormLayout;
    reason_ = new QLineEdit(journal::Reason(), this);
    reason_->setObjectName(QStringLiteral("txtReason"));
    reason_->setPlaceholderText(QStringLiteral("optional, for the change journal"));
    reasonRow->addRow(QStringLiteral("&Reason"), reason_);
    layout->addLayout(reasonRow);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->hide();
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    if (reconcile) {
        for (const bool file : {true, false}) {
            QPushButton* all =
                buttons->addButton(file ? QStringLiteral("All from &File") : QStringLiteral("All from &Device"),
                                   QDialogButtonBox::ActionRole);
            all->setObjectName(file ? QStringLiteral("cmdAllFromFile") : QStringLiteral("cmdAllFromDevice"));
            // The flag is captured by value, because the loop variable is gone by the time the
            // button is clicked.
            connect(all, &QPushButton::clicked, this, [this, file] { chooseAll(file); });
            allButtons_.push_back(all);
        }
    }
    // The action role neither accepts nor rejects the dialog, so it stays open to show the
    // results.
    write_ = buttons->addButton(reconcile ? QStringLiteral("&Apply") : QStringLiteral("&Write Checked"),
                                QDialogButtonBox::ActionRole);
    write_->setObjectName(QStringLiteral("cmdWrite"));
    // Cancel and Close both carry the reject role, so the one rejected connection below serves
    // either button.
    QPushButton* close = buttons->addButton(reconcile ? QDialogButtonBox::Cancel : QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("cmdClose"));
    // After Apply, the box's one way out is a plain close.
    if (reconcile) connect(write_, &QPushButton::clicked, close, [close] { close->setText(QStringLiteral("Close")); });
    connect(write_, &QPushButton::clicked, this, &ImportDialog::writeChecked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &ImportDialog::poll);
    // At least 640 by 360, each side taken alone: a hint of 500 by 400 gives 640 by 400.
    resize(sizeHint().expandedTo(QSize(640, 360)));
}

// A running timer means a write is still waiting for echoes. Finishing it here takes away the
// event observer, which holds a pointer to this dialog, and ends an undo's journal session. The
// child widgets finish writes to still exist, as the base class deletes them after this body.
ImportDialog::~ImportDialog() {
    if (poll_->isActive()) finish();
}

// For Reconcile only, as choices_ stays empty in an import. A combo box disabled by writeChecked
// keeps its choice, so the rows go on showing what was applied.
void ImportDialog::chooseFile(int row, bool file) {
    if (QComboBox* choice = choices_.at(static_cast<std::size_t>(row)); choice->isEnabled())
        choice->setCurrentIndex(file ? 0 : 1);
}

// Stays valid after the write: writeChecked disables the rows but leaves check states and choices
// alone, and finish asks again.
bool ImportDialog::fileChosen(int row) const {
    if (mode_ == Mode::Import) return table_->item(row, kWrite)->checkState() == Qt::Checked;
    return choices_.at(static_cast<std::size_t>(row))->currentIndex() == 0;
}

void ImportDialog::chooseAll(bool file) {
    for (int row = 0; row < table_->rowCount(); ++row) chooseFile(row, file);
}

// The rows whose file value was not chosen, in table order. With three rows set to file, device,
// file, it returns only the second change.
std::vector<settings::Change> ImportDialog::keptFromDevice() const {
    std::vector<settings::Change> kept;
    for (int row = 0; row < table_->rowCount(); ++row)
        if (!fileChosen(row)) kept.push_back(changes_[static_cast<std::size_t>(row)]);
    return kept;
}

// To be called before the write: writeChecked and finish look at undo_ to give the undo its own
// journal session. The rows stay as the constructor made them; their file values are here the
// values from before the write.
void ImportDialog::setUndo(const QString& session, const QStringList& changedLater) {
    undo_ = true;
    setObjectName(QStringLiteral("UndoDialog"));
    setWindowTitle(QStringLiteral("Undo Last Write"));
    QString text = QStringLiteral("%1 settings that write session %2 changed are put back as they were before it.")
                       .arg(changes_.size())
                       .arg(session);
    if (!changedLater.isEmpty())
        text += QStringLiteral("\nChanged again by a later session, left as they are: %1.")
                    .arg(changedLater.join(QStringLiteral(", ")));
    intro_->setText(text + QStringLiteral("\nThe checked rows are written."));
    table_->setHorizontalHeaderItem(kFile, new QTableWidgetItem(QStringLiteral("Value Before")));
    reason_->setText(QStringLiteral("undo of session %1").arg(session));
}

// When the journal does not allow the write, nothing has been locked or sent yet and the button
// can be pressed again.
void ImportDialog::writeChecked() {
    if (!JournalAllowsWrite(this)) return;
    // Read before the next line replaces it. finish puts it back after an undo only; after an
    // import or a reconcile the typed reason stays for later writes.
    rememberedReason_ = journal::Reason();
    journal::SetReason(reason_->text().trimmed());
    // An undo is a session of its own, so that it can be undone alone.
    if (undo_) journal::EndSession();
    reason_->setEnabled(false);
    std::vector<settings::Change> checked;
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* check = table_->item(row, kWrite);
        // Every row is locked, also those not chosen, which is why this comes before the test that
        // skips them.
        check->setFlags(check->flags() & ~Qt::ItemIsEnabled);
        if (mode_ == Mode::Reconcile) choices_[static_cast<std::size_t>(row)]->setEnabled(false);
        if (!fileChosen(row)) continue;
        checked.push_back(changes_[static_cast<std::size_t>(row)]);
        // Grows in step with checked, so result i belongs to row written_[i]. With rows 0 and 2
        // chosen, written_ is 0, 2 and the second result goes to row 2.
        written_.push_back(row);
    }
    write_->setEnabled(false);
    for (QPushButton* all : allButtons_) all->setEnabled(false);
    applied_ = true;
    // Set before Send, so that an echo arriving while the settings go out is counted too. finish
    // must remove it before the dialog is gone.
    session_.setEventObserver([this](host::DispId id, std::span<const host::Variant> p) { writer_.OnEvent(id, p); });
    writer_.Send(session_.device(), checked);
    summary_->setText(QStringLiteral("Waiting for the device to answer…"));
    summary_->show();
    waitedMs_ = 0;
    poll_->start();
    // Called at once so that a write with nothing to wait for ends without a tick. The timer is
    // started first, because finish stops it; the other way round it would run on. This call
    // already counts 100 ms, so the first real tick brings waitedMs_ to 200.
    poll();
}

void ImportDialog::poll() {
    waitedMs_ += kPollMs;
    // Waiting goes on only while the link holds, an echo is outstanding and the time limit is not
    // reached; the first of these to fail ends it.
    if (!writer_.linkLost() && writer_.waiting() && waitedMs_ < kEchoWaitMs) return;
    finish();
}

// Reached from poll or from the destructor. The timer is stopped first, which also keeps the
// destructor from running this a second time.
void ImportDialog::finish() {
    poll_->stop();
    session_.setEventObserver({});
    writer_.Finish();
    // The keep-alive gave up on a device that stopped answering meanwhile.
    if (!session_.device().LinkEstablished) writer_.setLinkLost();
    journal::Flush();
    // After the flush, the earlier reason comes back and the session is closed, so a later write
    // does not join the undo's session.
    if (undo_) {
        journal::SetReason(rememberedReason_);
        journal::EndSession();
    }
    table_->setColumnHidden(kResult, false);
    const auto& results = writer_.results();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& r = results[i];
        // The order of the tests matters: kept is read in the last case only, once it is known to
        // hold a value.
        QString text = !r.wentOut     ? QStringLiteral("not sent")
                       : !r.kept      ? QStringLiteral("unconfirmed (not seen back)")
                       : r.keptAsSent ? QStringLiteral("kept")
                                      : QStringLiteral("device kept %1").arg(settings::FormatValue(*r.kept));
        auto* item = new QTableWidgetItem(text);
        if (!r.keptAsSent) item->setForeground(Qt::red);
        table_->setItem(written_[i], kResult, item);
    }
    // Rows left to the device were never added to written_, so this overwrites no result from the
    // loop above.
    if (mode_ == Mode::Reconcile)
        for (int row = 0; row < table_->rowCount(); ++row)
            if (!fileChosen(row))
                table_->setItem(row, kResult, new QTableWidgetItem(QStringLiteral("taken into the file")));
    const QString summary = writer_.Summary();
    // Only the label gets the capital letter and full stop: "two kept" would read "Two kept."
    // there, while actionDone gets the summary unchanged after its prefix.
    QString text = summary.left(1).toUpper() + summary.mid(1) + QLatin1Char('.');
    emit session_.device().actionDone(QStringLiteral("Import: ") + summary);
    // What was written stays in the device's working settings until saved;
    // after a lost link what the device holds is not known.
    if (const int unsaved = session_.device().Unsaved.count(); unsaved > 0 && !writer_.linkLost())
        text += QLatin1Char('\n') + UnsavedLine(unsaved);
    summary_->setText(text);
    table_->resizeColumnsToContents();
    // The result column, shown only now, takes the rest of the width.
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setStretchLastSection(true);
}

} // namespace vcfg
