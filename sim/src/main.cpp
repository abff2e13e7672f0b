// vantor-sim: the device stand-in on a pseudo-terminal.
#include "host/version.h"
#include "pty_p.h"
#include "sim/device.h"
#include "sim/protocol.h"
#include "sim/shaping.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vantor::sim;

namespace {

constexpr const char* kUsage =
    "usage: vantor-sim [--link PATH] [--nvram FILE] [--firmware TEXT] [--pace]\n"
    "                  [--reject-out-of-range] [--silent-after N] [--split] [--garbage] [--no-live]\n"
    "                  [--drop-report C,K[:N]]... [--hang-after N] [--log FILE]\n"
    "Prints \"PTY <slave path>\" as its first line and acts as the device on that\n"
    "pseudo-terminal until SIGTERM, SIGINT or the end of its standard input.\n"
    "A line \"unplug\" on standard input takes the pseudo-terminal away as an\n"
    "unplugged adapter goes (with the link; prints UNPLUGGED), \"plug\" brings a\n"
    "new one back under the same link (prints PTY <slave path>).\n"
    "--drop-report C,K leaves the line of channel C, code K out of every full\n"
    "report (with :N, out of the first N only), as a line lost on the way.\n"
    "--hang-after N takes N puts of settings and then answers nothing at all.\n";

// What the command line chose: `device` is handed to the Device as it is, the rest steers main's
// own loop and output.
struct Options {
    std::string link;
    DeviceOptions device;
    bool pace = false;
    bool split = false;
    bool garbage = false;
    bool live = true;
    std::string log; // every line received from the host, appended here
};

// Never returns, so callers need no error path after it. An empty reason prints the usage alone;
// the exit code is 2 either way.
[[noreturn]] void UsageError(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "vantor-sim: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// Takes digits only, so "-3", "+3" and an empty argument end the program, as does a number
// ReadInteger cannot hold. Zero is allowed. `need` is the start of the error message.
unsigned Count(const std::string& arg, const std::string& need) {
    const auto n = ReadInteger(arg);
    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos || !n)
        UsageError(need + ", not \"" + arg + "\"");
    return static_cast<unsigned>(*n);
}

Options ParseOptions(int argc, char** argv) {
    // Starts at 1 because getopt_long leaves 0 in optopt for an unknown long option, and the
    // default case below must tell that from our own ids.
    enum {
        kLink = 1,
        kNvram,
        kFirmware,
        kPace,
        kReject,
        kSilent,
        kSplit,
        kGarbage,
        kNoLive,
        kLog,
        kDrop,
        kHang,
        kHelp
    };
    static const option longOptions[] = {
        {"link", required_argument, nullptr, kLink},
        {"nvram", required_argument, nullptr, kNvram},
        {"firmware", required_argument, nullptr, kFirmware},
        {"pace", no_argument, nullptr, kPace},
        {"reject-out-of-range", no_argument, nullptr, kReject},
        {"silent-after", required_argument, nullptr, kSilent},
        {"split", no_argument, nullptr, kSplit},
        {"garbage", no_argument, nullptr, kGarbage},
        {"no-live", no_argument, nullptr, kNoLive},
        {"log", required_argument, nullptr, kLog},
        {"drop-report", required_argument, nullptr, kDrop},
        {"hang-after", required_argument, nullptr, kHang},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    // Silences getopt's own messages; UsageError reports the mistake instead.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, "", longOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case kLink: o.link = optarg; break;
        case kNvram: o.device.nvramFile = optarg; break;
        case kFirmware:
            o.device.firmware = optarg;
            // The firmware text is sent as one line to the host, which a line end inside it would
            // break in two.
            if (o.device.firmware.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                UsageError("--firmware TEXT must not hold CR, LF or NUL");
            break;
        case kPace: o.pace = true; break;
        case kReject: o.device.rejectOutOfRange = true; break;
        case kSilent: o.device.silentAfter = Count(optarg, "--silent-after needs a whole number of pings"); break;
        case kHang: o.device.hangAfterPuts = Count(optarg, "--hang-after needs a whole number of puts"); break;
        case kSplit: o.split = true; break;
        case kGarbage: o.garbage = true; break;
        case kNoLive: o.live = false; break;
        case kLog: o.log = optarg; break;
        case kDrop: {
            const std::string arg = optarg;
            DeviceOptions::DroppedReport d;
            unsigned reports = 0;
            char rest = 0;
            // The trailing %c catches leftovers: "3,6" converts 2 fields, "3,6:2" converts 3, and
            // "3,6:2,1" converts 4 and is refused.
            const int n = std::sscanf(arg.c_str(), "%d,%d:%u%c", &d.channel, &d.code, &reports, &rest);
            // Tells "3,6" from "3,6:", which both convert 2 fields; the second promises a count
            // and lacks it. An explicit count of 0 is refused as well, since 0 stands for every
            // report in DroppedReport. The character check keeps out blanks and signs that %d
            // would take.
            const bool countGiven = arg.find(':') != std::string::npos;
            if (arg.find_first_not_of("0123456789,:") != std::string::npos || n < 2 || (countGiven ? n != 3 : n != 2) ||
                !IsOutputChannel(d.channel) || !IsSettingCode(d.code) || (countGiven && reports == 0))
                UsageError("--drop-report needs CHANNEL,CODE[:REPORTS] of a setting, not \"" + arg + "\"");
            d.reports = reports;
            o.device.dropReports.push_back(d);
            break;
        }
        // Help that was asked for goes to standard output with exit code 0, unlike UsageError.
        case kHelp: std::fputs(kUsage, stdout); std::exit(0);
        default: {
            // getopt names the option it refused in optopt: one of ours that
            // lacks its value or got one it does not take, or a short option.
            const bool takesValue = optopt == kLink || optopt == kNvram || optopt == kFirmware || optopt == kSilent ||
                                    optopt == kLog || optopt == kDrop || optopt == kHang;
            const bool ours = optopt >= kLink && optopt <= kHelp;
            UsageError(std::string(takesValue ? "missing value for "
                                   : ours     ? "no value allowed for "
                                              : "unknown option ") +
                       argv[optind - 1]);
        }
        }
    }
    // getopt_long moves plain words behind the options, so whatever is left from optind on is an
    // argument nobody takes.
    if (optind < argc) UsageError("unexpected argument " + std::string(argv[optind]));
    return o;
}

// Points `link` at `target`. An existing symbolic link (left by an earlier
// run) is replaced; anything else at that path is never touched.
bool MakeLink(const std::string& link, const std::string& target, std::string* error) {
    // lstat looks at the link itself, so a link whose old target is gone is still found and
    // replaced. If lstat fails, symlink below makes the attempt and reports any error.
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = "refusing to replace " + link + ": it exists and is not a symbolic link";
            return false;
        }
        if (::unlink(link.c_str()) != 0) {
            *error = "cannot remove the old link " + link + ": " + ErrnoText(errno);
            return false;
        }
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        *error = "cannot create the link " + link + ": " + ErrnoText(errno);
        return false;
    }
    return true;
}

// Removes the link only while it still points at our pty, so a newer
// simulator's link survives.
void RemoveLink(const std::string& link, const std::string& target) {
    // readlink adds no terminator, so the text is built from the returned length. A missing link
    // or a path that is no link gives -1 and nothing is removed.
    std::array<char, 4096> buf{};
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
    if (n > 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target) ::unlink(link.c_str());
}

// Live values: each output reports at its update rate, at most 100 per second.
struct LiveClock {
    // Differs from any positive rate, so the first one seen sets `next`.
    float rate = -1.0f;
    Clock::time_point next{};
};

// The rate must be above 0, as it is divided by. A rate of 4 gives 250 ms; 500 is capped to 100
// and gives 10 ms.
Clock::duration PeriodOf(float rate) {
    const double r = std::min(static_cast<double>(rate), 100.0);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / r));
}

} // namespace

int main(int argc, char** argv) {
    // Comes before ParseOptions, which has no version option and would exit with a usage error.
    if (host::PrintVersionIfAsked(argc, argv, "vantor-sim")) return 0;
    const Options opts = ParseOptions(argc, argv);
    // A write to a closed pipe then returns an error instead of ending the process before its link
    // is removed.
    std::signal(SIGPIPE, SIG_IGN);

    Device device(opts.device);
    std::string error;
    // Done before the pseudo-terminal is opened, so an unreadable memory file ends the run before
    // a link or a PTY line appears.
    if (!device.powerUp(&error)) {
        std::fprintf(stderr, "vantor-sim: non-volatile memory %s\n", error.c_str());
        return 1;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // The signals must be blocked to arrive through the signalfd; otherwise their default action
    // would end the process without the cleanup after the loop.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = ::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "vantor-sim: signalfd: %s\n", ErrnoText(errno).c_str());
        return 1;
    }

    FILE* log = nullptr;
    if (!opts.log.empty() && !(log = std::fopen(opts.log.c_str(), "a"))) {
        std::fprintf(stderr, "vantor-sim: --log %s: %s\n", opts.log.c_str(), ErrnoText(errno).c_str());
        return 1;
    }

    PtyPort pty;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "vantor-sim: %s\n", error.c_str());
        return 1;
    }
    if (!opts.link.empty() && !MakeLink(opts.link, pty.slavePath(), &error)) {
        std::fprintf(stderr, "vantor-sim: %s\n", error.c_str());
        return 1;
    }
    // Printed once the link exists, so whoever waits for this line can open either path. The flush
    // matters when standard output is a pipe, which is buffered.
    std::printf("PTY %s\n", pty.slavePath().c_str());
    std::fflush(stdout);

    Shaper shaper({.split = opts.split, .garbage = opts.garbage});
    OutputQueue out(opts.pace);
    LineAssembler lines;
    std::array<LiveClock, kChannelCount> live{};
    const Clock::time_point start = Clock::now();
    bool stdinOpen = true;
    bool running = true;
    std::string commands; // standard input not yet read as whole lines

    // Only queues: the bytes leave in the write loop below, when the queue says they are ready.
    auto send = [&](const std::string& line) {
        for (Segment& s : shaper.shape(line)) out.push(std::move(s));
    };

    // One pass queues the live values that are due, writes what the terminal takes, and sleeps in
    // ppoll until input, room for output or the next deadline. Then it handles signals, standard
    // input, host notices and host bytes, in that order. Answers queued at the end of a pass are
    // written near the start of the next.
    while (running) {
        const Clock::time_point now = Clock::now();

        // Live values only while a host listens and keeps up with them.
        std::optional<Clock::time_point> liveDue;
        if (opts.live && pty.hostPresent()) {
            for (int c = 1; c <= kChannelCount; ++c) {
                LiveClock& lc = live[c - 1];
                // Read afresh in each pass, so a rate the host has just put takes effect at once
                // and restarts that channel's clock.
                const float rate = device.settings()[c - 1].real(kUpdateRate);
                if (rate != lc.rate) {
                    lc.rate = rate;
                    if (rate > 0) lc.next = now + PeriodOf(rate);
                }
                // Phrased this way so that NaN counts as switched off, like 0.
                if (!(rate > 0)) continue;
                if (now >= lc.next) {
                    // With 8192 bytes or more waiting, the value is skipped, not postponed; the
                    // clock below moves on regardless.
                    if (out.pendingBytes() < 8192) {
                        const double t = std::chrono::duration<double>(now - start).count();
                        send(LiveLine(c, device.liveValue(c, t)));
                    }
                    lc.next += PeriodOf(rate);
                    // Missed values are not made up for. With a period of 100 ms and a delay of 1
                    // s, adding one period still lies in the past, so the next value is due 100 ms
                    // from now.
                    if (lc.next <= now) lc.next = now + PeriodOf(rate);
                }
                liveDue = liveDue ? std::min(*liveDue, lc.next) : lc.next;
            }
        }

        // Write what the wire may take now.
        while (pty.hostPresent()) {
            const std::string_view chunk = out.ready(Clock::now());
            if (chunk.empty()) break;
            const ssize_t n = ::write(pty.master(), chunk.data(), chunk.size());
            if (n > 0) {
                // A write may take only part of the chunk; the rest is offered again on the next
                // turn.
                out.consumed(static_cast<std::size_t>(n), Clock::now());
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A full terminal keeps its data and is retried after POLLOUT. Any other error empties
            // the queue, so the same write does not fail again in every pass.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                std::fprintf(stderr, "vantor-sim: write: %s\n", ErrnoText(errno).c_str());
                out.clear();
            }
            break;
        }

        std::vector<pollfd> fds;
        // The order is fixed, as the code below uses the indexes: 0 signals, 1 terminal, 2
        // standard input, 3 the watch for hosts coming and going.
        fds.push_back({signals, POLLIN, 0});
        fds.push_back({pty.master(), POLLIN, 0});
        const std::string_view waiting = out.ready(Clock::now());
        // Asked for only with bytes ready to go; a writable terminal would otherwise wake ppoll at
        // once, over and over.
        if (!waiting.empty()) fds[1].events |= POLLOUT;
        // poll skips a descriptor of -1, so a missing standard input is not reported again.
        fds.push_back({stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
        fds.push_back({pty.watch(), POLLIN, 0});

        std::optional<Clock::time_point> wake = liveDue;
        // The queue's next ready time counts only when nothing is ready now; bytes already waiting
        // are covered by POLLOUT.
        if (const auto r = out.nextReady(Clock::now()); r && waiting.empty()) wake = wake ? std::min(*wake, *r) : *r;
        timespec timeout{};
        // Stays null without a deadline, and ppoll then sleeps until a descriptor wakes it.
        timespec* timeoutPtr = nullptr;
        if (wake) {
            // A deadline already passed becomes 0, because ppoll refuses a negative time. 1.5 s
            // splits into 1 s and 500,000,000 ns.
            const auto left = std::max(Clock::duration::zero(), *wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        if (::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "vantor-sim: poll: %s\n", ErrnoText(errno).c_str());
            break;
        }

        // The signal itself need not be read, since the loop ends after this pass.
        if (fds[0].revents & POLLIN) running = false;

        if (fds[2].revents & POLLNVAL) {
            stdinOpen = false; // no standard input at all: run until a signal
        } else if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // End of input stops the simulator, but whole commands still buffered are carried out
            // in this pass.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) running = false;
            // A read may end in mid-command: "unp" followed by "lug\n" still makes one "unplug".
            if (n > 0) commands.append(buf, static_cast<std::size_t>(n));
            // "unplug" takes the line away (and the link with it), "plug"
            // brings a new one back under the same link.
            for (std::size_t eol; (eol = commands.find('\n')) != std::string::npos; commands.erase(0, eol + 1)) {
                const std::string command = commands.substr(0, eol);
                // Unknown words, and an "unplug" or "plug" that does not fit the present state,
                // are ignored without a message.
                if (command == "unplug" && pty.isOpen()) {
                    // Removed while the terminal is still open, as its slave path is what the link
                    // is compared with.
                    if (!opts.link.empty()) RemoveLink(opts.link, pty.slavePath());
                    pty.close();
                    out.clear();
                    std::printf("UNPLUGGED\n");
                } else if (command == "plug" && !pty.isOpen()) {
                    if (!pty.open(&error) || (!opts.link.empty() && !MakeLink(opts.link, pty.slavePath(), &error))) {
                        std::fprintf(stderr, "vantor-sim: %s\n", error.c_str());
                        running = false;
                        break;
                    }
                    // Half a line from before the unplugging must not be joined to the first bytes
                    // of the new connection.
                    lines.reset();
                    std::printf("PTY %s\n", pty.slavePath().c_str());
                }
                std::fflush(stdout);
            }
        }

        // Open/close notices before the host's bytes: an answer must never be
        // flushed away as a stale one.
        if (!pty.isOpen()) continue; // unplugged: nothing on the line
        if (fds[3].revents & POLLIN) {
            const auto changes = pty.readWatch();
            if (changes.left || changes.arrived) out.clear(); // nobody will read it
            if (changes.arrived) lines.reset();               // a new connection starts on a fresh line
        }

        if (fds[1].revents & POLLIN) {
            char buf[4096];
            // Reads at most 4096 bytes per pass; if more is waiting, the next ppoll returns at
            // once.
            const ssize_t n = ::read(pty.master(), buf, sizeof buf);
            if (n > 0) {
                lines.feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string_view line) {
                    // Logged before it is handled, so the log also holds lines the device leaves
                    // unanswered. Flushed per line, so it can be followed while the simulator
                    // runs.
                    if (log) {
                        std::fwrite(line.data(), 1, line.size(), log);
                        std::fputc('\n', log);
                        std::fflush(log);
                    }
                    for (const std::string& report : device.handleLine(line)) send(report);
                });
                // A failed store is reported here, and the simulator runs on.
                for (const std::string& w : device.takeWarnings()) std::fprintf(stderr, "vantor-sim: %s\n", w.c_str());
            }
        }
        // Drops answers queued in this pass if the host has left, so the next one does not receive
        // them.
        if (!pty.hostPresent()) out.clear();
    }

    // After an unplug the link is already gone. This point is also reached when ppoll fails, so
    // the link is removed then too.
    if (!opts.link.empty() && pty.isOpen()) RemoveLink(opts.link, pty.slavePath());
    if (log) std::fclose(log);
    return 0;
}
