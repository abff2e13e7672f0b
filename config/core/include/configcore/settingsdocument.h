#pragma once
// A settings file open for editing: the backing of a Device that stands for
// the file instead of a link. The file's settings are the truth; the
// device's ChannelTable mirrors them (a setting the file does not name reads
// as empty or 0 there), so the windows that show and edit a device's
// outputs show and edit the file's. Modify Output and a whole-record write
// change the file's settings in memory; only save writes the file, whole
// and atomically.
#include "configcore/device.h"
#include "configcore/settingsfile.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vcfg {

class SettingsDocument : public QObject, public DeviceBacking {
    Q_OBJECT
public:
    // Backs `device` (its ChannelTable mirrors the file) until destroyed.
    explicit SettingsDocument(Device& device, QObject* parent = nullptr);
    ~SettingsDocument() override;

    // Reads the file; false (with the reader's error) leaves the document
    // as it was.
    bool open(const QString& path, QString* why);
    // Writes the file whole (JSON for a .json name); false, with why, leaves
    // the file on disk as it was and the document unsaved. saveAs also
    // makes `path` the document's file.
    bool save(QString* why);
    bool saveAs(const QString& path, QString* why);

    QString path() const { return path_; }
    QString fileName() const; // "unit7.txt"
    // Settings changed since the file was opened or saved.
    bool dirty() const { return dirty_; }
    const settings::DeviceSettings& settings() const { return settings_; }

    // The file's value of a setting of output (1..16); nullopt when the file
    // does not name it.
    std::optional<settings::Value> value(int output, const ChannelField& field) const;
    // Sets one setting (a value the device holds, taken into the file).
    void setValue(int output, const ChannelField& field, const settings::Value& value);

    // What a device would refuse of output (1..16) as the file holds it: a
    // text longer than the link carries, one it cannot carry at all, and,
    // when the unit's own type of that output is given, another output type.
    // One line per refusal, empty when it would all go.
    QStringList refusals(int output, std::optional<std::int32_t> unitType = std::nullopt) const;

    // DeviceBacking: Modify Output's and a whole-record write's values go
    // into the file. An entry left empty for a setting the file does not
    // name leaves it out of the file, so a patch stays one.
    OutputEdit storeEdit(int output, const OutputEntries& entries) override;
    void storeAssign(int output, const AssignPlan& plan) override;
    std::optional<std::int32_t> outputType(int output) const override;
    bool names(int output, const ChannelField& field) const override;

signals:
    // Output (1..16) has other settings now (its tile needs painting again).
    void outputChanged(int output);
    void dirtyChanged(bool dirty);

private:
    void mirror(int output);
    void setDirty(bool dirty);
    // Sets the value; true when the file's value changed.
    bool store(int output, const ChannelField& field, const settings::Value& value);

    Device& device_;
    QString path_;
    settings::DeviceSettings settings_;
    bool dirty_ = false;
};

// The settings file among a program's arguments (without the program's
// name), as a file manager hands one over: the first that is no option and
// names an existing file (or a link to one); empty when there is none. Any
// other argument is not the program's and is left alone.
QString SettingsFileArgument(const QStringList& arguments);

// The value a device's settings hold for a setting, in a settings file's type
// (the update period as the rate the device is sent).
settings::Value ValueIn(const ChannelSettings& settings, const ChannelField& field);

} // namespace vcfg
