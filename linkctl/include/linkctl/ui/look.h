#pragma once
// What the QZ5Parser control looks like in a form designer: its rectangle
// filled white with an ellipse inscribed in it. At run time the control is
// invisible, so the widget hides itself unless it is in design mode.
#include <QWidget>

class QPainter;

namespace linkctl::ui {

// Paints the design-time look into rect with the painter's pen (black, one
// pixel, as a fresh device context has) over a white fill.
void DrawQZ5Parser(QPainter& painter, const QRect& rect);

class QZ5ParserLook : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool designMode READ designMode WRITE setDesignMode)

public:
    explicit QZ5ParserLook(QWidget* parent = nullptr);
    bool designMode() const { return designMode_; }
    // In design mode the widget shows; otherwise it stays hidden.
    void setDesignMode(bool on);
    QSize sizeHint() const override { return {100, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool designMode_ = false;
};

} // namespace linkctl::ui
