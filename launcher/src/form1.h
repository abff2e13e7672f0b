#pragma once
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

#include <memory>

class QLabel;

namespace Ui {
class Form1;
}

namespace launcher {

class Shell;

// Pixels for a length in twips (1/1440 inch) at `dpi` dots per inch.
int twipsToPixels(int twips, qreal dpi);

// The launcher's one window: install the configuration program, install a
// PDF reader, read the manual, or leave. Each button hands a file beside the
// launcher to the shell and words the shell's failure in a box captioned
// "setup"; a failure inside a handler is reported the same way and never
// ends the launcher.
class Form1 : public QDialog {
    Q_OBJECT
public:
    // Files on the installation medium, relative to the launcher's folder.
    static constexpr const char* kConfigInstaller = "/v2.0/setup.exe";
    static constexpr const char* kReaderInstaller = "/acrobat/disk1/setup.exe";
    static constexpr const char* kUsersManual = "/Vantor Users Manual/Vantor Users Manual.pdf";

    // `folder` is where the launcher runs from (its executable's folder).
    Form1(Shell& shell, const QString& folder, QWidget* parent = nullptr);
    ~Form1() override;

    // The result of the last shell call (above 32 on success).
    int lastShellResult() const { return lastShellResult_; }
    // The contact lines, index 0 at the top.
    const QList<QLabel*>& label2() const { return Label2; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void openBeside(const char* relative);
    void guarded(void (Form1::*handler)());

    std::unique_ptr<Ui::Form1> ui;
    QList<QLabel*> Label2;
    Shell& shell_;
    QString folder_;
    QPixmap background_;
    int lastShellResult_ = 0;
};

} // namespace launcher
