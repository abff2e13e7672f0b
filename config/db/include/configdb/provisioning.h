#pragma once
// Provisioning reports in a team library: table "Provisioning" of a
// PostgreSQL library, made on first use, one row per unit provisioned.
#include "configdb/library.h"

#include <QJsonObject>
#include <QString>

namespace vcfg::db {

// Adds the report (vantorctl provision's JSON of one unit) as a row: the
// time, port, stable name, firmware, unit, profile path and SHA-256,
// operator, reason, verdict and step in columns of their own, the whole
// report as JSON beside them. False, with why, when it cannot be stored.
bool StoreProvisioningReport(const LibraryUrl& url, const QJsonObject& report, QString* why);

} // namespace vcfg::db
