#pragma once
// Texts from the library, the device or a file as a terminal shows them: a
// name may hold anything, and a terminal obeys what it is sent.
#include <QString>

namespace vcfg {

// Every control character but the line end (C0, DEL and C1) as \xHH, so that
// no text can move the cursor, change colours or overwrite a line.
QString TerminalText(const QString& text);

// A value quoted in a message: in double quotes, every control character
// (the line end too) as \xHH, and a value of more than 60 characters cut to
// its first 60 and followed by its length: "abc…" (10000 characters).
QString QuotedValue(const QString& value);

} // namespace vcfg
