#pragma once
#include "host/site.h"

#include <QBasicTimer>

#include <map>

class CPictileCtrl;

// The site a Pictile widget uses when no host has given it one: the widget
// itself on a Qt form. Messages and the About box go through the prompter.
class WidgetSite : public host::Site {
public:
    explicit WidgetSite(CPictileCtrl* control) : control_(control) {}
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;
    void ShowAbout(const std::u16string& caption, const std::u16string& text) override;
    void Invalidate() override;
    void Refresh() override;
    std::optional<host::Rect> RectInContainer() override;
    bool SetRectInContainer(const host::Rect& r) override;
    bool SetControlSize(int width, int height) override;
    int SetTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    std::optional<host::Point> PointerPosition() override;
    bool InPlaceActive() override;
    // The id a Qt timer event stands for, 0 when it is none of ours.
    int timerIdFor(int qtTimerId) const;

private:
    CPictileCtrl* control_;
    std::map<int, QBasicTimer> timers_;
};
