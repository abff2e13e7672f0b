#pragma once
// The property pages of Pictile: its own page CPictilePropPage ("General")
// and the standard font, colour and picture pages it names, together in a
// property sheet. Pages read and write the selected controls' properties by
// name through the component runtime, so they work on any host of the
// control (a form, the designer, a test).
#include "host/dispatch.h"

#include <QDialog>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace pictile {

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}
    virtual QString caption() const = 0;
    // The controls the page edits; it shows the first one's values.
    void setObjects(std::vector<host::Control*> objects);
    const std::vector<host::Control*>& objects() const { return objects_; }
    // The loading exchange: fills the fields from the first control.
    virtual void load() = 0;
    // The saving exchange: checks every field and writes the changed ones to
    // every control. False, after the validation message, when a field is
    // not valid; the focus is then on that field.
    virtual bool apply() = 0;
    bool isDirty() const { return dirty_; }

signals:
    void dirtyChanged(bool dirty);

protected:
    void setDirty(bool dirty);
    host::Variant read(const char* name) const;
    void write(const char* name, const host::Variant& value);
    std::vector<host::Control*> objects_;

private:
    bool dirty_ = false;
};

// The control's own page: dialog 200, 250 × 110 dialog units, caption
// "General". Each dialog control carries its id in the property "dialogId".
class CPictilePropPage : public PropertyPage {
    Q_OBJECT
public:
    enum Id {
        IDC_TEXT = 201,
        IDC_TRANSPARENT = 202,
        IDC_TOP = 203,
        IDC_CENTER = 204,
        IDC_BOTTOM = 205,
        IDC_CUSTOM = 206,
        IDC_LEFTEDIT = 207,
        IDC_TOPEDIT = 208,
        IDC_WIDTHEDIT = 209,
        IDC_HEIGHTEDIT = 210,
        IDC_ALIGNLEFT = 211,
        IDC_ALIGNCENTER = 212,
        IDC_ALIGNRIGHT = 213,
        IDC_STRETCHNONE = 216,
        IDC_STRETCHFIT = 217,
        IDC_DISPLAYPICTURE = 219,
        IDC_HIGHLIGHTTEXT = 220,
        IDC_OFFSETDOWN = 221,
        IDC_CLICKABLETEXT = 222,
    };
    explicit CPictilePropPage(QWidget* parent = nullptr);
    QString caption() const override;
    void load() override;
    bool apply() override;
    // The dialog control with that id.
    QWidget* item(int id) const;

private:
    enum Field {
        fText,
        fTransparent,
        fTextHeight,
        fTextLeft,
        fTextTop,
        fTextWidth,
        fTextPosition,
        fTextAlignment,
        fStretchType,
        fDisplayPicture,
        fOffsetTextDown,
        fClickableText,
        fHighlightText,
        fieldCount
    };
    void changed(Field f);
    void positionClicked(int index);
    void enableCustom(bool on);
    void setRadio(QButtonGroup* group, int index);

    QLineEdit* text_;
    QCheckBox *transparent_, *displayPicture_, *highlightText_, *offsetDown_, *clickableText_;
    QButtonGroup *position_, *alignment_, *stretch_;
    QLineEdit *left_, *top_, *width_, *height_;
    std::map<int, QWidget*> items_;
    bool changed_[fieldCount] = {};
    bool loading_ = false;
};

// The standard pages: one property of a kind at a time, chosen from the
// control's type description.
class StandardFontPage : public PropertyPage {
    Q_OBJECT
public:
    explicit StandardFontPage(QWidget* parent = nullptr);
    QString caption() const override { return tr("Font"); }
    void load() override;
    bool apply() override;
    QComboBox* propertyBox() const { return property_; }
    QLineEdit* family() const { return family_; }
    QDoubleSpinBox* pointSize() const { return size_; }
    QCheckBox* bold() const { return bold_; }
    QCheckBox* italic() const { return italic_; }
    QCheckBox* underline() const { return underline_; }
    QCheckBox* strikethrough() const { return strike_; }

private:
    void showProperty(const QString& name);
    void edited();
    QComboBox* property_;
    QLineEdit* family_;
    QDoubleSpinBox* size_;
    QCheckBox *bold_, *italic_, *underline_, *strike_;
    std::map<QString, host::Font> values_, changed_;
    bool loading_ = false;
};

class StandardColorPage : public PropertyPage {
    Q_OBJECT
public:
    explicit StandardColorPage(QWidget* parent = nullptr);
    QString caption() const override { return tr("Color"); }
    void load() override;
    bool apply() override;
    QComboBox* propertyBox() const { return property_; }
    // The colour as a whole number 0x00BBGGRR (decimal or 0x…).
    QLineEdit* value() const { return value_; }
    QAbstractButton* chooser() const { return choose_; }

private:
    void showProperty(const QString& name);
    void edited();
    QComboBox* property_;
    QLineEdit* value_;
    QLabel* swatch_;
    QAbstractButton* choose_;
    std::map<QString, std::uint32_t> values_;
    std::map<QString, bool> changed_;
    bool loading_ = false;
};

class StandardPicturePage : public PropertyPage {
    Q_OBJECT
public:
    explicit StandardPicturePage(QWidget* parent = nullptr);
    QString caption() const override { return tr("Picture"); }
    void load() override;
    bool apply() override;
    QComboBox* propertyBox() const { return property_; }
    // Takes a picture file for the chosen property: a .bmp gives a bitmap,
    // an .ico an icon; other image files become bitmaps. False when the file
    // cannot be read (after a message).
    bool takeFile(const QString& path);
    void clearPicture();
    QAbstractButton* browser() const { return browse_; }

private:
    void showProperty(const QString& name);
    QComboBox* property_;
    QLabel* preview_;
    QAbstractButton *browse_, *clear_;
    std::map<QString, host::PicturePtr> values_;
    std::map<QString, bool> changed_;
};

// The page for a program identifier the control names; nullptr for others.
std::unique_ptr<PropertyPage> CreatePropertyPage(const std::string& progId);

// The property sheet: the control's four pages with OK, Cancel and Apply.
class PictilePropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit PictilePropertySheet(std::vector<host::Control*> objects, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return tabs_; }
    PropertyPage* page(int index) const;
    // Applies every page in order; false when one refused.
    bool applyAll();

private:
    QTabWidget* tabs_;
    QAbstractButton* apply_;
};

} // namespace pictile
