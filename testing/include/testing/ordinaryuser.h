#pragma once
// Programs of the build as an ordinary user runs them. Tests run as root and
// meet what an ordinary user meets by running a program under setpriv; but
// the build tree may lie in a folder only its owner may enter (a home folder
// as Debian makes them, /root), where that user can load neither the
// program nor our shared libraries. So the program, the modules it loads and
// our shared libraries are copied into a folder of their own under /tmp that
// everyone may read, and the copy is run with that folder as its library
// path. No Qt, so every test program may use it.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class OrdinaryUserCopy {
public:
    // Copies each of files (programs, modules) and every lib*.so of our
    // library folder into the new folder; error() says why when it failed.
    explicit OrdinaryUserCopy(const std::vector<std::filesystem::path>& files);
    // Removes the folder.
    ~OrdinaryUserCopy();
    OrdinaryUserCopy(const OrdinaryUserCopy&) = delete;
    OrdinaryUserCopy& operator=(const OrdinaryUserCopy&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& dir() const { return dir_; }

    // The copy of a file given to the constructor, by its original path.
    std::filesystem::path operator[](const std::filesystem::path& original) const;

    // The words that run a program as user and group 65534 without
    // supplementary groups, with the copies' libraries found first:
    // setpriv --reuid=65534 --regid=65534 --clear-groups env LD_LIBRARY_PATH=DIR
    std::vector<std::string> prefix() const;
    // The same as one line for a shell, ending in a blank.
    std::string shellPrefix() const;

private:
    std::filesystem::path dir_;
    std::string error_;
};

} // namespace testsupport
