// The launcher's window with a stand-in shell: its layout at the screen's
// resolution, the keys, what each button asks of the shell, how results and
// failures are told, and a screenshot for a person to look at.
#include "form1.h"
#include "shell.h"

#include "prompt/prompt.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace launcher;

namespace {

// Drives a Form1 with a FakeShell, which logs what it is asked and starts nothing, so a test can
// compare the logged verb, file and directory with what a key or button should request. Where
// messages matter, a prompt::ScriptedPrompter is created before the window and its `shown` list is
// checked. Each test builds its own shell and window, so no calls carry over from one test or data
// row to the next. The _data slots supply the rows that the test of the same name fetches by
// column name.
struct Call {
    QString verb, file, directory;
    friend bool operator==(const Call&, const Call&) = default;
};

// Records what is asked, answers `result`, or runs `fail` (which throws).
struct FakeShell : Shell {
    QList<Call> calls;
    // Success by default, so tests that do not set a result take the path without a message.
    int result = Started;
    std::function<void()> fail;
    int execute(const QString& verb, const QString& file, const QString& directory) override {
        // Logged before `fail` can throw, so a failing call is counted too.
        calls << Call{verb, file, directory};
        if (fail) fail();
        return result;
    }
};

// The expected paths below spell this folder out again, so the two must change together.
const QString kFolder = QStringLiteral("/media/cdrom");

} // namespace

class FormTest : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void windowDetails();
    void enterPressesCommand1_data();
    void enterPressesCommand1();
    void escapeLeavesTheWindowOpen();
    void buttonsOpenTheirFiles_data();
    void buttonsOpenTheirFiles();
    void shellResults_data();
    void shellResults();
    void handlerFailures_data();
    void handlerFailures();
    void screenshot();
    void command4EndsTheLauncher(); // last: it runs and ends the event loop
};

void FormTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index"); // Label2 index, -1 for other controls
    QTest::addColumn<QString>("caption");
    // Positions and sizes are in twips, 1440 to the inch. QRect hands a width of -1 back
    // unchanged, which lets it serve as the mark for "not fixed".
    QTest::addColumn<QRect>("twips"); // width -1: not fixed
    QTest::newRow("Command1") << "Command1" << -1 << "Install VantorConfig" << QRect(1080, 3840, 1575, 735);
    QTest::newRow("Command4") << "Command4" << -1 << "Exit" << QRect(3120, 3840, 1695, 735);
    QTest::newRow("Command2") << "Command2" << -1 << "Install Adobe Acrobat Reader 4.0" << QRect(6240, 2880, 1815, 615);
    QTest::newRow("Command3") << "Command3" << -1 << "Read User's Manual" << QRect(6240, 3720, 1815, 615);
    QTest::newRow("Picture1") << "Picture1" << -1 << QString() << QRect(6000, 0, 2175, 1095);
    // The rows are 240 twips apart but 255 high, so neighbouring labels overlap by 15 twips, one
    // pixel at 96 dpi.
    const int tops[] = {1200, 1440, 1680, 1920, 2160, 2400};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("Label2(%d)", i) << "Label2" << i << QString() << QRect(6120, tops[i], -1, 255);
}

void FormTest::layout() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    FakeShell shell;
    Form1 form(shell, kFolder);
    const qreal dx = form.logicalDpiX(), dy = form.logicalDpiY();
    // At 96 dpi 1080 twips are 72 pixels. Position and size are rounded separately, so the window
    // has to round each value in the same way to match.
    auto px = [](int t, qreal dpi) { return qRound(t * dpi / 1440.0); };

    // The six labels share the object name "Label2", so they are reached by index and not by name.
    // A missing index gives a null pointer, which the next check reports instead of crashing.
    QWidget* w = index < 0 ? form.findChild<QWidget*>(name) : form.label2().value(index);
    QVERIFY(w);
    QCOMPARE(w->objectName(), name);
    QCOMPARE(w->x(), px(twips.x(), dx));
    QCOMPARE(w->y(), px(twips.y(), dy));
    QCOMPARE(w->height(), px(twips.height(), dy));
    // Label widths are left open here; the text check at the end sets their lower limit.
    if (twips.width() >= 0) QCOMPARE(w->width(), px(twips.width(), dx));
    QVERIFY2(form.rect().contains(w->geometry()), "control lies outside the window");
    if (auto* b = qobject_cast<QPushButton*>(w)) QCOMPARE(b->text(), caption);
    if (index >= 0) {
        auto* label = qobject_cast<QLabel*>(w);
        QCOMPARE(label->property("Index").toInt(), index);
        QVERIFY(!label->text().isEmpty());
        // One line each, and it must be readable in full.
        QVERIFY(!label->text().contains('\n'));
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    }
}

void FormTest::windowDetails() {
    FakeShell shell;
    Form1 form(shell, kFolder);
    QCOMPARE(form.objectName(), "Form1");
    QCOMPARE(form.windowTitle(), "VantorConfig Install Options");
    // At 96 dpi this is 548 by 318 pixels.
    const QSize expected(qRound(8220 * form.logicalDpiX() / 1440.0), qRound(4770 * form.logicalDpiY() / 1440.0));
    QCOMPARE(form.size(), expected);
    QVERIFY(!form.windowIcon().isNull());

    auto* command1 = form.findChild<QPushButton*>("Command1");
    QVERIFY(command1->isDefault());
    QVERIFY(!command1->icon().isNull()); // a picture together with its caption
    const QFont exitFont = form.findChild<QPushButton*>("Command4")->font();
    // QFont::family() returns the family that was asked for, not the substitute in use, so this
    // holds on machines without the font.
    QCOMPARE(exitFont.family(), "MS Sans Serif");
    QCOMPARE(exitFont.pointSize(), 12);

    auto* picture = form.findChild<QLabel*>("Picture1");
    QCOMPARE(picture->frameShape(), QFrame::NoFrame);
    QVERIFY(picture->autoFillBackground());
    QCOMPARE(picture->backgroundRole(), QPalette::Base);
    QVERIFY(!picture->pixmap().isNull());

    QStringList lines;
    for (QLabel* l : form.label2()) lines << l->text();
    // Six must remain after this, so a missing label or two labels with the same text fail the
    // test.
    lines.removeDuplicates();
    QCOMPARE(lines.size(), 6);
}

void FormTest::enterPressesCommand1_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("buttonFocused"); // false: the key goes to the window itself
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs a
    // row.
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Return, no button focused") << int(Qt::Key_Return) << false;
}

void FormTest::enterPressesCommand1() {
    QFETCH(int, key);
    QFETCH(bool, buttonFocused);
    FakeShell shell;
    Form1 form(shell, kFolder);
    form.show();
    // The application has a focus widget only while one of its windows is active, so the lookup
    // below depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* target = &form;
    if (buttonFocused) {
        target = QApplication::focusWidget(); // where the window put the focus when it opened
        QVERIFY(target);
    } else if (QApplication::focusWidget()) {
        // Leaves no button focused, so the window itself has to pass the key on to its default
        // button.
        QApplication::focusWidget()->clearFocus();
    }
    QTest::keyClick(target, Qt::Key(key));
    // Comparing the whole list also shows that one key press makes exactly one call.
    QCOMPARE(shell.calls, (QList<Call>{{"open", "/media/cdrom/v2.0/setup.exe", ""}}));
}

void FormTest::escapeLeavesTheWindowOpen() {
    FakeShell shell;
    Form1 form(shell, kFolder);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Escape closes a QDialog by default; this window has to stay open and must not trigger a
    // button either.
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QVERIFY(shell.calls.isEmpty());
}

void FormTest::buttonsOpenTheirFiles_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::newRow("Command1") << kFolder << "Command1"
                              << "/media/cdrom/v2.0/setup.exe";
    QTest::newRow("Command2") << kFolder << "Command2"
                              << "/media/cdrom/acrobat/disk1/setup.exe";
    QTest::newRow("Command3") << kFolder << "Command3"
                              << "/media/cdrom/Vantor Users Manual/Vantor Users Manual.pdf";
    // The folder already ends in a separator here, so plain concatenation would give "//Vantor
    // Users Manual/...".
    QTest::newRow("Command3 from the file system root") << "/"
                                                        << "Command3"
                                                        << "/Vantor Users Manual/Vantor Users Manual.pdf";
}

void FormTest::buttonsOpenTheirFiles() {
    QFETCH(QString, folder);
    QFETCH(QString, button);
    QFETCH(QString, file);
    prompt::ScriptedPrompter prompter;
    FakeShell shell;
    Form1 form(shell, folder);
    // click() works without showing the window, so this test needs no active desktop window.
    form.findChild<QPushButton*>(button)->click();
    // The verb "open", no working directory of its own.
    QCOMPARE(shell.calls, (QList<Call>{{"open", file, ""}}));
    // The fake shell answers 33, a success, which must pass without a message.
    QVERIFY(prompter.shown.isEmpty());
}

void FormTest::shellResults_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message"); // empty: nothing shown
    QTest::newRow("started") << int(Started) << QString();
    QTest::newRow("file not found") << 2 << "File was not found.";
    QTest::newRow("path not found") << 3 << "Path was not found.";
    QTest::newRow("no association") << 31 << "There is no association for the specified file type";
    // 27 lies in the failure range but has no text, so the user sees nothing.
    QTest::newRow("code without a text") << 27 << QString();
    // Seen as unsigned, -2 is far above 31, so it gets no text although it is not a success.
    QTest::newRow("negative code") << -2 << QString();
}

void FormTest::shellResults() {
    QFETCH(int, result);
    QFETCH(QString, message);
    prompt::ScriptedPrompter prompter;
    FakeShell shell;
    shell.result = result;
    Form1 form(shell, kFolder);
    form.show();
    form.findChild<QPushButton*>("Command3")->click();
    // The result is kept even when no message appears; for the silent codes this is the only trace
    // of the failure.
    QCOMPARE(form.lastShellResult(), result);
    if (message.isEmpty()) {
        QVERIFY(prompter.shown.isEmpty());
    } else {
        QCOMPARE(prompter.shown.size(), 1);
        const auto& box = prompter.shown.first();
        QCOMPARE(box.kind, prompt::ScriptedPrompter::Shown::Message);
        QCOMPARE(box.caption, "setup");
        QCOMPARE(box.text, message);
        QCOMPARE(box.buttons, prompt::Buttons::Ok);
    }
    QVERIFY(form.isVisible()); // the user can try again
}

void FormTest::handlerFailures_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("standardFailure");
    QTest::addColumn<QString>("message");
    for (const char* b : {"Command1", "Command2", "Command3"})
        QTest::addRow("%s, described failure", b) << b << true << "The shell library could not be loaded";
    // This row throws an int, which a handler for std::exception does not catch, so the window
    // needs a catch-all with a general text.
    QTest::newRow("Command1, failure without a description") << "Command1" << false << "An unexpected error occurred.";
}

void FormTest::handlerFailures() {
    QFETCH(QString, button);
    QFETCH(bool, standardFailure);
    QFETCH(QString, message);
    prompt::ScriptedPrompter prompter;
    FakeShell shell;
    shell.fail = [&] {
        if (standardFailure) throw std::runtime_error("The shell library could not be loaded");
        throw 42;
    };
    Form1 form(shell, kFolder);
    form.show();
    form.findChild<QPushButton*>(button)->click();
    // Compares the complete list, so a second message for the same failure would be noticed.
    QCOMPARE(prompter.texts(), QStringList{message});
    QCOMPARE(prompter.shown.first().caption, "setup");
    QVERIFY(form.isVisible());
    // The launcher carries on: the next click reaches the shell again.
    shell.fail = nullptr;
    prompter.clear();
    form.findChild<QPushButton*>(button)->click();
    // One call comes from the failing click and one from the retry.
    QCOMPARE(shell.calls.size(), 2);
    QVERIFY(prompter.shown.isEmpty());
}

void FormTest::screenshot() {
    FakeShell shell;
    Form1 form(shell, kFolder);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    // The image is measured in device pixels: at a ratio of 2, a window of 548 by 318 gives 1096
    // by 636.
    QCOMPARE(shot.size(), form.size() * shot.devicePixelRatio());
    // SCREENSHOT_DIR must be a string literal, since it is joined to the file name at compile
    // time. The folder has to exist, or save() returns false.
    QVERIFY(shot.save(QStringLiteral(SCREENSHOT_DIR "/launcher-form1.png")));
    // The background picture is there: a dark title area, a light side panel.
    QVERIFY(qGray(shot.pixel(5, 5)) < 90);
    // Sampled a few pixels in from the bottom right corner. Grey values run from 0 to 255, so the
    // limits of 90 and 200 leave room for small differences in rendering.
    QVERIFY(qGray(shot.pixel(shot.width() - 3, shot.height() - 3)) > 200);
}

void FormTest::command4EndsTheLauncher() {
    FakeShell shell;
    Form1 form(shell, kFolder);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The test relies on this setting: closing the only window is what makes exec() return 0.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    // Queued so that the click happens inside exec(). Clicked directly, the button would close the
    // window before there was an event loop to end.
    QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton*>("Command4")->click(); });
    QTimer guard; // should closing the window not end the program
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    // After five seconds the guard makes exec() return 1, so the test fails instead of hanging.
    guard.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!form.isVisible());
    QVERIFY(shell.calls.isEmpty());
}

QTEST_MAIN(FormTest)
#include "launcher_form_test.moc"
