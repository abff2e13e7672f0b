#pragma once
#include "host/site.h"

#include <cstdint>

namespace host {

// Key and button flags that come with a mouse message.
namespace mk {
inline constexpr unsigned LButton = 0x1;
inline constexpr unsigned RButton = 0x2;
inline constexpr unsigned Shift = 0x4;
inline constexpr unsigned Control = 0x8;
inline constexpr unsigned MButton = 0x10;
} // namespace mk

// 32-bit pixels 0xAARRGGBB, row after row; stride counts pixels.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

struct Size {
    int width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// What a visual control offers a host that has no windows of its own (the
// test container, a headless renderer). Qt forms use the control's widget
// instead. Every call is synchronous; points are client coordinates.
class View {
public:
    virtual ~View();
    virtual Size Extent() const = 0;
    // The container has made the control this size.
    virtual void SetExtent(int width, int height) = 0;
    // Paints the control into buffer, which has the control's extent and
    // already holds what lies behind the control in its container.
    virtual void Draw(PixelBuffer& buffer) = 0;
    virtual void MouseMove(Point p, unsigned keys) = 0;
    virtual void LeftButtonDown(Point p, unsigned keys) = 0;
    virtual void LeftButtonUp(Point p, unsigned keys) = 0;
    // A timer started through Site::SetTimer has fired.
    virtual void TimerTick(int id) = 0;
    // What the container paints behind the control has changed.
    virtual void BackgroundChanged() {}
};

} // namespace host
