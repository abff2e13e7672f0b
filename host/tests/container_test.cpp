// The container's line language, driven through the real program.
#include "container.h"
#include "testing/ordinaryuser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Feeds the script to the real program and returns what it printed; with
// `ordinary`, its copy of the program and module runs as an ordinary user.
std::string runContainer(const std::string& input, const testsupport::OrdinaryUserCopy* ordinary = nullptr) {
    char path[] = "/tmp/container-input-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    FILE* f = fdopen(fd, "w");
    fputs(input.c_str(), f);
    fclose(f);
    const std::string cmd = ordinary ? ordinary->shellPrefix() + (*ordinary)[CONTAINER_EXE].string() + " " +
                                           (*ordinary)[TINY_MODULE].string() + " < " + path
                                     : std::string(CONTAINER_EXE " " TINY_MODULE " < ") + path;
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
    EXPECT_EQ(runContainer("members\nevents\n"), "1 property Flag() bool\n"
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
    const char* lines[] = {
        "", "   ", "\t", " \t \r", "\f", "\v ", "# a comment", "   # an indented comment", "#get Secret", "#"};
    for (const char* l : lines) {
        SCOPED_TRACE(testing::PrintToString(std::string(l)));
        EXPECT_EQ(runContainer(std::string(l) + "\nget Secret\n" + l + "\nget 4\n"), "= 42\n= 42\n");
    }
}

// The offending input is repeated in the reason, but never raw: a terminal
// would act on the control characters.
TEST(ContainerLanguage, ReasonsShowControlCharactersEscaped) {
    struct Case {
        const char* name;
        std::string line;
        std::string reason;
    };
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

struct ValueCase {
    const char* name;
    host::Variant v;
    const char* text;
};

TEST(ContainerLanguage, ValuesPrintInTheirShortestForm) {
    const ValueCase cases[] = {
        {"whole real", host::Variant(10.0f), "10"},
        {"quarter", host::Variant(0.25f), "0.25"},
        {"negative one", host::Variant(-1.0f), "-1"},
        // Digits alone would read back as a whole number too large for 32 bits.
        {"whole real past 32 bits", host::Variant(2147483648.0f), "2.1474836e+09"},
        {"font size past 32 bits",
         host::Variant(host::FontPtr(
             std::make_shared<host::Font>(host::Font{u"A", 190000005120.0, 400, 0, false, false, false}))),
         "font(\"A\", 1.9000000512e+11, 400, 0)"},
        {"control character", host::Variant(u"a\x01"), "\"a\\x01\""},
        {"C1 control character", host::Variant(u"a\u0085"), "\"a\\x85\""},
        {"non-ASCII as UTF-8", host::Variant(u"\u00e9"), "\"\xc3\xa9\""},
        {"colour", host::Variant(host::Color{0xFF00FF}), "0x00FF00FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::container::FormatValue(c.v), c.text) << c.name;
}

TEST(ContainerLanguage, ArgumentsReadEveryForm) {
    using host::Variant;
    struct Case {
        const char* word;
        std::optional<Variant> v;
    };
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
        // Limits: a hex text is a 32-bit pattern its sign negates modulo 2^32.
        {"-2147483648", Variant(std::int32_t{-2147483647 - 1})},
        {"2147483648", std::nullopt},
        {"-0x80000000", Variant(std::int32_t{-2147483647 - 1})},
        {"0xFFFFFFFF", Variant(std::int32_t{-1})},
        {"-0xFFFFFFFF", Variant(std::int32_t{1})},
        {"0x100000000", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        // One sign at most.
        {"+7", Variant(std::int32_t{7})},
        {"--5", std::nullopt},
        {"+-3", std::nullopt},
        {"-+3", std::nullopt},
        {"+-1.5", std::nullopt},
        {"-0x-5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host::container::ParseScalar(c.word), c.v) << c.word;
}

// Values from the command line are range-checked before they become the
// 16-bit fields of a font or the size of the image drawn into.
TEST(ContainerLanguage, OutOfRangeFontsAndSizesAreRefused) {
    struct Case {
        const char* name;
        std::string line;
        std::string reply;
    };
    const Case cases[] = {
        {"weight past any font", "call Say font(\"A\", 8, 1e9, 0) 1", "! a font weight is from 0 to 1000: 1e9"},
        {"negative weight", "call Say font(\"A\", 8, -1, 0) 1", "! a font weight is from 0 to 1000: -1"},
        {"character set past a byte", "call Say font(\"A\", 8, 400, 70000) 1",
         "! a character set is from 0 to 255: 70000"},
        {"size far too large", "size 100000 100000", "! a side is at most 8192 pixels"},
        {"one side too large", "size 8193 1", "! a side is at most 8192 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runContainer(c.line + "\n"), c.reply + "\n");
    }
    // A refused size leaves the last one, which still draws.
    char dir[] = "/tmp/container-draw-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string png = std::string(dir) + "/a.png";
    EXPECT_EQ(runContainer("size 20 10\nsize 100000 100000\ndraw \"" + png + "\"\n"),
              "=\n! a side is at most 8192 pixels\n=\n");
    EXPECT_EQ(access(png.c_str(), R_OK), 0);
    unlink(png.c_str());
    rmdir(dir);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entries(const std::string& dir) {
    const std::string cmd = "ls -A '" + dir + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    unsigned long n = 0;
    if (p) {
        if (fscanf(p, "%lu", &n) != 1) n = 0;
        pclose(p);
    }
    return n;
}

// `save` writes beside the old file and renames over it: when the new file
// cannot be written whole, the old one stays as it was and nothing is left
// behind. Tests run as root, who may write anywhere, so the read-only folder
// is met as an ordinary user and the full disk is a small tmpfs.
TEST(ContainerFiles, AFailedSaveSaysSoAndLeavesTheOldFile) {
    char dir[] = "/tmp/container-save-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/a.bag";
    const std::string old = "_Version=65536\nFlag=false\n";
    { std::ofstream(file, std::ios::binary) << old; }
    ASSERT_EQ(chmod(dir, 0755), 0); // readable, writable by root alone
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);

    const std::string script = "put Flag true\nsave \"" + file + "\" bag\n";
    const testsupport::OrdinaryUserCopy ordinary({CONTAINER_EXE, TINY_MODULE});
    ASSERT_TRUE(ordinary.ready()) << ordinary.error();
    const std::string readOnly = runContainer(script, &ordinary);
    EXPECT_EQ(readOnly.rfind("=\n! cannot write " + file + ": ", 0), 0u) << readOnly;
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(dir), 1u);

    // A tmpfs of a few pages, filled to the last block.
    ASSERT_EQ(mount("tmpfs", dir, "tmpfs", 0, "size=16k"), 0) << "mounting a tmpfs needs root: " << strerror(errno);
    { std::ofstream(file, std::ios::binary) << old; }
    {
        std::ofstream filler(std::string(dir) + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 16 && filler; ++i) filler << block << std::flush;
    }
    const std::string full = runContainer(script);
    EXPECT_EQ(full.rfind("=\n! cannot write " + file + ": ", 0), 0u) << full;
    EXPECT_EQ(readAll(file), old);
    EXPECT_EQ(entries(dir), 2u); // the old file and the filler, no temporary
    // Room again: the same save goes through.
    std::remove((std::string(dir) + "/filler").c_str());
    EXPECT_EQ(runContainer(script), "=\n=\n");
    EXPECT_NE(readAll(file).find("Flag=true\n"), std::string::npos) << readAll(file);
    EXPECT_EQ(umount(dir), 0);
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
