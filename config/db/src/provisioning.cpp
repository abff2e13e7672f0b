/*
 * Stores one provisioning report as a row of the "Provisioning" table in a PostgreSQL library,
 * making the table on first use. Each call opens a connection of its own, creates the table if it
 * is absent, inserts the row and drops the connection again. The fields worth querying get their
 * own columns, while the whole report is kept beside them as JSON. Failures come back as false
 * with a text.
 */
#include "configdb/provisioning.h"

#include "recordset_p.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace vcfg::db {

namespace {

// Every statement is fixed text; the report's values go in as bound values.
const char kCreate[] = "CREATE TABLE IF NOT EXISTS \"Provisioning\" ("
                       "\"ID\" bigserial PRIMARY KEY, \"Time\" timestamptz NOT NULL, \"Port\" text NOT NULL, "
                       "\"ById\" text, \"Firmware\" text, \"Unit\" integer NOT NULL, \"Profile\" text NOT NULL, "
                       "\"ProfileSHA256\" text NOT NULL, \"Operator\" text, \"Reason\" text, "
                       "\"Verdict\" text NOT NULL, \"Step\" text NOT NULL, \"Report\" jsonb NOT NULL)";
// The column order here and the order of the addBindValue calls below must stay the same, since
// the marks are matched by position.
const char kInsert[] = "INSERT INTO \"Provisioning\" (\"Time\", \"Port\", \"ById\", \"Firmware\", \"Unit\", "
                       "\"Profile\", \"ProfileSHA256\", \"Operator\", \"Reason\", \"Verdict\", \"Step\", \"Report\") "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS jsonb))";

// A missing or non-text member becomes a typed null, so the column holds NULL and not an empty
// text.
QVariant TextOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? QVariant(v.toString()) : QVariant(QMetaType::fromType<QString>());
}

} // namespace

// The reason is written through why without a check, so the caller must pass a valid pointer.
bool StoreProvisioningReport(const LibraryUrl& url, const QJsonObject& report, QString* why) {
    if (url.engine != Engine::PostgreSQL) {
        *why = QStringLiteral("reports are stored in a PostgreSQL library only");
        return false;
    }
    static std::atomic<int> serial{0};
    // Qt keeps connections by name, and reusing a name replaces the earlier one; the atomic
    // counter keeps concurrent calls apart.
    const QString conn = QStringLiteral("vantor-provisioning-%1").arg(serial++);
    bool stored = false;
    {
        // The handle and the query live in this block so that both are gone before removeDatabase,
        // which needs the connection out of use.
        QSqlDatabase db = detail::Connect(url, conn);
        QSqlQuery q(db);
        if (!db.isOpen()) {
            *why = db.lastError().text().trimmed();
        } else if (!q.exec(QString::fromLatin1(kCreate))) {
            *why = q.lastError().text().trimmed();
        } else {
            const QJsonObject profile = report.value(QStringLiteral("profile")).toObject();
            q.prepare(QString::fromLatin1(kInsert));
            q.addBindValue(report.value(QStringLiteral("time")).toString());
            q.addBindValue(report.value(QStringLiteral("port")).toString());
            q.addBindValue(TextOf(report, "byId"));
            q.addBindValue(TextOf(report, "firmware"));
            q.addBindValue(report.value(QStringLiteral("unit")).toInt());
            q.addBindValue(profile.value(QStringLiteral("path")).toString());
            q.addBindValue(profile.value(QStringLiteral("sha256")).toString());
            q.addBindValue(TextOf(report, "operator"));
            q.addBindValue(TextOf(report, "reason"));
            q.addBindValue(report.value(QStringLiteral("verdict")).toString());
            q.addBindValue(report.value(QStringLiteral("step")).toString());
            q.addBindValue(QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)));
            stored = q.exec();
            if (!stored) *why = q.lastError().text().trimmed();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return stored;
}

} // namespace vcfg::db
