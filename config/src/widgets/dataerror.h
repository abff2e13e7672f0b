#pragma once
// The data error box Dialog2: caption "Error ", the red banner, four value
// labels (sent caption, sent value / retained caption, retained value) and OK.
// Every use makes a fresh box and runs it modally through the prompter.
#include <QDialog>

#include <memory>

namespace Ui {
class Dialog2;
}

namespace vcfg {

class Dialog2 : public QDialog {
    Q_OBJECT
public:
    explicit Dialog2(QWidget* parent = nullptr);
    ~Dialog2() override;
    void setLabels(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                   const QString& retainedValue);

private:
    std::unique_ptr<Ui::Dialog2> ui;
};

// Loads a fresh Dialog2, sets its four labels and shows it modally.
void ShowDataError(QWidget* parent, const QString& sentCaption, const QString& sentValue,
                   const QString& retainedCaption, const QString& retainedValue);

} // namespace vcfg
