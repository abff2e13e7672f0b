// The property pages: CPictilePropPage's layout, exchange and validation,
// the standard pages and the sheet, on live controls.
#include "support.h"

#include "buttonctl/dialogunits.h"
#include "buttonctl/proppage.h"
#include "prompt/prompt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;
using pictile::CPictilePropPage;

namespace {

// A control with the page's thirteen properties that records every write.
class SpyControl : public host::Control {
public:
    // The base constructor takes an opaque pointer. The address of the static function belongs to
    // this class alone and is available before any object exists, so nothing has to be built
    // first.
    SpyControl() : Control(reinterpret_cast<const void*>(&typeInfoOf)) {}
    const host::TypeInfo& typeInfo() const override { return typeInfoOf(); }
    // Names of the properties put, in the order of the calls. Reads leave no trace here, so
    // loading a page from the spy keeps the list empty.
    std::vector<std::string> writes;
    // Starting values, keyed by the same names as the type info. TextPosition starts at 2, which
    // is not Custom, so a test that types into the four number boxes has to set it to 3 first.
    std::map<std::string, host::Variant> values = {{"Text", host::Variant(u"Label")},
                                                   {"Transparent", true},
                                                   {"TextHeight", 0},
                                                   {"TextLeft", 0},
                                                   {"TextTop", 0},
                                                   {"TextWidth", 0},
                                                   {"TextPosition", std::int16_t{2}},
                                                   {"TextAlignment", std::int16_t{1}},
                                                   {"StretchType", std::int16_t{0}},
                                                   {"DisplayPicture", true},
                                                   {"OffsetTextDown", false},
                                                   {"ClickableText", false},
                                                   {"HighlightText", false}};

    // The table is built on the first call and then shared by every SpyControl. The accessors
    // therefore work on the control passed to them and hold no pointer to a particular spy.
    static const host::TypeInfo& typeInfoOf() {
        static const host::TypeInfo t = [] {
            host::TypeInfo ti;
            const std::pair<const char*, host::VarType> props[] = {
                {"Text", host::VarType::Text},           {"Transparent", host::VarType::Bool},
                {"TextHeight", host::VarType::I4},       {"TextLeft", host::VarType::I4},
                {"TextTop", host::VarType::I4},          {"TextWidth", host::VarType::I4},
                {"TextPosition", host::VarType::I2},     {"TextAlignment", host::VarType::I2},
                {"StretchType", host::VarType::I2},      {"DisplayPicture", host::VarType::Bool},
                {"OffsetTextDown", host::VarType::Bool}, {"ClickableText", host::VarType::Bool},
                {"HighlightText", host::VarType::Bool}};
            int id = 1;
            for (const auto& [name, type] : props) {
                host::MemberInfo m = host::MakeProperty(id++, name, type);
                // Each pair of closures keeps its own copy of the name. It serves as the map key
                // and outlives the loop variable, and a structured binding cannot be captured
                // directly in C++17.
                const std::string n = name;
                // The cast is unchecked and relies on this type info being returned by SpyControl
                // alone. A name absent from values would be inserted by operator[] as a default
                // Variant, so the two tables must list the same names.
                m.get = [n](host::Control& c, auto) { return static_cast<SpyControl&>(c).values[n]; };
                m.put = [n](host::Control& c, auto, const host::Variant& v) {
                    auto& s = static_cast<SpyControl&>(c);
                    // The write is recorded without comparing old and new values, so a redundant
                    // put of an unchanged property shows up in the list too.
                    s.writes.push_back(n);
                    s.values[n] = v;
                };
                ti.members.push_back(m);
            }
            return ti;
        }();
        return t;
    }
};

// Gives null when the id is absent or is not a line edit. Callers dereference the result at once,
// so they pass just the edit box ids: 201 and 207 to 210.
QLineEdit* edit(CPictilePropPage& p, int id) { return qobject_cast<QLineEdit*>(p.item(id)); }
QAbstractButton* button(CPictilePropPage& p, int id) { return qobject_cast<QAbstractButton*>(p.item(id)); }

// Types into an edit box as a user would (replacing what it holds).
void type(QLineEdit* e, const QString& text) {
    // The selection makes the first key replace the old text. With an empty string no key is sent
    // and the old text stays, so emptying a box needs a Backspace instead.
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

TEST(GeneralPage, LayoutFollowsTheDialogTemplate) {
    CPictilePropPage page;
    EXPECT_EQ(page.caption(), QStringLiteral("General"));
    // Expected pixels are computed from the page's own font, so the test holds whatever font
    // metrics the machine has.
    const pictile::DialogUnits du(page.font());
    EXPECT_EQ(page.size(), QSize(du.x(250), du.y(110)));
    struct Row {
        int id;
        const char* text;
        int x, y, w, h;
    };
    // The order of the rows matters as well as their contents, because the ids are later compared
    // with the order of the page's children. The empty texts belong to edit boxes, whose text is
    // not compared.
    const Row rows[] = {
        {201, "", 33, 0, 85, 14},
        {202, "Transparent", 6, 18, 54, 10},
        {219, "Display Picture", 69, 18, 63, 10},
        {220, "Highlight Text", 6, 30, 59, 10},
        {221, "Offset Down Text", 69, 30, 71, 10},
        {222, "Clickable Text", 6, 42, 61, 10},
        {203, "Top", 6, 69, 29, 10},
        {204, "Center", 36, 69, 37, 10},
        {205, "Bottom", 75, 69, 38, 10},
        {206, "Custom:", 117, 69, 41, 10},
        {207, "", 21, 89, 30, 14},
        {208, "", 57, 89, 30, 14},
        {209, "", 91, 89, 30, 14},
        {210, "", 127, 89, 30, 14},
        {216, "None", 183, 15, 33, 10},
        {217, "Stretch to Fit", 183, 27, 56, 10},
        {211, "Left", 181, 69, 28, 10},
        {212, "Centered", 181, 81, 45, 10},
        {213, "Right", 181, 93, 33, 10},
    };
    // QObject lists children in the order they were added. Children without a dialogId property
    // are skipped and do not affect the comparison.
    std::vector<int> order;
    for (QObject* child : page.children())
        if (child->property("dialogId").isValid()) order.push_back(child->property("dialogId").toInt());
    std::vector<int> expected;
    for (const auto& r : rows) {
        expected.push_back(r.id);
        QWidget* w = page.item(r.id);
        ASSERT_TRUE(w) << r.id;
        EXPECT_EQ(w->geometry(), du.rect(r.x, r.y, r.w, r.h)) << r.id;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromLatin1(r.text)) << r.id;
        }
    }
    EXPECT_EQ(order, expected) << "children, and so the tab order, follow the template";
}

// Checks the page twice: with its built-in defaults while no object is attached, then with the
// values that setObjects reads from a real control.
TEST(GeneralPage, BeforeTheFirstExchangeAndAfterIt) {
    CPictilePropPage page;
    EXPECT_TRUE(button(page, 203)->isChecked()) << "position index 0";
    // Before an object is attached, the alignment and stretch groups have no choice selected,
    // unlike the position group.
    for (int id : {211, 212, 213, 216, 217}) EXPECT_FALSE(button(page, id)->isChecked()) << id;
    EXPECT_EQ(edit(page, 201)->text(), QString());
    EXPECT_EQ(edit(page, 209)->text(), QStringLiteral("0"));

    CPictileCtrl c;
    c.SetText(u"Play");
    c.SetHighlightText(true);
    c.SetTextAlignment(TextAlignment::Right);
    c.SetStretchType(1);
    page.setObjects({&c});
    EXPECT_EQ(edit(page, 201)->text(), QStringLiteral("Play"));
    // The test never sets Transparent, so this box shows the control's own default.
    EXPECT_TRUE(button(page, 202)->isChecked());
    EXPECT_TRUE(button(page, 220)->isChecked());
    EXPECT_TRUE(button(page, 213)->isChecked());
    EXPECT_TRUE(button(page, 217)->isChecked());
    // The radio ids follow the property value: 203 stands for 0, so 2 gives 203 + 2 = 205, and
    // Custom, 3, gives 206.
    EXPECT_TRUE(button(page, 205)->isChecked()) << "TextPosition 2 is Bottom";
    // The number boxes are usable only with the Custom position, and this control is at Bottom.
    for (int id : {207, 208, 209, 210}) EXPECT_FALSE(page.item(id)->isEnabled()) << id;
}

// The position is the exception to the apply rule: a click reaches the control immediately, and
// the number boxes follow it in both directions.
TEST(GeneralPage, ChoosingCustomWritesThePositionAtOnceAndEnablesTheBoxes) {
    CPictileCtrl c;
    CPictilePropPage page;
    page.setObjects({&c});
    page.show();
    QTest::mouseClick(button(page, 206), Qt::LeftButton);
    EXPECT_EQ(c.GetTextPosition(), TextPosition::Custom) << "written without applying the page";
    for (int id : {207, 208, 209, 210}) EXPECT_TRUE(page.item(id)->isEnabled()) << id;
    QTest::mouseClick(button(page, 203), Qt::LeftButton);
    EXPECT_EQ(c.GetTextPosition(), TextPosition::Top);
    for (int id : {207, 208, 209, 210}) EXPECT_FALSE(page.item(id)->isEnabled()) << id;
}

TEST(GeneralPage, OnlyChangedFieldsAreWrittenInExchangeOrder) {
    {
        SpyControl spy;
        CPictilePropPage page;
        page.setObjects({&spy});
        page.show();
        type(edit(page, 201), QStringLiteral("New"));
        ASSERT_TRUE(page.isDirty());
        ASSERT_TRUE(page.apply());
        // One entry proves two things: loading the page wrote nothing, and apply left the twelve
        // untouched properties alone.
        EXPECT_EQ(spy.writes, std::vector<std::string>{"Text"});
        EXPECT_EQ(spy.values["Text"], host::Variant(u"New"));
        EXPECT_FALSE(page.isDirty());
    }
    SpyControl spy;
    // Must be set before setObjects, which reads it. With Custom the number boxes start enabled; a
    // disabled edit box would ignore the keys typed below.
    spy.values["TextPosition"] = std::int16_t{3};
    CPictilePropPage page;
    page.setObjects({&spy});
    page.show();
    // Changed in an order unlike the exchange's.
    QTest::mouseClick(button(page, 221), Qt::LeftButton);
    QTest::mouseClick(button(page, 220), Qt::LeftButton);
    QTest::mouseClick(button(page, 222), Qt::LeftButton);
    QTest::mouseClick(button(page, 219), Qt::LeftButton);
    QTest::mouseClick(button(page, 217), Qt::LeftButton);
    QTest::mouseClick(button(page, 211), Qt::LeftButton);
    // Boxes 207, 208, 209 and 210 hold left, top, width and height. Each gets a value other than
    // its starting 0, so each counts as changed.
    type(edit(page, 209), QStringLiteral("30"));
    type(edit(page, 208), QStringLiteral("4"));
    type(edit(page, 207), QStringLiteral("2"));
    type(edit(page, 210), QStringLiteral("12"));
    QTest::mouseClick(button(page, 202), Qt::LeftButton);
    type(edit(page, 201), QStringLiteral("All"));
    // Drops anything written during editing, so the list compared below holds just what apply
    // sends.
    spy.writes.clear();
    ASSERT_TRUE(page.apply());
    // Twelve of the thirteen names: TextPosition is missing because it was not changed here. The
    // order is fixed by the exchange, whatever order the user edited in.
    const std::vector<std::string> order = {"Text",           "Transparent",    "TextHeight",    "TextLeft",
                                            "TextTop",        "TextWidth",      "TextAlignment", "StretchType",
                                            "DisplayPicture", "OffsetTextDown", "ClickableText", "HighlightText"};
    EXPECT_EQ(spy.writes, order);
    EXPECT_EQ(spy.values["TextWidth"], host::Variant(std::int32_t{30}));
    // Radio groups are written as a zero-based index in 16 bits: 211 is the first alignment
    // choice, so 0, and 217 the second stretch choice, so 1. The text extents are written in 32
    // bits.
    EXPECT_EQ(spy.values["TextAlignment"], host::Variant(std::int16_t{0}));
    EXPECT_EQ(spy.values["StretchType"], host::Variant(std::int16_t{1}));
    // The spy started with true, so the single click on 219 turned it off.
    EXPECT_EQ(spy.values["DisplayPicture"], host::Variant(false));
}

// The two properties depend on each other, so the order of writing decides the result. Top is
// typed first here, yet height is still written first.
TEST(GeneralPage, HeightAndTopTogetherMeasureTheHeightFromTheOldTop) {
    CPictileCtrl c;
    // Custom has to be in place before the page loads, or the boxes typed into below would be
    // disabled.
    c.SetTextPosition(TextPosition::Custom);
    CPictilePropPage page;
    page.setObjects({&c});
    page.show();
    type(edit(page, 208), QStringLiteral("10"));
    type(edit(page, 210), QStringLiteral("30"));
    ASSERT_TRUE(page.apply());
    // TextHeight came first: bottom = 0 + 30; then TextTop moved the top alone.
    EXPECT_EQ(c.TextRect(), (host::Rect{0, 10, 0, 30}));
    // The height is read back as bottom minus top, 30 - 10 = 20, and not the 30 that was typed.
    EXPECT_EQ(c.GetTextHeight(), 20);
}

TEST(GeneralPage, InvalidFieldsStopTheExchangeWithTheStandardMessage) {
    struct Row {
        const char* name;
        int id;
        QString text;
        QString message;
    };
    // Each row breaks one rule: a number above the range, a number box with no digits, and a
    // caption one character over its limit of 255. The boxes accept such input while typing; it is
    // rejected on apply.
    const Row rows[] = {
        {"width above 65535", 209, QStringLiteral("70000"),
         QStringLiteral("Please enter an integer between 0 and 65535.")},
        {"empty left", 207, QString(), QStringLiteral("Please enter an integer.")},
        {"caption of 256 characters", 201, QString(256, QLatin1Char('x')),
         QStringLiteral("Please enter no more than 255 characters.")},
    };
    for (const auto& r : rows) {
        SpyControl spy;
        spy.values["TextPosition"] = std::int16_t{3};
        CPictilePropPage page;
        page.setObjects({&spy});
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        // A valid change made beforehand. Text comes before TextLeft and TextWidth in the
        // exchange, so an empty write list shows that every field is checked before the first
        // property is written.
        type(edit(page, 201), QStringLiteral("Changed"));
        auto* field = edit(page, r.id);
        field->setFocus();
        field->selectAll();
        // Backspace deletes the selected text, which typing an empty string could not do.
        if (r.text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        else QTest::keyClicks(field, r.text);
        // Moves the focus off the number boxes, so that finding it there again proves apply put it
        // back.
        edit(page, 201)->setFocus();
        // Created just before apply, so shown holds only what apply raises. One message is
        // expected because the exchange stops at the first bad field.
        prompt::ScriptedPrompter prompter;
        EXPECT_FALSE(page.apply()) << r.name;
        ASSERT_EQ(prompter.shown.size(), 1) << r.name;
        EXPECT_EQ(prompter.shown[0].text, r.message) << r.name;
        EXPECT_TRUE(spy.writes.empty()) << r.name << ": nothing written";
        EXPECT_EQ(page.focusWidget(), field) << r.name << ": the focus returns to the field";
        // A failed apply keeps the pending edits, so the user can correct the field and apply
        // again.
        EXPECT_TRUE(page.isDirty()) << r.name;
    }
}

// Takes one control through the font, colour and picture pages in turn, checking after each apply
// that the edits arrived in the control itself.
TEST(StandardPages, EditALiveControl) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("up.bmp"), "BMP"));
    ASSERT_TRUE(picture.save(dir.filePath("icon.ico"), "ICO"));

    QWidget form;
    // The form owns the control and deletes it. The pages are declared later and so are destroyed
    // first, while the control they were given still exists.
    auto* c = new CPictileCtrl(&form);
    prompt::ScriptedPrompter prompter;

    pictile::StandardFontPage font;
    font.setObjects({c});
    ASSERT_EQ(font.propertyBox()->count(), 1);
    EXPECT_EQ(font.family()->text(), QStringLiteral("MS Sans Serif"));
    font.pointSize()->setValue(12);
    font.bold()->setChecked(true);
    ASSERT_TRUE(font.isDirty());
    ASSERT_TRUE(font.apply());
    EXPECT_EQ(c->GetFont()->pointSize, 12);
    // The check box is turned into a numeric weight, where bold is 700.
    EXPECT_EQ(c->GetFont()->weight, 700);

    pictile::StandardColorPage colours;
    colours.setObjects({c});
    QStringList names;
    for (int i = 0; i < colours.propertyBox()->count(); ++i) names << colours.propertyBox()->itemText(i);
    EXPECT_EQ(names, (QStringList{"HighlightColor", "ShadowColor", "CheckedColor", "ForeColor", "BackColor"}));
    colours.propertyBox()->setCurrentText(QStringLiteral("BackColor"));
    EXPECT_EQ(colours.value()->text(), QStringLiteral("0x00FF00FF"));
    type(colours.value(), QStringLiteral("0x00FFFFFF"));
    // Switching to another property must not lose the value just typed. Both colours stay pending
    // and go out in the single apply below.
    colours.propertyBox()->setCurrentText(QStringLiteral("ShadowColor"));
    // The answer is queued before the click, because the colour dialog opens from within that
    // click. The cast holds as long as the chooser opens a QColorDialog.
    prompter.answerDialog([](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x10, 0x20, 0x30));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(colours.chooser(), Qt::LeftButton);
    ASSERT_TRUE(colours.apply());
    EXPECT_EQ(c->GetBackColor(), host::Color{0x00FFFFFF});
    // Red sits in the lowest byte: red 0x10, green 0x20 and blue 0x30 become 0x00302010.
    EXPECT_EQ(c->GetShadowColor(), host::Color{0x00302010});

    pictile::StandardPicturePage pictures;
    pictures.setObjects({c});
    pictures.propertyBox()->setCurrentText(QStringLiteral("PictureUp"));
    ASSERT_TRUE(pictures.takeFile(dir.filePath("up.bmp")));
    pictures.propertyBox()->setCurrentText(QStringLiteral("PictureDown"));
    // The page itself takes the icon file. The refusal comes later, when apply hands the picture
    // to the control.
    ASSERT_TRUE(pictures.takeFile(dir.filePath("icon.ico")));
    // Forgets prompts from the earlier pages, so the count below covers this apply alone.
    prompter.clear();
    ASSERT_TRUE(pictures.apply());
    EXPECT_EQ(c->GetPicture(CPictileCtrl::Up)->type, host::PictureType::Bitmap);
    EXPECT_EQ(c->size(), QSize(20, 15)) << "the up picture sized the control";
    // The refused icon leaves the down picture unset, while apply still reports success and the up
    // picture is kept.
    EXPECT_EQ(c->GetPicture(CPictileCtrl::Down)->type, host::PictureType::None);
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Not a bitmap")) << "the control refused the icon";
}

// Checks the order of the tabs, then that an edit on one page waits for applyAll before it reaches
// the control.
TEST(Sheet, ShowsTheFourPagesInOrderAndAppliesThem) {
    CPictileCtrl c;
    pictile::PictilePropertySheet sheet({&c});
    ASSERT_EQ(sheet.tabs()->count(), 4);
    EXPECT_EQ(sheet.tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(sheet.tabs()->tabText(1), QStringLiteral("Font"));
    EXPECT_EQ(sheet.tabs()->tabText(2), QStringLiteral("Color"));
    EXPECT_EQ(sheet.tabs()->tabText(3), QStringLiteral("Picture"));
    // The sheet hands out its pages through a general type, so the cast also confirms that the
    // first tab really is the control's own page.
    auto* general = qobject_cast<CPictilePropPage*>(sheet.page(0));
    ASSERT_TRUE(general);
    sheet.show();
    type(edit(*general, 201), QStringLiteral("Sheet"));
    EXPECT_EQ(c.GetText(), u"Label") << "not before applying";
    ASSERT_TRUE(sheet.applyAll());
    EXPECT_EQ(c.GetText(), u"Sheet");
}

} // namespace
