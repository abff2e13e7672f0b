#pragma once
// The report lines that the device link control takes in without raising an
// event (a text setting reported empty), seen on the wire through the
// session's tap of the control module. A whole read needs them: the device
// did report such a setting, only with nothing in it.
#include "host/dispatch.h"
#include "linkctl/protocol.h"
#include "linkctl/wiretap.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace vcfg {

class EmptyReportTap {
public:
    // Channel and field code of a report the control raised no event for.
    using OnReport = std::function<void(int channel, int code)>;

    explicit EmptyReportTap(OnReport onReport) : onReport_(std::move(onReport)) {}
    EmptyReportTap(const EmptyReportTap&) = delete;
    EmptyReportTap& operator=(const EmptyReportTap&) = delete;
    ~EmptyReportTap();

    // Registers with the module that made `control`, replacing an earlier
    // registration; false when that module has no session tap (then nothing
    // is seen). onReport runs inside the control's read and must not call
    // into the control.
    bool Attach(const host::Control& control);
    void Detach();
    bool attached() const { return set_ != nullptr; }
    const host::Control* control() const { return control_; }

    // Received bytes as the tap reports them, in order: assembled into lines
    // as the control assembles them and read as it reads them.
    void Feed(std::string_view bytes);

private:
    static void Observe(void* context, int direction, std::uint64_t, const unsigned char* bytes, std::size_t size);

    QZ5SetWireObserverFn set_ = nullptr;
    const host::Control* control_ = nullptr;
    OnReport onReport_;
    linkctl::protocol::LineAssembler lines_;
};

} // namespace vcfg
