#pragma once
// The about box frmAbout: modeless, one at a time, closed and unloaded by OK.
#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}

namespace vcfg {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

private:
    std::unique_ptr<Ui::frmAbout> ui;
};

} // namespace vcfg
