#include "recordingview.h"

namespace vcfg::test {

RecordingView::RecordingView(Device& device) {
    QObject::connect(&device, &Device::tileName, [this](auto&&... a) { showName(a...); });
    QObject::connect(&device, &Device::tileComments, [this](auto&&... a) { showComments(a...); });
    QObject::connect(&device, &Device::tileValue, [this](auto&&... a) { showValue(a...); });
    QObject::connect(&device, &Device::tilePicture, [this](auto&&... a) { showPicture(a...); });
    QObject::connect(&device, &Device::tilePictureType, [this](auto&&... a) { setPictureType(a...); });
    QObject::connect(&device, &Device::tileTextsHidden, [this](auto&&... a) { hideTileTexts(a...); });
    QObject::connect(&device, &Device::tilesHidden, [this](auto&&... a) { hideTiles(a...); });
    QObject::connect(&device, &Device::tileTextsCleared, [this](auto&&... a) { clearTileTexts(a...); });
    QObject::connect(&device, &Device::statusChanged, [this](auto&&... a) { showStatus(a...); });
    QObject::connect(&device, &Device::portTextChanged, [this](auto&&... a) { showPortText(a...); });
    QObject::connect(&device, &Device::linkCommandsChanged, [this](auto&&... a) { setLinkCommandsEnabled(a...); });
    QObject::connect(&device, &Device::dataError, [this](auto&&... a) { showDataError(a...); });
    QObject::connect(&device, &Device::diagnoseOffered, [this](auto&&... a) { offerDiagnose(a...); });
}

// Empties the four lists only: the last status, port text, diagnosis offer and command state stay,
// and so do unused answers and whileBoxOpen.
void RecordingView::clear() {
    log.clear();
    dataErrors.clear();
    warnings.clear();
    inputs.clear();
}

int RecordingView::count(const QString& prefix) const {
    int n = 0;
    // The bool adds 0 or 1; an empty prefix counts the whole log.
    for (const QString& l : log) n += l.startsWith(prefix);
    return n;
}

void RecordingView::showName(int index, const QString& name) {
    log << QStringLiteral("name %1 %2").arg(index).arg(name);
}
void RecordingView::showComments(int index, const QString& comments) {
    log << QStringLiteral("comments %1 %2").arg(index).arg(comments);
}
void RecordingView::showValue(int index, std::int32_t value) {
    log << QStringLiteral("value %1 %2").arg(index).arg(value);
}
void RecordingView::showPicture(int index) { log << QStringLiteral("picture %1").arg(index); }
void RecordingView::setPictureType(int index, std::int32_t type) {
    log << QStringLiteral("picture type %1 %2").arg(index).arg(type);
}
void RecordingView::hideTileTexts() { log << QStringLiteral("hide texts"); }
void RecordingView::hideTiles() { log << QStringLiteral("hide tiles"); }
void RecordingView::clearTileTexts(int index) { log << QStringLiteral("clear %1").arg(index); }
void RecordingView::showStatus(const QString& text) {
    status = text;
    log << QStringLiteral("status ") + text;
}
void RecordingView::showPortText(const QString& text) {
    portText = text;
    log << QStringLiteral("port ") + text;
}
void RecordingView::offerDiagnose(const QString& port) {
    diagnoseOffer = port;
    log << QStringLiteral("diagnose ") + port;
}
void RecordingView::setLinkCommandsEnabled(bool established) {
    linkCommands = established;
    log << (established ? QStringLiteral("commands established") : QStringLiteral("commands idle"));
}
void RecordingView::showDataError(const QString& sentCaption, const QString& sentValue, const QString& retainedCaption,
                                  const QString& retainedValue) {
    dataErrors << QStringList{sentCaption, sentValue, retainedCaption, retainedValue};
    log << QStringLiteral("data error ") + sentCaption;
    if (whileBoxOpen) whileBoxOpen();
}
std::optional<QString> RecordingView::input(const QString& text, const QString& caption, const QString& defaultText) {
    inputs << QStringLiteral("[%1] %2").arg(caption, text);
    log << QStringLiteral("input default ") + defaultText;
    if (answers_.empty()) return std::nullopt;
    const Answer a = answers_.front();
    answers_.pop_front();
    if (a.cancelled) return std::nullopt;
    return a.text;
}

void RecordingView::setAnswers(std::initializer_list<std::optional<QString>> answers) {
    answers_.clear();
    // The flag keeps a cancelled box apart from one confirmed with an empty text.
    for (const std::optional<QString>& a : answers) answers_.push_back({!a.has_value(), a.value_or(QString())});
}
void RecordingView::warning(const QString& text, const QString& caption) {
    warnings << QStringLiteral("[%1] %2").arg(caption, text);
    log << QStringLiteral("warning ") + text;
}

} // namespace vcfg::test
