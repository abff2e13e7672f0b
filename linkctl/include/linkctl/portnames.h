#pragma once
// Port names and their device nodes, apart from the serial layer so that
// hosts (the configurator's port dialog, vantorctl) name the same node as the
// control without linking it: what a COM name resolves to and from where,
// and which processes hold a node. Qt-free; no port is opened here.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace linkctl {

// System error codes as the control's messages print them.
namespace syserr {
inline constexpr int Success = 0;
inline constexpr int InvalidFunction = 1; // not a serial device
inline constexpr int FileNotFound = 2;    // no such port
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;  // held by another opener
inline constexpr int InvalidHandle = 6; // no port held
inline constexpr int NotEnoughMemory = 8;
inline constexpr int GenFailure = 31; // anything without a closer code
inline constexpr int InvalidParameter = 87;
inline constexpr int BrokenPipe = 109;
inline constexpr int FilenameTooLong = 206;
inline constexpr int OperationAborted = 995;
inline constexpr int IoDevice = 1117;         // the device went away (hang-up)
inline constexpr int SemTimeout = 1121;       // a write did not finish in time
inline constexpr int PrivilegeNotHeld = 1314; // no permission to open the device
} // namespace syserr

// The one place where errno values become system error codes. Permission
// problems (EACCES, EPERM) are not "access denied": that code is kept for a
// port really held by another opener (EBUSY).
int ErrorFromErrno(int errnoValue);

// The control's module profile: $XDG_CONFIG_HOME/vantor/QZ5Parser.ini, or
// ~/.config/vantor/QZ5Parser.ini when that variable is unset, empty or not an
// absolute path.
std::filesystem::path ModuleProfilePath();

// The device node a port name such as "COM3" stands for: $VANTOR_COM3 when
// set and not empty, else key COM3 of section [Serial Ports] in the module
// profile (read by host/profile.h, as the configurator reads it), else, for
// COM followed by a number n of at least 1, /dev/ttyS<n-1>.
// Any other name that neither the environment nor the profile names gives
// the empty text.
std::string ResolvePortName(std::string_view name);

// Where a name's node came from.
enum class PortOrigin { None, Environment, Profile, Default };
struct ResolvedPort {
    std::string node; // empty when the name leads nowhere
    PortOrigin origin = PortOrigin::None;
    std::string source; // "VANTOR_COM1", the profile's path, or "default"
};
// ResolvePortName with the rule that gave the node.
ResolvedPort ResolvePortNameFrom(std::string_view name);

// A process that has a port's device node open.
struct PortHolder {
    int pid = 0;
    std::string name; // the program's name as the system lists it
    friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// The processes other than this one that have the device node `node` open,
// matched by device and inode through /proc/<pid>/fd, so every name of the
// node counts. Processes this one may not inspect are not seen. A process
// that holds the master side of the same pseudo-terminal is the line's far
// end (the device's stand-in), not another reader, and is left out.
int FindNodeHolders(const std::filesystem::path& node, std::vector<PortHolder>& holders);

} // namespace linkctl
