// The launcher against real installation media: a temporary medium folder,
// the desktop shell, and MIME associations registered in temporary XDG
// folders, with scripts that record how they were started.
#include "form1.h"
#include "shell.h"

#include "prompt/prompt.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace launcher;

namespace {

// The wording must match the message boxes to the letter, because buttons() compares whole
// strings; this one has no full stop at its end, the other three do.
const QString kNoAssociation = QStringLiteral("There is no association for the specified file type");
const QString kPathNotFound = QStringLiteral("Path was not found.");
const QString kFileNotFound = QStringLiteral("File was not found.");
const QString kBadExecutable = QStringLiteral(
    "Executable file was invalid. Either it was not a Windows application, or there was an error in the .exe image.");

// One run's world: the medium, the XDG folders and a script that records
// its arguments, one a line, in `record`.
struct World {
    // buttons() fills these five strings by position, so their order must stay that of its braces.
    // record is the file that gets written, recorder the script that writes it.
    QString medium, configHome, dataHome, record, recorder;

    QString onMedium(const char* relative) const { return joinPath(medium, QString::fromUtf8(relative)); }
    // A failed QVERIFY leaves only this function, not its caller, so buttons() asks
    // currentTestFailed() after the setup. The file is closed before anything can start it, since
    // Linux refuses to execute a file that is still open for writing.
    static void write(const QString& path, const QByteArray& bytes, bool executable = false) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    void application(const QString& relative, const QByteArray& body) const {
        write(dataHome + "/applications/" + relative, "[Desktop Entry]\nType=Application\nName=Recorder\n" + body);
    }
    void mimeapps(const QByteArray& body) const { write(configHome + "/mimeapps.list", body); }
    // A missing record gives an empty list, which lets buttons() poll until the script has run.
    // Skipping empty parts drops the piece after the last line break, but would also hide an empty
    // argument.
    QStringList recorded() const {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

using Setup = std::function<void(World&)>;

} // namespace

// Lets the test table store a Setup in a QVariant column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Setup)

class MediumTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void buttons_data();
    void buttons();

private:
    QTemporaryDir tmp_;
    QString systemMime_; // the MIME database, without the machine's applications
    // Raised once a row, so each row works in a folder of its own and finds no record left by an
    // earlier one.
    int run_ = 0;
};

void MediumTest::initTestCase() {
    QVERIFY(tmp_.isValid());
    // This must run before buttons() redirects the XDG variables, which decide where locate()
    // searches.
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
    QVERIFY2(!mime.isEmpty(), "the shared MIME database is not installed");
    systemMime_ = tmp_.filePath("system");
    QVERIFY(QDir().mkpath(systemMime_));
    // Only the mime folder is linked, so file types are still recognised while the applications
    // folder beside it stays out of reach.
    QVERIFY(QFile::link(mime, systemMime_ + "/mime"));
}

// The medium's path is not known while rows are built. Each setup is therefore stored as a
// function to run later, and expected paths carry %1, which buttons() replaces.
void MediumTest::buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("message");     // empty: no message box
    QTest::addColumn<QStringList>("started"); // what the recorder saw; empty: it never ran

    auto pdf = [](World& w) { World::write(w.onMedium(Form1::kUsersManual), "%PDF-1.4\n%%EOF\n"); };
    // The literal macro keeps the zero bytes: the file gets all 19 bytes, where a plain C string
    // would end after the first three.
    auto windowsExe = [](World& w) {
        World::write(w.onMedium(Form1::kReaderInstaller), QByteArrayLiteral("MZ\x90\x00\x03\x00 not for here"), true);
    };
    const QString manual = "%1/Vantor Users Manual/Vantor Users Manual.pdf";
    const QString reader = "%1/acrobat/disk1/setup.exe";

    // This row and the next differ only in whether the v2.0 folder exists: without it the path is
    // reported missing, with it the file.
    QTest::newRow("no v2.0 folder") << "Command1" << Setup([](World&) {}) << kPathNotFound << QStringList{};
    QTest::newRow("v2.0 folder without its installer")
        << "Command1" << Setup([](World& w) { QDir().mkpath(w.medium + "/v2.0"); }) << kFileNotFound << QStringList{};
    // The script records its own path and its argument count, so the expected "0" proves that it
    // was started without arguments.
    QTest::newRow("installer script starts directly") << "Command1" << Setup([](World& w) {
        World::write(w.onMedium(Form1::kConfigInstaller),
                     "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" > '" + w.record.toUtf8() + "'\n", true);
    }) << QString() << QStringList{"%1/v2.0/setup.exe", "0"};
    QTest::newRow("corrupt native installer") << "Command1" << Setup([](World& w) {
        // The literal is split because E is a hex digit and would otherwise be read as part of the
        // \x7f escape.
        World::write(w.onMedium(Form1::kConfigInstaller),
                     "\x7f"
                     "ELF truncated",
                     true);
    }) << kBadExecutable << QStringList{};
    QTest::newRow("Windows installer, nothing runs it")
        << "Command2" << Setup(windowsExe) << kNoAssociation << QStringList{};
    QTest::newRow("Windows installer, an application declares the type") << "Command2" << Setup([=](World& w) {
        windowsExe(w);
        w.application("runner.desktop",
                      "MimeType=application/x-ms-dos-executable;\nExec=" + w.recorder.toUtf8() + " %f\n");
    }) << QString() << QStringList{reader};
    QTest::newRow("manual, no PDF handler") << "Command3" << Setup(pdf) << kNoAssociation << QStringList{};
    QTest::newRow("manual, default handler with quoted program") << "Command3" << Setup([=](World& w) {
        pdf(w);
        // The program's folder has a space, so Exec must quote it.
        const QString program = w.dataHome + "/viewer bin/view";
        QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
        // The copy keeps the executable permission and still writes to the same record, whose path
        // is part of the script's text.
        QVERIFY(QFile::copy(w.recorder, program));
        w.application("viewer.desktop", "Exec=\"" + program.toUtf8() + "\" --page 1 %f\n");
        w.mimeapps("[Default Applications]\napplication/pdf=viewer.desktop;\n");
    }) << QString() << QStringList{"--page", "1", manual};
    QTest::newRow("manual, handler in a vendor folder takes a URL") << "Command3" << Setup([=](World& w) {
        pdf(w);
        // A desktop file in a subfolder is known by an ID with a dash for the slash, so
        // vendor/viewer.desktop is listed as vendor-viewer.desktop.
        w.application("vendor/viewer.desktop", "Exec=" + w.recorder.toUtf8() + " %U\n");
        w.mimeapps("[Default Applications]\napplication/pdf=vendor-viewer.desktop\n");
    }) << QString() << QStringList{"file://%1/Vantor%20Users%20Manual/Vantor%20Users%20Manual.pdf"};
    QTest::newRow("manual, uninstalled default falls back to a declared handler") << "Command3" << Setup([=](World& w) {
        pdf(w);
        w.application("viewer.desktop", "MimeType=application/pdf;\nExec=" + w.recorder.toUtf8() + " %f\n");
        // No file exists for gone.desktop, so the search has to go on past the first name in the
        // list.
        w.mimeapps("[Default Applications]\napplication/pdf=gone.desktop;viewer.desktop\n");
    }) << QString() << QStringList{manual};
    QTest::newRow("manual, declared handler removed by the user") << "Command3" << Setup([=](World& w) {
        pdf(w);
        w.application("viewer.desktop", "MimeType=application/pdf;\nExec=" + w.recorder.toUtf8() + " %f\n");
        // The entry still declares the type, but the user's removal must win over that
        // declaration.
        w.mimeapps("[Removed Associations]\napplication/pdf=viewer.desktop;\n");
    }) << kNoAssociation << QStringList{};
    QTest::newRow("manual, default handler's program is gone") << "Command3" << Setup([=](World& w) {
        pdf(w);
        w.application("viewer.desktop", "Exec=/nonexistent/viewer %f\n");
        w.mimeapps("[Default Applications]\napplication/pdf=viewer.desktop\n");
    }) << kNoAssociation << QStringList{};
}

void MediumTest::buttons() {
    QFETCH(QString, button);
    QFETCH(Setup, setup);
    QFETCH(QString, message);
    QFETCH(QStringList, started);

    const QString root = tmp_.filePath(QString::number(++run_));
    World w{root + "/Vantor CD", root + "/config", root + "/data", root + "/record.txt", root + "/bin/record"};
    // The quoted "$@" keeps an argument with spaces on one line, as the manual's path needs.
    World::write(w.recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + w.record.toUtf8() + "'\n", true);
    QVERIFY(QDir().mkpath(w.medium));
    // Only this run's folders count, so the machine's own handlers stay out.
    qputenv("XDG_CONFIG_HOME", w.configHome.toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/etc-xdg").toUtf8());
    qputenv("XDG_DATA_HOME", w.dataHome.toUtf8());
    qputenv("XDG_DATA_DIRS", systemMime_.toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    setup(w);
    if (QTest::currentTestFailed()) return;

    prompt::ScriptedPrompter prompter;
    DesktopShell shell;
    Form1 form(shell, w.medium);
    // click() runs the connected handler before it returns, so the message and the shell result
    // can be checked at once.
    form.findChild<QPushButton*>(button)->click();

    if (message.isEmpty()) {
        QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join('\n')));
        QVERIFY(shellSucceeded(form.lastShellResult()));
    } else {
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.shown.first().caption, "setup");
        QVERIFY(!shellSucceeded(form.lastShellResult()));
    }
    if (started.isEmpty()) {
        QVERIFY(!QFile::exists(w.record));
    } else {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(w.medium, "/"));
        for (QString& s : started) {
            // arg() fills the lowest-numbered marker only, so %1 is replaced while the %20 in the
            // expected URL stays. A file URL gets the encoded folder, in which "Vantor CD" reads
            // "Vantor%20CD".
            if (s.contains("%1")) s = s.arg(s.startsWith("file:") ? encoded : w.medium);
        }
        // Started detached: wait for the script to have written its record.
        QTRY_COMPARE_WITH_TIMEOUT(w.recorded(), started, 5000);
    }
}

QTEST_MAIN(MediumTest)
#include "launcher_medium_test.moc"
