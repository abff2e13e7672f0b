// The shell layer's pure parts: failure texts, path joining, error numbers,
// and how a desktop entry's Exec line becomes an argument list.
#include "shell.h"
#include "shell_p.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>

using namespace launcher;
using namespace launcher::detail;

// Qt Test calls a slot once for each row that its _data partner adds. The slots bear the names of
// the functions they test and hide them, hence the launcher:: and detail:: prefixes in the calls.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void failureTexts_data();
    void failureTexts();
    void joinPath_data();
    void joinPath();
    void errnoMapping_data();
    void errnoMapping();
    void splitExec_data();
    void splitExec();
    void commandFor_data();
    void commandFor();
    void keyFileValues();
};

void ShellTest::failureTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // null: nothing is shown
    const std::pair<int, const char*> table[] = {
        {0, "System was out of memory, executable file was corrupt, or relocations were invalid."},
        {2, "File was not found."},
        {3, "Path was not found."},
        {5, "Attempt was made to dynamically link to a task, or there was a sharing or network-protection error."},
        {6, "Library required separate data segments for each task."},
        {8, "There was insufficient memory to start the application."},
        {10, "Windows version was incorrect."},
        {11, "Executable file was invalid. Either it was not a Windows application, or there was an error in the "
             ".exe image."},
        {12, "Application was designed for a different operating system."},
        {13, "Application was designed for MS-DOS 4.0."},
        {14, "Type of executable file was unknown."},
        {15, "Attempt was made to load a real-mode application (developed for an earlier version of Windows)."},
        {16, "Attempt was made to load a second instance of an executable file containing multiple data segments "
             "that were not marked read-only."},
        {19, "Attempt was made to load a compressed executable file. The file must be decompressed before it can "
             "be loaded."},
        {20, "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was "
             "corrupt."},
        {21, "Application requires Microsoft Windows 32-bit extensions."},
        {31, "There is no association for the specified file type"},
    };
    // fromLatin1() gives a string that is not null, while the rows below pass a null QString().
    // failureTexts() tells "has a text" from "has none" by that difference alone.
    for (const auto& [code, text] : table) QTest::addRow("code %d", code) << code << QString::fromLatin1(text);
    // These are the gaps between the table's codes, and 32 just past its end; none may borrow a
    // neighbour's text.
    for (int code : {1, 4, 7, 9, 17, 18, 22, 26, 27, 30, 32})
        QTest::addRow("code %d has no text", code) << code << QString();
    QTest::newRow("success") << int(Started) << QString();
    // Read as an unsigned 32-bit number, -1 is 4294967295, far above the largest code in the
    // table, so no text belongs to it.
    QTest::newRow("negative, would be 31 if compared signed") << -1 << QString();
    QTest::newRow("most negative") << INT_MIN << QString();
}

void ShellTest::failureTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    const auto shown = shellErrorText(code);
    // The optional must be empty exactly when the row's text is null; an empty string in its place
    // would fail here.
    QCOMPARE(shown.has_value(), !text.isNull());
    if (shown) QCOMPARE(*shown, text);
}

// The relative part starts with a slash in each row, and the result must have one separator at the
// seam: "/" and "/v2.0/setup.exe" give "/v2.0/setup.exe", not a double slash.
void ShellTest::joinPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("joined");
    QTest::newRow("folder without trailing separator") << "/media/cdrom"
                                                       << "/v2.0/setup.exe"
                                                       << "/media/cdrom/v2.0/setup.exe";
    QTest::newRow("folder with trailing separator") << "/media/cdrom/"
                                                    << "/acrobat/disk1/setup.exe"
                                                    << "/media/cdrom/acrobat/disk1/setup.exe";
    QTest::newRow("root of the file system") << "/"
                                             << "/v2.0/setup.exe"
                                             << "/v2.0/setup.exe";
    QTest::newRow("names with spaces kept") << "/media/Vantor CD"
                                            << "/Vantor Users Manual/Vantor Users Manual.pdf"
                                            << "/media/Vantor CD/Vantor Users Manual/Vantor Users Manual.pdf";
}

void ShellTest::joinPath() {
    QFETCH(QString, folder);
    QFETCH(QString, relative);
    QFETCH(QString, joined);
    QCOMPARE(launcher::joinPath(folder, relative), joined);
}

void ShellTest::errnoMapping_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("no such file") << ENOENT << int(FileNotFound);
    QTest::newRow("folder is a file") << ENOTDIR << int(PathNotFound);
    QTest::newRow("permission") << EACCES << int(AccessDenied);
    // Two error numbers share AccessDenied, so a code cannot be turned back into its errno. That
    // is why the second check in errnoMapping() compares with the error number itself.
    QTest::newRow("file busy being written") << ETXTBSY << int(AccessDenied);
    QTest::newRow("no memory") << ENOMEM << int(OutOfMemory);
    QTest::newRow("not an executable format") << ENOEXEC << int(BadExecutable);
    // EXDEV stands for the numbers without a mapping of their own: they become OutOfResources, and
    // their text is expected to read back as 0.
    QTest::newRow("unknown") << EXDEV << int(OutOfResources);
}

void ShellTest::errnoMapping() {
    QFETCH(int, error);
    QFETCH(int, code);
    QCOMPARE(shellCodeForErrno(error), code);
    // A failed start only reports text; the number must come back from it.
    QCOMPARE(errnoOfStartFailure(QStringLiteral("execv: ") + qt_error_string(error)),
             code == OutOfResources ? 0 : error);
}

using Tokens = QList<ExecToken>;

// The second field of a token is true when its text stood in quotes. It has to survive splitting,
// because commandFor() expands %f only outside quotes.
void ShellTest::splitExec_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Tokens>("tokens");
    QTest::newRow("plain words, runs of blanks")
        << "viewer  --page 1\t%f" << true << Tokens{{"viewer"}, {"--page"}, {"1"}, {"%f"}};
    QTest::newRow("quoted program with a space")
        << R"("/opt/my viewer/bin/view" %f)" << true << Tokens{{"/opt/my viewer/bin/view", true}, {"%f"}};
    // Inside quotes a backslash is dropped before a quote, dollar, backslash or backtick, and the
    // character after it is kept, so \$HOME becomes the plain text $HOME.
    QTest::newRow("escapes inside quotes")
        << R"(view "say \"hi\" \$HOME \\ \`x\`")" << true << Tokens{{"view"}, {R"(say "hi" $HOME \ `x`)", true}};
    QTest::newRow("empty quoted argument") << R"(view "" %f)" << true << Tokens{{"view"}, {"", true}, {"%f"}};
    // An open quote voids the whole line; no tokens from before it are returned.
    QTest::newRow("open quote") << R"(view "unterminated %f)" << false << Tokens{};
}

void ShellTest::splitExec() {
    QFETCH(QString, exec);
    QFETCH(bool, valid);
    QFETCH(Tokens, tokens);
    const auto got = detail::splitExec(exec);
    QCOMPARE(got.has_value(), valid);
    if (got) QCOMPARE(*got, tokens);
}

void ShellTest::commandFor_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("args"); // after the program; empty list: the entry cannot run
    const QString file = "/media/cd/Vantor Users Manual/Vantor Users Manual.pdf";
    const QString url = "file:///media/cd/Vantor%20Users%20Manual/Vantor%20Users%20Manual.pdf";
    QTest::newRow("file code") << "sh --flag %f" << QStringList{"--flag", file};
    QTest::newRow("file list code") << "sh %F" << QStringList{file};
    QTest::newRow("URL code") << "sh %U" << QStringList{url};
    // Without a file code the document would never reach the program, so its path is added as the
    // last argument.
    QTest::newRow("no file code: file appended") << "sh --new-window" << QStringList{"--new-window", file};
    QTest::newRow("code inside an argument") << "sh --open=%f" << QStringList{"--open=" + file};
    // %i turns into two arguments, the option and the icon's name, while %c is replaced inside its
    // word and %% shrinks to one percent sign.
    QTest::newRow("icon, name, literal percent")
        << "sh %i --title=%c 100%% %f" << QStringList{"--icon", "viewer-icon", "--title=Viewer", "100%", file};
    QTest::newRow("deprecated codes vanish") << "sh %d %m %f" << QStringList{file};
    // The quoted %f stays as text and does not count as a file code, so the file is appended as
    // well and two arguments result.
    QTest::newRow("quoted code is literal") << R"(sh "%f")" << QStringList{"%f", file};
    QTest::newRow("program not installed") << "no-such-viewer-program %f" << QStringList{};
    QTest::newRow("broken quoting") << R"(sh "%f)" << QStringList{};
}

void ShellTest::commandFor() {
    QFETCH(QString, exec);
    QFETCH(QStringList, args);
    DesktopEntry e;
    e.type = "Application";
    e.name = "Viewer";
    e.icon = "viewer-icon";
    e.exec = exec;
    const QStringList cmd = detail::commandFor(e, "/media/cd/Vantor Users Manual/Vantor Users Manual.pdf");
    if (args.isEmpty()) {
        QVERIFY2(cmd.isEmpty(), qPrintable(cmd.join('|')));
        // isRunnable() has to agree with commandFor(): an entry that yields no command must not be
        // offered as a handler.
        QVERIFY(!e.isRunnable());
        return;
    }
    QVERIFY(!cmd.isEmpty());
    QCOMPARE(cmd.first(), QStandardPaths::findExecutable("sh")); // resolved, never run through a shell line
    QCOMPARE(cmd.mid(1), args);
    QVERIFY(e.isRunnable());
}

// The raw string leaves the backslashes as the file holds them. The sample also checks that blanks
// around = are dropped, that Name[de] does not replace Name, that the first Exec wins and that the
// Exec of another group is left alone.
void ShellTest::keyFileValues() {
    // Group and key handling of mimeapps.list and desktop files, with the
    // value escapes that Exec and MimeType rely on.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("viewer.desktop"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"(# comment
[Desktop Entry]
Type = Application
Name=Viewer
Name[de]=Betrachter
Exec="/opt/a\sb\\\\c/view" %f
Exec=second-is-ignored
MimeType=application/pdf;text/x-semi\;colon;;
Hidden=false
[Desktop Action new]
Exec=other
)");
    // Closing flushes the buffered text to disk; load() opens the file by name and could otherwise
    // find it incomplete.
    f.close();
    const auto e = DesktopEntry::load(f.fileName(), "viewer.desktop");
    QVERIFY(e);
    QCOMPARE(e->type, "Application");
    QCOMPARE(e->name, "Viewer");
    // \s has become a space and four backslashes two; the Exec quoting below then turns those two
    // into one.
    QCOMPARE(e->exec, R"("/opt/a b\\c/view" %f)"); // value escapes first…
    // The escaped semicolon stays inside its item, and the empty item between the last two
    // semicolons is dropped.
    QCOMPARE(e->mimeTypes, (QStringList{"application/pdf", "text/x-semi;colon"}));
    QVERIFY(!e->hidden);
    QCOMPARE(detail::splitExec(e->exec)->first().text, R"(/opt/a b\c/view)"); // …then Exec quoting
}

// No slot needs a widget or a display, so a core application is enough.
QTEST_GUILESS_MAIN(ShellTest)
#include "launcher_shell_test.moc"
