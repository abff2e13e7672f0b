#include "testenv.h"

#include <QFile>
#include <QTimer>

namespace vcfg::test {

ConfigTest::ConfigTest() {
    savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    resetState();
    setOutputEditorHook({});
    setRecordListHook({});
    setDatabaseViewHook({});
    setDatabaseUnloadHook({});
    prompts = std::make_unique<prompt::ScriptedPrompter>();
}

ConfigTest::~ConfigTest() {
    window.reset();
    prompts.reset();
    setOutputEditorHook({});
    setRecordListHook({});
    setDatabaseViewHook({});
    setDatabaseUnloadHook({});
    resetState();
    if (savedXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedXdg);
}

void ConfigTest::WritePort(const QString& value) {
    ASSERT_TRUE(profile::WriteString(profile::ConfigFile(), "Communications", "COM Port", value));
}


QString ConfigTest::ConfigFileText() const {
    QFile f(profile::ConfigFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

Form1& ConfigTest::Open() {
    window = std::make_unique<Form1>([this](std::string*) { return MakeFakeHandle(&fake); });
    window->Timer1->stop(); // tests drive the ticks themselves
    return *window;
}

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
