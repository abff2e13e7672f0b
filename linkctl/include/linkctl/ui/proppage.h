#pragma once
// The property page "General" of the QZ5Parser control: one explanatory
// label and nothing to edit, 250 x 62 dialog units.
#include <QWidget>

namespace linkctl::ui {

class CQZ5ParserPropPage : public QWidget {
    Q_OBJECT
public:
    explicit CQZ5ParserPropPage(QWidget* parent = nullptr);
};

} // namespace linkctl::ui
