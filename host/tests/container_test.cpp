// The container's line language, driven through the real program.
#include "container.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

namespace {

// Feeds the script to the real program and returns what it printed.
std::string runContainer(const std::string& input) {
    char path[] = "/tmp/container-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    FILE* f = fdopen(fd, "w");
    fputs(input.c_str(), f);
    fclose(f);
    const std::string cmd = std::string(CONTAINER_EXE " " TINY_MODULE " < ") + path;
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    unlink(path);
    return out;
}

TEST(ContainerLanguage, MembersListsTheDescribedSurfaceInOrder) {
    EXPECT_EQ(runContainer("members\nevents\n"),
              "1 property Flag() bool\n"
              "2 indexed Cell(short) long\n"
              "3 method Say(text, long)\n"
              "5 method Warn()\n"
              "=\n"
              "1 event Said(text, long)\n"
              "=\n");
}

TEST(ContainerLanguage, EventsAndMessagesPrintBeforeTheResultLine) {
    EXPECT_EQ(runContainer("call Say \"a\\\"b\\n\" 2\ncall 5\nput 2 1 -5\nget Cell 1\nget 4\n"),
              "event 1 Said(\"a\\\"b\\n\", 0)\n"
              "event 1 Said(\"a\\\"b\\n\", 1)\n"
              "=\n"
              "message \"TinyCtrl\" \"Careful\"\n"
              "=\n"
              "=\n"
              "= -5\n"
              "= 42\n");
}

TEST(ContainerLanguage, ImpossibleCallsAnswerWithAReason) {
    const std::string out = runContainer("call Nope\ncall Say 1\nput Flag \"x\nfrobnicate\n");
    const char* lines[] = {"! unknown member Nope", "! Say takes 2 arguments", "! unterminated text",
                           "! unknown command frobnicate"};
    for (const char* l : lines) EXPECT_NE(out.find(std::string(l) + "\n"), std::string::npos) << l << "\n" << out;
}

// Blank and comment lines are no commands and print nothing, so a script
// that reads one result line per command it sends stays in step.
TEST(ContainerLanguage, BlankAndCommentLinesPrintNothing) {
    const char* lines[] = {"", "   ", "\t", " \t \r", "\f", "\v ", "# a comment", "   # an indented comment",
                           "#get Secret", "#"};
    for (const char* l : lines) {
        SCOPED_TRACE(testing::PrintToString(std::string(l)));
        EXPECT_EQ(runContainer(std::string(l) + "\nget Secret\n" + l + "\nget 4\n"), "= 42\n= 42\n");
    }
}

// The offending input is repeated in the reason, but never raw: a terminal
// would act on the control characters.
TEST(ContainerLanguage, ReasonsShowControlCharactersEscaped) {
    struct Case { const char* name; std::string line; std::string reason; };
    const Case cases[] = {
        {"command with an escape character", "fro\x1b[2Jb", "! unknown command fro\\x1B[2Jb"},
        {"member with a bell", "call No\x07pe", "! unknown member No\\x07pe"},
        {"member with a C1 control (UTF-8)", "call No\xc2\x9bpe", "! unknown member No\\x9Bpe"},
        {"argument with a delete", "call Say 1\x7f 2", "! cannot read argument 1\\x7F"},
        {"printable input stays as typed", "call Say \"a\\q\" 2", "! cannot read argument \"a\\q\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runContainer(c.line + "\n"), c.reason + "\n");
    }
}

struct ValueCase { const char* name; host::Variant v; const char* text; };

TEST(ContainerLanguage, ValuesPrintInTheirShortestForm) {
    const ValueCase cases[] = {
        {"whole real", host::Variant(10.0f), "10"},
        {"quarter", host::Variant(0.25f), "0.25"},
        {"negative one", host::Variant(-1.0f), "-1"},
        {"control character", host::Variant(u"a\x01"), "\"a\\x01\""},
        {"C1 control character", host::Variant(u"a\u0085"), "\"a\\x85\""},
        {"non-ASCII as UTF-8", host::Variant(u"\u00e9"), "\"\xc3\xa9\""},
        {"colour", host::Variant(host::Color{0xFF00FF}), "0x00FF00FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::container::FormatValue(c.v), c.text) << c.name;
}

TEST(ContainerLanguage, ArgumentsReadEveryForm) {
    using host::Variant;
    struct Case { const char* word; std::optional<Variant> v; };
    const Case cases[] = {
        {"12", Variant(std::int32_t{12})},
        {"-3", Variant(std::int32_t{-3})},
        {"0x00FF00FF", Variant(std::int32_t{0xFF00FF})},
        {"0.5", Variant(0.5f)},
        {"true", Variant(true)},
        {"\"\\x41\\r\"", Variant(u"A\r")},
        // \xHH is the character U+00HH, not a byte of UTF-8.
        {"\"\\xe9\"", Variant(u"\u00e9")},
        {"\"\\xE9t\\xe9\"", Variant(u"\u00e9t\u00e9")},
        {"\"\\x85\"", Variant(u"\u0085")},
        {"\"\xc3\xa9\"", Variant(u"\u00e9")}, // é typed as UTF-8
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::container::ParseScalar(c.word), c.v) << c.word;
}

} // namespace
