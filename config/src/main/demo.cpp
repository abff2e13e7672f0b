/*
 * Runs the main window through a scripted connection without a person at it. Prepare swaps in a
 * prompter that answers at once; Start triggers the connect action and then polls the tiles every
 * 100 ms. Once they are filled it saves the screenshots and ends through Finish with status 0, or
 * with status 1 when the time runs out first. Each step is a timer with the window as its context,
 * so Start returns at once and the steps need the application's event loop running. Progress goes
 * to stderr, while the paths of saved screenshots go to stdout.
 */
#include "demo.h"

#include "configcore/configstate.h"
#include "form1.h"
#include "liveview.h"

#include "prompt/prompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace vcfg::demo {

namespace {

// Answers every prompt at once and tells the terminal what it showed.
class UnattendedPrompter : public prompt::Prompter {
public:
    prompt::Answer message(QWidget*, const QString& text, const QString& caption, prompt::Icon,
                           prompt::Buttons buttons) override {
        std::fprintf(stderr, "demo: message [%s] %s\n", qPrintable(caption), qPrintable(text.trimmed()));
        // A question that defaults to No is declined; the other yes/no questions get Yes, and what
        // remains gets Ok.
        if (buttons == prompt::Buttons::YesNoDefaultNo) return prompt::Answer::No;
        return (buttons == prompt::Buttons::YesNo || buttons == prompt::Buttons::YesNoCancel) ? prompt::Answer::Yes
                                                                                              : prompt::Answer::Ok;
    }
    std::optional<QString> input(QWidget*, const QString& text, const QString& caption, const QString&) override {
        std::fprintf(stderr, "demo: input [%s] %s (cancelled)\n", qPrintable(caption), qPrintable(text));
        return std::nullopt;
    }
    // The dialog is never shown: its non-empty labels are printed and it counts as accepted, with
    // its fields as the caller left them.
    int exec(QDialog& dialog) override {
        QStringList labels;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (!l->text().isEmpty()) labels << l->text();
        std::fprintf(stderr, "demo: dialog [%s] %s\n", qPrintable(dialog.windowTitle()),
                     qPrintable(labels.join(" | ")));
        return QDialog::Accepted;
    }
};

// Falls back to def when the variable is unset or not a whole number, so "12s" gives def and not
// 12.
int EnvInt(const char* name, int def) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : def;
}

bool TilesFilled(const Form1& w) {
    // isVisible also needs the parents to be shown, so a tile in a hidden window does not count as
    // filled.
    for (int i = 0; i < Form1::kTiles; ++i)
        if (!w.Text1[i]->isVisible() || !w.Text2[i]->isVisible() || !w.Picture1[i]->isVisible()) return false;
    return true;
}

bool ValuesShown(const Form1& w) {
    for (int i = 0; i < Form1::kTiles; ++i)
        if (!w.Text3[i]->isVisible() || w.Text3[i]->text().isEmpty()) return false;
    return true;
}

// Which picture file each tile shows ("-" for the drawn default), so a run
// tells whether the pictures were found where the program looks for them.
void ReportPictures(const Form1& w) {
    QStringList files;
    for (int i = 0; i < Form1::kTiles; ++i) {
        const QString f = w.Picture1[i]->property("PictureFile").toString();
        files << (f.isEmpty() ? QStringLiteral("-") : f);
    }
    std::fprintf(stderr, "demo: tile pictures: %s\n", qPrintable(files.join(QLatin1Char(' '))));
}

// Returns the absolute path written, or an empty string when the picture could not be saved.
QString Save(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("VANTOR_DEMO_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name);
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "demo: cannot write %s\n", qPrintable(path));
        return {};
    }
    std::printf("screenshot: %s\n", qPrintable(path));
    // Flushed at once, as stdout is buffered when it goes to a pipe and the line would otherwise
    // wait there.
    std::fflush(stdout);
    return path;
}

void Finish(Form1& w, int status) {
    const QString linger = qEnvironmentVariable("VANTOR_DEMO_LINGER");
    if (linger == QLatin1String("forever")) return;
    // An unset or non-numeric value turns into 0; the timer below still goes through the event
    // loop, so the window closes only after the calling step has returned.
    const int seconds = linger.toInt();
    QTimer::singleShot(seconds * 1000, &w, [&w, status] {
        w.close();
        QCoreApplication::exit(status);
    });
}

} // namespace

bool Enabled() { return qEnvironmentVariable("VANTOR_DEMO") == QLatin1String("1"); }

void Prepare() {
    // The prompter is installed by address, so it is static and lives on after this function
    // returns.
    static UnattendedPrompter p;
    prompt::setPrompter(&p);
}

void Start(Form1& w) {
    auto clock = std::make_shared<QElapsedTimer>(); // shared by the watch, freed with it
    clock->start();
    const int timeoutMs = EnvInt("VANTOR_DEMO_TIMEOUT", 30) * 1000;
    QTimer::singleShot(300, &w, [&w] {
        if (const auto* notice = w.findChild<QLabel*>(QStringLiteral("lblLibraryNotice"));
            notice && !notice->isHidden())
            std::fprintf(stderr, "demo: status bar: %s\n", qPrintable(notice->text()));
        std::fprintf(stderr, "demo: Device, Connect on COM%d\n", w.device().ComPortNumber);
        w.findChild<QAction*>(QStringLiteral("mnuConnect"))->trigger();
    });

    // Watch the tiles; once all are filled give the live values a moment.
    auto* watch = new QTimer(&w);
    // -1 means not filled yet; afterwards it holds the time of the first filled tick and is not
    // set again.
    auto filledAt = std::make_shared<qint64>(-1);
    QObject::connect(watch, &QTimer::timeout, &w, [&w, watch, clock, filledAt, timeoutMs] {
        const qint64 now = clock->elapsed();
        if (*filledAt < 0 && w.device().LinkEstablished && TilesFilled(w)) {
            *filledAt = now;
            std::fprintf(stderr, "demo: all sixteen tiles filled after %lld ms\n", static_cast<long long>(now));
        }
        // Waits more than 800 ms after filling, and up to about 3 s for the values. Filled at 2000
        // ms, the picture is taken at the first tick past 2800 if the values are shown, otherwise
        // past 5000.
        if (*filledAt >= 0 && (ValuesShown(w) || now - *filledAt > 3000) && now - *filledAt > 800) {
            // Stopped first, so that no later tick takes the pictures a second time.
            watch->stop();
            ReportPictures(w);
            Save(w, QStringLiteral("main-window.png"));
            // VANTOR_DEMO_LIVE=S: S seconds of live values more, then the
            // tiles' trends and the Live Values window.
            const int live = EnvInt("VANTOR_DEMO_LIVE", 0);
            if (live <= 0) {
                Finish(w, 0);
                return;
            }
            QTimer::singleShot(live * 1000, &w, [&w] {
                Save(w, QStringLiteral("main-window-trends.png"));
                LiveValuesWindow* chart = w.ShowLiveValues();
                for (const char* box : {"chkOutput2", "chkOutput6", "chkOutput9", "chkOutput15"})
                    chart->findChild<QCheckBox*>(QLatin1String(box))->setChecked(true);
                chart->findChild<QComboBox*>(QStringLiteral("cboTimeWindow"))->setCurrentIndex(0);
                chart->resize(980, 520);
                // Half a second in the event loop lets the new window handle its resize and the
                // changed choices before it is grabbed.
                QTimer::singleShot(500, &w, [&w, chart] {
                    Save(*chart, QStringLiteral("live-values.png"));
                    Finish(w, 0);
                });
            });
            return;
        }
        // Tested after the success branch, which returns, so a tick that meets both conditions
        // counts as a success.
        if (now > timeoutMs) {
            watch->stop();
            std::fprintf(stderr, "demo: tiles not filled within %d s (status: %s)\n", timeoutMs / 1000,
                         qPrintable(w.findChild<QLabel*>(QStringLiteral("ConnectedLabel"))->text()));
            Save(w, QStringLiteral("main-window-timeout.png"));
            Finish(w, 1);
        }
    });
    watch->start(100);
}

} // namespace vcfg::demo
