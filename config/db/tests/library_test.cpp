// The parameter library's URL: how it is read, how it is shown (never with
// its password), and which of option, environment and file wins.
#include "configdb/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// Where an installed program's library is when nothing names one: the
// working folder's vantor.db first, else the user's own copy of the sample.
enum class Expect { Chosen, WorkingFolder, UserFile };
struct ResolveCase {
    const char* name;
    const char* chosen;
    bool workingFolderDb;
    bool installed; // the shipped sample is there
    bool userFileBefore;
    Expect expected;
    bool made; // the sample copied on this call
};

class LibraryResolution : public ::testing::TestWithParam<ResolveCase> {};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_P(LibraryResolution, PicksAndMakes) {
    const ResolveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.filePath("work"), sample = dir.filePath("share/vantor.db");
    const QString user = dir.filePath("data/vantor/vantor.db");
    QDir().mkpath(work);
    QDir().mkpath(dir.filePath("share"));
    if (c.workingFolderDb) WriteFile(work + "/vantor.db", "working folder");
    if (c.installed) {
        WriteFile(sample, "sample");
        // Installed files are read-only; the user's copy must not be.
        QFile::setPermissions(sample, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    if (c.userFileBefore) {
        QDir().mkpath(QFileInfo(user).absolutePath());
        WriteFile(user, "the user's records");
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(work);
    const vcfg::db::LibraryChoice got =
        vcfg::db::ResolveLibrary(QString::fromUtf8(c.chosen), c.installed ? sample : QString(), user);
    QDir::setCurrent(before);

    switch (c.expected) {
    case Expect::Chosen: EXPECT_EQ(got.url, QString::fromUtf8(c.chosen)); break;
    case Expect::WorkingFolder: EXPECT_EQ(got.url, QStringLiteral("sqlite:vantor.db")); break;
    case Expect::UserFile: EXPECT_EQ(got.url, QStringLiteral("sqlite:") + user); break;
    }
    EXPECT_EQ(got.madeFrom, c.made ? sample : QString());
    if (c.made) {
        EXPECT_EQ(ReadFile(user), QByteArray("sample"));
        EXPECT_TRUE(QFileInfo(user).isWritable()) << "the user's library must take changes";
        EXPECT_FALSE(QFileInfo::exists(user + ".part"));
    } else if (c.userFileBefore) {
        EXPECT_EQ(ReadFile(user), QByteArray("the user's records")) << "an existing library is never replaced";
    } else {
        EXPECT_FALSE(QFileInfo::exists(user)) << "nothing is made unless the user's library is used";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryResolution,
    ::testing::Values(
        //           name                     chosen              cwd db installed user before  expected               made
        ResolveCase{"named_library_wins",      "postgresql://h/d", false, true,  false, Expect::Chosen,        false},
        ResolveCase{"named_default_wins",      "sqlite:vantor.db", false, true,  false, Expect::Chosen,        false},
        ResolveCase{"working_folder_first",    "",                 true,  true,  false, Expect::WorkingFolder, false},
        ResolveCase{"build_tree_has_no_sample","",                 false, false, false, Expect::WorkingFolder, false},
        ResolveCase{"first_use_copies_sample", "",                 false, true,  false, Expect::UserFile,      true},
        ResolveCase{"later_use_keeps_file",    "",                 false, true,  true,  Expect::UserFile,      false}),
    [](const ::testing::TestParamInfo<ResolveCase>& i) { return std::string(i.param.name); });
// clang-format on

} // namespace
