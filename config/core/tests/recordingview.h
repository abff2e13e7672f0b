#pragma once
// Records what a session shows through its device's signals and asks
// through Prompts, for tests without windows: every signal as a line of the
// log, the state of the status line
// and the commands, the data error boxes, and input boxes answered from a
// queue (an empty queue cancels).
#include "configcore/linksession.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace vcfg::test {

class RecordingView : public Prompts {
public:
    RecordingView() = default;
    // Records what device's session shows.
    explicit RecordingView(Device& device);

    QStringList log; // "name 2 Oil", "status Vantor 2.10", …
    QString status;  // the status line's main text
    QString portText;
    QString diagnoseOffer;            // the port offered for diagnosis, as last set
    std::optional<bool> linkCommands; // as last set
    QList<QStringList> dataErrors;    // the four labels of each box
    QStringList warnings;             // "[caption] text"
    QStringList inputs;               // "[caption] text"
    // Answers of the next input boxes; nullopt cancels.
    void setAnswers(std::initializer_list<std::optional<QString>> answers);
    // Runs while a data error box is "open", as a nested event loop would.
    std::function<void()> whileBoxOpen;

    void clear();
    int count(const QString& prefix) const; // log lines starting with prefix

    void showName(int index, const QString& name);
    void showComments(int index, const QString& comments);
    void showValue(int index, std::int32_t value);
    void showPicture(int index);
    void setPictureType(int index, std::int32_t type);
    void hideTileTexts();
    void hideTiles();
    void clearTileTexts(int index);
    void showStatus(const QString& text);
    void showPortText(const QString& text);
    void setLinkCommandsEnabled(bool established);
    void showDataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                       const QString& retainedValue);
    void offerDiagnose(const QString& port);
    std::optional<QString> input(const QString& text, const QString& caption, const QString& defaultText) override;
    void warning(const QString& text, const QString& caption) override;

private:
    // Plain records: an optional<QString> in a queue draws a false
    // "maybe uninitialised" warning from GCC 12.
    struct Answer {
        bool cancelled;
        QString text;
    };
    std::deque<Answer> answers_;
};

} // namespace vcfg::test
