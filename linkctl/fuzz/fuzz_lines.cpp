// Fuzz target over the line handler: arbitrary bytes from the device, first
// through the pure assembler and report reader (with their invariants), then
// through the control's ParseCommands with an in-memory port, split into
// reads at input-chosen places and with a handler that calls back in; and
// the decoder of the conversation over the same bytes.
#include "host/dispatch.h"
#include "linkctl/control.h"
#include "linkctl/link_state.h"
#include "linkctl/protocol.h"
#include "linkctl/serial.h"
#include "testing/fakeserial.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

using namespace linkctl;
using namespace linkctl::protocol;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Counts events and, now and then, calls back into the control from inside
// one, as a host's handler may.
class Host : public host::EventSink {
public:
    CQZ5ParserCtrl* ctrl = nullptr;
    unsigned events = 0;
    int depth = 0;
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override {
        ++events;
        check(CQZ5ParserCtrl::TypeInfoOf().event(id) != nullptr);
        check(id != eventid::Channel && id != eventid::Connect && id != eventid::Disconnect);
        if (params.size() == 2) {
            const std::int32_t channel = params[1].toI4();
            check(channel >= 1 && channel <= kLastChannel);
        }
        if (events % 7 == 0 && depth < 3) {
            ++depth;
            ctrl->ParseCommands();
            --depth;
        }
    }
};

// assembled: the line came out of the assembler (bounded, no line ends), so
// what it reports must also survive being written back.
void checkReport(const std::string& line, bool assembled) {
    if (assembled) {
        check(line.size() <= kMaxReportLine);
        check(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    }
    const Report r = ParseReport(line);
    if (r.kind == ReportKind::Dropped) return;
    check(ChannelInStore(r.channel));
    check(r.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    if (r.kind == ReportKind::FirmwareRevision) {
        check(r.channel == 0 && r.code == code::FirmwareRevision);
        return;
    }
    check(r.channel >= 1);
    const FieldInfo* f = FieldOf(r.code);
    check(f != nullptr);
    if (!assembled) return;
    // What was read, written back as the device would and read again, reads the same.
    switch (r.kind) {
    case ReportKind::Integer:
    case ReportKind::LiveValue: {
        check(f->form == Form::Integer);
        std::string again = EncodeInteger(r.channel, r.code, r.number);
        again.resize(again.size() - 2);
        const Report back = ParseReport(again);
        check(back.kind == r.kind && back.number == r.number && back.channel == r.channel);
        break;
    }
    case ReportKind::Rate: check(f->form == Form::Real); break;
    case ReportKind::Text:
    case ReportKind::Name: {
        check(f->form == Form::Text && !r.text.empty());
        // A put sends at most MaxTextLength characters; a report written
        // with fewer blanks than ours can hold a few more.
        std::string again = EncodeText(r.channel, r.code, r.text);
        again.resize(again.size() - 2);
        check(again.size() <= kMaxReportLine);
        const Report back = ParseReport(again);
        check(back.kind == r.kind && back.text == r.text.substr(0, MaxTextLength(r.channel, r.code)));
        break;
    }
    default: break;
    }
}

// The decoder of the conversation over the same bytes in both directions: it
// agrees with the control's reading, and its words never carry a raw control
// character to a terminal or a table.
void checkDecoded(std::string_view bytes) {
    const auto visible = [](const std::string& s) {
        for (const char ch : s)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
        return true;
    };
    check(visible(VisibleBytes(bytes)));
    for (const Direction dir : {Direction::Sent, Direction::Received}) {
        const DecodedLine d = DecodeLine(dir, bytes);
        check(d.direction == dir);
        check(visible(DescribeLine(d)));
        if (d.kind == LineKind::Setting || d.kind == LineKind::LiveValue) {
            check(d.hasHeader && d.channel >= 1 && d.channel <= kLastChannel && !d.field.empty());
            check(FieldOf(d.code) && FieldOf(d.code)->name == d.field);
        }
        if (d.kind == LineKind::Ping || d.kind == LineKind::PingAnswer) check(d.channel == 0 && d.code == 5);
    }
    // A received line decodes to what the control makes of it.
    LineAssembler a;
    std::size_t i = 0;
    while (i < bytes.size() && !a.feed(static_cast<std::uint8_t>(bytes[i]))) ++i;
    const Report r = ParseReport(a.line());
    const LineKind k = DecodeLine(Direction::Received, bytes).kind;
    check((r.kind == ReportKind::Dropped) == (k == LineKind::Unknown));
    check((r.kind == ReportKind::LiveValue) == (k == LineKind::LiveValue));
    check((r.kind == ReportKind::FirmwareRevision) == (k == LineKind::PingAnswer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineAssembler assembler;
    for (std::size_t i = 0; i < size; ++i)
        if (assembler.feed(data[i])) checkReport(assembler.take(), true);
    checkReport(std::string(assembler.line()), true);
    checkReport(std::string(reinterpret_cast<const char*>(data), size), false);
    checkDecoded(std::string_view(reinterpret_cast<const char*>(data), size));

    static linkctl::testing::FakeBackend port;
    static Host host;
    static CQZ5ParserCtrl* ctrl = [] {
        SetSerialBackend(&port);
        auto* c = new CQZ5ParserCtrl(); // lives for the whole run
        c->Connect();
        c->Advise(&host); // from here on only reports raise events
        return c;
    }();
    host.ctrl = ctrl;
    ctrl->SetHush(size % 2 == 1);
    // The first byte chooses where reads split the rest.
    const std::size_t step = size ? 1 + data[0] % 64 : 1;
    port.steps.clear(); // what one input made the control do, not the run's
    port.written.clear();
    for (std::size_t i = 0; i < size; i += step)
        port.incoming.emplace_back(reinterpret_cast<const char*>(data) + i, std::min(step, size - i));
    while (!port.incoming.empty()) ctrl->ParseCommands();
    return 0;
}
