#pragma once
#include "host/variant.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A 64-bit result held inside the range of int rather than wrapped.
inline int SaturatedInt(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Edges too far apart to measure in an int saturate.
    int width() const { return SaturatedInt(std::int64_t{right} - left); }
    int height() const { return SaturatedInt(std::int64_t{bottom} - top); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Standard ambient property numbers a control may ask its site for.
namespace ambient {
inline constexpr int BackColor = -701;
inline constexpr int DisplayName = -702;
inline constexpr int Font = -703;
inline constexpr int ForeColor = -704;
inline constexpr int UserMode = -709;
inline constexpr int Palette = -726;
} // namespace ambient

// What a host gives a control. A control never opens a window by itself: it
// asks its site, and the site decides how a message is shown (a Qt box, a
// line on a terminal, a recording in a test). Every call is synchronous.
class Site {
public:
    virtual ~Site() = default;
    // A modal box with an OK button. Returns when the user has closed it.
    virtual void ShowMessage(const std::u16string& text, const std::u16string& caption) = 0;
    // A modal about box of the control; the default shows the text as a
    // message box (ShowMessage) under the caption.
    virtual void ShowAbout(const std::u16string& caption, const std::u16string& text) { ShowMessage(text, caption); }
    virtual void SetModified() {}
    virtual void Invalidate() {}
    // Synchronous repaint (a refresh, not a deferred redraw).
    virtual void Refresh() { Invalidate(); }
    virtual std::optional<Rect> RectInContainer() { return std::nullopt; }
    virtual bool SetRectInContainer(const Rect&) { return false; }
    virtual bool SetControlSize(int /*width*/, int /*height*/) { return false; }
    virtual std::optional<Variant> Ambient(int /*dispid*/) { return std::nullopt; }
    // The ambient palette (ambient::Palette), which no Variant carries: its
    // entries in order, empty when the container supplies none.
    virtual std::vector<Color> AmbientPalette() { return {}; }

    // Services of visual controls (see host/view.h). The defaults suit a
    // host without windows: no timers, no pointer, never active in place.

    // Starts (or restarts) a window timer of the control; its ticks arrive
    // through View::TimerTick. Returns the id the timer runs under, 0 when no
    // timer could be started.
    virtual int SetTimer(int /*id*/, int /*periodMs*/) { return 0; }
    virtual void KillTimer(int /*id*/) {}
    // Where the pointer is now, in the control's client coordinates.
    virtual std::optional<Point> PointerPosition() { return std::nullopt; }
    // True while the control is active in place in its container, so that it
    // may move itself there.
    virtual bool InPlaceActive() { return false; }
};

} // namespace host
