/*
 * Copies the given files and the shared libraries of VANTOR_TEST_LIBRARY_DIR into one new folder
 * that any user can read and run from. The constructor does all the copying and stops at the first
 * failure, with the reason in error_; the destructor removes the folder. operator[] finds a copy
 * by its file name alone, and the prefixes start a command under another user id with the copied
 * libraries.
 */
#include "testing/ordinaryuser.h"

#include <cstdlib>
#include <system_error>

#ifndef VANTOR_TEST_LIBRARY_DIR
#error "VANTOR_TEST_LIBRARY_DIR must name the folder of our shared libraries"
#endif

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr fs::perms kEveryoneMayRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;

bool IsOurLibrary(const fs::path& p) {
    const std::string name = p.filename().string();
    // Versioned names pass too: libx.so.1 does, x.so does not.
    return name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos;
}

} // namespace

OrdinaryUserCopy::OrdinaryUserCopy(const std::vector<fs::path>& files) {
    // /tmp itself, not TMPDIR: that may lie in the owner's folder too.
    std::string pattern = "/tmp/vantor-ordinary-user-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error_ = "cannot make a folder in /tmp";
        return;
    }
    dir_ = pattern;
    std::error_code ec;
    // mkdtemp makes the folder with mode 0700, which would keep the other user out.
    fs::permissions(dir_, kEveryoneMayRun, ec);
    std::vector<fs::path> all = files;
    for (const fs::directory_entry& e : fs::directory_iterator(VANTOR_TEST_LIBRARY_DIR, ec))
        if (e.is_regular_file() && IsOurLibrary(e.path())) all.push_back(e.path());
    if (ec) {
        error_ = std::string("cannot list ") + VANTOR_TEST_LIBRARY_DIR + ": " + ec.message();
        return;
    }
    for (const fs::path& f : all) {
        const fs::path to = dir_ / f.filename();
        if (fs::exists(to)) continue; // a library given as a file too
        // permissions() returns nothing, so the comma hands its ec to the test.
        if (!fs::copy_file(f, to, ec) || (fs::permissions(to, kEveryoneMayRun, ec), ec)) {
            error_ = "cannot copy " + f.string() + ": " + ec.message();
            return;
        }
    }
}

OrdinaryUserCopy::~OrdinaryUserCopy() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

fs::path OrdinaryUserCopy::operator[](const fs::path& original) const { return dir_ / original.filename(); }

std::vector<std::string> OrdinaryUserCopy::prefix() const {
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "LD_LIBRARY_PATH=" + dir_.string()};
}

std::string OrdinaryUserCopy::shellPrefix() const {
    std::string line;
    // Quoting holds because no word contains a single quote; the trailing space lets a command
    // follow directly.
    for (const std::string& word : prefix()) line += "'" + word + "' ";
    return line;
}

} // namespace testsupport
