#pragma once
// The output channel editor Form2: name, comment, output scale, output
// offset and update period of one output (Device::SelectedChannel), handed
// to the device (Device::editOutput) and verified by its check on the next
// one-second tick after settings arrived; and the database group that saves the output as a
// record or loads a record into it.
#include <QDialog>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class Form2;
}

namespace vcfg {

class Device;
struct ChannelField;
struct ChannelSettings;
namespace db {
class RecordLibrary;
}

class Form2 : public QDialog {
    Q_OBJECT
public:
    // Creating the window is its load: it asks for the library (loading it
    // when needed) and fills itself from ChannelTable(SelectedChannel) and
    // the library's RecordNames. Modify Output and its check go to the
    // device, Save and Load to the library.
    Form2(Device& device, db::RecordLibrary& library, QWidget* parent = nullptr);
    ~Form2() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Text1 = nullptr; // Name
    QLineEdit* Text2 = nullptr; // Comments
    QLineEdit* Text3 = nullptr; // Output Scale
    QLineEdit* Text4 = nullptr; // Output Offset
    QLineEdit* Text5 = nullptr; // Update Rate (period, ms)
    QFrame* Shape1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr; // Modify Output
    QPushButton* Command2 = nullptr; // Save Output To Database
    QPushButton* Command3 = nullptr; // Load Output From Database
    QPushButton* Command4 = nullptr; // Close
    QLineEdit* txtReason = nullptr;  // Reason, for the change journal (optional)
    QTimer* Timer1 = nullptr;

    // False when the opening failed part-way (RecordListStale was cleared).
    bool openedWhole() const { return opened_; }
    // The next tick refreshes the boxes and checks a pending edit.
    bool settingsArrived() const { return settingsArrived_; }

    // Handlers.
    void Form_Activate();
    void Combo1_Click(int position);
    void Command1_Click();
    void Timer1_Timer();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();

    // Unloads the window (sets RecordListStale); safe to call twice.
    void Unload();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool Form_Load();
    void FillBoxes();
    void BlankMainValueBox();
    void ShowEchoDiffers(const ChannelField* field, const QString& sent, const QString& kept);
    // Save's ends: the table could not take it; the record was written.
    void SayNoDatabase();
    void Saved(db::RecordLibrary& db);
    void OfferReplace(const ChannelSettings& c);

    std::unique_ptr<Ui::Form2> ui;
    Device& device_;
    db::RecordLibrary& library_;
    bool opened_ = false;
    bool unloaded_ = false;
    bool holdTicks_ = false; // a handler that may open a box is running
    // A setting the editor shows was reported since its last refresh (and
    // at its opening).
    bool settingsArrived_ = false;
    bool activated_ = false; // the first activation, at opening, has been
};

// The tile click's editor: loads Form2 for Device::SelectedChannel, sets its
// title and shows it modally (through the prompter).
void OpenOutputEditor(Device& device, db::RecordLibrary& library, QWidget* parent, const QString& title);

} // namespace vcfg
