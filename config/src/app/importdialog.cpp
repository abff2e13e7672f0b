#include "importdialog.h"

#include "configstate.h"
#include "journal.h"
#include "linksession.h"
#include "windowprompts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vcfg {

namespace {
enum Column { kWrite, kOutput, kField, kDevice, kFile, kResult, kColumns };
constexpr int kPollMs = 100;
} // namespace

ImportDialog::ImportDialog(LinkSession& session, const QString& fileName, std::vector<settings::Change> changes,
                           QWidget* parent)
    : QDialog(parent), session_(session), changes_(std::move(changes)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Import Device Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("%1 settings of %2 differ from what was last read from the device.\n"
                                            "The checked rows are written.")
                                 .arg(changes_.size())
                                 .arg(fileName),
                             this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    table_ = new QTableWidget(static_cast<int>(changes_.size()), kColumns, this);
    table_->setObjectName(QStringLiteral("tblChanges"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Write"), QStringLiteral("Output"), QStringLiteral("Field"),
                                       QStringLiteral("Device Value"), QStringLiteral("File Value"),
                                       QStringLiteral("Result")});
    table_->setColumnHidden(kResult, true);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const settings::Change& c = changes_[static_cast<std::size_t>(row)];
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Checked);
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

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->hide();
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    write_ = buttons->addButton(QStringLiteral("&Write Checked"), QDialogButtonBox::ActionRole);
    write_->setObjectName(QStringLiteral("cmdWrite"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(write_, &QPushButton::clicked, this, &ImportDialog::writeChecked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &ImportDialog::poll);
    resize(sizeHint().expandedTo(QSize(640, 360)));
}

ImportDialog::~ImportDialog() {
    if (poll_->isActive()) finish();
}

void ImportDialog::writeChecked() {
    if (!JournalAllowsWrite(this)) return;
    std::vector<settings::Change> checked;
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* check = table_->item(row, kWrite);
        check->setFlags(check->flags() & ~Qt::ItemIsEnabled);
        if (check->checkState() != Qt::Checked) continue;
        checked.push_back(changes_[static_cast<std::size_t>(row)]);
        written_.push_back(row);
    }
    write_->setEnabled(false);
    session_.setEventObserver([this](host::DispId id, std::span<const host::Variant> p) { writer_.OnEvent(id, p); });
    writer_.Send(session_.device(), checked);
    summary_->setText(QStringLiteral("Waiting for the device to answer…"));
    summary_->show();
    waitedMs_ = 0;
    poll_->start();
    poll();
}

void ImportDialog::poll() {
    waitedMs_ += kPollMs;
    if (!writer_.linkLost() && writer_.waiting() && waitedMs_ < kEchoWaitMs) return;
    finish();
}

void ImportDialog::finish() {
    poll_->stop();
    session_.setEventObserver({});
    writer_.Finish();
    // The keep-alive gave up on a device that stopped answering meanwhile.
    if (!session_.device().LinkEstablished) writer_.setLinkLost();
    journal::Flush();
    table_->setColumnHidden(kResult, false);
    const auto& results = writer_.results();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& r = results[i];
        QString text = !r.wentOut     ? QStringLiteral("not sent")
                       : !r.kept      ? QStringLiteral("unconfirmed (not seen back)")
                       : r.keptAsSent ? QStringLiteral("kept")
                                      : QStringLiteral("device kept %1").arg(settings::FormatValue(*r.kept));
        auto* item = new QTableWidgetItem(text);
        if (!r.keptAsSent) item->setForeground(Qt::red);
        table_->setItem(written_[i], kResult, item);
    }
    const QString summary = writer_.Summary();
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
