// Pictile: the button's states, mouse input, hover polling and events.
#include "pictilemodel_p.h"

#include <array>

using namespace host;

namespace pictile {

namespace {

// Half-open: left ≤ x < right and top ≤ y < bottom.
bool inside(const Rect& r, Point p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

bool ignoresInput(ButtonState state) {
    return state == ButtonState::Disabled || state == ButtonState::Checked || state == ButtonState::Hidden;
}

// The parameters of MouseDown and MouseUp: the left button, the Shift and
// Ctrl keys (bit 0 and bit 1; Alt never) and the point.
std::array<Variant, 4> mouseParams(Point p, unsigned keys) {
    return {Variant(std::int16_t{1}), Variant(static_cast<std::int16_t>((keys >> 2) & 3)), Variant(std::int32_t(p.x)),
            Variant(std::int32_t(p.y))};
}

} // namespace

void PictileModel::MouseMove(Point p, unsigned keys) {
    if (!d->v.Enabled) return; // a disabled window gets no mouse messages
    ButtonState& state = d->v.State;
    if (ignoresInput(state)) return;
    const bool buttonUp = !(keys & mk::LButton);
    if (!d->hover && (state == ButtonState::Up || state == ButtonState::DownOutside) && buttonUp &&
        inside(d->hitRect, p)) {
        d->hover = true;
        d->raise(eventMouseEnter);
    }
    if (d->v.ClickableText && inside(d->textRect, p)) {
        d->captionHover = true;
        InvalidateControl();
        return;
    }
    switch (state) {
    case ButtonState::Down:
        if (!inside(d->hitRect, p)) {
            state = ButtonState::DownOutside;
            InvalidateControl();
        }
        break;
    case ButtonState::DownOutside:
        if (inside(d->hitRect, p)) {
            state = ButtonState::Down;
            InvalidateControl();
        }
        break;
    case ButtonState::Highlighted: break;
    default:
        if (buttonUp && inside(d->hitRect, p)) {
            state = ButtonState::Highlighted;
            InvalidateControl();
            // Starting it again while it runs replaces it under the same id.
            d->hoverTimer = site() ? site()->SetTimer(HoverTimerId, HoverPeriodMs) : 0;
        }
        break;
    }
}

void PictileModel::LeftButtonDown(Point p, unsigned keys) {
    if (!d->v.Enabled) return;
    if (ignoresInput(d->v.State)) return;
    if (d->v.ClickableText && inside(d->textRect, p)) {
        d->raise(eventClickText);
        return;
    }
    if (!inside(d->hitRect, p)) return;
    d->v.State = ButtonState::Down;
    InvalidateControl();
    d->raise(dispid::MouseDown, mouseParams(p, keys));
}

void PictileModel::LeftButtonUp(Point p, unsigned keys) {
    if (!d->v.Enabled) return;
    if (ignoresInput(d->v.State)) return;
    if (d->v.ClickableText && inside(d->textRect, p)) return;
    const ButtonState was = d->v.State;
    d->v.State = ButtonState::Up;
    if (site()) site()->Refresh(); // at once, before the events
    if (was == ButtonState::Down) d->raise(dispid::Click);
    d->raise(dispid::MouseUp, mouseParams(p, keys));
}

void PictileModel::TimerTick(int) {
    // Any timer of the control polls the pointer; the hover timer is the only one.
    const auto where = site() ? site()->PointerPosition() : std::nullopt;
    if (!where) return;
    const Point p = *where;
    if (d->v.ClickableText && d->captionHover && !inside(d->textRect, p)) {
        d->captionHover = false;
        InvalidateControl();
    }
    const ButtonState state = d->v.State;
    if (d->hover && (state == ButtonState::Down || state == ButtonState::Highlighted) && !inside(d->hitRect, p)) {
        d->v.State = ButtonState::Up;
        d->hover = false;
        InvalidateControl();
        d->raise(eventMouseExit);
        StopHoverTimer();
    }
}

} // namespace pictile
