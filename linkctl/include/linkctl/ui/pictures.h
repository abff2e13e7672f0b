#pragma once
// The control's pictures (drawn, not loaded) and dialog-unit sizes.
#include <QPixmap>
#include <QSize>

class QWidget;

namespace linkctl::ui {

// The control's icon at 32 x 32 or 16 x 16 pixels.
QPixmap ControlIcon(int size);
// The 16 x 15 picture a toolbox shows for the control.
QPixmap ToolboxPicture();
// A size in dialog units of the widget's font, in pixels: a horizontal unit
// is a quarter of the average character width, a vertical one an eighth of
// the character height.
QSize DialogUnitsToPixels(const QWidget& widget, int width, int height);

} // namespace linkctl::ui
