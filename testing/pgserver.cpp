#include "testing/pgserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport::pg {

namespace {

// Runs pg-test-server; its standard output, or nullopt after a failure.
std::optional<QString> Script(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(VANTOR_PG_TEST_SERVER), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pg-test-server " << args.join(' ').toStdString() << " failed:\n"
                      << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The server this process started itself, stopped when the tests end.
class OwnServer : public ::testing::Environment {
public:
    QString url;
    void TearDown() override {
        if (!url.isEmpty()) Script({QStringLiteral("stop"), dir.path() + QStringLiteral("/pg")});
        url.clear();
    }
    QTemporaryDir dir;
};
OwnServer* g_own = nullptr;

// The socket folder and the database of a URL the script printed
// ("postgresql://vantor@/NAME?host=DIR").
struct Target {
    QString host;
    QString database;
};
Target TargetOf(const QString& url) {
    const QUrl u(url);
    return {QUrlQuery(u).queryItemValue(QStringLiteral("host")), u.path().mid(1)};
}

// Runs one statement on the server's own database.
bool Admin(const QString& statement) {
    const QString conn = QStringLiteral("test-pg-admin");
    bool ok = false;
    {
        const Target t = TargetOf(ServerUrl());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
        db.setHostName(t.host);
        db.setUserName(QStringLiteral("vantor"));
        db.setDatabaseName(t.database);
        if (!db.open()) {
            ADD_FAILURE() << "test server: " << db.lastError().text().toStdString();
        } else {
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok) ADD_FAILURE() << statement.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

} // namespace

QString ServerUrl() {
    const QString given = qEnvironmentVariable("VANTOR_TEST_PG");
    if (!given.isEmpty()) return given;
    if (!g_own) {
        g_own = new OwnServer;
        ::testing::AddGlobalTestEnvironment(g_own); // gtest owns it and tears it down at the end
    }
    if (g_own->url.isEmpty() && g_own->dir.isValid()) {
        // The server's own user must reach its folder inside this one.
        QFile::setPermissions(g_own->dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ExeGroup | QFile::ExeOther);
        if (const auto url = Script({QStringLiteral("start"), g_own->dir.path() + QStringLiteral("/pg")}))
            g_own->url = *url;
    }
    if (g_own->url.isEmpty()) ADD_FAILURE() << "no PostgreSQL test server";
    return g_own->url;
}

QString CreateDatabase() {
    static int serial = 0;
    const QString server = ServerUrl();
    if (server.isEmpty()) return {};
    const QString name = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // Names are made here, never taken from input.
    if (!Admin(QStringLiteral("CREATE DATABASE \"%1\"").arg(name))) return {};
    QUrl url(server);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

void DropDatabase(const QString& url) {
    if (url.isEmpty()) return;
    Admin(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(TargetOf(url).database));
}

} // namespace testsupport::pg
