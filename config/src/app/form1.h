#pragma once
// The main window Form1: menus, buttons, status line, the sixteen output
// tiles, the main timer Timer1 that drives the device connection, and the
// handlers of the device link control's events. The control instance
// QZ5Parser1 is created with the window and destroyed with it.
#include "host/dispatch.h"
#include "host/registry.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <span>

class QLabel;
class QLineEdit;
class QTimer;
namespace Ui { class Form1; }

namespace vcfg {

class frmAbout;

// A tile's picture box: shows the output type's picture, click opens the
// output channel editor.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class Form1 : public QMainWindow, private host::Site, private host::EventSink {
    Q_OBJECT
public:
    // Makes the window's control instance; nullptr (with a reason) when the
    // control cannot be created. The default loads QZ5Parser.so from the
    // module folder of the program's layout (host/location.h).
    using ControlFactory = std::function<std::unique_ptr<host::ControlHandle>(std::string* error)>;
    static std::unique_ptr<host::ControlHandle> CreateParserControl(std::string* error);

    // Initialises and loads the window: decimal separator test, control
    // instance, port from the configuration file (or the port dialog),
    // initial connection state, Timer1 started. Not shown yet.
    explicit Form1(ControlFactory factory = &Form1::CreateParserControl, QWidget* parent = nullptr);
    ~Form1() override;

    static constexpr int kTiles = 16;
    // Control arrays of the tiles, indexed 0..15 (output 1..16). Each member
    // carries its array's object name and an "Index" property.
    std::array<QLabel*, kTiles> Label1{};
    std::array<QLineEdit*, kTiles> Text1{};
    std::array<QLineEdit*, kTiles> Text2{};
    std::array<QLineEdit*, kTiles> Text3{};
    std::array<PictureBox*, kTiles> Picture1{};
    QTimer* Timer1 = nullptr;

    host::Control* control() const;

    // One tick of Timer1.
    void Timer1_Timer();

    // Commands.
    void mnuConnect_Click();
    void Command1_Click();
    void ReadSettings();      // mnuReadCurrentSettings and Command2
    void SaveSettings();      // mnuSaveCurrentSettings and Command3
    void mnuRestorePreviouslySavedSettings_Click();
    void mnuSetSerialPort_Click();
    void mnuView_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void cmdUninitButton_Click();
    void Picture1_Click(int index);

    // Operations shared with the event handlers.
    void DisconnectedReset(const QString& statusText);
    void ConnectedSwitch();

    // A control event by dispatch number, as the control raises it.
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override;

    // Folder the output type pictures are loaded from; the data folder of
    // the program's layout (host/location.h) unless changed (tests).
    void setPictureFolder(const QString& folder) { pictureFolder_ = folder; }

    // Set when File, Exit ended the program: the window's close step is skipped.
    bool exitRequested() const { return exitRequested_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // host::Site
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;

    void Form_Initialize();
    void Form_Load();
    void BuildTiles();
    void PaintTextBoxes();
    void PaintStatusLine();
    void HideTileTexts();
    void ClearTileTexts(int index);
    void StartConnect(std::int16_t countdown);
    bool LoadTypePicture(int index, int type);

    void OnWhole(host::DispId id, int index, std::int32_t v);
    void OnText(host::DispId id, int index, const QString& v);
    void OnScale(host::DispId id, int index, const QString& v);
    void OnUpdateRate(int index, float rate);
    void OnFirmwareRevision(const QString& version);

    std::unique_ptr<Ui::Form1> ui;
    std::unique_ptr<host::ControlHandle> parser_;
    QPointer<frmAbout> about_;
    bool inTick_ = false;
    bool exitRequested_ = false;
    bool centred_ = false;
    QString pictureFolder_;
};

} // namespace vcfg
