#pragma once
// Runs a program with extra environment variables, feeds it standard input
// and collects its standard output, without a shell in between.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace linkctl::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                const std::string& input) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.contains(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
    }
    for (const auto& [k, v] : env) envStrings.push_back(k + '=' + v);
    std::vector<char*> envp, args;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    ::signal(SIGPIPE, SIG_IGN); // a program that ends early must not end the test
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ProcessResult r;
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return r;
    }
    // Interleave writing and reading so neither pipe can fill up and stall.
    std::size_t sent = 0;
    if (input.empty()) { ::close(in[1]); in[1] = -1; }
    for (;;) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        if (::poll(p, in[1] >= 0 ? 2 : 1, 30000) <= 0) break;
        if (in[1] >= 0 && (p[1].revents & (POLLOUT | POLLERR))) {
            const ssize_t n = ::write(in[1], input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (n < 0 || sent == input.size()) { ::close(in[1]); in[1] = -1; }
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            r.out.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (in[1] >= 0) ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace linkctl::testing
