// Where a program finds the suite's files: beside itself in the build tree,
// in the installed folders relative to itself under any prefix.
#include "host/location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a test a scratch tree with nothing in it but bin, so the installed module folder is
// missing until the test creates it. The process id in the name keeps test programs running side
// by side apart, and clearing the folder first drops what an earlier run with the same id left
// behind.
class Location : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor-layout-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Location, WithoutTheInstalledModuleFolderEverythingIsBesideTheProgram) {
    const host::InstallLayout l = host::LayoutFor(root / "bin");
    EXPECT_FALSE(l.installed);
    EXPECT_EQ(l.moduleDir, root / "bin");
    EXPECT_EQ(l.dataDir, root / "bin");
    EXPECT_TRUE(l.systemRegistry.empty()) << "a build tree has no system registry";
}

TEST_F(Location, AnInstalledTreeIsFoundRelativeToTheProgramUnderAnyPrefix) {
    for (const fs::path& prefix : {root / "usr", root / "opt" / "vantor"}) {
        SCOPED_TRACE(prefix.string());
        fs::create_directories(prefix / "bin");
        fs::create_directories((prefix / "bin" / VANTOR_BIN_TO_MODULES).lexically_normal());
        const host::InstallLayout l = host::LayoutFor(prefix / "bin");
        EXPECT_TRUE(l.installed);
        EXPECT_EQ(l.moduleDir, (prefix / "bin" / VANTOR_BIN_TO_MODULES).lexically_normal());
        EXPECT_EQ(l.dataDir, (prefix / "bin" / VANTOR_BIN_TO_DATA).lexically_normal());
        // Architecture-dependent (module paths): beside the modules, never under share/.
        EXPECT_EQ(l.systemRegistry, l.moduleDir / "registry");
        // The folders stay inside the prefix.
        EXPECT_EQ(l.moduleDir.string().rfind(prefix.string(), 0), 0u);
        EXPECT_EQ(l.dataDir.string().rfind(prefix.string(), 0), 0u);
    }
}

TEST(RunningProgram, TheTestProgramRunsFromTheBuildTree) {
    const host::InstallLayout& l = host::Layout();
    EXPECT_FALSE(l.installed);
    // On Linux this link names the running executable, which gives an expected folder independent
    // of the working folder.
    EXPECT_EQ(l.programDir, fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(l.moduleDir, l.programDir);
}

} // namespace
