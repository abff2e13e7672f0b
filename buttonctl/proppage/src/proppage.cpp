/*
 * Builds property pages that show the first selected control's values and write edits back to all
 * selected controls by property name, together with the sheet that holds the pages as tabs.
 * Setting the objects on a page loads it; edits then collect in the page and raise its dirty flag
 * until apply writes them and lowers it again. The font, colour and picture pages find their
 * properties in the first control's type description, while the General page has a fixed set of
 * fields with one change flag per field. The sheet listens to the dirty flags to enable its Apply
 * button and applies the dirty pages in tab order, stopping at the first that refuses.
 */
#include "buttonctl/proppage.h"

#include "buttonctl/dialogunits.h"
#include "buttonctl/pictilectrl.h"
#include "buttonctl/picturefile.h"
#include "prompt/prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace pictile {

// ---- the page base ---------------------------------------------------------------

void PropertyPage::setObjects(std::vector<host::Control*> objects) {
    // The page stores plain pointers and does not own the controls, so they must outlive its use
    // of them. Because load is virtual and fills the derived page's widgets, this must be called
    // on a finished page, not from the base constructor.
    objects_ = std::move(objects);
    load();
}

// The signal goes out on a change of state alone: a second edit on a dirty page emits nothing, and
// neither does loading a page that is already clean.
void PropertyPage::setDirty(bool dirty) {
    if (dirty == dirty_) return;
    dirty_ = dirty;
    emit dirtyChanged(dirty);
}

// Gives an empty Variant when there is no control or the Get fails, so callers test the type or
// convert with a fallback before they use the value.
host::Variant PropertyPage::read(const char* name) const {
    if (objects_.empty()) return {};
    auto r = objects_.front()->Invoke(name, host::InvokeKind::Get, {});
    return r.ok() ? r.value : host::Variant();
}

// The result of each Invoke is dropped, so one control refusing the value does not keep the
// following ones from receiving it. A page that must show what was really kept has to read it
// back, as the picture page does.
void PropertyPage::write(const char* name, const host::Variant& value) {
    std::vector<host::Variant> args{value};
    for (host::Control* c : objects_) c->Invoke(name, host::InvokeKind::Put, args);
}

namespace {

// The framework's standard validation message; the focus goes back to the field.
void refuse(QWidget* field, const QString& text) {
    // The message belongs to the field's top-level window. Afterwards the text of a line edit is
    // selected, so that typing replaces the refused entry.
    prompt::prompter().message(field->window(), text, QStringLiteral("Pictile"), prompt::Icon::Warning,
                               prompt::Buttons::Ok);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
}

// Parses into 64 bits so that a number too large for the result, such as 5000000000, still parses
// and gets the message naming the range. Empty text does not parse and gets the plain integer
// message. The caller's low and high must themselves fit 32 bits, or the final cast would change
// the value.
std::optional<std::int32_t> numberIn(QLineEdit* edit, std::int64_t low, std::int64_t high) {
    bool ok = false;
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    if (!ok) {
        refuse(edit, QObject::tr("Please enter an integer."));
        return std::nullopt;
    }
    if (v < low || v > high) {
        refuse(edit, QObject::tr("Please enter an integer between %1 and %2.").arg(low).arg(high));
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

// A value that cannot be converted counts as 0, which also covers the empty Variant read returns
// on failure if it does not convert.
std::int32_t wholeOf(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::I4);
    return c ? c->toI4() : 0;
}

bool boolOf(const host::Variant& v) {
    auto c = v.convertTo(host::VarType::Bool);
    return c && c->toBool();
}

// The names of the control's described properties of one type, in order.
QStringList propertiesOfType(const std::vector<host::Control*>& objects, host::VarType type) {
    // The first control alone is asked, so with a mixed selection its type decides which names are
    // offered. Read-only members are left out because the pages could not write them back.
    QStringList names;
    if (objects.empty()) return names;
    for (const auto& m : objects.front()->typeInfo().members)
        if (m.kind == host::MemberKind::Property && m.valueType == type && m.described && !m.readOnly)
            names << QString::fromStdString(m.name);
    return names;
}

} // namespace

// ---- CPictilePropPage ------------------------------------------------------------

CPictilePropPage::CPictilePropPage(QWidget* parent) : PropertyPage(parent) {
    setObjectName(QStringLiteral("CPictilePropPage"));
    // The font must be set before DialogUnits is built from font(), since the units scale with it;
    // the other way round, the page size and child positions would be worked out for another font.
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.x(250), du.y(110));

    // Children in the order of the dialog template, which is the tab order.
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        // Id 0 marks labels and group boxes: they get a place but no dialogId, and item() cannot
        // find them.
        w->setGeometry(du.rect(x, y, cx, cy));
        if (id) {
            w->setProperty("dialogId", id);
            items_[id] = w;
        }
        return w;
    };
    // Listens to clicked, which setChecked does not emit, so filling the box in load does not
    // count as an edit.
    auto check = [&](int id, const char* text, int x, int y, int cx, int cy, Field f) {
        auto* b = new QCheckBox(tr(text), this);
        place(b, id, x, y, cx, cy);
        connect(b, &QCheckBox::clicked, this, [this, f] { changed(f); });
        return b;
    };
    auto label = [&](const char* text, int x, int y, int cx, int cy, Qt::Alignment a = Qt::AlignLeft) {
        auto* l = new QLabel(tr(text), this);
        l->setAlignment(a | Qt::AlignVCenter);
        place(l, 0, x, y, cx, cy);
    };
    auto number = [&](int id, int x, Field f) {
        auto* e = new QLineEdit(this);
        // The validator limits typing to digits but accepts empty text and has no upper limit, and
        // setText bypasses it. For these reasons apply checks the numbers again.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        place(e, id, x, 89, 30, 14);
        connect(e, &QLineEdit::textEdited, this, [this, f] { changed(f); });
        return e;
    };
    // The index becomes the button's id in its group and is also the property's value, for example
    // 2 for Bottom or Right. Apply writes the checked id unchanged, so an index must not be
    // renumbered.
    auto radio = [&](QButtonGroup* group, int index, int id, const char* text, int x, int y, int cx, int cy) {
        auto* r = new QRadioButton(tr(text), this);
        place(r, id, x, y, cx, cy);
        group->addButton(r, index);
    };

    label("Label:", 3, 3, 20, 8);
    text_ = new QLineEdit(this);
    place(text_, IDC_TEXT, 33, 0, 85, 14);
    connect(text_, &QLineEdit::textEdited, this, [this] { changed(fText); });
    transparent_ = check(IDC_TRANSPARENT, "Transparent", 6, 18, 54, 10, fTransparent);
    displayPicture_ = check(IDC_DISPLAYPICTURE, "Display Picture", 69, 18, 63, 10, fDisplayPicture);
    highlightText_ = check(IDC_HIGHLIGHTTEXT, "Highlight Text", 6, 30, 59, 10, fHighlightText);
    offsetDown_ = check(IDC_OFFSETDOWN, "Offset Down Text", 69, 30, 71, 10, fOffsetTextDown);
    clickableText_ = check(IDC_CLICKABLETEXT, "Clickable Text", 6, 42, 61, 10, fClickableText);

    // The group boxes are siblings of the radio buttons, not their parents. They are created first
    // so that they lie beneath the buttons, and the QButtonGroup objects, not the boxes, keep the
    // three sets of choices apart.
    place(new QGroupBox(tr("Text Position"), this), 0, 3, 54, 171, 54);
    position_ = new QButtonGroup(this);
    radio(position_, 0, IDC_TOP, "Top", 6, 69, 29, 10);
    radio(position_, 1, IDC_CENTER, "Center", 36, 69, 37, 10);
    radio(position_, 2, IDC_BOTTOM, "Bottom", 75, 69, 38, 10);
    radio(position_, 3, IDC_CUSTOM, "Custom:", 117, 69, 41, 10);
    label("Left", 23, 81, 30, 8, Qt::AlignHCenter);
    label("Top", 55, 81, 30, 8, Qt::AlignHCenter);
    label("Width", 91, 81, 30, 8, Qt::AlignHCenter);
    label("Height", 125, 81, 30, 8, Qt::AlignHCenter);
    left_ = number(IDC_LEFTEDIT, 21, fTextLeft);
    top_ = number(IDC_TOPEDIT, 57, fTextTop);
    width_ = number(IDC_WIDTHEDIT, 91, fTextWidth);
    height_ = number(IDC_HEIGHTEDIT, 127, fTextHeight);

    place(new QGroupBox(tr("Stretch Type"), this), 0, 177, 3, 69, 51);
    stretch_ = new QButtonGroup(this);
    radio(stretch_, 0, IDC_STRETCHNONE, "None", 183, 15, 33, 10);
    radio(stretch_, 1, IDC_STRETCHFIT, "Stretch to Fit", 183, 27, 56, 10);

    place(new QGroupBox(tr("Text Alignment"), this), 0, 177, 57, 69, 51);
    alignment_ = new QButtonGroup(this);
    radio(alignment_, 0, IDC_ALIGNLEFT, "Left", 181, 69, 28, 10);
    radio(alignment_, 1, IDC_ALIGNCENTER, "Centered", 181, 81, 45, 10);
    radio(alignment_, 2, IDC_ALIGNRIGHT, "Right", 181, 93, 33, 10);

    // Position has its own handler because a click there applies the page at once; the other two
    // groups just mark their field as changed.
    connect(position_, &QButtonGroup::idClicked, this, &CPictilePropPage::positionClicked);
    connect(alignment_, &QButtonGroup::idClicked, this, [this] { changed(fTextAlignment); });
    connect(stretch_, &QButtonGroup::idClicked, this, [this] { changed(fStretchType); });

    // Before the first exchange: numbers and checks 0, no alignment or
    // stretch chosen, the first position chosen, an empty caption.
    for (QLineEdit* e : {left_, top_, width_, height_}) e->setText(QStringLiteral("0"));
    setRadio(position_, 0);
    setRadio(alignment_, -1);
    setRadio(stretch_, -1);
}

QString CPictilePropPage::caption() const { return tr("General"); }

QWidget* CPictilePropPage::item(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

void CPictilePropPage::setRadio(QButtonGroup* group, int index) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are set. An index without a button, such as -1 or an alignment of 7, thus
    // leaves the group with no choice instead of keeping the old one.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == index);
    group->setExclusive(true);
}

// Marks one field for writing. The flag decides what apply sends, so with several controls
// selected an untouched field keeps its differing values in the others.
void CPictilePropPage::changed(Field f) {
    if (loading_) return;
    changed_[f] = true;
    setDirty(true);
}

void CPictilePropPage::load() {
    // While this is set, changed() ignores calls, so filling the fields cannot flag them as edits.
    loading_ = true;
    text_->setText(QString::fromStdU16String(read("Text").type() == host::VarType::Text ? read("Text").toText()
                                                                                        : std::u16string()));
    transparent_->setChecked(boolOf(read("Transparent")));
    height_->setText(QString::number(wholeOf(read("TextHeight"))));
    left_->setText(QString::number(wholeOf(read("TextLeft"))));
    top_->setText(QString::number(wholeOf(read("TextTop"))));
    width_->setText(QString::number(wholeOf(read("TextWidth"))));
    // Kept in a variable because it is needed twice: for the radio button here and, once the page
    // is clean, to decide whether the four number boxes are enabled.
    const int position = wholeOf(read("TextPosition"));
    setRadio(position_, position);
    setRadio(alignment_, wholeOf(read("TextAlignment")));
    setRadio(stretch_, wholeOf(read("StretchType")));
    displayPicture_->setChecked(boolOf(read("DisplayPicture")));
    offsetDown_->setChecked(boolOf(read("OffsetTextDown")));
    clickableText_->setChecked(boolOf(read("ClickableText")));
    highlightText_->setChecked(boolOf(read("HighlightText")));
    // The field flags are cleared before the dirty signal goes out, so a listener finds a page
    // with no pending field.
    std::fill(std::begin(changed_), std::end(changed_), false);
    loading_ = false;
    setDirty(false);
    enableCustom(position == 3); // the custom boxes only for a custom position
}

bool CPictilePropPage::apply() {
    // Every field is checked in exchange order before anything is written,
    // so a refused field leaves the controls as they were.
    const QString text = text_->text();
    // The length counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // uses up two of the 255.
    if (text.size() > 255) {
        refuse(text_, tr("Please enter no more than %1 characters.").arg(255));
        return false;
    }
    std::int32_t numbers[4];
    // This order fixes the meaning of the indexes used for writing below: numbers[0] is the
    // height, then left, top and width. Change both places together.
    QLineEdit* edits[4] = {height_, left_, top_, width_};
    for (int i = 0; i < 4; ++i) {
        // All four boxes are checked, even unedited or disabled ones, and the first bad one ends
        // the call. "65535" passes, while "70000" brings up the range message.
        auto v = numberIn(edits[i], 0, 65535);
        if (!v) return false;
        numbers[i] = *v;
    }
    // Without controls the checks still count but nothing is written, and the change flags and the
    // dirty state stay as they are.
    if (objects_.empty()) return true;
    // Only the changed fields, in the exchange order.
    if (changed_[fText]) write("Text", host::Variant(text.toStdU16String()));
    if (changed_[fTransparent]) write("Transparent", host::Variant(transparent_->isChecked()));
    // The edges go out as 32-bit numbers, unlike the 16-bit choices further down: the accepted
    // range reaches 65535, and a signed 16-bit value ends at 32767.
    if (changed_[fTextHeight]) write("TextHeight", host::Variant(numbers[0]));
    if (changed_[fTextLeft]) write("TextLeft", host::Variant(numbers[1]));
    if (changed_[fTextTop]) write("TextTop", host::Variant(numbers[2]));
    if (changed_[fTextWidth]) write("TextWidth", host::Variant(numbers[3]));
    // With no button checked checkedId() would be -1, but this flag is set by a click in the
    // group, after which a button is checked. The same holds for alignment and stretch.
    if (changed_[fTextPosition]) write("TextPosition", host::Variant(std::int16_t(position_->checkedId())));
    if (changed_[fTextAlignment]) write("TextAlignment", host::Variant(std::int16_t(alignment_->checkedId())));
    if (changed_[fStretchType]) write("StretchType", host::Variant(std::int16_t(stretch_->checkedId())));
    if (changed_[fDisplayPicture]) write("DisplayPicture", host::Variant(displayPicture_->isChecked()));
    if (changed_[fOffsetTextDown]) write("OffsetTextDown", host::Variant(offsetDown_->isChecked()));
    if (changed_[fClickableText]) write("ClickableText", host::Variant(clickableText_->isChecked()));
    if (changed_[fHighlightText]) write("HighlightText", host::Variant(highlightText_->isChecked()));
    std::fill(std::begin(changed_), std::end(changed_), false);
    setDirty(false);
    return true;
}

void CPictilePropPage::positionClicked(int index) {
    // The field must be flagged before apply runs, or the new position would not be written. Apply
    // also sends the other edits still pending on the page, not the position alone.
    changed(fTextPosition);
    apply(); // a click on a position applies the page at once
    enableCustom(index == 3);
}

void CPictilePropPage::enableCustom(bool on) {
    for (QLineEdit* e : {left_, top_, width_, height_}) e->setEnabled(on);
}

// ---- the standard font page ----------------------------------------------------------

StandardFontPage::StandardFontPage(QWidget* parent) : PropertyPage(parent) {
    setObjectName(QStringLiteral("StandardFontPage"));
    auto* layout = new QVBoxLayout(this);
    property_ = new QComboBox(this);
    family_ = new QLineEdit(this);
    size_ = new QDoubleSpinBox(this);
    // Setting the range can itself move the value, here from 0 up to 1. The signals are connected
    // further down, after this setup, so that edited() does not run for it.
    size_->setRange(1, 1638);
    size_->setDecimals(2);
    bold_ = new QCheckBox(tr("Bold"), this);
    italic_ = new QCheckBox(tr("Italic"), this);
    underline_ = new QCheckBox(tr("Underline"), this);
    strike_ = new QCheckBox(tr("Strikethrough"), this);
    layout->addWidget(new QLabel(tr("Property:"), this));
    layout->addWidget(property_);
    layout->addWidget(new QLabel(tr("Font name:"), this));
    layout->addWidget(family_);
    layout->addWidget(new QLabel(tr("Size:"), this));
    layout->addWidget(size_);
    for (QCheckBox* b : {bold_, italic_, underline_, strike_}) {
        layout->addWidget(b);
        connect(b, &QCheckBox::toggled, this, &StandardFontPage::edited);
    }
    layout->addStretch();
    connect(family_, &QLineEdit::textEdited, this, &StandardFontPage::edited);
    // Unlike textEdited, valueChanged and the toggled signal of the boxes also fire when code sets
    // the widgets. That is why showProperty guards itself with loading_.
    connect(size_, &QDoubleSpinBox::valueChanged, this, &StandardFontPage::edited);
    connect(property_, &QComboBox::currentTextChanged, this, &StandardFontPage::showProperty);
}

void StandardFontPage::load() {
    values_.clear();
    changed_.clear();
    loading_ = true;
    property_->clear();
    for (const QString& name : propertiesOfType(objects_, host::VarType::Font)) {
        const host::Variant v = read(name.toUtf8().constData());
        // The map holds a copy of the font, so edits do not touch the control before apply. The
        // entry must exist before addItem, because adding the first item changes the current text
        // and calls showProperty, which looks the name up.
        values_[name] = v.type() == host::VarType::Font && v.toFont() ? *v.toFont() : host::Font{};
        property_->addItem(name);
    }
    loading_ = false;
    showProperty(property_->currentText());
    setDirty(false);
}

void StandardFontPage::showProperty(const QString& name) {
    if (!values_.count(name)) return;
    // Without this guard the first widget set below could call edited() while the others still
    // show the previous property, and the mixture would be stored as an edit of this one.
    loading_ = true;
    // A pending edit takes precedence over the font that was read, so switching to another
    // property and back shows the edit again.
    const host::Font& f = changed_.count(name) ? changed_[name] : values_[name];
    family_->setText(QString::fromStdU16String(f.name));
    size_->setValue(f.pointSize);
    bold_->setChecked(f.weight >= 600);
    italic_->setChecked(f.italic);
    underline_->setChecked(f.underline);
    strike_->setChecked(f.strikethrough);
    loading_ = false;
}

void StandardFontPage::edited() {
    if (loading_) return;
    const QString name = property_->currentText();
    if (!values_.count(name)) return;
    // Starts from the pending or loaded font and replaces what the page shows, so the parts of the
    // font without a widget keep their values.
    host::Font f = changed_.count(name) ? changed_[name] : values_[name];
    f.name = family_->text().toStdU16String();
    f.pointSize = size_->value();
    // The weight is replaced only when the box disagrees with it, so editing the size of a font of
    // weight 300 or 900 leaves the weight alone. Unchecking Bold on 900 gives 400, and checking it
    // again gives 700, not 900.
    const bool wasBold = f.weight >= 600;
    if (bold_->isChecked() != wasBold) f.weight = bold_->isChecked() ? 700 : 400;
    f.italic = italic_->isChecked();
    f.underline = underline_->isChecked();
    f.strikethrough = strike_->isChecked();
    changed_[name] = f;
    setDirty(true);
}

bool StandardFontPage::apply() {
    for (const auto& [name, font] : changed_) {
        // Each changed property gets a new font object made from the pending copy, so later edits
        // on the page do not reach what was handed to the controls. The page has no input to
        // refuse, hence the constant true.
        write(name.toUtf8().constData(), host::Variant(host::FontPtr(std::make_shared<host::Font>(font))));
        values_[name] = font;
    }
    changed_.clear();
    setDirty(false);
    return true;
}

// ---- the standard colour page ------------------------------------------------------

namespace {
QString colourText(std::uint32_t v) {
    // The value is padded to eight digits, and upper-casing also turns the prefix into 0X, which
    // the last step puts back. For example, 255 becomes 0x000000ff, then 0X000000FF, then
    // 0x000000FF.
    return QStringLiteral("0x%1")
        .arg(v, 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

std::optional<std::uint32_t> colourOf(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // Hexadecimal needs the prefix: "0xFF" and "255" both give 255, but "FF" is refused. The full
    // 32 bits are allowed so that system colours such as 0x80000012 pass, while 0x100000000 is too
    // large.
    const qulonglong v =
        t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16) : t.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}
} // namespace

StandardColorPage::StandardColorPage(QWidget* parent) : PropertyPage(parent) {
    setObjectName(QStringLiteral("StandardColorPage"));
    auto* layout = new QVBoxLayout(this);
    property_ = new QComboBox(this);
    value_ = new QLineEdit(this);
    swatch_ = new QLabel(this);
    swatch_->setFixedSize(48, 24);
    swatch_->setAutoFillBackground(true);
    auto* choose = new QPushButton(tr("Choose..."), this);
    choose_ = choose;
    layout->addWidget(new QLabel(tr("Property:"), this));
    layout->addWidget(property_);
    layout->addWidget(new QLabel(tr("Colour (0x00BBGGRR):"), this));
    layout->addWidget(value_);
    layout->addWidget(swatch_);
    layout->addWidget(choose);
    layout->addStretch();
    connect(property_, &QComboBox::currentTextChanged, this, &StandardColorPage::showProperty);
    connect(value_, &QLineEdit::textEdited, this, &StandardColorPage::edited);
    connect(choose, &QPushButton::clicked, this, [this] {
        // Text that is not a colour opens the dialog at value 0, black.
        const auto current = colourOf(value_->text());
        QColorDialog dialog(CPictileCtrl::toQColor(host::Color{current.value_or(0)}), this);
        if (prompt::prompter().exec(dialog) != QDialog::Accepted) return;
        // setText does not emit textEdited, so edited() is called by hand to record the choice and
        // recolour the swatch.
        value_->setText(colourText(CPictileCtrl::fromQColor(dialog.currentColor()).value));
        edited();
    });
}

void StandardColorPage::load() {
    values_.clear();
    changed_.clear();
    loading_ = true;
    property_->clear();
    for (const QString& name : propertiesOfType(objects_, host::VarType::Color)) {
        const host::Variant v = read(name.toUtf8().constData());
        // Stored before addItem for the same reason as on the font page: the first item added
        // calls showProperty at once. A value that is not a colour counts as 0.
        values_[name] = v.type() == host::VarType::Color ? v.toColor().value : 0;
        property_->addItem(name);
    }
    loading_ = false;
    showProperty(property_->currentText());
    setDirty(false);
}

void StandardColorPage::showProperty(const QString& name) {
    if (!values_.count(name)) return;
    // Shows the last valid number of the property, so unfinished text typed for it earlier is gone
    // after switching away and back. No guard is needed here, as setText does not lead to
    // edited().
    value_->setText(colourText(values_[name]));
    QPalette p = swatch_->palette();
    p.setColor(QPalette::Window, CPictileCtrl::toQColor(host::Color{values_[name]}));
    swatch_->setPalette(p);
}

void StandardColorPage::edited() {
    if (loading_) return;
    const QString name = property_->currentText();
    auto v = colourOf(value_->text());
    // Text that is not yet a number, such as a lone "0x", is passed over while typing: the stored
    // value and the swatch stay at the last valid colour.
    if (!v || !values_.count(name)) return;
    values_[name] = *v;
    changed_[name] = true;
    QPalette p = swatch_->palette();
    p.setColor(QPalette::Window, CPictileCtrl::toQColor(host::Color{*v}));
    swatch_->setPalette(p);
    setDirty(true);
}

bool StandardColorPage::apply() {
    // values_ holds parsed numbers alone, so the text on show is the one entry left to check. It
    // is checked before the loop so that a refusal writes nothing.
    if (!colourOf(value_->text())) {
        refuse(value_, tr("Please enter a colour as a whole number 0x00BBGGRR."));
        return false;
    }
    for (const auto& [name, on] : changed_)
        if (on) write(name.toUtf8().constData(), host::Variant(host::Color{values_[name]}));
    changed_.clear();
    setDirty(false);
    return true;
}

// ---- the standard picture page ---------------------------------------------------

StandardPicturePage::StandardPicturePage(QWidget* parent) : PropertyPage(parent) {
    setObjectName(QStringLiteral("StandardPicturePage"));
    auto* layout = new QVBoxLayout(this);
    property_ = new QComboBox(this);
    preview_ = new QLabel(this);
    preview_->setMinimumSize(64, 64);
    preview_->setAlignment(Qt::AlignCenter);
    auto* browse = new QPushButton(tr("Browse..."), this);
    auto* clear = new QPushButton(tr("Clear"), this);
    browse_ = browse;
    clear_ = clear;
    layout->addWidget(new QLabel(tr("Property:"), this));
    layout->addWidget(property_);
    layout->addWidget(preview_);
    layout->addWidget(browse);
    layout->addWidget(clear);
    layout->addStretch();
    connect(property_, &QComboBox::currentTextChanged, this, &StandardPicturePage::showProperty);
    connect(clear, &QPushButton::clicked, this, &StandardPicturePage::clearPicture);
    connect(browse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, tr("Choose a picture"), QString(),
                           tr("Pictures (*.bmp *.dib *.ico *.png *.jpg *.gif);;All files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancelling leaves the pending picture and the dirty state untouched.
        if (prompt::prompter().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        takeFile(dialog.selectedFiles().first());
    });
}

void StandardPicturePage::load() {
    values_.clear();
    changed_.clear();
    property_->clear();
    for (const QString& name : propertiesOfType(objects_, host::VarType::Picture)) {
        const host::Variant v = read(name.toUtf8().constData());
        // A null pointer stands for no picture; it is stored so that the name is still known to
        // clearPicture and showProperty.
        values_[name] = v.type() == host::VarType::Picture ? v.toPicture() : host::PicturePtr{};
        property_->addItem(name);
    }
    showProperty(property_->currentText());
    setDirty(false);
}

void StandardPicturePage::showProperty(const QString& name) {
    // Cleared first, so a missing, empty or undecodable picture leaves the preview blank instead
    // of showing the previous property's image.
    preview_->clear();
    const auto it = values_.find(name);
    if (it == values_.end() || !it->second || it->second->data.empty()) return;
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(it->second->data.data()),
                                    static_cast<int>(it->second->data.size()));
    // The image is fitted into 64 x 64 with its proportions kept: 200 x 100 becomes 64 x 32, and a
    // 16 x 16 icon is enlarged to 64 x 64.
    if (!image.isNull()) preview_->setPixmap(QPixmap::fromImage(image.scaled(64, 64, Qt::KeepAspectRatio)));
}

bool StandardPicturePage::takeFile(const QString& path) {
    const QString name = property_->currentText();
    // Read whole within the file bound, decoded only when its header claims
    // a size within the bound of a picture opened by path.
    const pictile::PictureFile file = pictile::ReadPictureFile(path, pictile::kMaxOpenedPicturePixels);
    if (!file.readable) {
        prompt::prompter().message(window(), file.error + QLatin1Char('.'), tr("Picture"), prompt::Icon::Warning,
                                   prompt::Buttons::Ok);
        return false;
    }
    const QByteArray& bytes = file.bytes;
    const QByteArray& format = file.format;
    const QImage& image = file.image;
    host::PicturePtr picture;
    // These formats keep the file's bytes unchanged, so an icon file retains all its contents;
    // cursors are passed as icons. The pixel size comes from the decoded image and is 0 x 0 if
    // that is null.
    if (format == "bmp" || format == "ico" || format == "cur") {
        auto p = std::make_shared<host::Picture>();
        p->type = format == "bmp" ? host::PictureType::Bitmap : host::PictureType::Icon;
        p->data.assign(bytes.begin(), bytes.end());
        p->widthPixels = image.width();
        p->heightPixels = image.height();
        picture = p;
    } else if (!image.isNull()) {
        picture = CPictileCtrl::pictureFromImage(image); // other formats load as bitmaps
    } else {
        prompt::prompter().message(window(), tr("%1 is no picture.").arg(path), tr("Picture"), prompt::Icon::Warning,
                                   prompt::Buttons::Ok);
        return false;
    }
    // The picture waits here until apply. The flag is separate from the value because null is
    // itself a valid change, made by clearPicture.
    values_[name] = picture;
    changed_[name] = true;
    showProperty(name);
    setDirty(true);
    return true;
}

void StandardPicturePage::clearPicture() {
    const QString name = property_->currentText();
    // With no property to choose, the box gives an empty name that is not in the map, and nothing
    // is marked.
    if (!values_.count(name)) return;
    values_[name] = nullptr;
    changed_[name] = true;
    showProperty(name);
    setDirty(true);
}

bool StandardPicturePage::apply() {
    for (const auto& [name, on] : changed_)
        if (on) write(name.toUtf8().constData(), host::Variant(values_[name]));
    changed_.clear();
    // What the controls kept (a refused icon leaves the old picture or none).
    for (auto& [name, picture] : values_) {
        // Each property is read again, changed or not, from the first control alone. The preview
        // then shows its real state even if it did not take the new picture.
        const host::Variant v = read(name.toUtf8().constData());
        picture = v.type() == host::VarType::Picture ? v.toPicture() : host::PicturePtr{};
    }
    showProperty(property_->currentText());
    setDirty(false);
    return true;
}

// ---- pages by identifier and the sheet ---------------------------------------------

std::unique_ptr<PropertyPage> CreatePropertyPage(const std::string& progId) {
    // The identifiers must match those the control lists as its pages, because the sheet leaves
    // out a page for which this returns null.
    if (progId == "PICTILE.PictilePropPage.1") return std::make_unique<CPictilePropPage>();
    if (progId == "Standard.FontPage") return std::make_unique<StandardFontPage>();
    if (progId == "Standard.ColorPage") return std::make_unique<StandardColorPage>();
    if (progId == "Standard.PicturePage") return std::make_unique<StandardPicturePage>();
    return nullptr;
}

PictilePropertySheet::PictilePropertySheet(std::vector<host::Control*> objects, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PictilePropertySheet"));
    setWindowTitle(tr("Pictile Control Properties"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    // Pages start clean, so there is nothing to apply until one reports an edit.
    apply_->setEnabled(false);
    for (const std::string& id : CPictileCtrl::PropertyPages()) {
        auto page = CreatePropertyPage(id);
        if (!page) continue;
        // Ownership passes to the tab widget, which becomes the page's parent in addTab and
        // deletes it with the sheet.
        PropertyPage* p = page.release();
        // Each page gets its own copy of the pointer list. Loading a new page emits no dirty
        // signal, so it does not matter that the connection is made afterwards.
        p->setObjects(objects);
        tabs_->addTab(p, p->caption());
        connect(p, &PropertyPage::dirtyChanged, this, [this] {
            bool any = false;
            // All tabs are asked again because one page becoming clean says nothing about the
            // others: after the font page is applied, a dirty colour page must keep the button
            // enabled. The method is called through this-> because the local variable page hides
            // it.
            for (int i = 0; i < tabs_->count(); ++i) any = any || this->page(i)->isDirty();
            apply_->setEnabled(any);
        });
    }
    connect(apply_, &QAbstractButton::clicked, this, [this] { applyAll(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // OK closes the sheet only when no page refused; otherwise it stays open at the refused
        // field.
        if (applyAll()) accept();
    });
    // Cancel drops what is still pending. Values already written, by Apply or by a click on a text
    // position, are not taken back.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Gives null for an index without a tab.
PropertyPage* PictilePropertySheet::page(int index) const { return qobject_cast<PropertyPage*>(tabs_->widget(index)); }

bool PictilePropertySheet::applyAll() {
    for (int i = 0; i < tabs_->count(); ++i) {
        PropertyPage* p = page(i);
        // Clean pages are skipped, so their fields are not checked either. Pages before the
        // refusing one have already written their changes and keep them; the later ones stay dirty
        // for the next attempt.
        if (p->isDirty() && !p->apply()) {
            tabs_->setCurrentIndex(i);
            return false;
        }
    }
    return true;
}

} // namespace pictile
