/*
 * Ties one record set to four move buttons, a caption and the line edits bound to its columns.
 * When the current record changes the boxes are refilled, and text changed in a box goes back into
 * the record; the showing_ flag keeps a refill from being taken for an edit. setRecordSet has to
 * come before bind and before a click, since both use records_ without a null check.
 */
#include "configdb/datacontrol.h"

#include "prompt/prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace vcfg::db {

namespace {
QToolButton* MoveButton(QWidget* parent, QStyle::StandardPixmap icon, const char* name, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

DataControl::DataControl(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    first_ = MoveButton(this, QStyle::SP_MediaSkipBackward, "Data1First", tr("First record"));
    previous_ = MoveButton(this, QStyle::SP_MediaSeekBackward, "Data1Previous", tr("Previous record"));
    next_ = MoveButton(this, QStyle::SP_MediaSeekForward, "Data1Next", tr("Next record"));
    last_ = MoveButton(this, QStyle::SP_MediaSkipForward, "Data1Last", tr("Last record"));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("Data1Caption"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::Panel);
    caption_->setFrameShadow(QFrame::Sunken);
    caption_->setMinimumWidth(110);
    row->addWidget(first_);
    row->addWidget(previous_);
    row->addWidget(caption_, 1);
    row->addWidget(next_);
    row->addWidget(last_);

    connect(first_, &QToolButton::clicked, this, [this] { records_->moveFirst(); });
    connect(last_, &QToolButton::clicked, this, [this] { records_->moveLast(); });
    connect(previous_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { step(+1); });
}

void DataControl::setRecordSet(RecordSet& records) {
    records_ = &records;
    // The bindings are refreshed before the window's own handlers run.
    connect(records_, &RecordSet::currentChanged, this, &DataControl::showRecord);
    connect(records_, &RecordSet::reposition, this, &DataControl::Reposition);
    connect(records_, &RecordSet::validate, this, &DataControl::Validate);
    connect(records_, &RecordSet::error, this, &DataControl::onError);
}

// The buttons never leave the table: stepping past either end stays on the
// first or last record, as a user expects of a record browser.
void DataControl::step(int direction) {
    RecordSet& r = *records_;
    if (r.recordCount() == 0) return;
    const int pos = r.absolutePosition();
    if (direction > 0) {
        // With 5 records and position 4, pos + 1 reaches the count, so moveLast is called and the
        // end is not passed. A negative position skips this test and goes by the result of
        // moveNext.
        if (pos >= 0 && pos + 1 >= r.recordCount()) r.moveLast();
        else if (r.moveNext() && r.eof()) r.moveLast();
    } else {
        if (pos == 0) r.moveFirst();
        else if (r.movePrevious() && r.bof()) r.moveFirst();
    }
}

// The first box bound to a column writes it; a later box on the same column only shows it, so the
// order of the bind calls matters.
void DataControl::bind(QLineEdit* box, Column column) {
    bool taken = false;
    for (const Binding& b : bindings_) taken = taken || b.column == column;
    bindings_.push_back({box, column, !taken});
    if (!taken) {
        connect(box, &QLineEdit::textChanged, this, [this, column](const QString& text) {
            if (!showing_) records_->setField(column, text);
        });
    }
    const bool was = showing_;
    // setText emits textChanged at once, so without the flag this first fill would be written back
    // as an edit. The old value is restored afterwards, in case a refill is under way.
    showing_ = true;
    box->setText(records_->field(column));
    showing_ = was;
}

void DataControl::showRecord() {
    showing_ = true;
    for (const Binding& b : bindings_) b.box->setText(records_->field(b.column));
    showing_ = false;
}

void DataControl::onError(int engineError, const QString& engineText) {
    bool show = true;
    // Stored before the signal goes out, so a handler can read it through engineText().
    engineText_ = engineText;
    // The handler clears a local variable through this pointer to suppress the message, so it must
    // be connected directly, not queued.
    emit Error(engineError, &show);
    if (show) prompt::prompter().message(window(), engineText, window()->windowTitle(), prompt::Icon::Warning);
}

QString DataControl::caption() const { return caption_->text(); }
void DataControl::setCaption(const QString& text) { caption_->setText(text); }

} // namespace vcfg::db
