#pragma once
// What every configurator test needs: a private configuration folder, the
// process state back at its start values, no window seams set, and a
// scripted prompter that records every box.
#include "configcore/configstate.h"
#include "configcore/profile.h"
#include "fakeparser.h"
#include "form1.h"

#include "prompt/prompt.h"

#include <QList>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace vcfg::test {

// Where the tests' pictures go for people to look at: $VANTOR_SCREENSHOT_DIR,
// else the build's screenshots folder; made when missing.
QString ShotDir();
// The dark palette desktops set for a dark theme, as the looks tests use.
QPalette DarkPalette();

class ConfigTest : public ::testing::Test {
protected:
    ConfigTest();
    ~ConfigTest() override;

    // Writes the "COM Port" value of the configuration file as given.
    void WritePort(const QString& value);
    // COMn leads to `node` for this test (VANTOR_COMn); the variable's
    // former value comes back when the test ends.
    void PointComAt(int n, const QString& node);
    QString ConfigFileText() const;

    // Makes the main window with a fake control (the load runs now).
    Form1& Open();
    void Close() { window.reset(); }

    // Device, Connect with a fake that answers the ping, and the two ticks
    // after which the link is established.
    void ConnectAnswered(Form1& w);

    // Sixteen outputs as a connected device reports them: realistic names
    // and comments, every kind of picture, a value on each tile.
    void FireSixteenOutputs();

    // Labels of the index-th data error box shown, banner first.
    QStringList ErrorBox(int index = 0) const;
    int ErrorBoxCount() const;

    QTemporaryDir dir;
    QByteArray savedXdg;
    bool savedDecimalIsDot = true;
    QList<std::pair<QByteArray, QByteArray>> savedComs; // name, former value (null: unset)
    std::unique_ptr<prompt::ScriptedPrompter> prompts;
    FakeParser* fake = nullptr;
    std::unique_ptr<Form1> window;
};

} // namespace vcfg::test
