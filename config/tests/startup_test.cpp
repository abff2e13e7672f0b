// What the configurator loads before its first paint, from the loader's own
// record of the files it opens (LD_DEBUG=files, on standard error).
#include "simlink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vcfg::test {
namespace {

TEST(Start, NoImageFormatPluginIsLoadedBeforeTheFirstPaint) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A stored port: no port dialog.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/vantor")));
    QFile ini(home.filePath("config/vantor/VantorConfig.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Communications]\nCOM Port= 1\n");
    ini.close();
    QProcessEnvironment env = IsolatedEnvironment(home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VANTOR_FIRST_PAINT", "exit");
    env.insert("LD_DEBUG", "files");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home.path());
    app.start(BinDir() + "/VantorConfig", {});
    ASSERT_TRUE(app.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << err.right(2000).toStdString();
    ASSERT_TRUE(out.contains("first-paint-ns ")) << out.toStdString();
    // The menu bar's icon was read by format guessing once, which loads and
    // asks every plugin first.
    EXPECT_FALSE(err.contains("/imageformats/")) << "an image-format plugin was loaded at start";
}

} // namespace
} // namespace vcfg::test
