// The parameter library's URL: how it is read, how it is shown (never with
// its password), and which of option, environment and file wins.
#include "configdb/library.h"

#include <gtest/gtest.h>

namespace {

using vcfg::db::Engine;
using vcfg::db::LibraryUrl;

struct UrlCase {
    const char* name;
    const char* text;
    bool ok;
    LibraryUrl expected;
    const char* shown; // DisplayText
};

LibraryUrl Sqlite(const char* path) {
    LibraryUrl u;
    u.path = QString::fromUtf8(path);
    return u;
}

LibraryUrl Pg(const char* user, const char* password, const char* host, int port, const char* db,
              const char* sslmode = "") {
    LibraryUrl u;
    u.engine = Engine::PostgreSQL;
    u.user = QString::fromUtf8(user);
    u.password = QString::fromUtf8(password);
    u.host = QString::fromUtf8(host);
    u.port = port;
    u.database = QString::fromUtf8(db);
    u.sslmode = QString::fromUtf8(sslmode);
    return u;
}

class LibraryUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LibraryUrls, ReadAndShown) {
    const UrlCase& c = GetParam();
    QString error;
    const std::optional<LibraryUrl> url = vcfg::db::ParseLibraryUrl(QString::fromUtf8(c.text), &error);
    ASSERT_EQ(url.has_value(), c.ok) << error.toStdString();
    if (!c.ok) {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(QLatin1String("s3cret"))); // a password is never repeated
        return;
    }
    EXPECT_TRUE(*url == c.expected);
    const QString shown = vcfg::db::DisplayText(*url);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    EXPECT_FALSE(shown.contains(QLatin1String("s3cret")));
    // What is shown reads back as the same library, less the password.
    LibraryUrl withoutPassword = *url;
    withoutPassword.password.clear();
    EXPECT_TRUE(vcfg::db::ParseLibraryUrl(shown) == withoutPassword) << shown.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryUrls,
    ::testing::Values(
        UrlCase{"default_file", "sqlite:vantor.db", true, Sqlite("vantor.db"), "sqlite:vantor.db"},
        UrlCase{"bare_path", "/srv/lib/vantor.db", true, Sqlite("/srv/lib/vantor.db"), "sqlite:/srv/lib/vantor.db"},
        UrlCase{"file_with_blank", "sqlite:my lib.db", true, Sqlite("my lib.db"), "sqlite:my lib.db"},
        UrlCase{"empty_sqlite", "sqlite:", false, {}, ""},
        UrlCase{"server", "postgresql://db.example/parts", true, Pg("", "", "db.example", 0, "parts"),
                "postgresql://db.example/parts"},
        UrlCase{"user_password_port", "postgresql://anna:s3cret@db.example:5433/parts", true,
                Pg("anna", "s3cret", "db.example", 5433, "parts"), "postgresql://anna@db.example:5433/parts"},
        UrlCase{"encoded_password", "postgresql://anna:s3cret%40%2F@db.example/parts", true,
                Pg("anna", "s3cret@/", "db.example", 0, "parts"), "postgresql://anna@db.example/parts"},
        UrlCase{"short_scheme", "postgres://h/d", true, Pg("", "", "h", 0, "d"), "postgresql://h/d"},
        UrlCase{"socket_folder", "postgresql:///parts?host=/run/postgresql", true,
                Pg("", "", "/run/postgresql", 0, "parts"), "postgresql:///parts?host=/run/postgresql"},
        UrlCase{"user_and_socket", "postgresql://anna@/parts?host=/tmp/pg&sslmode=disable", true,
                Pg("anna", "", "/tmp/pg", 0, "parts", "disable"), "postgresql://anna@/parts?host=/tmp/pg&sslmode=disable"},
        UrlCase{"password_parameter", "postgresql://h/d?user=anna&password=s3cret", true,
                Pg("anna", "s3cret", "h", 0, "d"), "postgresql://anna@h/d"},
        UrlCase{"ipv6_host", "postgresql://[::1]:5432/d", true, Pg("", "", "::1", 5432, "d"), "postgresql://[::1]:5432/d"},
        UrlCase{"no_database", "postgresql://anna:s3cret@h/", false, {}, ""},
        UrlCase{"two_path_parts", "postgresql://h/a/b", false, {}, ""},
        UrlCase{"unknown_parameter", "postgresql://h/d?options=-c%20x", false, {}, ""},
        UrlCase{"bad_port", "postgresql://h/d?port=99999", false, {}, ""},
        UrlCase{"no_authority", "postgresql:parts", false, {}, ""}),
    [](const ::testing::TestParamInfo<UrlCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(LibraryChoice, OptionThenEnvironmentThenFileThenDefault) {
    using vcfg::db::ChooseLibrary;
    EXPECT_EQ(ChooseLibrary("opt.db", "env.db", "ini.db"), QStringLiteral("opt.db"));
    EXPECT_EQ(ChooseLibrary("", "env.db", "ini.db"), QStringLiteral("env.db"));
    EXPECT_EQ(ChooseLibrary("", "", "ini.db"), QStringLiteral("ini.db"));
    EXPECT_EQ(ChooseLibrary("", " ", ""), QStringLiteral("sqlite:vantor.db"));
}

} // namespace
