// VantorConfig: the configurator of the Vantor device.
#include "appstyle.h"
#include "configcore/journal.h"
#include "demo.h"
#include "firstpaint.h"
#include "form1.h"
#include "host/version.h"

#include "configdb/library.h"
#include "configdb/teamjournal.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include <fontconfig/fontconfig.h>

namespace {

// With a PostgreSQL parameter library, the journal's entries and snapshots
// also go to it: queued as they are made, sent once a minute while any wait
// (a server that cannot be reached keeps them for the next minute).
void MirrorToTeam(QObject* owner) {
    const QString named = vcfg::db::NamedLibrary();
    const auto url = vcfg::db::ParseLibraryUrl(named);
    if (!url || url->engine != vcfg::db::Engine::PostgreSQL) return;
    const QString outbox = vcfg::db::team::OutboxBeside(vcfg::journal::DefaultPath());
    vcfg::journal::SetMirror(vcfg::db::team::OutboxMirror(outbox));
    auto* timer = new QTimer(owner);
    timer->setInterval(60 * 1000);
    // Off the window's thread: a server that does not answer may take the
    // client's connect time-out. One sending at a time; the outbox's files
    // are written whole, so a sending sees only complete ones.
    auto sending = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(timer, &QTimer::timeout, owner, [outbox, named, sending] {
        if (vcfg::db::team::Pending(outbox) == 0 || sending->exchange(true)) return;
        QThreadPool::globalInstance()->start([outbox, named, sending] {
            vcfg::db::team::Send(outbox, named);
            *sending = false;
        });
    });
    timer->start();
}

} // namespace

int main(int argc, char** argv) {
    // Before the application object: no display is needed to ask.
    if (host::PrintVersionIfAsked(argc, argv, "VantorConfig")) return 0;
    // The first text drawn makes fontconfig read its configuration, a few
    // milliseconds of XML; it can be read while the application object
    // connects to the display. Joined before the first widget, so the
    // window's thread never reads it a second time.
    std::thread fonts([] { FcInit(); });
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VantorConfig"));
    QApplication::setApplicationVersion(QString::fromLatin1(host::Version()));
    // Ties the windows to the installed menu entry (its icon on Wayland).
    QApplication::setDesktopFileName(QStringLiteral("com.vantor.VantorConfig"));
    vcfg::AppStyle::Install();

    // Every setting written to a device goes to the change journal.
    vcfg::journal::Enable(vcfg::journal::DefaultPath());
    MirrorToTeam(&app);

    const bool demo = vcfg::demo::Enabled();
    if (demo) vcfg::demo::Prepare();

    fonts.join();
    vcfg::Form1 window;
    vcfg::firstpaint::InstallFromEnvironment(window);
    window.show();
    // A settings file handed over by a file manager (the menu entry's %f)
    // opens for editing; the program takes no options, and any other
    // argument is left alone as before.
    if (const QString file = vcfg::SettingsFileArgument(app.arguments().mid(1)); !file.isEmpty())
        window.OpenSettingsFile(file);
    if (demo) vcfg::demo::Start(window);
    return app.exec();
}
