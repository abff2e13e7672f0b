// vantor-memcap: runs a program under a memory bound for the tests that
// check a program does not read a file whole (/dev/zero, a huge file).
//
//   vantor-memcap --as=BYTES --rss=BYTES [--] PROGRAM [ARGS...]
//
// The program's resident memory is watched while it runs and its peak is
// taken from wait4() when it ends: above --rss it is killed (or reported)
// and vantor-memcap says so on standard error and exits 125. Otherwise the
// program's own exit status is passed on (128 + N after signal N).
//
// --as is also set as the program's address-space limit (RLIMIT_AS), so an
// unbounded read fails at once, except when this build runs under
// AddressSanitizer: its shadow memory needs terabytes of address space
// reserved, and a program started under such a limit dies before main().
// The resident bound holds in either build. Qt-free.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_MEMCAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_MEMCAP_ASAN 1
#endif
#endif

namespace {

constexpr int kOverBound = 125;

[[noreturn]] void usage() {
    std::fputs("usage: vantor-memcap --as=BYTES --rss=BYTES [--] PROGRAM [ARGS...]\n", stderr);
    std::exit(kOverBound);
}

bool byteOption(const char* arg, const char* name, unsigned long long* value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    char* end = nullptr;
    *value = std::strtoull(arg + n + 1, &end, 10);
    if (end == arg + n + 1 || *end != '\0' || *value == 0) usage();
    return true;
}

// The process's resident memory now, in bytes; 0 when it cannot be read
// (the process has just ended).
unsigned long long residentBytes(pid_t pid) {
    const std::string file = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %llu kB", &kib) == 1) break;
    std::fclose(f);
    return kib * 1024;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long long as = 0, rss = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (!byteOption(argv[i], "--as", &as) && !byteOption(argv[i], "--rss", &rss)) usage();
    }
    if (i >= argc || as == 0 || rss == 0) usage();

    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("vantor-memcap: fork");
        return kOverBound;
    }
    if (child == 0) {
#ifndef VANTOR_MEMCAP_ASAN
        const rlimit limit{as, as};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            std::perror("vantor-memcap: setrlimit");
            ::_exit(kOverBound);
        }
#endif
        ::execvp(argv[i], argv + i);
        std::fprintf(stderr, "vantor-memcap: cannot run %s: %s\n", argv[i], std::strerror(errno));
        ::_exit(kOverBound);
    }

    // A 5 ms poll: a program reading /dev/zero gains some hundred megabytes
    // between two looks at most, not gigabytes.
    bool killed = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            std::perror("vantor-memcap: wait4");
            return kOverBound;
        }
        if (!killed && residentBytes(child) > rss) {
            ::kill(child, SIGKILL);
            killed = true;
        }
        ::usleep(5000);
    }
    const unsigned long long peak = static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
    if (killed || peak > rss) {
        std::fprintf(stderr, "vantor-memcap: %s used more than %llu bytes of memory (peak %llu)%s\n", argv[i], rss,
                     peak, killed ? ", stopped" : "");
        return kOverBound;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
