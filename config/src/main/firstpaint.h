#pragma once
// The moment a window's first paint has reached the window system, for the
// start-up benchmark: with VANTOR_FIRST_PAINT=exit the program prints
// "first-paint-ns N" (N on the CLOCK_MONOTONIC clock) on standard output once
// the first paint of the window has been flushed and quits; with
// VANTOR_FIRST_PAINT=print it prints the line and goes on. Header only, so a
// bare Qt window measures itself the same way without our libraries.
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace vcfg::firstpaint {

class Probe : public QObject {
public:
    Probe(QWidget& window, bool quit) : QObject(&window), quit_(quit) { window.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Paint || seen_) return false;
        seen_ = true;
        // The window is flushed after its widgets' paint events return, before
        // the event loop runs this.
        QTimer::singleShot(0, this, [this] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("first-paint-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            if (quit_) QCoreApplication::exit(0);
        });
        return false;
    }

private:
    bool quit_;
    bool seen_ = false;
};

// Watches `window` when VANTOR_FIRST_PAINT asks for it; call before it is shown.
inline void InstallFromEnvironment(QWidget& window) {
    const QByteArray mode = qgetenv("VANTOR_FIRST_PAINT");
    if (mode == "exit" || mode == "print") new Probe(window, mode == "exit");
}

} // namespace vcfg::firstpaint
