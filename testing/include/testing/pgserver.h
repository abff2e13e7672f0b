#pragma once
// The throw-away PostgreSQL server of the tests (testing/pg-test-server).
// Under ctest a fixture starts one server per test program and hands its URL
// over in VANTOR_TEST_PG; a test program run by hand starts its own on first
// use and stops it when the program ends. A server that cannot be started
// fails the test that needs it: never a skip.
#include <QString>

namespace testsupport::pg {

// The URL of the server's own database "vantor"; empty after a test failure
// when no server can be had.
QString ServerUrl();

// A new empty database on the server, named after this process, and its
// URL; empty after a test failure.
QString CreateDatabase();
// Drops a database CreateDatabase made.
void DropDatabase(const QString& url);

} // namespace testsupport::pg
