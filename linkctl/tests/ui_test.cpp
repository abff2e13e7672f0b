// The control's Qt side, offscreen: the design-time look, the about box and
// the property page. Screenshots land in the test's working folder.
#include "linkctl/control.h"
#include "linkctl/ui/aboutbox.h"
#include "linkctl/ui/look.h"
#include "linkctl/ui/pictures.h"
#include "linkctl/ui/proppage.h"
#include "prompt/prompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace linkctl::ui;

namespace {

bool isWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }
// A blended edge pixel still counts as dark as long as its grey value is 95 or less, so the
// outline need not be pure black.
bool isDark(QRgb c) { return qGray(c) < 96; }

TEST(DesignTimeLook, WhiteFillWithAnInscribedEllipse) {
    QZ5ParserLook look;
    look.setDesignMode(true);
    look.resize(120, 60);
    const QImage img = look.grab().toImage();
    img.save("qz5parser-look.png");
    // This has to be an assertion: the pixel reads below go up to (119, 59) and would lie outside
    // a smaller image.
    ASSERT_EQ(img.size(), QSize(120, 60));
    // Corners lie outside the ellipse: white fill.
    for (const QPoint p : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 59), QPoint(119, 59), QPoint(3, 3)})
        EXPECT_TRUE(isWhite(img.pixel(p))) << p.x() << "," << p.y();
    // The outline touches the middle of every side; the inside is white.
    for (const QPoint p : {QPoint(60, 0), QPoint(60, 59), QPoint(0, 30), QPoint(119, 30)})
        EXPECT_TRUE(isDark(img.pixel(p))) << p.x() << "," << p.y();
    EXPECT_TRUE(isWhite(img.pixel(60, 30)));
}

TEST(DesignTimeLook, HiddenAtRunTimeShownInDesignMode) {
    QWidget form;
    // The form owns both looks as their parent and deletes them when it leaves scope.
    auto* runtime = new QZ5ParserLook(&form);
    auto* designed = new QZ5ParserLook(&form);
    designed->setDesignMode(true);
    // A child counts as visible only once its ancestors are shown, so the form must be shown
    // before either check means anything.
    form.show();
    EXPECT_FALSE(runtime->isVisible());
    EXPECT_TRUE(designed->isVisible());
    // Leaving design mode has to hide a look that is already on screen, not just one that is yet
    // to be shown.
    designed->setDesignMode(false);
    EXPECT_FALSE(designed->isVisible());
}

TEST(AboutBox, ShowsCaptionIconTwoLinesAndOk) {
    // Must exist before ShowAboutBox runs: it installs itself as the prompter, and with no queued
    // dialog answer it accepts at once instead of waiting for a user.
    prompt::ScriptedPrompter prompter;
    ShowAboutBox(nullptr);
    ASSERT_EQ(prompter.shown.size(), 1);
    const auto& s = prompter.shown[0];
    EXPECT_EQ(s.kind, prompt::ScriptedPrompter::Shown::Dialog);
    EXPECT_EQ(s.caption, "About QZ5Parser Control");
    EXPECT_EQ(s.objectName, "CQZ5ParserAboutDlg");
    EXPECT_TRUE(s.labels.contains("QZ5Parser Control, Version 1.0"));
    EXPECT_TRUE(s.labels.contains(QString::fromUtf16(linkctl::kAboutLine2)));

    // The prompter recorded only texts and names, so a second dialog is built here to look at its
    // widgets directly.
    CQZ5ParserAboutDlg dlg;
    const auto buttons = dlg.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    // Removes the mnemonic marker, so "&OK" and "OK" both match.
    EXPECT_EQ(buttons[0]->text().remove('&'), "OK");
    const auto* icon = dlg.findChild<QLabel*>("IDC_ICON");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    // 260 x 55 dialog units, unless the texts need more.
    EXPECT_GE(dlg.width(), DialogUnitsToPixels(dlg, 260, 55).width());
    dlg.grab().save("qz5parser-about.png");
    // The click is handled before the call returns, so the result can be read without running the
    // dialog modally.
    buttons[0]->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(PropertyPage, GeneralWithOneLabelAndNothingToEdit) {
    CQZ5ParserPropPage page;
    EXPECT_EQ(page.windowTitle(), "General");
    EXPECT_EQ(page.findChildren<QLabel*>().size(), 1);
    EXPECT_FALSE(page.findChildren<QLabel*>()[0]->text().isEmpty());
    EXPECT_TRUE(page.findChildren<QLineEdit*>().isEmpty());
    EXPECT_TRUE(page.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(page.findChildren<QComboBox*>().isEmpty());
    // The page must match its dialog units exactly, whereas the about box may grow beyond its own.
    EXPECT_EQ(page.size(), DialogUnitsToPixels(page, 250, 62));
    page.grab().save("qz5parser-proppage.png");
}

TEST(Pictures, IconAndToolboxPictureHaveTheirSizesAndAreDrawn) {
    struct Case {
        const char* name;
        QPixmap pm;
        QSize size;
    };
    const Case cases[] = {
        {"icon 32", ControlIcon(32), {32, 32}},
        {"icon 16", ControlIcon(16), {16, 16}},
        {"toolbox", ToolboxPicture(), {16, 15}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pm.size(), c.size) << c.name;
        const QImage img = c.pm.toImage();
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 0;
        // More than a third of the pixels must have some opacity: at least 342 of 1024 for the 32
        // pixel icon, and at least 81 of 240 for the toolbox picture.
        EXPECT_GT(opaque, img.width() * img.height() / 3) << c.name;
    }
}

} // namespace
