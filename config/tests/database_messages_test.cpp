// The main window with the database windows when the parameter table cannot
// be opened: how often "Could not locate Database" is said, and where its box
// stands on the screen.
#include "testenv.h"

#include "configdb/frmdatabase.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace vcfg::test {
namespace {

const QString kMissing = QStringLiteral("Could not locate Database");

// The program as it starts: its working directory a folder without vantor.db.
class MissingDatabase : public ConfigTest {
protected:
    MissingDatabase() {
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(dir.path());
        WritePort(QStringLiteral(" 1"));
        Open();
        prompts->clear();
    }
    ~MissingDatabase() override {
        db::UnloadDataBase();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousDir_);
    }
    int Said() const { return static_cast<int>(prompts->texts().count(kMissing)); }
    // The user closes the database window; the main timer then rebuilds the
    // record list (which loads the library again, without a window) and
    // events run.
    void CloseDatabaseWindow() {
        ASSERT_NE(db::LoadedDataBase(), nullptr);
        db::LoadedDataBase()->cmdClose->click();
        ASSERT_TRUE(window->library().RecordListStale);
        window->Timer1_Timer();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(db::LoadedDataBase(), nullptr) << "the rebuild makes no window";
        EXPECT_TRUE(window->library().loaded()) << "the rebuild loads the library again";
    }

    QString previousDir_;
};

TEST_F(MissingDatabase, SaidWhenTheUserAsksNotOnEveryRebuild) {
    window->mnuView_Click();
    EXPECT_EQ(Said(), 1);
    CloseDatabaseWindow();
    EXPECT_EQ(Said(), 1);
    window->mnuView_Click(); // the user asks again: the table is tried and the failure said again
    EXPECT_EQ(Said(), 2);
    CloseDatabaseWindow();
    EXPECT_EQ(Said(), 2);

    // The editor asks for the records when it opens.
    window->Picture1_Click(2);
    EXPECT_EQ(Said(), 3);
    window->Timer1_Timer(); // its closing marked the list stale
    QCoreApplication::processEvents();
    EXPECT_EQ(Said(), 3);
    EXPECT_EQ(prompts->texts().count(), prompts->texts().count(kMissing) + 1) << "and the editor itself";
}

TEST_F(MissingDatabase, FirstSaidByATickComesAfterItAndOnlyOnce) {
    int ticksDuringBox = 0;
    prompts->whileShown = [&] {
        // The box does not hold the main timer: its ticks go on.
        const std::int16_t before = window->device().TickCount;
        window->Timer1_Timer();
        if (window->device().TickCount != before) ++ticksDuringBox;
    };
    window->library().RecordListStale = true;
    window->Timer1_Timer();
    EXPECT_EQ(Said(), 0) << "not inside the tick";
    QCoreApplication::processEvents();
    EXPECT_EQ(Said(), 1);
    EXPECT_EQ(ticksDuringBox, 1);
    prompts->whileShown = nullptr;

    // A rebuild that has to load the window again stays quiet.
    db::UnloadDataBase();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->Timer1_Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(Said(), 1);
}

// With the real message box: centred on the main window that caused it, and
// wide enough for its caption.
TEST_F(MissingDatabase, BoxStandsOverTheMainWindowWithItsWholeCaption) {
    // File, Exit in an earlier test asked the application to exit while no
    // loop ran, which makes every modal loop return at once; one run of the
    // application's own loop clears that.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    window->resize(500, 400);
    window->move(250, 150);
    window->show();
    QRect box;
    QString caption, text;
    QTimer closer; // answers the box from inside its loop
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(m, nullptr);
        box = m->frameGeometry();
        caption = m->windowTitle();
        text = m->text();
        m->accept();
    });
    closer.start(0);
    prompt::setPrompter(nullptr); // the Qt prompter: real boxes
    window->mnuView_Click();
    prompt::setPrompter(prompts.get());
    ASSERT_EQ(text, kMissing);
    EXPECT_EQ(caption, QStringLiteral("VantorConfig v2.0"));
    const QPoint off = box.center() - window->frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << "box at " << box.x() << "," << box.y();
    const int captionWidth =
        QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(caption);
    EXPECT_GE(box.width(), captionWidth + 100) << "room for the caption beside the title bar's buttons";
}

} // namespace
} // namespace vcfg::test
