// Pictile: the button's states, mouse input, hover polling and events.
#include "pictilectrl_p.h"

using namespace host;

namespace {

// Half-open: left ≤ x < right and top ≤ y < bottom.
bool inside(const Rect& r, Point p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }

bool ignoresInput(std::int16_t state) { return state == 3 || state == 4 || state == 6; }

// Bit 0 from Shift, bit 1 from Ctrl; Alt never.
std::int16_t shiftOf(unsigned keys) { return static_cast<std::int16_t>((keys >> 2) & 3); }

} // namespace

void CPictileCtrl::MouseMove(Point p, unsigned keys) {
    if (!isEnabled()) return; // a disabled window gets no mouse messages
    if (ignoresInput(d->p.state)) return;
    const bool buttonUp = !(keys & mk::LButton);
    if (!d->hover && (d->p.state == 0 || d->p.state == 5) && buttonUp && inside(d->hitRect, p)) {
        d->hover = true;
        FireEvent(eventMouseEnter);
        emit MouseEnter();
    }
    if (d->p.clickableText && inside(d->textRect, p)) {
        d->captionHover = true;
        InvalidateControl();
        return;
    }
    switch (d->p.state) {
    case 1:
        if (!inside(d->hitRect, p)) {
            d->p.state = 5;
            InvalidateControl();
        }
        break;
    case 5:
        if (inside(d->hitRect, p)) {
            d->p.state = 1;
            InvalidateControl();
        }
        break;
    case 2: break;
    default:
        if (buttonUp && inside(d->hitRect, p)) {
            d->p.state = 2;
            InvalidateControl();
            // Starting it again while it runs replaces it under the same id.
            d->hoverTimer = site() ? site()->SetTimer(HoverTimerId, HoverPeriodMs) : 0;
        }
        break;
    }
}

void CPictileCtrl::LeftButtonDown(Point p, unsigned keys) {
    if (!isEnabled()) return;
    if (ignoresInput(d->p.state)) return;
    if (d->p.clickableText && inside(d->textRect, p)) {
        FireEvent(eventClickText);
        emit ClickText();
        return;
    }
    if (!inside(d->hitRect, p)) return;
    d->p.state = 1;
    InvalidateControl();
    const std::int16_t shift = shiftOf(keys);
    FireEvent(dispid::MouseDown, {Variant(std::int16_t{1}), Variant(shift), Variant(std::int32_t(p.x)),
                                  Variant(std::int32_t(p.y))});
    emit MouseDown(1, shift, p.x, p.y);
}

void CPictileCtrl::LeftButtonUp(Point p, unsigned keys) {
    if (!isEnabled()) return;
    if (ignoresInput(d->p.state)) return;
    if (d->p.clickableText && inside(d->textRect, p)) return;
    const std::int16_t was = d->p.state;
    d->p.state = 0;
    if (site()) site()->Refresh(); // at once, before the events
    if (was == 1) {
        FireEvent(dispid::Click);
        emit Click();
    }
    const std::int16_t shift = shiftOf(keys);
    FireEvent(dispid::MouseUp, {Variant(std::int16_t{1}), Variant(shift), Variant(std::int32_t(p.x)),
                                Variant(std::int32_t(p.y))});
    emit MouseUp(1, shift, p.x, p.y);
}

void CPictileCtrl::TimerTick(int) {
    // Any timer of the control polls the pointer; the hover timer is the only one.
    const auto where = site() ? site()->PointerPosition() : std::nullopt;
    if (!where) return;
    const Point p = *where;
    if (d->p.clickableText && d->captionHover && !inside(d->textRect, p)) {
        d->captionHover = false;
        InvalidateControl();
    }
    if (d->hover && (d->p.state == 1 || d->p.state == 2) && !inside(d->hitRect, p)) {
        d->p.state = 0;
        d->hover = false;
        InvalidateControl();
        FireEvent(eventMouseExit);
        emit MouseExit();
        if (site()) site()->KillTimer(d->hoverTimer);
        d->hoverTimer = 0;
    }
}
