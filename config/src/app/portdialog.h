#pragma once
// The port dialog Dialog ("Select COM Port"): COM1 to COM4, each shown with
// the device node its name leads to on this machine and whether that node
// exists. OK commits the choice (see Commit), Cancel changes nothing.
#include <QDialog>

#include <memory>

namespace Ui {
class Dialog;
}

namespace vcfg {

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;

    // The port of the option last selected; 0 while none is.
    int SelectedPort = 0;

    // Selects the option of port n (1..4) as a user click would.
    void selectPort(int n);

    // What OK does once the dialog has closed: ComPortNumber becomes
    // SelectedPort, a port above 0 goes to the control with
    // SetSerialPortNumber, and the choice is written to the configuration
    // file; a failed write is reported with "An .ini file error has occurred".
    void Commit();

private:
    std::unique_ptr<Ui::Dialog> ui;
};

// Loads a fresh port dialog over parent, shows it modally through the
// prompter, and commits the choice when it was closed with OK.
void RunPortDialog(QWidget* parent);

} // namespace vcfg
