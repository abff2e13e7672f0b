// VantorConfig.ini is written whole: beside the old file, then renamed over
// it. A write that cannot finish reports failure and leaves the old file and
// no temporary. Tests run as root, who may write anywhere, so the read-only
// folder is met by a child that has become an ordinary user (as setpriv
// --reuid=65534 --regid=65534 --clear-groups does), and the full disk is a
// small tmpfs.
#include "configcore/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vcfg;

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

const QByteArray kOld = "[Communications]\nCOM Port= 2\n";

TEST(ProfileWrite, AReadOnlyFolderFailsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("VantorConfig.ini");
    put(file, kOld);
    // The folder is root's alone to write; the file itself anybody's.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
            _exit(3);
        _exit(profile::WriteString(file, "Communications", "COM Port", " 4") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write claimed success; 3: could not become another user";
    EXPECT_EQ(contents(file), kOld);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ProfileWrite, AFullDiskFailsAndKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    ASSERT_EQ(mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k"), 0)
        << "mounting a tmpfs needs root: " << std::strerror(errno);
    const QString file = dir.filePath("VantorConfig.ini");
    put(file, kOld);
    {
        QFile filler(dir.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        for (int i = 0; i < 16 && filler.write(block) == block.size() && filler.flush(); ++i) {}
    }
    EXPECT_FALSE(profile::WriteString(file, "Communications", "COM Port", QString(8192, '7')));
    EXPECT_EQ(contents(file), kOld);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
    // With room again the same write goes through.
    QFile::remove(dir.filePath("filler"));
    EXPECT_TRUE(profile::WriteString(file, "Communications", "COM Port", " 4"));
    EXPECT_EQ(profile::ReadString(file, "Communications", "COM Port"), "4");
    EXPECT_EQ(umount(mountPoint.constData()), 0);
}

} // namespace
