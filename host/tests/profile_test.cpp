// The one profile reader of the suite, over texts as they are found on disk.
#include "host/profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ProfileReader, ReadsWhatEveryPartReadsAlike) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> com1;
    };
    const Case cases[] = {
        {"plain", "[Serial Ports]\nCOM1=/dev/ttyUSB0\n", "/dev/ttyUSB0"},
        {"percent-encoded section, blanks and quotes", "[Serial%20Ports]\n\v com1 = \"/dev/ttyUSB1\" \r\r\n",
         "/dev/ttyUSB1"},
        {"another section first", "[Other]\nCOM1=no\n[Serial Ports]\nCOM1=yes\n", "yes"},
        {"header without closing bracket goes on", "[Serial Ports]\n[Other\nCOM1=/dev/ttyUSB2\n", "/dev/ttyUSB2"},
        {"comment lines", "[Serial Ports]\n;COM1=a\n#COM1=b\nCOM1=c\n", "c"},
        {"no such key", "[Serial Ports]\nCOM2=/dev/ttyUSB0\n", std::nullopt},
        {"two-byte character", "[Serial Ports]\nCOM1=/dev/tty\xc3\xa9\n", "/dev/tty\xc3\xa9"},
        {"four-byte character", "[Serial Ports]\nCOM1=\xf0\x9f\x94\x8c\n", "\xf0\x9f\x94\x8c"},
        // Values that are no UTF-8 count as missing.
        {"stray byte", "[Serial Ports]\nCOM1=/dev/\xff\n", std::nullopt},
        {"overlong slash",
         "[Serial Ports]\nCOM1=\xc0\xaf"
         "dev\n",
         std::nullopt},
        {"past U+10FFFF", "[Serial Ports]\nCOM1=\xf4\x90\x80\x80\n", std::nullopt},
        // A surrogate written on its own decoded and encoded back unchanged,
        // so it passed, while a Qt reader of the same file showed U+FFFD.
        {"lone surrogate", "[Serial Ports]\nCOM1=or\xed\xbf\xbdr\n", std::nullopt},
        {"surrogate pair written as two", "[Serial Ports]\nCOM1=\xed\xa0\xbd\xed\xb4\x8c\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::ProfileValue(c.text, "Serial Ports", "COM1"), c.com1) << c.name;
}

} // namespace
