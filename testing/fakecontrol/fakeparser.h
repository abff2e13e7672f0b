#pragma once
// A stand-in for the device link control with the same dispatch numbers and
// events. It records every call, keeps indexed property values, and raises
// queued device events from ParseCommands, as the real control does with the
// lines it reads.
#include "host/dispatch.h"
#include "host/registry.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vcfg::test {

class FakeParser : public host::Control {
public:
    FakeParser();
    ~FakeParser() override;
    const host::TypeInfo& typeInfo() const override;

    struct Call {
        host::DispId id;
        host::InvokeKind kind;
        host::Args args;
    };
    std::vector<Call> calls;
    // Dispatch numbers of the methods called, in order.
    std::vector<host::DispId> methods() const;
    int count(host::DispId id) const;
    // Puts made, as (dispid, channel, value).
    struct Put {
        host::DispId id;
        int channel;
        host::Variant value;
    };
    std::vector<Put> puts() const;
    void clearCalls() { calls.clear(); }

    // Connect raises Connect when true, Disconnect when false.
    bool connectSucceeds = true;
    // PingIt queues a FirmwareRevision answer for the next ParseCommands.
    bool answerPings = false;
    // ReadCurrentSettings fails as a write to a lost port does: Disconnect.
    bool disconnectOnRead = false;
    // ReadCurrentSettings queues the full report: every setting of outputs
    // 1..16 from props, as the device reports it, except those named in
    // lostReports (event, channel), whose lines are lost on the way.
    bool reportOnRead = false;
    // After this many puts every further put fails as a write to a lost port
    // does: the value stored, then Disconnect. Negative: puts never fail.
    int putsBeforeLoss = -1;
    int putsMade = 0;
    // Every put that goes out queues the device's echo of it (the value as
    // put) for the next ParseCommands.
    bool echoPuts = false;
    std::set<std::pair<host::DispId, int>> lostReports;
    std::u16string firmware = u"QZ5 Firmware 2.10";

    // Events raised by the next ParseCommands, in order.
    void queue(host::DispId ev, host::Args params) { pending.push_back({ev, std::move(params)}); }
    // Raises an event now.
    void fire(host::DispId ev, host::Args params = {}) { FireEvent(ev, std::span<const host::Variant>(params)); }

    std::map<std::pair<host::DispId, int>, host::Variant> props;
    bool destroyedFlag = false;

private:
    friend struct FakeAccess;
    std::deque<std::pair<host::DispId, host::Args>> pending;
};

// A handle as the runtime would give it; *out is set to the control.
std::unique_ptr<host::ControlHandle> MakeFakeHandle(FakeParser** out);

} // namespace vcfg::test
