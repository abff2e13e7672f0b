/*
 * Gives a window test its own configuration directory, a scripted prompter and a Form1 on a fake
 * device, and puts the environment and the decimal setting back afterwards. Open builds the window
 * with its timer stopped, so time passes only when a test calls Timer1_Timer. ConnectAnswered and
 * FireSixteenOutputs then bring it to a linked state with filled outputs, and the ErrorBox
 * functions read back what the prompter recorded.
 */
#include "testenv.h"

#include "configcore/parserctl.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace vcfg::test {

QString ShotDir() {
    QString d = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
    if (d.isEmpty()) d = QStringLiteral(VANTOR_DEFAULT_SCREENSHOT_DIR);
    QDir().mkpath(d);
    return d;
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
    p.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    // setColor without a group sets every group, so the disabled colours must come after the plain
    // ones or be overwritten.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

namespace {
struct Output {
    const char16_t* name;
    const char16_t* comment;
    int type;
    int value;
};
// Row i belongs to channel i + 1; the rows include a negative value, a five-digit one and an empty
// comment.
const Output kOutputs[16] = {
    {u"Engine Speed", u"rpm, 0-8000", 2, 2450},
    {u"Vehicle Speed", u"km/h", 4, 87},
    {u"Coolant Temperature", u"deg C, -40 to 215", 8, 92},
    {u"Throttle Position", u"percent", 4, 23},
    {u"Intake Air Temp", u"deg C", 8, 31},
    {u"Fuel Level", u"percent of tank", 4, 64},
    {u"Manifold Pressure", u"kPa absolute", 2, 101},
    {u"Battery Voltage", u"mV", 8, 13850},
    {u"Oil Pressure", u"kPa", 4, 310},
    {u"Transmission Temp", u"deg C", 8, 78},
    {u"Turbo Boost", u"kPa gauge", 2, -12},
    {u"Lambda", u"ratio x 1000", 4, 998},
    {u"Wheel Speed FL", u"km/h", 2, 86},
    {u"Wheel Speed FR", u"km/h", 2, 87},
    {u"Uninitialized Output", u"", 3, 0},
    {u"Brake Pressure", u"bar x 10", 8, 0},
};
} // namespace

void ConfigTest::ConnectAnswered(Form1& w) {
    // Set before the click, so that no ping of the connection goes unanswered.
    fake->answerPings = true;
    w.Command1_Click();
    w.Timer1_Timer();
    w.Timer1_Timer();
}

void ConfigTest::FireSixteenOutputs() {
    using host::Variant;
    for (int i = 0; i < 16; ++i) {
        const Output& o = kOutputs[i];
        // The channel goes last in each event and counts from 1: "Engine Speed" is 1, "Brake
        // Pressure" 16.
        const Variant ch(std::int32_t(i + 1));
        fake->fire(qz5::ev::Name, {Variant(o.name), ch});
        fake->fire(qz5::ev::Comments, {Variant(o.comment), ch});
        fake->fire(qz5::ev::OutputType, {Variant(std::int32_t(o.type)), ch});
        fake->fire(qz5::ev::Value, {Variant(std::int32_t(o.value)), ch});
    }
}

ConfigTest::ConfigTest() {
    // A variable that was not set reads as a null array, an empty one does not; the destructor
    // relies on this to choose between unsetting and restoring.
    savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    savedDecimalIsDot = state().DecimalIsDot;
    prompts = std::make_unique<prompt::ScriptedPrompter>();
}

ConfigTest::~ConfigTest() {
    // The window goes first, while the prompter and the redirected directory are still there for
    // whatever it does on closing.
    window.reset();
    prompts.reset();
    // The user's separator, as a test's window found it (Form_Initialize)
    // or set it.
    state().DecimalIsDot = savedDecimalIsDot;
    if (savedXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedXdg);
    // Last first, so a name set twice gets its value from before the test.
    for (auto it = savedComs.crbegin(); it != savedComs.crend(); ++it) {
        if (it->second.isNull()) qunsetenv(it->first.constData());
        else qputenv(it->first.constData(), it->second);
    }
}

void ConfigTest::PointComAt(int n, const QString& node) {
    const QByteArray name = "VANTOR_COM" + QByteArray::number(n);
    // Must be read before the variable is overwritten. Each call adds an entry, even for the same
    // n.
    savedComs.append({name, qgetenv(name.constData())});
    qputenv(name.constData(), QFile::encodeName(node));
}

void ConfigTest::WritePort(const QString& value) {
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(profile::WriteString(profile::ConfigFile(), "Communications", "COM Port", value));
}

QString ConfigTest::ConfigFileText() const {
    QFile f(profile::ConfigFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

Form1& ConfigTest::Open() {
    // A second call destroys the earlier window, and references to it end there.
    window = std::make_unique<Form1>([this](std::string*) { return MakeFakeHandle(&fake); });
    window->Timer1->stop(); // tests drive the ticks themselves
    return *window;
}

// Counts only "Dialog2" dialogs, from 0: after a message and two such dialogs, index 1 is the
// third entry shown. Past the last one the list is empty.
QStringList ConfigTest::ErrorBox(int index) const {
    int n = 0;
    for (const auto& s : prompts->shown) {
        if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == "Dialog2") {
            if (n == index) return s.labels;
            ++n;
        }
    }
    return {};
}

int ConfigTest::ErrorBoxCount() const {
    int n = 0;
    for (const auto& s : prompts->shown)
        if (s.kind == prompt::ScriptedPrompter::Shown::Dialog && s.objectName == "Dialog2") ++n;
    return n;
}

} // namespace vcfg::test
