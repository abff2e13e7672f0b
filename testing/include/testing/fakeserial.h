#pragma once
// The one in-memory serial backend of the link control's tests, benchmark
// and fuzzer: reads hand out queued chunks, writes are kept, any step fails
// with any code on request, and every call is listed in order.
#include "linkctl/serial.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace linkctl::testing {

enum class Step { Holders, Open, Close, Queues, Build, Apply, Timeouts, Write, Read, DiscardInput, DiscardOutput };

class FakeBackend : public SerialBackend {
public:
    // A step fails with this code until cleared.
    std::map<Step, int> failures;
    // Chunks handed out one per read call.
    std::deque<std::string> incoming;
    // Other processes that have the port open.
    std::vector<PortHolder> holders;
    // Output: with drains false the line never takes what a write queues
    // (a device holding CTS off): the write queues at most `room` bytes in
    // all and times out. letGo() is the device taking the queue after all.
    bool drains = true;
    std::size_t room = std::string::npos;
    std::string queued;
    void letGo() {
        written += queued;
        queued.clear();
    }

    std::vector<std::string> opened;
    std::vector<Step> steps;
    std::string written;
    int closes = 0;
    std::size_t queueIn = 0, queueOut = 0;
    LineSettings applied;
    Timeouts timeouts;
    bool held = false;

    int findHolders(const std::string&, std::vector<PortHolder>& out) override {
        steps.push_back(Step::Holders);
        out = holders;
        return failure(Step::Holders);
    }
    int open(const std::string& name, Handle& h) override {
        steps.push_back(Step::Open);
        opened.push_back(name);
        if (int e = failure(Step::Open)) return e;
        h = 7;
        held = true;
        return syserr::Success;
    }
    int close(Handle) override {
        steps.push_back(Step::Close);
        ++closes;
        held = false;
        return failure(Step::Close);
    }
    int setQueueSizes(Handle, std::size_t in, std::size_t out) override {
        steps.push_back(Step::Queues);
        queueIn = in;
        queueOut = out;
        return failure(Step::Queues);
    }
    int buildLineSettings(Handle, std::string_view mode, LineSettings& s) override {
        steps.push_back(Step::Build);
        if (int e = failure(Step::Build)) return e;
        return ParseModeString(mode, s);
    }
    int applyLineSettings(Handle, const LineSettings& s) override {
        steps.push_back(Step::Apply);
        applied = s;
        return failure(Step::Apply);
    }
    int applyTimeouts(Handle, const Timeouts& t) override {
        steps.push_back(Step::Timeouts);
        timeouts = t;
        return failure(Step::Timeouts);
    }
    int write(Handle, std::span<const std::uint8_t> bytes) override {
        steps.push_back(Step::Write);
        if (int e = failure(Step::Write)) return e;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (drains) {
            written += text;
            return syserr::Success;
        }
        queued += text.substr(0, room == std::string::npos ? text.size() : room - std::min(room, queued.size()));
        return syserr::SemTimeout;
    }
    int read(Handle, std::span<std::uint8_t> buffer, std::size_t& got) override {
        got = 0;
        if (int e = failure(Step::Read)) return e;
        if (incoming.empty()) return syserr::Success;
        std::string& chunk = incoming.front();
        got = std::min(chunk.size(), buffer.size());
        std::copy_n(chunk.begin(), got, buffer.begin());
        chunk.erase(0, got);
        if (chunk.empty()) incoming.pop_front();
        return syserr::Success;
    }
    int discardInput(Handle) override {
        steps.push_back(Step::DiscardInput);
        if (int e = failure(Step::DiscardInput)) return e;
        incoming.clear();
        return syserr::Success;
    }
    int discardOutput(Handle) override {
        steps.push_back(Step::DiscardOutput);
        if (int e = failure(Step::DiscardOutput)) return e;
        queued.clear();
        return syserr::Success;
    }

private:
    int failure(Step s) const {
        const auto it = failures.find(s);
        return it == failures.end() ? syserr::Success : it->second;
    }
};

} // namespace linkctl::testing
