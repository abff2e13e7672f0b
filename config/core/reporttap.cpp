/*
 * Listens to the bytes a control receives and tells of text settings whose report the control
 * drops. Attach hooks a static observer into the control's module with this object as its context;
 * Observe passes received bytes to Feed, which puts lines together and calls onReport_. The module
 * holds a plain pointer to this object, which is why the destructor detaches.
 */
#include "configcore/reporttap.h"

namespace vcfg {

namespace protocol = linkctl::protocol;

EmptyReportTap::~EmptyReportTap() { Detach(); }

bool EmptyReportTap::Attach(const host::Control& control) {
    Detach();
    // The address of the control's type information serves to find the module whose symbol is
    // wanted.
    set_ = reinterpret_cast<QZ5SetWireObserverFn>(
        host::ModuleSymbol(static_cast<const void*>(&control.typeInfo()), linkctl::kSessionWireTapSymbol));
    if (!set_) return false;
    control_ = &control;
    set_(&EmptyReportTap::Observe, this);
    return true;
}

void EmptyReportTap::Detach() {
    if (set_) set_(nullptr, nullptr);
    set_ = nullptr;
    control_ = nullptr;
}

void EmptyReportTap::Observe(void* context, int direction, std::uint64_t, const unsigned char* bytes,
                             std::size_t size) {
    if (direction == QZ5_WIRE_RECEIVED)
        static_cast<EmptyReportTap*>(context)->Feed(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

void EmptyReportTap::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        // Bytes arrive in pieces that may end in mid-line, so lines_ keeps the unfinished part
        // between calls.
        if (!lines_.feed(static_cast<std::uint8_t>(c))) continue;
        const std::string line = lines_.take();
        const protocol::Report r = protocol::ParseReport(line);
        // A text setting the control drops for want of a text: its header
        // read, the line itself counted for nothing.
        if (r.kind != protocol::ReportKind::Dropped || !r.hasHeader || r.channel < 1) continue;
        const protocol::FieldInfo* f = protocol::FieldOf(r.code);
        if (f && f->form == protocol::Form::Text && onReport_) onReport_(r.channel, r.code);
    }
}

} // namespace vcfg
