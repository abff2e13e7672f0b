#pragma once
// The about box of the QZ5Parser control: "About QZ5Parser Control", the
// control's icon, two lines of text and OK, 260 x 55 dialog units.
#include <QDialog>

namespace linkctl::ui {

class CQZ5ParserAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CQZ5ParserAboutDlg(QWidget* parent = nullptr);
};

// Shows the about box modally through the process's prompter.
void ShowAboutBox(QWidget* parent);

} // namespace linkctl::ui
