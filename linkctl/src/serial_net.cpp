#include "linkctl/serial_net.h"

#include <map>
#include <memory>
#include <mutex>

namespace linkctl {

namespace {

using Handle = SerialBackend::Handle;

// A network port's handle is its socket's descriptor, so handles of the two
// backends never collide.
class NetworkBackend final : public SerialBackend {
public:
    int findHolders(const std::string&, std::vector<PortHolder>& holders) override {
        holders.clear(); // the server answers for its own clients at open
        return syserr::Success;
    }

    int open(const std::string& name, Handle& handle) override {
        handle = kNoHandle;
        const std::optional<net::Address> address = net::ParseAddress(ResolvePortName(name));
        if (!address) return syserr::FileNotFound;
        auto link = std::make_unique<net::Link>();
        net::Outcome o = link->connect(*address, net::kConnectTimeoutMs, net::ConfiguredCaFile());
        if (o.ok()) o = link->settle();
        if (!o.ok()) return net::ErrorOfOutcome(o);
        handle = link->fd();
        std::lock_guard lock(mutex_);
        links_[handle] = Entry{std::move(link), {}, {}};
        return syserr::Success;
    }

    int close(Handle handle) override {
        std::lock_guard lock(mutex_);
        return links_.erase(handle) ? syserr::Success : syserr::InvalidHandle;
    }

    int setQueueSizes(Handle handle, std::size_t, std::size_t) override {
        return with(handle, [](Entry&) { return syserr::Success; });
    }

    int buildLineSettings(Handle handle, std::string_view mode, LineSettings& settings) override {
        return with(handle, [&](Entry& e) {
            // The far end's current settings are not asked for: the mode
            // string names every one that is sent.
            e.settings = LineSettings{};
            const int r = ParseModeString(mode, e.settings);
            if (r == syserr::Success) settings = e.settings;
            return r;
        });
    }

    int applyLineSettings(Handle handle, const LineSettings& s) override {
        return with(handle, [&](Entry& e) {
            // Refused or unanswered settings are tolerated: many servers fix
            // the line in their own configuration. The doctor reports them.
            e.report = e.link->setLine(s.baudRate, s.dataBits);
            return e.link->gone() ? syserr::IoDevice : syserr::Success;
        });
    }

    int applyTimeouts(Handle handle, const Timeouts& t) override {
        return with(handle, [&](Entry& e) {
            e.timeouts = t;
            return syserr::Success;
        });
    }

    int write(Handle handle, std::span<const std::uint8_t> bytes) override {
        return with(handle, [&](Entry& e) {
            std::uint64_t limit =
                std::uint64_t{e.timeouts.writeTotalMultiplier} * bytes.size() + e.timeouts.writeTotalConstant;
            if (limit == 0) limit = 10 + 10 * bytes.size(); // never without bound
            return e.link->write(bytes, static_cast<int>(std::min<std::uint64_t>(limit, 1u << 30)));
        });
    }

    int read(Handle handle, std::span<std::uint8_t> buffer, std::size_t& got) override {
        got = 0;
        return with(handle, [&](Entry& e) { return e.link->read(buffer, got); });
    }

    int discardInput(Handle handle) override {
        return with(handle, [](Entry& e) { return e.link->discardInput(); });
    }

    int discardOutput(Handle handle) override {
        return with(handle, [](Entry& e) { return e.link->discardOutput(); });
    }

    std::optional<net::LineReport> report(Handle handle) {
        std::lock_guard lock(mutex_);
        const auto it = links_.find(handle);
        if (it == links_.end()) return std::nullopt;
        return it->second.report;
    }

private:
    struct Entry {
        std::unique_ptr<net::Link> link;
        LineSettings settings;
        net::LineReport report;
        Timeouts timeouts{0, 0, 0, 10, 10};
    };

    template <class F>
    int with(Handle handle, F&& f) {
        std::lock_guard lock(mutex_);
        const auto it = links_.find(handle);
        return it == links_.end() ? syserr::InvalidHandle : f(it->second);
    }

    std::mutex mutex_;
    std::map<Handle, Entry> links_;
};

NetworkBackend& networkBackend() {
    static NetworkBackend b;
    return b;
}

class RoutingBackend final : public SerialBackend {
public:
    int findHolders(const std::string& name, std::vector<PortHolder>& holders) override {
        return of(name).findHolders(name, holders);
    }
    int open(const std::string& name, Handle& handle) override {
        SerialBackend& b = of(name);
        const int e = b.open(name, handle);
        if (e == syserr::Success) {
            std::lock_guard lock(mutex_);
            owner_[handle] = &b;
        }
        return e;
    }
    int close(Handle handle) override {
        SerialBackend& b = owner(handle);
        {
            std::lock_guard lock(mutex_);
            owner_.erase(handle);
        }
        return b.close(handle);
    }
    int setQueueSizes(Handle h, std::size_t in, std::size_t out) override { return owner(h).setQueueSizes(h, in, out); }
    int buildLineSettings(Handle h, std::string_view mode, LineSettings& s) override {
        return owner(h).buildLineSettings(h, mode, s);
    }
    int applyLineSettings(Handle h, const LineSettings& s) override { return owner(h).applyLineSettings(h, s); }
    int applyTimeouts(Handle h, const Timeouts& t) override { return owner(h).applyTimeouts(h, t); }
    int write(Handle h, std::span<const std::uint8_t> bytes) override { return owner(h).write(h, bytes); }
    int read(Handle h, std::span<std::uint8_t> buffer, std::size_t& got) override {
        return owner(h).read(h, buffer, got);
    }
    int discardInput(Handle h) override { return owner(h).discardInput(h); }
    int discardOutput(Handle h) override { return owner(h).discardOutput(h); }

private:
    static SerialBackend& of(const std::string& name) {
        if (net::IsNetworkTarget(ResolvePortName(name))) return networkBackend();
        return PosixSerialBackend();
    }
    SerialBackend& owner(Handle h) {
        std::lock_guard lock(mutex_);
        const auto it = owner_.find(h);
        return it == owner_.end() ? PosixSerialBackend() : *it->second;
    }
    std::mutex mutex_;
    std::map<Handle, SerialBackend*> owner_;
};

} // namespace

SerialBackend& NetworkSerialBackend() { return networkBackend(); }

SerialBackend& SystemSerialBackend() {
    static RoutingBackend b;
    return b;
}

std::optional<net::LineReport> NetworkLineReport(SerialBackend::Handle handle) {
    return networkBackend().report(handle);
}

} // namespace linkctl
