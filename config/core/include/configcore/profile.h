#pragma once
// Profile (INI) files as the configurator keeps them: "key=value" lines under
// "[Section]" headers, section and key names matched without regard to case,
// values trimmed of blanks on reading and written exactly as given (so the
// port number keeps its leading blank: "COM Port= 3"). QSettings would
// percent-encode the key's blank and quote the value, which other readers of
// the file do not expect.
#include <QString>

namespace vcfg::profile {

// Folder of the configurator's files: $XDG_CONFIG_HOME/vantor, or
// ~/.config/vantor when that variable is unset or not an absolute path.
QString ConfigDir();
// ConfigDir()/VantorConfig.ini
QString ConfigFile();
// ConfigDir()/QZ5Parser.ini, the device link control's module profile.
QString ControlProfileFile();

// The value of key in section, trimmed of blanks and of one pair of
// enclosing double quotes, cut to maxChars characters; def when the file,
// the section or the key is missing.
QString ReadString(const QString& file, const QString& section, const QString& key, const QString& def = {},
                   int maxChars = 49);

// Sets key in section to value, adding the section and key when missing and
// keeping every other line; creates the folder and the file when needed.
// The file is replaced atomically. False when it cannot be written.
bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace vcfg::profile
