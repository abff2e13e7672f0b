/*
 * Runs the vantorctl program's provision command and shows how it goes. start() has
 * engineArguments() turn the profile, ports and options into an argument list and launches the
 * program in process_. Its standard output comes back as one JSON object per line, which
 * takeEvent() puts into the table, one row per port found through rowOf(), and into the log. The
 * buttons follow running(), so updateButtons() has to be called whenever the process starts or
 * ends. finished() passes on the exit code, or -1 when there is no usable one.
 */
#include "provisionwindow.h"

#include "a11y/a11y.h"

#include "configcore/configstate.h"
#include "configdb/library.h"
#include "configdb/recordset.h"
#include "configports/portlist.h"
#include "prompt/prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <signal.h>
#include <vector>

namespace vcfg {

namespace {

// The verdict cells' looks: a colour and a word, never the colour alone;
// the text colour is chosen for its own background, so a dark theme keeps
// them readable.
struct VerdictLook {
    // The value as the engine sends it, compared exactly; word is what the cell shows for it.
    const char* verdict;
    const char* word;
    QColor background;
    QColor text;
};
const VerdictLook kLooks[] = {
    {"passed", "PASSED", QColor(0x1b, 0x7a, 0x2e), Qt::white},
    {"failed", "FAILED", QColor(0xb0, 0x1c, 0x1c), Qt::white},
    {"interrupted", "INTERRUPTED", QColor(0xf2, 0xb1, 0x1c), Qt::black},
};

// What a step of the engine is called in the State column.
QString StateText(const QString& step) {
    if (step == u"waiting") return QStringLiteral("waiting for a unit");
    if (step == u"reading") return QStringLiteral("reading");
    if (step == u"writing") return QStringLiteral("writing");
    if (step == u"saving") return QStringLiteral("saving");
    if (step == u"verifying") return QStringLiteral("reading back");
    if (step == u"leaving") return QStringLiteral("remove the unit");
    // A step without wording of its own is shown as the engine names it, so a new one still
    // appears.
    return step;
}

// Enabled but neither selectable nor editable, so the user cannot alter a cell. That matters for
// the Units cell, whose text is also the counter. The caller passes the item to setItem(), which
// makes the table its owner.
QTableWidgetItem* Cell(const QString& text, const QFont& font) {
    auto* item = new QTableWidgetItem(text);
    item->setFont(font);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The engine is looked for beside this application's own executable, not on the search path.
ProvisionWindow::ProvisionWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(QCoreApplication::applicationDirPath() + QStringLiteral("/vantorctl")) {
    setObjectName(QStringLiteral("frmProvision"));
    setWindowTitle(QStringLiteral("Provision"));

    auto* profileBox = new QGroupBox(QStringLiteral("Profile"), this);
    // Both radio buttons have profileBox as parent, which makes them exclude each other.
    // engineArguments() relies on that and asks only recordsChoice_.
    fileChoice_ = new QRadioButton(QStringLiteral("Settings &file:"), profileBox);
    fileChoice_->setObjectName(QStringLiteral("optProfileFile"));
    fileChoice_->setChecked(true);
    profile_ = new QLineEdit(profileBox);
    profile_->setObjectName(QStringLiteral("txtProfile"));
    profile_->setAccessibleName(QStringLiteral("Settings file"));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), profileBox);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    recordsChoice_ = new QRadioButton(QStringLiteral("&Records:"), profileBox);
    recordsChoice_->setObjectName(QStringLiteral("optProfileRecords"));
    records_ = new QLineEdit(profileBox);
    records_->setObjectName(QStringLiteral("txtRecords"));
    records_->setAccessibleName(QStringLiteral("Records onto outputs"));
    records_->setPlaceholderText(QStringLiteral("Engine Speed@1, Coolant Temperature@3"));
    // A record of the library onto an output, added to the records line.
    auto* recordName = new QComboBox(profileBox);
    recordName->setObjectName(QStringLiteral("cboRecord"));
    recordName->setAccessibleName(QStringLiteral("Record"));
    auto* recordOutput = new QSpinBox(profileBox);
    recordOutput->setObjectName(QStringLiteral("spnOutput"));
    recordOutput->setAccessibleName(QStringLiteral("Output"));
    recordOutput->setRange(1, kOutputCount);
    recordOutput->setPrefix(QStringLiteral("Output "));
    auto* addRecord = new QPushButton(QStringLiteral("&Add"), profileBox);
    addRecord->setObjectName(QStringLiteral("cmdAddRecord"));
    db::RecordSet library;
    // The library is needed only for the names and closes with the constructor. If it does not
    // open, the box stays empty and is disabled with its Add button; records can still be typed
    // into the line.
    if (library.open(db::ConfiguredLibrary()))
        for (const QString& name : library.columnTexts(db::Column::Name)) recordName->addItem(name);
    recordName->setEnabled(recordName->count() > 0);
    addRecord->setEnabled(recordName->count() > 0);
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(recordName, 1);
    recordRow->addWidget(recordOutput);
    recordRow->addWidget(addRecord);
    connect(addRecord, &QPushButton::clicked, this, [this, recordName, recordOutput] {
        // One trailing comma is dropped before the new item is joined on: "Engine Speed@1," plus
        // Coolant Temperature on output 3 gives "Engine Speed@1, Coolant Temperature@3".
        QString line = records_->text().trimmed();
        if (line.endsWith(QLatin1Char(','))) line.chop(1);
        const QString item = QStringLiteral("%1@%2").arg(recordName->currentText()).arg(recordOutput->value());
        records_->setText(line.isEmpty() ? item : line + QStringLiteral(", ") + item);
        recordsChoice_->setChecked(true);
    });
    auto* profileGrid = new QGridLayout(profileBox);
    profileGrid->addWidget(fileChoice_, 0, 0);
    profileGrid->addWidget(profile_, 0, 1);
    profileGrid->addWidget(browse, 0, 2);
    profileGrid->addWidget(recordsChoice_, 1, 0);
    profileGrid->addWidget(records_, 1, 1, 1, 2);
    profileGrid->addLayout(recordRow, 2, 1, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Provisioning Profile"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Device settings (*.txt *.json)"), QStringLiteral("All files (*)")});
        // Cancel leaves both the path and the chosen kind of profile as they were.
        if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        profile_->setText(dialog.selectedFiles().constFirst());
        fileChoice_->setChecked(true);
    });
    // textEdited comes from the user's typing only, not from setText(). That is why the Add and
    // Browse handlers check their radio button themselves.
    connect(records_, &QLineEdit::textEdited, this, [this] { recordsChoice_->setChecked(true); });
    connect(profile_, &QLineEdit::textEdited, this, [this] { fileChoice_->setChecked(true); });

    auto* portsBox = new QGroupBox(QStringLiteral("&Ports"), this);
    ports_ = new QListWidget(portsBox);
    ports_->setObjectName(QStringLiteral("lstPorts"));
    ports_->setAccessibleName(QStringLiteral("Ports to provision on"));
    auto* refresh = new QPushButton(QStringLiteral("Look &Again"), portsBox);
    refresh->setObjectName(QStringLiteral("cmdRefreshPorts"));
    connect(refresh, &QPushButton::clicked, this, &ProvisionWindow::refreshPorts);
    auto* portsLayout = new QVBoxLayout(portsBox);
    portsLayout->addWidget(ports_);
    portsLayout->addWidget(refresh, 0, Qt::AlignRight);

    auto* optionsBox = new QGroupBox(QStringLiteral("Each unit"), this);
    save_ = new QCheckBox(QStringLiteral("&Store in the device's memory"), optionsBox);
    save_->setObjectName(QStringLiteral("chkSave"));
    save_->setChecked(true);
    loop_ = new QCheckBox(QStringLiteral("&Unit after unit (wait for the next)"), optionsBox);
    loop_->setObjectName(QStringLiteral("chkLoop"));
    loop_->setChecked(true);
    reason_ = new QLineEdit(optionsBox);
    reason_->setObjectName(QStringLiteral("txtReason"));
    reason_->setAccessibleName(QStringLiteral("Reason"));
    auto* optionsLayout = new QFormLayout(optionsBox);
    optionsLayout->addRow(save_);
    optionsLayout->addRow(loop_);
    optionsLayout->addRow(QStringLiteral("R&eason:"), reason_);
    qobject_cast<QLabel*>(optionsLayout->labelForField(reason_))->setBuddy(reason_);

    start_ = new QPushButton(QStringLiteral("S&tart"), this);
    start_->setObjectName(QStringLiteral("cmdStart"));
    stop_ = new QPushButton(QStringLiteral("St&op"), this);
    stop_->setObjectName(QStringLiteral("cmdStop"));
    connect(start_, &QPushButton::clicked, this, &ProvisionWindow::start);
    connect(stop_, &QPushButton::clicked, this, &ProvisionWindow::stop);

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("tblPorts"));
    table_->setAccessibleName(QStringLiteral("Ports being provisioned"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Port"), QStringLiteral("State"), QStringLiteral("Units"), QStringLiteral("Last verdict")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Has to follow the call above, which sets the mode of all columns; this one then fits the
    // port column to its names while the others share the rest.
    table_->horizontalHeader()->setSectionResizeMode(PortColumn, QHeaderView::ResizeToContents);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The focus is seen on the table and the log (the style draws none on
    // a view without a current cell); Tab leaves the table.
    table_->setTabKeyNavigation(false);
    a11y::ShowFocus(table_);

    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("txtLog"));
    log_->setAccessibleName(QStringLiteral("Provisioning log"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    a11y::ShowFocus(log_);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(profileBox);
    left->addWidget(optionsBox);
    top->addLayout(left, 3);
    top->addWidget(portsBox, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(log_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] {
        // A signal may bring part of a line or several lines. Only whole lines are taken; a half
        // one stays in the process's buffer until its end arrives, so no JSON object is parsed in
        // pieces.
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            // Text that is not JSON gives a null document. It goes to the log as it is, so plain
            // messages of the program are not lost.
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject()) takeEvent(doc.object());
            else if (!line.isEmpty()) log(QString::fromUtf8(line));
        }
    });
    connect(&process_, &QProcess::readyReadStandardError, this, [this] {
        // The newline at the end leaves an empty last part in the split, which is skipped like any
        // blank line.
        for (const QByteArray& line : process_.readAllStandardError().split('\n'))
            if (!line.trimmed().isEmpty()) log(QString::fromUtf8(line.trimmed()));
    });
    connect(&process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit) log(QStringLiteral("vantorctl provision ended unexpectedly"));
        updateButtons();
        // After a crash the exit code means nothing, so -1 is reported in its place.
        emit finished(status == QProcess::NormalExit ? code : -1);
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // A program that cannot be started never gives QProcess's finished signal, so the clean-up
        // and the report are done here. Other errors are left alone: a crash, for one, is followed
        // by that signal and would be reported twice.
        if (e == QProcess::FailedToStart) {
            log(QStringLiteral("%1 cannot be started: %2").arg(engine_, process_.errorString()));
            updateButtons();
            emit finished(-1);
        }
    });

    // Both calls come last, when the port list and the buttons they work on exist.
    refreshPorts();
    updateButtons();
    resize(860, 620);
}

// Ends the program in steps: stop() asks it to finish, it has 10000 ms to do so, and only then is
// it killed. The last wait collects the killed process and returns at once if it has already
// ended. The process handlers can still run during these waits; the widgets they use exist until
// the base class destructor deletes them.
ProvisionWindow::~ProvisionWindow() {
    if (running()) {
        stop();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }
}

void ProvisionWindow::refreshPorts() {
    // The ticks are saved by port name, because clear() deletes the items. A port that is still
    // there gets its tick back; one that is gone loses it, and a new one starts unticked.
    QStringList ticked;
    for (int i = 0; i < ports_->count(); ++i)
        if (ports_->item(i)->checkState() == Qt::Checked) ticked << ports_->item(i)->data(Qt::UserRole).toString();
    ports_->clear();
    struct Entry {
        QString name, text;
    };
    std::vector<Entry> entries;
    for (const ports::PortInfo& p : ports::Scan()) {
        const QString where =
            p.description.isEmpty() ? p.stablePath() : p.stablePath() + QStringLiteral(", ") + p.description;
        // A port with several COM names is listed once under each of them; one without any is
        // listed under its node. The name stored is what later goes to --ports.
        if (p.comNames.isEmpty()) entries.push_back({p.node, where});
        for (const QString& com : p.comNames) entries.push_back({com, QStringLiteral("%1 (%2)").arg(com, where)});
    }
    // COM names in their numbers' order, then the other nodes by name: the
    // list (and the --ports it gives) does not follow which node the kernel
    // happened to number first.
    const auto comNumber = [](const QString& name) {
        bool ok = false;
        // "COM10" gives 10. "/dev/ttyUSB0", or "COM" followed by something other than a number,
        // leaves ok false and gets the largest int, which sorts it behind the numbered names.
        const int n = name.startsWith(QLatin1String("COM")) ? name.mid(3).toInt(&ok) : 0;
        return ok ? n : std::numeric_limits<int>::max();
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int na = comNumber(a.name), nb = comNumber(b.name);
        // Compares numbers, not text, so COM2 comes before COM10; then /dev/ttyACM0 goes before
        // /dev/ttyUSB0 by name. Entries with the same COM number count as equal and keep the order
        // of the scan, as the sort is stable.
        return na != nb ? na < nb : (na == std::numeric_limits<int>::max() && a.name < b.name);
    });
    for (const Entry& e : entries) {
        // Given the list as parent, the item is appended to it and owned by it.
        auto* item = new QListWidgetItem(e.text, ports_);
        item->setData(Qt::UserRole, e.name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(e.name) ? Qt::Checked : Qt::Unchecked);
    }
}

// Gives the program's arguments, or an empty list with the reason in why, which must not be null.
// Nothing is started or changed here, and only the presence of a profile and a port is checked;
// whether the file or the records exist is not looked at.
QStringList ProvisionWindow::engineArguments(QString* why) const {
    QString profile;
    if (recordsChoice_->isChecked()) {
        QStringList items;
        // Blanks around items and empty items are dropped: "Engine Speed@1, , Coolant
        // Temperature@3" becomes "record:Engine Speed@1,Coolant Temperature@3". A line of commas
        // alone leaves profile empty and is refused below.
        for (const QString& item : records_->text().split(QLatin1Char(',')))
            if (!item.trimmed().isEmpty()) items << item.trimmed();
        if (!items.isEmpty()) profile = QStringLiteral("record:") + items.join(QLatin1Char(','));
    } else {
        profile = profile_->text().trimmed();
    }
    if (profile.isEmpty()) {
        *why = QStringLiteral("Choose a settings file or records to provision.");
        return {};
    }
    // Collected from top to bottom, so the ports follow the list's sorted order, whatever order
    // they were ticked in.
    QStringList ports;
    for (int i = 0; i < ports_->count(); ++i)
        if (ports_->item(i)->checkState() == Qt::Checked) ports << ports_->item(i)->data(Qt::UserRole).toString();
    if (ports.isEmpty()) {
        *why = QStringLiteral("Tick the ports to provision on.");
        return {};
    }
    // start() reads the joined ports back as args[3], so these first four entries must keep their
    // places; options are appended behind them.
    QStringList args{QStringLiteral("provision"), profile, QStringLiteral("--ports"), ports.join(QLatin1Char(',')),
                     QStringLiteral("--progress=json")};
    if (save_->isChecked()) args << QStringLiteral("--save");
    if (loop_->isChecked()) args << QStringLiteral("--loop");
    // The arguments go to the process as a list without a shell, so a reason with spaces stays one
    // argument and needs no quotes.
    if (!reason_->text().trimmed().isEmpty()) args << QStringLiteral("--reason") << reason_->text().trimmed();
    return args;
}

void ProvisionWindow::start() {
    // The button is disabled during a run, but start() may be called in other ways; a second run
    // would empty the table the first one is still filling.
    if (running()) return;
    QString why;
    const QStringList args = engineArguments(&why);
    if (args.isEmpty()) {
        prompt::prompter().message(this, why, windowTitle(), prompt::Icon::Warning);
        return;
    }
    // The rows and the map from port to row are emptied together: an index kept from the last run
    // would point at a row that is gone.
    table_->setRowCount(0);
    rows_.clear();
    // A row per port in the order ticked, before the first event.
    for (const QString& port : args[3].split(QLatin1Char(',')))
        table_->item(rowOf(port), StateColumn)->setText(QStringLiteral("starting"));
    // The joined line is for reading only, and a reason with spaces looks like several words in
    // it. The process gets the list itself.
    log(QStringLiteral("vantorctl ") + args.join(QLatin1Char(' ')));
    process_.start(engine_, args);
    updateButtons();
}

void ProvisionWindow::stop() {
    // Needed for more than tidiness: without a process processId() is 0, and kill() with 0 signals
    // the whole process group, this application included.
    if (!running()) return;
    // stop() only sends the signal and returns. Events go on arriving until the program ends, and
    // the buttons change in the handler of its finished signal.
    log(QStringLiteral("stopping: the unit in progress is reported with its step"));
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
}

void ProvisionWindow::log(const QString& line) { log_->appendPlainText(line); }

// Finds the port's row or makes one, so an event for a port that start() did not list gets a row
// as well. Rows are only appended, and emptied along with rows_, so a stored index stays right for
// the whole run.
int ProvisionWindow::rowOf(const QString& port) {
    if (const auto it = rows_.find(port); it != rows_.end()) return it->second;
    const int row = table_->rowCount();
    table_->insertRow(row);
    QFont large = table_->font();
    // Only the state, units and verdict are set in the larger type; the row height below is twice
    // that type's height, so the text is not cut.
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    table_->setItem(row, PortColumn, Cell(port, table_->font()));
    table_->setItem(row, StateColumn, Cell(QString(), large));
    // Has to be a number from the start, because takeEvent() counts on from this text.
    table_->setItem(row, UnitsColumn, Cell(QStringLiteral("0"), large));
    table_->setItem(row, VerdictColumn, Cell(QStringLiteral("\u2014"), large));
    table_->setRowHeight(row, QFontMetrics(large).height() * 2);
    rows_[port] = row;
    return row;
}

void ProvisionWindow::showVerdict(int row, const QString& verdict) {
    QTableWidgetItem* cell = table_->item(row, VerdictColumn);
    for (const VerdictLook& look : kLooks) {
        if (verdict != QLatin1String(look.verdict)) continue;
        cell->setText(QLatin1String(look.word));
        cell->setBackground(look.background);
        cell->setForeground(look.text);
    }
}

// Sorts the engine's events by their kind. Units, errors and the summary write their own log lines
// and return; a step, or a kind not named here, goes on to the end, where its text is logged if it
// has one. A missing key reads as an empty string, 0 or an empty array, so a sparse event does no
// harm to the parsing.
void ProvisionWindow::takeEvent(const QJsonObject& event) {
    const QString kind = event.value(QStringLiteral("event")).toString();
    const QString port = event.value(QStringLiteral("port")).toString();
    if (kind == u"step") {
        table_->item(rowOf(port), StateColumn)->setText(StateText(event.value(QStringLiteral("step")).toString()));
    } else if (kind == u"unit") {
        const int row = rowOf(port);
        QTableWidgetItem* units = table_->item(row, UnitsColumn);
        // The cell itself is the counter: "4" is read as 4 and written back as "5". Each unit
        // event counts, whatever its verdict, so failed units are included.
        units->setText(QString::number(units->text().toInt() + 1));
        showVerdict(row, event.value(QStringLiteral("verdict")).toString());
        log(event.value(QStringLiteral("text")).toString());
        const QString report = event.value(QStringLiteral("textReport")).toString();
        if (!report.isEmpty()) log(QStringLiteral("  report: ") + report);
        return;
    } else if (kind == u"error") {
        table_->item(rowOf(port), StateColumn)->setText(QStringLiteral("cannot be used"));
        log(QStringLiteral("%1: %2").arg(port, event.value(QStringLiteral("text")).toString()));
        return;
    } else if (kind == u"summary") {
        for (const QJsonValue& v : event.value(QStringLiteral("ports")).toArray()) {
            const QJsonObject p = v.toObject();
            const int row = rowOf(p.value(QStringLiteral("port")).toString());
            // The cell's text doubles as a mark that the port had an error, so the reason it did
            // no work is not replaced by "stopped". The wording must stay the same as in the error
            // branch above.
            if (table_->item(row, StateColumn)->text() != u"cannot be used")
                table_->item(row, StateColumn)->setText(QStringLiteral("stopped"));
            log(QStringLiteral("%1: %2 passed, %3 failed")
                    .arg(p.value(QStringLiteral("port")).toString())
                    .arg(p.value(QStringLiteral("passed")).toInt())
                    .arg(p.value(QStringLiteral("failed")).toInt()));
        }
        return;
    }
    // Reached by steps and by kinds without a branch of their own; an event without text leaves no
    // empty line in the log.
    const QString text = event.value(QStringLiteral("text")).toString();
    if (!text.isEmpty()) log(text);
}

// One of the two buttons is enabled at a time. Called at the end of the constructor, after a
// start, and when the process ends or fails to start.
void ProvisionWindow::updateButtons() {
    start_->setEnabled(!running());
    stop_->setEnabled(running());
}

} // namespace vcfg
