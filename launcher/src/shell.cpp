// Platform-neutral half of the shell layer: the failure texts and path joining.
#include "shell.h"

#include <QDir>

#include <array>
#include <cstdint>

namespace launcher {

namespace {
// Indexed by code; codes 0 to 31 only, empty entries have no text.
constexpr std::array<const char*, 32> kShellTexts = [] {
    std::array<const char*, 32> t{};
    t[0] = "System was out of memory, executable file was corrupt, or relocations were invalid.";
    t[2] = "File was not found.";
    t[3] = "Path was not found.";
    t[5] = "Attempt was made to dynamically link to a task, or there was a sharing or network-protection "
           "error.";
    t[6] = "Library required separate data segments for each task.";
    t[8] = "There was insufficient memory to start the application.";
    t[10] = "Windows version was incorrect.";
    t[11] = "Executable file was invalid. Either it was not a Windows application, or there was an error "
            "in the .exe image.";
    t[12] = "Application was designed for a different operating system.";
    t[13] = "Application was designed for MS-DOS 4.0.";
    t[14] = "Type of executable file was unknown.";
    t[15] = "Attempt was made to load a real-mode application (developed for an earlier version of "
            "Windows).";
    t[16] = "Attempt was made to load a second instance of an executable file containing multiple data "
            "segments that were not marked read-only.";
    t[19] = "Attempt was made to load a compressed executable file. The file must be decompressed before "
            "it can be loaded.";
    t[20] = "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this "
            "application was corrupt.";
    t[21] = "Application requires Microsoft Windows 32-bit extensions.";
    t[31] = "There is no association for the specified file type"; // no full stop, as users have seen it
    return t;
}();
} // namespace

std::optional<QString> shellErrorText(int code) {
    // Unsigned on purpose: a negative code is a huge number and has no text.
    const auto index = static_cast<std::uint32_t>(code);
    if (index >= kShellTexts.size() || !kShellTexts[index]) return std::nullopt;
    return QString::fromLatin1(kShellTexts[index]);
}

QString joinPath(const QString& folder, const QString& relative) {
    const QChar sep = QDir::separator();
    const QString dir = QDir::toNativeSeparators(folder);
    QString rel = QDir::toNativeSeparators(relative);
    if (dir.endsWith(sep) && rel.startsWith(sep)) rel.remove(0, 1);
    return dir + rel;
}

} // namespace launcher
