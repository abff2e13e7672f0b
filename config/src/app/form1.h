#pragma once
// The main window Form1: menus, buttons, status line and the sixteen output
// tiles over the connection session (LinkSession) that its timer Timer1
// drives and the device link control's events feed. The window shows what
// the session tells it and forwards its commands. The control instance
// QZ5Parser1 is created with the window, is its device's control
// (Device::control()) and is destroyed with it.
#include "configcore/device.h"
#include "configcore/linksession.h"
#include "configcore/settingsdocument.h"
#include "configdb/recordlibrary.h"
#include "outputtile.h"

#include "host/dispatch.h"
#include "host/registry.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <span>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace Ui {
class Form1;
}

namespace vcfg {

namespace ports {
class HotplugMonitor;
}
class frmAbout;
class LiveFeed;
class JournalWindow;
class LiveValuesWindow;
class ProvisionWindow;
class TrendView;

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

class Form1 : public QMainWindow, private host::Site, private Prompts {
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
    // The tiles' name (Text1) and comment (Text2) boxes are hidden until a
    // read or a settings file fills them, so each is made on first use: 32
    // line edits nobody sees at start cost start-up memory and time. Until
    // then the tile keeps the box's place, so a tile is as high before as
    // after.
    class TileTextBoxes {
    public:
        TileTextBoxes(Form1* form, int row) : form_(form), row_(row) {}
        // The box of tile index (0..15), made now if it was not yet (so
        // const: to callers the box has always been there).
        QLineEdit* operator[](int index) const;
        // The box if made, else nullptr: a box not made counts as hidden and empty.
        QLineEdit* ifMade(int index) const { return boxes_.at(static_cast<std::size_t>(index)); }
        bool made(int index) const { return ifMade(index) != nullptr; }

    private:
        friend class Form1;
        Form1* form_;
        int row_; // of the box in its tile's grid
        mutable std::array<QLineEdit*, kTiles> boxes_{};
    };
    TileTextBoxes Text1{this, kNameRow};
    TileTextBoxes Text2{this, kCommentRow};
    std::array<QLineEdit*, kTiles> Text3{};
    std::array<PictureBox*, kTiles> Picture1{};
    // The last minute of each output's live value, beside its number.
    std::array<TrendView*, kTiles> Trend{};
    // The tiles themselves: focus, arrow keys, Enter, and what a screen
    // reader says of each output.
    std::array<OutputTile*, kTiles> Tile{};
    QTimer* Timer1 = nullptr;

    host::Control* control() const;
    LinkSession& session() { return session_; }
    Device& device() { return device_; }
    // The device the tiles, the editor and Assign work on: the open
    // settings file's while one is open, else the link's.
    Device& shownDevice() { return document_ ? fileDevice_ : device_; }
    // The settings file open for editing, or nullptr.
    SettingsDocument* document() const { return document_.get(); }
    // The parameter library the editor, the database window and the main
    // timer's record list use.
    db::RecordLibrary& library() { return library_; }

    // The database windows the main window opens: the database layer's own
    // unless a test puts others in.
    struct DatabaseWindows {
        // Rebuilds the record list from the parameter table; false when the
        // table could not be read.
        std::function<bool()> rebuildRecordList;
        // Opens the output editor modally for the device's SelectedChannel with
        // the given title (" 5" for output 5).
        std::function<void(QWidget* parent, const QString& title)> openEditor;
        std::function<void(QWidget* parent)> showDatabase; // Database, View...
        // Closing the main window: the library (with the window when loaded)
        // writes the current record's changes and is unloaded.
        std::function<void()> unloadDatabase;
        // The table window, when loaded, assigns to the given device from now on.
        std::function<void(Device&)> retargetDatabase;
    };
    DatabaseWindows& databaseWindows() { return databaseWindows_; }

    // One tick of Timer1.
    void Timer1_Timer();

    // Commands.
    void mnuConnect_Click();
    void mnuDisconnect_Click();
    // Device, Disconnect is enabled while there is a link to end.
    void UpdateDisconnect();
    void Command1_Click();
    void ReadSettings(); // mnuReadCurrentSettings and Command2
    void SaveSettings(); // mnuSaveCurrentSettings and Command3
    void mnuRestorePreviouslySavedSettings_Click();
    void mnuSetSerialPort_Click();
    void mnuView_Click();
    void mnuAbout_Click();
    void mnuExit_Click();
    void cmdUninitButton_Click();
    void Picture1_Click(int index);
    // Diagnose…, beside the status line after a failed Connect: the
    // connection doctor on the port that failed.
    void cmdDiagnose_Click();
    // File, Export / Import Device Settings: ask for the file, then the below.
    void mnuExportDeviceSettings_Click();
    void mnuImportDeviceSettings_Click();
    // Writes what was last read from the device to a settings file (JSON
    // for a .json name); false after a message.
    bool ExportDeviceSettings(const QString& path);
    // Reads a settings file and shows its difference against what was last
    // read in the import dialog; a damaged file shows the reader's error
    // and changes nothing.
    void ImportDeviceSettings(const QString& path);

    // File, Open Settings File...: edit a settings file without the device.
    // The tiles, the editor and Assign work on the file's outputs until it
    // is closed; with the device connected and read, the file is reconciled
    // with it at once, else once a connection's read is whole. A damaged
    // file shows the reader's error and changes nothing; false then, or
    // when the file open now has unsaved changes the user keeps.
    void mnuOpenSettingsFile_Click();
    bool OpenSettingsFile(const QString& path);
    // File, Save and Save As...: the file written whole; false after a
    // message or when no file is open.
    bool SaveSettingsFile();
    bool SaveSettingsFileAs(const QString& path);
    void mnuSaveSettingsFileAs_Click();
    // File, New Settings File: each output made from a record of the
    // library (a dialog: output -> record, or none), saved as a file that
    // then stays open. NewSettingsFile makes and saves it from the records
    // named for outputs 1..16 (an empty name: the output is not in the
    // file); false after a message (a record that cannot be written as an
    // output, a file that cannot be written), nothing opened then.
    void mnuNewSettingsFile_Click();
    bool NewSettingsFile(const std::array<QString, kTiles>& records, const QString& path);
    // Closes the open file, asking first when it has unsaved changes; false
    // when the user cancels (the file stays open).
    bool CloseSettingsFile();
    // The difference between the open file and the device just read, in the
    // reconcile dialog: the rows chosen from the file are written with the
    // verified write, those chosen from the device go into the file, which
    // is then saved, and the window goes on with the device. Cancel sends
    // nothing, changes nothing in the file and ends the connection.
    void Reconcile();

    // The live values the session reports, for the trends, the chart window
    // and the recording.
    LiveFeed& liveFeed() { return *liveFeed_; }
    // File, Record Live Values...: asks for a CSV file and records to it, or
    // stops the recording in progress.
    void mnuRecordLiveValues_Click();
    // Starts recording to path; false after a message.
    bool StartRecording(const QString& path);
    // View, Live Values: the chart window, made on first use.
    LiveValuesWindow* ShowLiveValues();
    // View, Change Journal: the journal's table, made on first use.
    JournalWindow* ShowChangeJournal();
    // Edit, Undo Last Write: puts back what the last write session on this
    // port changed (UndoSession with no id).
    void mnuUndoLastWrite_Click();
    // Shows what an undo of `session` (the port's last when empty) puts back,
    // in the import dialog, which writes it; needs a whole read. A message
    // when there is nothing to undo.
    void UndoSession(const QString& session);
    // Tools, Provision...: the one provisioning window, made on first use.
    ProvisionWindow* ShowProvision();

    // The commands that need an established link enabled and those that
    // need none disabled, or the other way round.
    void setLinkCommandsEnabled(bool established);

    // Folder the output type pictures are loaded from; the data folder of
    // the program's layout (host/location.h) unless changed (tests).
    void setPictureFolder(const QString& folder) { pictureFolder_ = folder; }

    // View, High Contrast as VantorConfig.ini keeps it ([View] High
    // Contrast=1 or 0); nullopt when the user never chose.
    static std::optional<bool> StoredHighContrast();

    // Set when File, Exit ended the program: the window's close step is skipped.
    bool exitRequested() const { return exitRequested_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // host::Site
    void ShowMessage(const std::u16string& text, const std::u16string& caption) override;

    // Device, Connect and Command1: a Connect that gives up after `ticks`.
    void Connect(int ticks);

    // What the device says there is to show.
    void showName(int index, const QString& name);
    void showComments(int index, const QString& comments);
    void showValue(int index, std::int32_t value);
    void showPicture(int index);
    void setPictureType(int index, std::int32_t type);
    void hideTileTexts();
    void hideTiles();
    void clearTileTexts(int index);
    void linkChanged(bool established);
    void showStatus(const QString& text);
    void showUnsaved(int count);
    void showAction(const QString& text);
    // The status bar shows while it has something to say.
    void UpdateStatusBar();
    void showPortText(const QString& text);
    void offerDiagnose(const QString& port);
    void showDataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                       const QString& retainedValue);
    std::optional<QString> input(const QString& text, const QString& caption, const QString& defaultText) override;
    void warning(const QString& text, const QString& caption) override;

    void Form_Initialize();
    void Form_Load();
    void BuildTiles();
    // The tile's accessible name and description from what it shows.
    void DescribeTile(int index);
    // Arrow keys between tiles; Tab reaches the one last visited.
    void MoveTileFocus(int index, int dx, int dy);
    void KeepTabOnTile(int index);
    void NameControls();
    // A single blank in the value box of tile index (0..15) until the device
    // reports a new value; an index without a tile is ignored.
    void blankValue(int index);
    void PaintTextBoxes();
    // The rows of a tile's grid that hold its name and comment box.
    static constexpr int kNameRow = 1;
    static constexpr int kCommentRow = 2;
    // A tile's name or comment box (by its row), hidden; Make puts it in its place.
    QLineEdit* NewTileTextBox(int index, int row);
    QLineEdit* MakeTileTextBox(int index, int row);
    // The places of the boxes not made yet take the sizes of a box made
    // now: at start and whenever the font or the style changes.
    void MeasureTextBoxPlaces();
    void PaintStatusLine();
    void UpdateSettingsFileCommands();
    // The tiles as the open file holds its outputs, or as the device was
    // last reported once no file is open.
    void PaintFileTile(int index);
    void PaintTiles();
    void PaintFileStatus();
    void CloseDocument();
    bool WholeReadOrRefuse(const QString& what);
    void UpdateLiveValues();
    QString AskSettingsFile(bool save);

    std::unique_ptr<Ui::Form1> ui;
    Device device_;
    db::RecordLibrary library_;
    LinkSession session_{device_, *this};
    // The device a settings file backs, with the file while one is open.
    Device fileDevice_;
    std::unique_ptr<SettingsDocument> document_;
    QString linkStatus_;
    bool reconciling_ = false;
    QAction* mnuSaveSettingsFile_ = nullptr;
    QAction* mnuSaveSettingsFileAs_ = nullptr;
    DatabaseWindows databaseWindows_;
    std::unique_ptr<host::ControlHandle> parser_;
    QPointer<frmAbout> about_;
    bool exitRequested_ = false;
    bool centred_ = false;
    QString pictureFolder_;
    QAction* mnuDisconnect_ = nullptr;
    QAction* mnuExportDeviceSettings_ = nullptr;
    QAction* mnuImportDeviceSettings_ = nullptr;
    LiveFeed* liveFeed_ = nullptr;
    QAction* mnuRecordLiveValues_ = nullptr;
    QLabel* recordingLabel_ = nullptr;
    // "Parameter library … made from the sample …", for a while after start.
    QLabel* libraryNotice_ = nullptr;
    static constexpr int kLibraryNoticeMs = 30000;
    QPushButton* cmdDiagnose_ = nullptr;
    // "3 settings unsaved on the device (Save Config stores them)" in the
    // status line while there are any.
    QLabel* lblUnsaved_ = nullptr;
    static constexpr int kActionMessageMs = 15000;
    // Tiles that showed an output since the window opened: when the link
    // ends they keep their last values, greyed.
    std::array<bool, kTiles> shown_{};
    // The device reported the output's update rate (0 is a rate, not "not read").
    std::array<bool, kTiles> rateKnown_{};
    bool linkUp_ = false;
    QFont nameFont_;
    // The text boxes' background from the last PaintTextBoxes (invalid before).
    QColor textBoxFace_;
    std::unique_ptr<ports::HotplugMonitor> hotplug_;
    QString diagnosePort_; // "COM3", what Diagnose… checks
    QPointer<LiveValuesWindow> liveValues_;
    QPointer<JournalWindow> journalWindow_;
    QPointer<ProvisionWindow> provision_;
};

} // namespace vcfg
