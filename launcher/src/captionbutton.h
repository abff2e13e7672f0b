#pragma once
#include <QPushButton>

namespace launcher {

// A push button whose caption wraps onto as many lines as the button's
// fixed size needs. With an icon it is a graphical button: the picture sits
// centred above the caption.
class CaptionButton : public QPushButton {
    Q_OBJECT
    // The caption wraps (as a label's does); for whoever checks the layout.
    Q_PROPERTY(bool wordWrap READ wordWrap CONSTANT)
public:
    explicit CaptionButton(QWidget* parent = nullptr);
    bool wordWrap() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace launcher
