#pragma once
// Runs a program with extra environment variables, feeds it standard input
// and collects its standard output, without a shell in between: all at once
// (RunProcess) or in turns (Child), for tests that act between two commands.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace linkctl::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};

class Child {
public:
    // withErrors: standard error goes into the same pipe as standard output.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          bool withErrors = false) {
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
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        if (withErrors) posix_spawn_file_actions_adddup2(&fa, out[1], 2);
        const int rc = ::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (rc != 0) pid_ = -1;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { finish(); }

    // Writes `input` while collecting output, so neither pipe can fill up and
    // stall, until all is written and, unless `until` is empty, what was read
    // ends with `until`; or the program ends, or 30 s pass without output.
    // Returns what was read.
    std::string exchange(std::string_view input, std::string_view until = {}) {
        std::string got;
        std::size_t sent = 0;
        while (out_ >= 0) {
            const bool writing = in_ >= 0 && sent < input.size();
            if (!writing && (until.empty() || got.ends_with(until))) break;
            pollfd p[2] = {{out_, POLLIN, 0}, {in_, POLLOUT, 0}};
            if (::poll(p, writing ? 2 : 1, 30000) <= 0) break;
            if (writing && (p[1].revents & (POLLOUT | POLLERR))) {
                const ssize_t n = ::write(in_, input.data() + sent, input.size() - sent);
                if (n > 0) sent += static_cast<std::size_t>(n);
                if (n < 0) closeInput();
            }
            if (p[0].revents & (POLLIN | POLLHUP)) {
                char buf[4096];
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
        }
        return got;
    }

    // Ends the input, reads the rest of the output and waits for the end.
    ProcessResult finish() {
        ProcessResult r;
        closeInput();
        if (out_ >= 0) {
            for (char buf[4096];;) {
                pollfd p{out_, POLLIN, 0};
                if (::poll(&p, 1, 30000) <= 0) break;
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0) break;
                r.out.append(buf, static_cast<std::size_t>(n));
            }
            ::close(out_);
            out_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
        }
        return r;
    }

private:
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                const std::string& input, bool withErrors = false) {
    Child child(argv, env, withErrors);
    const std::string first = child.exchange(input);
    ProcessResult r = child.finish();
    r.out = first + r.out;
    return r;
}

} // namespace linkctl::testing
