#pragma once
// One output's tile on the main window: its picture, number, value, name,
// comment and trend in a frame that takes the keyboard focus. The arrow keys
// move to the neighbouring tile, Enter (or Space) opens the output's editor
// as a click on the tile does; a screen reader meets it as a button named
// after the output with its value and state as description.
#include <QFrame>

namespace vcfg {

class OutputTile : public QFrame {
    Q_OBJECT
public:
    OutputTile(int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    // Opens the editor (through activated()) unless the tile has no output
    // to edit yet; the accessible press action comes here too.
    void open();
    // Whether the output can be opened: set while its picture is shown.
    void setOpenable(bool on) { openable_ = on; }
    bool openable() const { return openable_; }

    // What a screen reader says of the tile: "Output 5: Engine Speed" and
    // "value 1234, comment …, live" (empty parts left out).
    void describe(const QString& name, const QString& value, const QString& comment, const QString& state);

    // Makes the tile factory known to Qt's accessibility (once).
    static void InstallAccessible();

signals:
    void activated(int index);
    // Arrow keys: the tile dx columns and dy rows away is wanted.
    void moveWanted(int index, int dx, int dy);
    void focused(int index);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int index_;
    bool openable_ = false;
};

} // namespace vcfg
