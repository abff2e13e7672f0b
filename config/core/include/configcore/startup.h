#pragma once
// Start-up decisions of the configurator that do not need a window: the
// decimal separator test, the stored port number, and what a COM name
// resolves to on this machine.
#include <QLocale>
#include <QString>

#include <optional>

namespace vcfg::startup {

inline constexpr char kSection[] = "Communications";
inline constexpr char kKey[] = "COM Port";

// True when the locale's decimal separator is exactly ".".
bool DecimalSeparatorIsDot(const QLocale& locale = QLocale::system());

// The port number of a stored "COM Port" value: the text without its
// surrounding blanks as a whole number. A value written as a decimal number
// ("3.0") is rounded half to even. nullopt for an empty value and for text
// that is no number or does not fit a 16-bit port number: the caller then
// treats the value as missing and asks for the port.
std::optional<int> ParseStoredPort(const QString& stored);

// The "COM Port" value of the configuration file, read as ParseStoredPort
// reads it; nullopt when there is none to use.
std::optional<int> StoredPort();

// The stored form of a port number: one leading blank (" 3").
QString StoredPortText(int port);

// Where COMn leads: VANTOR_COMn when set, else key COMn of [Serial Ports] in
// the control's module profile, else /dev/ttyS<n-1>.
struct PortTarget {
    QString path;
    QString origin; // "VANTOR_COM1", "QZ5Parser.ini" or "default"
    bool exists = false;
};
PortTarget ResolvePort(int n);

} // namespace vcfg::startup
