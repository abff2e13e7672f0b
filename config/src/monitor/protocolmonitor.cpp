/*
 * Shows the traffic of the device link as a filtered table in a dock. The link's wire tap calls
 * onWire, which appends to log_; filter_ sits between log_ and table_ and decides which lines are
 * seen. The combo boxes and the ping check box change only filter_, while Pause and Clear act on
 * log_ itself. Copying and saving map the shown rows back to rows of log_ and take the text from
 * there, so both follow the filter. The tap holds a bare pointer to the dock, which is why the
 * destructor has to take it off.
 */
#include "protocolmonitor.h"

#include "a11y/a11y.h"
#include "configcore/savefile.h"
#include "prompt/prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vcfg::monitor {

namespace {

// The fields a line can name, in the protocol's code order.
QStringList FieldNames() {
    QStringList names;
    // Codes without a field give null and are skipped, so the range may have gaps; the four names
    // after the loop are added by hand.
    for (int c = 0; c <= 100; ++c)
        if (const auto* f = linkctl::protocol::FieldOf(c)) names << QString::fromLatin1(f->name.data(), f->name.size());
    names << QStringLiteral("FirmwareRevision") << QStringLiteral("SaveCurrentSettings")
          << QStringLiteral("ReadCurrentSettings") << QStringLiteral("RestoreSavedSettings");
    return names;
}

QToolButton* Button(const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

ProtocolMonitor::ProtocolMonitor(host::Control* control, QWidget* parent)
    : QDockWidget(QStringLiteral("Protocol Monitor"), parent), log_(new WireLogModel(this)),
      filter_(new WireLogFilter(this)) {
    // ShowProtocolMonitor finds the dock by this name; if the two differ, each call would make
    // another dock. QMainWindow also uses it when it saves and restores a layout.
    setObjectName(QStringLiteral("ProtocolMonitor"));
    filter_->setSourceModel(log_);

    auto* body = new QWidget(this);
    auto* bar = new QHBoxLayout;
    output_ = new QComboBox(body);
    output_->setObjectName(QStringLiteral("monitorOutput"));
    // The filter is given each item's data and not its text: kAnyOutput, 0 for the device itself,
    // or the output's number from 1 to 16.
    output_->addItem(QStringLiteral("All outputs"), WireLogFilter::kAnyOutput);
    output_->addItem(QStringLiteral("Device"), 0);
    for (int c = 1; c <= 16; ++c) output_->addItem(QStringLiteral("Output %1").arg(c), c);
    field_ = new QComboBox(body);
    field_->setObjectName(QStringLiteral("monitorField"));
    field_->addItem(QStringLiteral("All fields"), QString());
    for (const QString& f : FieldNames()) field_->addItem(f, f);
    direction_ = new QComboBox(body);
    direction_->setObjectName(QStringLiteral("monitorDirection"));
    // -1 stands for both directions; the other two items carry the tap's own direction constants.
    direction_->addItem(QStringLiteral("Both directions"), -1);
    direction_->addItem(QStringLiteral("\u2192 Sent"), int(QZ5_WIRE_SENT));
    direction_->addItem(QStringLiteral("\u2190 Received"), int(QZ5_WIRE_RECEIVED));
    // Each filter is named for what it filters; its text is the choice.
    a11y::Name(output_, QStringLiteral("Output filter"));
    a11y::Name(field_, QStringLiteral("Field filter"));
    a11y::Name(direction_, QStringLiteral("Direction filter"));
    hidePings_ = new QCheckBox(QStringLiteral("Hide pings"), body);
    hidePings_->setObjectName(QStringLiteral("monitorHidePings"));
    // Taken from the filter before the signal is connected, so the box and the filter start out
    // agreeing.
    hidePings_->setChecked(filter_->hidePings());
    pause_ = Button(QStringLiteral("Pause"), body);
    pause_->setObjectName(QStringLiteral("monitorPause"));
    pause_->setCheckable(true);
    auto* clear = Button(QStringLiteral("Clear"), body);
    auto* copy = Button(QStringLiteral("Copy selected"), body);
    auto* save = Button(QStringLiteral("Save as\u2026"), body);
    for (QWidget* w :
         std::initializer_list<QWidget*>{output_, field_, direction_, hidePings_, pause_, clear, copy, save})
        bar->addWidget(w);
    bar->addStretch(1);

    table_ = new QTableView(body);
    table_->setObjectName(QStringLiteral("monitorTable"));
    a11y::Name(table_, QStringLiteral("Protocol monitor lines"),
               QStringLiteral("Every line sent to and received from the device, newest last"));
    a11y::ShowFocus(table_);
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights: no row is measured, so a flood costs no layout.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A font 16 pixels high gives rows of 20.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Column widths are counted in digits so that they grow with the font: at 8 pixels a digit,
    // the time column is 88 wide and the raw one 272.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    table_->setColumnWidth(WireLogModel::Time, digit * 11);
    table_->setColumnWidth(WireLogModel::Direction, digit * 4);
    table_->setColumnWidth(WireLogModel::Raw, digit * 34);
    // Docked, at least kRowsInView rows stay in view: the dock is never made
    // lower than the table's minimum, header and a horizontal scroll bar included.
    table_->setMinimumHeight(table_->horizontalHeader()->sizeHint().height() +
                             kRowsInView * table_->verticalHeader()->defaultSectionSize() +
                             table_->horizontalScrollBar()->sizeHint().height() + 2 * table_->frameWidth());

    count_ = new QLabel(body);
    count_->setObjectName(QStringLiteral("monitorCount"));

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(table_, 1);
    layout->addWidget(count_);
    setWidget(body);

    // Connected after the items are added, as adding the first one already changes the current
    // index and would call the filter during set-up.
    connect(output_, &QComboBox::currentIndexChanged, this,
            [this] { filter_->setOutput(output_->currentData().toInt()); });
    connect(field_, &QComboBox::currentIndexChanged, this,
            [this] { filter_->setField(field_->currentData().toString()); });
    connect(direction_, &QComboBox::currentIndexChanged, this,
            [this] { filter_->setDirection(direction_->currentData().toInt()); });
    connect(hidePings_, &QCheckBox::toggled, filter_, &WireLogFilter::setHidePings);
    connect(pause_, &QToolButton::toggled, log_, &WireLogModel::setPaused);
    connect(clear, &QToolButton::clicked, log_, &WireLogModel::clear);
    connect(copy, &QToolButton::clicked, this, &ProtocolMonitor::copySelected);
    connect(save, &QToolButton::clicked, this, &ProtocolMonitor::saveAs);
    // Follow the newest line while not paused.
    connect(filter_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!pause_->isChecked()) table_->scrollToBottom();
    });
    // The count listens to log_ and not to filter_, so it gives the lines kept, whatever the
    // filter hides.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(log_, signal, this, &ProtocolMonitor::updateCount);
    // A model reset emits neither of the two signals above, so it needs its own connection.
    connect(log_, &QAbstractItemModel::modelReset, this, &ProtocolMonitor::updateCount);

    // Without a control tap_ stays empty, and updateCount then says so in place of a count.
    if (control) tap_ = linkctl::trace::TapOf(*control);
    // Put on last, when the models, the view and the connections are ready for a first line.
    if (tap_) tap_(&ProtocolMonitor::onWire, this);
    updateCount();
}

// Takes the tap off before the members go, or the next line on the link would call onWire with a
// pointer to a destroyed dock.
ProtocolMonitor::~ProtocolMonitor() {
    if (tap_) tap_(nullptr, nullptr);
}

// The tap takes a plain function and a pointer, so the dock comes back as self. The line is
// appended directly, on whichever thread the tap calls from.
void ProtocolMonitor::onWire(void* self, int direction, std::uint64_t us, const unsigned char* bytes,
                             std::size_t size) {
    static_cast<ProtocolMonitor*>(self)->log_->append(direction, us, reinterpret_cast<const char*>(bytes), size);
}

void ProtocolMonitor::updateCount() {
    if (!tap_) {
        count_->setText(QStringLiteral("The device link control in use offers no wire tap: nothing to show."));
        return;
    }
    const QLocale c(QLocale::English); // "100,000" as the figure is written elsewhere
    count_->setText(QStringLiteral("%1 lines (the last %2 are kept)")
                        .arg(c.toString(log_->rowCount()), c.toString(log_->capacity())));
}

// Gives row numbers of log_, not of the table. They hold only until log_ changes, so the callers
// use them at once and do not keep them.
QList<int> ProtocolMonitor::shownSourceRows(bool selectedOnly) const {
    QList<int> rows;
    if (selectedOnly) {
        for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows << filter_->mapToSource(i).row();
        // The selection comes in no promised order; sorting restores the log's order, so rows
        // picked as 7 and then 3 are copied as 3, 7.
        std::sort(rows.begin(), rows.end());
    } else {
        for (int r = 0; r < filter_->rowCount(); ++r) rows << filter_->mapToSource(filter_->index(r, 0)).row();
    }
    return rows;
}

void ProtocolMonitor::copySelected() { QApplication::clipboard()->setText(log_->rowsAsText(shownSourceRows(true))); }

// Writes every line the filter lets through, whatever is selected. On failure it tells the user
// why before it returns false.
bool ProtocolMonitor::saveTo(const QString& path, bool csv) {
    const QList<int> rows = shownSourceRows(false);
    QString error;
    if (WriteFileWhole(path, (csv ? log_->rowsAsCsv(rows) : log_->rowsAsText(rows)).toUtf8(), &error)) return true;
    prompt::prompter().message(this, QStringLiteral("The monitor could not be saved to %1:\n%2").arg(path, error),
                               QStringLiteral("Protocol Monitor"), prompt::Icon::Warning);
    return false;
}

void ProtocolMonitor::saveAs() {
    QFileDialog dialog(this, QStringLiteral("Save Protocol Monitor"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString text = QStringLiteral("Text (*.txt)");
    const QString csv = QStringLiteral("CSV (*.csv)");
    dialog.setNameFilters({text, csv});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The default suffix is added only to a name typed without one, so it has to follow the chosen
    // filter: "trace" becomes trace.csv under CSV.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString& f) {
        dialog.setDefaultSuffix(f == csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    });
    // Run through the prompter, so an installed one can answer for the user. The list is tested as
    // well, because constFirst needs at least one entry.
    if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    // Either sign is enough for CSV: the chosen filter or the name's ending. "trace.CSV" is
    // written as CSV even under the text filter.
    saveTo(path, dialog.selectedNameFilter() == csv || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
}

// One dock per window: the first call makes it, later calls bring the same one back with its
// lines. control is used only when the dock is made.
ProtocolMonitor* ShowProtocolMonitor(QMainWindow* window, host::Control* control) {
    auto* monitor = window->findChild<ProtocolMonitor*>(QStringLiteral("ProtocolMonitor"), Qt::FindDirectChildrenOnly);
    if (!monitor) {
        monitor = new ProtocolMonitor(control, window);
        window->addDockWidget(Qt::BottomDockWidgetArea, monitor);
    }
    monitor->show();
    // Brings the dock to the front when it shares its place with others as tabs, where show alone
    // may leave it behind.
    monitor->raise();
    return monitor;
}

} // namespace vcfg::monitor
