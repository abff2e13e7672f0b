#pragma once
// The device of one connection as the configurator's windows see it, and the
// rules of what may be sent to it. Windows hand in what the user typed and
// show what the device says back; they keep no rules of their own.
//
// It owns the outputs' settings (ChannelTable), the link's state as the
// connection's session (LinkSession) keeps it, what waits for the device's
// echoes (one list of expectations: a whole-record write's count beside its
// staging record, the output editor's edit, a settings file's puts), and the
// handle of the connection's link control, which the qz5:: helpers
// (parserctl.h) call.
#include "configcore/channelfield.h"
#include "configcore/configstate.h"
#include "configcore/recordtransfer.h"
#include "configcore/settingsfile.h"
#include "configcore/unsaved.h"

#include "host/dispatch.h"

#include <QObject>
#include <QString>

#include <array>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vcfg {

// Modify Output's entries for one output, as typed.
struct OutputEntries {
    QString name;
    QString comments;
    QString scale;
    QString offset; // whole microvolts
    QString period; // update period, ms
};

// An entry Modify Output does not send, in the words of its data error box.
struct EditRefusal {
    QString caption; // "Invalid OutputScale:"
    QString entry;   // as typed
    QString reason;  // "OutputScale Must Be Numeric"
};

// What Modify Output makes of the entries, before anything is sent.
struct OutputEdit {
    // Name and comment lose their surrounding blanks and are never refused;
    // each goes as "," when empty.
    QString name;
    QString comments;
    // The scale as the device takes it ("." as the separator whatever the
    // locale); nullopt: refused.
    std::optional<QString> scale;
    // Whole microvolts, a 32-bit whole number of at most eight characters.
    std::optional<std::int32_t> offset;
    // The period typed, a 16-bit whole number of at most eight characters;
    // the device gets PeriodToRate of it.
    std::optional<std::int32_t> period;
    // In the order scale, offset, period.
    std::vector<EditRefusal> refusals;
};

// The editor's rules, without sending.
OutputEdit PlanOutputEdit(const OutputEntries& entries);

// What stands in for the link of a device backed by a settings file
// (settingsdocument.h): Modify Output and whole-record writes go into it
// instead of to a control, and it knows the outputs' types.
class DeviceBacking {
public:
    virtual ~DeviceBacking() = default;
    virtual OutputEdit storeEdit(int output, const OutputEntries& entries) = 0;
    virtual void storeAssign(int output, const AssignPlan& plan) = 0;
    virtual std::optional<std::int32_t> outputType(int output) const = 0;
    // Whether the file names the setting of output (1..16).
    virtual bool names(int output, const ChannelField& field) const = 0;
};

// How an expected echo is checked.
enum class EchoRule {
    // A whole-record write's: taken by any checked echo (ChannelField::checked)
    // of whichever output and setting, oldest first, and compared with that
    // echo's setting in SentSettings by the setting's kind (whole numbers and
    // periods exactly, Message and Filter trimmed and without regard to case,
    // scales as the decimal separator decides). Output, field and sent are
    // not used.
    Counted,
    // Modify Output's: no echo takes it; the editor's one-second check
    // compares sent with what ChannelTable holds for output then, exactly (the
    // scale as the device reported it, the period in milliseconds).
    AtEditorCheck,
    // A settings file's (the import, vantorctl write): taken by the first
    // echo of its output and setting, compared by settings::KeptAsSent.
    Matched,
};

struct EchoExpectation {
    int output = 0; // 1..16
    const ChannelField* field = nullptr;
    settings::Value sent{}; // as it went: a rate as the rate, except the editor's period (milliseconds)
    EchoRule rule = EchoRule::Matched;
};

class Device : public QObject {
    Q_OBJECT
public:
    explicit Device(QObject* parent = nullptr);

    // The connection's link control (QZ5Parser1), or nullptr while it has
    // none. Owned by whoever made it (the main window, vantorctl's link, a
    // test), which takes it away again before it goes.
    host::Control* control() const { return control_; }
    void setControl(host::Control* control) { control_ = control; }

    // The settings file backing the device instead of a link, or nullptr.
    // Owned by whoever set it, which takes it away again before it goes.
    DeviceBacking* backing() const { return backing_; }
    void setBacking(DeviceBacking* backing) { backing_ = backing; }

    // The output's (1..16) type: the file's, or as the control reports it;
    // nullopt when it is not known.
    std::optional<std::int32_t> outputType(int output);

    // A whole-record write (Assign, Load, vantorctl records assign): sends a
    // plan without fault to output (1..16), the nineteen puts in
    // ChannelFields() order, each staged in SentSettings, with
    // kWholeRecordEchoes counted expectations (expectCountedEchoes) in place
    // first. Returns how many puts went out. With keepSending, a put whose
    // write ends the link (the control's Disconnect) is the last one tried,
    // and keepSending, asked after each put that went out, stops the rest by
    // answering false; without it every put is made, as the window's Assign
    // does.
    int sendAssign(int output, const AssignPlan& plan, const std::function<bool()>& keepSending = {});

    // The whole-record write's staging record: what went last for each
    // setting (Modify Output stages its name and comment here too).
    ChannelSettings SentSettings;

    // The echoes the device's answers are checked against, oldest first.
    // Every write adds to it; echoArrived and checkEdit take from it, each by
    // the rule of the expectation.
    std::vector<EchoExpectation> PendingEchoes;

    // A whole-record write's count: the next fifteen checked echoes are
    // compared, one fewer than a record has checked settings (sixteen), so
    // with echoes in the order of the puts the last checked one goes
    // uncompared.
    static constexpr int kWholeRecordEchoes = 15;
    // Replaces the counted expectations waiting by `count` new ones.
    void expectCountedEchoes(int count);
    // Checked echoes still to compare with SentSettings (the counted
    // expectations waiting); never below 0.
    int PendingEchoCount() const;

    // Drops the expectations of a rule still waiting.
    void dropEchoes(EchoRule rule);
    // Adds a matched expectation: the next echo of field for output.
    void expectEcho(int output, const ChannelField& field, const settings::Value& sent);

    // An echo of field for output (1..16), already stored in ChannelTable:
    // a checked one takes the oldest counted expectation and, when it differs
    // from SentSettings, dataError says so (its box is modal: the echoes that
    // arrive while it is up are stored and checked in turn); the oldest
    // matched expectation of the same output and setting is taken, by an
    // echo that reads as the setting's kind, and echoMatched says what the
    // device kept.
    void echoArrived(int output, const ChannelField& field, const host::Variant& echo);

    // Modify Output on output (1..16): plans the entries, lets `shown` put
    // the accepted texts in the editor's boxes, then sends name, comment
    // (twice: once as "," when empty, once as it stands), scale, offset and
    // rate, each accepted one. An accepted scale stands in ChannelTable until
    // the device's echo replaces it, so a record saved meanwhile holds what
    // the device will report. Replaces the editor's expectations by one for
    // each of scale, offset and period: what was sent, or for a refused entry
    // the value kept, which the check then finds no different. The refusals
    // are for the caller to show, after every accepted entry is on its way.
    OutputEdit editOutput(int output, const OutputEntries& entries,
                          const std::function<void(const OutputEdit&)>& shown = {});

    // The editor's check, once a second after settings arrived: takes the
    // editor's expectations and reports by echoDiffers, in the order scale,
    // offset, period, each that ChannelTable holds other than sent.
    void checkEdit();

    // The editor's staging record (OutputScale, OutputOffset and UpdateRate
    // of the last Modify Output still waiting for its check; the other
    // members unused), and whether one waits.
    ChannelSettings PendingEdit() const;
    bool EditPending() const;

    // The outputs' settings as the device last reported them: entry n-1
    // mirrors output n (1..16). Never cleared while the device lives.
    std::array<ChannelSettings, kOutputCount> ChannelTable{};

    // The output a window works on (a tile clicked, an Assign), 0-based.
    int SelectedChannel = 0;

    // The port the connection uses: COM1..COM4 in practice (the stored
    // choice, the port dialog's, vantorctl's --port), 0: none chosen.
    int ComPortNumber = 0;

    // The link as the connection's session keeps it (LinkSession); Load of
    // the session sets the initial values again.
    bool DeviceConnected = false;      // the port is open (the control's Connect), no Disconnect since
    bool ReadRequested = false;        // a read was asked for: live values show
    bool LinkEstablished = false;      // the device answered since the last connect
    bool RestorePending = false;       // a read follows the device's next answer
    std::int16_t PingRetries = 3;      // keep-alive pings left before the software timeout
    std::int16_t TickCount = 0;        // ticks since the last keep-alive step
    std::int16_t ConnectCountdown = 0; // ticks left for a connection attempt
    // The device's firmware as last reported (FirmwareText), empty before.
    QString Firmware;

    // Settings go to output (1..16) from a window: the value shown for it no
    // longer stands until the device reports a new one (valueStale).
    void withdrawValue(int output) { emit valueStale(output); }

    // What this link put into the device's working settings and its memory
    // does not hold yet. The control helpers (parserctl.h) and the session
    // keep it; unsavedChanged says when its count changes.
    UnsavedSettings Unsaved;

signals:
    // What the link session learnt from the device, as it happens (the
    // session emits them; windows react instead of looking at flags):
    // a setting of output (1..16) was reported and stored in ChannelTable,
    // after its echo was checked;
    void settingReported(int output, const vcfg::ChannelField* field);
    // the live value of output (1..16), whether or not a read was asked for;
    void liveValue(int output, std::int32_t value);
    // the link was established (the device's first answer) or ended;
    void linkChanged(bool established);
    // the read asked for was reported whole;
    void readComplete();
    // the value shown for output (1..16) no longer stands: a single blank
    // until the device reports a new value.
    void valueStale(int output);

    // What the main window shows of the connection, as the session decides
    // it (tiles by index 0..15, output 1..16):
    void tileName(int index, const QString& name);         // label and name box shown, with the name
    void tileComments(int index, const QString& comments); // comment box shown, with the comment
    void tileValue(int index, std::int32_t value);         // value box shown, the value in decimal
    void tilePicture(int index);                           // picture box shown
    // a new output type: its picture; a type without one, or one that
    // cannot be loaded, leaves the picture as it was
    void tilePictureType(int index, std::int32_t type);
    void tileTextsHidden();                    // name, comment and value boxes of every tile hidden
    void tilesHidden();                        // all five parts of every tile hidden (texts and pictures kept)
    void tileTextsCleared(int index);          // name, comment and value boxes of one tile emptied
    void statusChanged(const QString& text);   // the status line's main text, made visible
    void portTextChanged(const QString& text); // the status line's port text
    // The commands that need an established link (read, save, restore,
    // uninitialize) enabled and those that need none (connect, port choice)
    // disabled, or the other way round.
    void linkCommandsChanged(bool established);
    // The data error box, modal, for a whole-record write's echo that
    // differs: its four labels.
    void dataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                   const QString& retainedValue);
    // A Connect failed on port ("COM3"): offer to diagnose it, beside the
    // control's own failure box, never instead of it. An empty port
    // withdraws the offer.
    void diagnoseOffered(const QString& port);

    // The device kept `kept` for a setting of output (1..16) after `sent`
    // went, both as the data error box shows them.
    void echoDiffers(int output, const vcfg::ChannelField* field, const QString& sent, const QString& kept);
    // A matched expectation was taken: the device kept `kept`, which is what
    // was sent by KeptAsSent's rules or not.
    void echoMatched(const vcfg::EchoExpectation& expectation, const vcfg::settings::Value& kept, bool keptAsSent);

    // The number of settings only in the device's working settings changed.
    void unsavedChanged(int count);
    // A command of a window is over: one line that says what happened, for
    // the main window's status bar.
    void actionDone(const QString& text);

private:
    host::Control* control_ = nullptr;
    DeviceBacking* backing_ = nullptr;
};

} // namespace vcfg
