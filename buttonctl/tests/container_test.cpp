// Pictile from the outside: registered, created by program identifier in the
// command-line container, every property set, saved and loaded, and a
// scripted mouse session; and the module loaded by a host without an application.
#include "host/registry.h"
#include "host/view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Container : ::testing::Test {
    QTemporaryDir dir;
    std::string registry;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The environment variable points registration at this path and is removed right after it.
        // Later readers are told the path directly: LookupClass as an argument and the container
        // program through --registry.
        registry = dir.filePath("registry").toStdString();
        ::setenv("VANTOR_REGISTRY", registry.c_str(), 1);
        std::string error;
        auto module = host::LoadedModule::Load(PICTILE_MODULE, &error);
        ASSERT_TRUE(module) << error;
        ASSERT_EQ(module->registerServer(), host::S_OK_);
        ::unsetenv("VANTOR_REGISTRY");

        QImage small(10, 8, QImage::Format_RGB32);
        small.fill(qRgb(200, 0, 0));
        ASSERT_TRUE(small.save(path("small.bmp"), "BMP"));
        QFile ico(path("app.ico"));
        ASSERT_TRUE(ico.open(QIODevice::WriteOnly));
        // These 22 bytes are the whole file, with no image after them. The container accepts it as
        // an icon file, and the control then refuses it as a picture, which the picture test
        // relies on.
        const char header[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
        ico.write(header, sizeof header);
    }

    QString path(const char* name) const { return dir.filePath(name); }

    // A 24-bit BMP file of `size` bytes whose header claims width x height
    // pixels, whatever it holds.
    void writeLyingBitmap(const char* name, int size, std::int32_t width, std::int32_t height) {
        QByteArray d(size, '\x80');
        auto le = [&d](int at, std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) d[at + i] = char(v >> (8 * i));
        };
        d[0] = 'B';
        d[1] = 'M';
        le(2, std::uint32_t(size), 4);
        le(6, 0, 4);
        le(10, 54, 4);
        le(14, 40, 4);
        le(18, std::uint32_t(width), 4);
        le(22, std::uint32_t(height), 4);
        le(26, 1, 2);
        le(28, 24, 2);
        for (int at = 30; at < 54; ++at) d[at] = 0;
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(d) == size);
    }
    std::string p(const char* name) const { return path(name).toStdString(); }

    // The container's answers to a script; `before` goes before the program
    // (limits it runs under).
    std::string run(const std::string& script, const std::string& progId = "PICTILE.PictileCtrl.1",
                    const std::string& before = {}) {
        const std::string in = p("script.txt");
        FILE* f = std::fopen(in.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
        return shell("QT_QPA_PLATFORM=offscreen " + before + CONTAINER_EXE " --registry '" + registry + "' " + progId +
                     " < '" + in + "' 2>/dev/null")
            .out;
    }

    struct Shell {
        std::string out;
        int status = -1;
    };
    static Shell shell(const std::string& cmd) {
        Shell r;
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return r;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        r.status = pclose(pipe);
        return r;
    }
};

TEST_F(Container, RegistersBothClassesWithTheirIdentity) {
    const auto control = host::LookupClass("PICTILE.PictileCtrl.1", registry);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->miscStatus, 0x20191u);
    EXPECT_TRUE(control->insertable);
    EXPECT_EQ(control->threading, "Apartment");
    EXPECT_EQ(control->typeName, "Pictile 1.0 Control");
    EXPECT_TRUE(control->isControl);
    const auto page = host::LookupClass("PICTILE.PictilePropPage.1", registry);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isControl);
    EXPECT_EQ(page->typeName, "Pictile 1.0 Property Page");

    // A registry that cannot take the type description fails the first step.
    const std::string blocked = p("blocked");
    {
        QFile f(path("blocked"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ::setenv("VANTOR_REGISTRY", blocked.c_str(), 1);
    auto module = host::LoadedModule::Load(PICTILE_MODULE);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->registerServer(), host::SELFREG_E_TYPELIB);
    ::setenv("VANTOR_REGISTRY", registry.c_str(), 1);
    // The variable is turned back to the good registry first, so this removes the entries SetUp
    // made, and the lookup after it must find nothing.
    EXPECT_EQ(module->unregisterServer(), host::S_OK_);
    ::unsetenv("VANTOR_REGISTRY");
    EXPECT_FALSE(host::LookupClass("PICTILE.PictileCtrl.1", registry));
}

TEST_F(Container, CreatesThePropertyPageByProgramIdentifier) {
    // The module's class factory makes the page; it tells its caption and
    // its size in dialog units, and nothing can be put.
    EXPECT_EQ(run("members\nget Caption\nget Width\nget Height\nput Caption \"Other\"\nget Caption\n",
                  "PICTILE.PictilePropPage.1"),
              "1 property Caption() text readonly\n2 property Width() long readonly\n"
              "3 property Height() long readonly\n=\n"
              "= \"General\"\n= 250\n= 110\n"
              "! Caption is read-only\n= \"General\"\n");
}

TEST_F(Container, PictureFilesThatLieAboutTheirSizeAreRefused) {
    // BMP files of 154 bytes whose headers declare sizes they do not hold.
    auto lying = [&](const char* name, std::int32_t width, std::int32_t height) {
        writeLyingBitmap(name, 154, width, height);
        return "put PictureUp picture(\"" + p(name) + "\")\n";
    };
    const std::string out = run(lying("huge.bmp", 30000, 30000) + lying("wide.bmp", 1000000, 20) +
                                lying("min.bmp", std::numeric_limits<std::int32_t>::min(), 20) +
                                "get PictureUp\ndraw \"" + p("after.png") + "\"\n");
    const std::string refused = "message \"Pictile\" \"Not a bitmap\"\n=\n";
    EXPECT_EQ(out, refused + refused + refused + "= picture(none)\n=\n");
    EXPECT_EQ(QImage(path("after.png")).size(), QSize(100, 50)) << "the control kept its size";
}

// Files named to the container (load, picture()) and to the gallery
// (--picture) that are no regular file or are too large are refused, by name
// and reason, before they are read. Under a memory and a time limit: reading
// /dev/zero whole or waiting for a FIFO's writer fails here instead of
// taking the machine (vantor-memcap bounds the address space, and the
// resident memory where AddressSanitizer needs the address space itself).
TEST_F(Container, OddFilesAreRefusedBeforeTheyAreRead) {
    const std::string limits = "timeout -s KILL 20 " VANTOR_MEMCAP_EXE " --as=2147483648 --rss=536870912 ";
    ASSERT_EQ(::mkfifo(p("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", p("zero").c_str()), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    {
        QFile big(path("big"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(17 * 1024 * 1024)); // sparse
    }
    struct Odd {
        const char* file;
        const char* reason;
    };
    // clang-format off
    const Odd odds[] = {
        {"zero",   "it is a character device, not a regular file"},
        {"fifo",   "it is a FIFO, not a regular file"},
        {"folder", "it is a folder, not a regular file"},
        {"big",    "it is larger than 16 MiB (17825792 bytes)"},
    };
    // clang-format on
    for (const Odd& o : odds) {
        const std::string f = p(o.file), why = "! cannot read " + f + ": " + o.reason + "\n";
        EXPECT_EQ(
            run("load \"" + f + "\"\nload \"" + f + "\" bag\nput PictureUp picture(\"" + f + "\")\nget PictureUp\n",
                "PICTILE.PictileCtrl.1", limits),
            why + why + why + "= picture(none)\n")
            << o.file;
        const Shell g = shell(limits + GALLERY_EXE " '" + p("sheet.png") + "' --picture '" + f + "' 2>&1");
        EXPECT_TRUE(WIFEXITED(g.status) && WEXITSTATUS(g.status) == 1) << o.file << ": " << g.out;
        EXPECT_NE(g.out.find("pictile-gallery: cannot read " + f + ": " + o.reason), std::string::npos) << g.out;
    }
    // A 63-byte bitmap that claims 4091 x 4097 pixels: the gallery would draw
    // it 56 times (a minute and gigabytes); the header's claim is refused.
    writeLyingBitmap("claims.bmp", 63, 4091, 4097);
    const Shell g = shell(limits + GALLERY_EXE " '" + p("sheet.png") + "' --picture '" + p("claims.bmp") + "' 2>&1");
    EXPECT_TRUE(WIFEXITED(g.status) && WEXITSTATUS(g.status) == 1) << g.out;
    EXPECT_NE(g.out.find(p("claims.bmp") + ": the picture claims 4091 x 4097 pixels"), std::string::npos) << g.out;
    EXPECT_FALSE(QFile::exists(path("sheet.png")));
}

TEST_F(Container, SetsEveryPropertyAndReadsItBack) {
    struct Row {
        const char* name;
        std::string put;
        const char* got;
    };
    const Row rows[] = {
        {"State", "4", "4"},
        {"TextLeft", "3", "3"},
        {"TextTop", "4", "4"},
        {"TextWidth", "30", "30"},
        {"TextHeight", "10", "10"},
        {"StretchType", "1", "1"},
        {"Transparent", "false", "false"},
        {"TextPosition", "3", "3"},
        {"TextAlignment", "2", "2"},
        {"OffsetTextDown", "true", "true"},
        {"DisplayPicture", "false", "false"},
        {"HighlightText", "true", "true"},
        {"ClickableText", "true", "true"},
        {"DropShadow", "false", "false"},
        {"HighlightColor", "0x00123456", "0x00123456"},
        {"ShadowColor", "255", "0x000000FF"},
        {"CheckedColor", "0x0000FF00", "0x0000FF00"},
        {"ButtonLeft", "7", "7"},
        {"ButtonTop", "8", "8"},
        {"PaintPalette", "1", "1"},
        {"WrapText", "true", "true"},
        {"HitWholeButton", "true", "true"},
        {"Appearance", "1", "1"},
        {"BorderStyle", "1", "1"},
        {"Enabled", "false", "false"},
        {"ForeColor", "0x000000FF", "0x000000FF"},
        {"Font", "font(\"Arial\", 12, 700, 0, italic)", "font(\"Arial\", 12, 700, 0, italic)"},
        {"BackColor", "0x00FFFFFF", "0x00FFFFFF"},
        {"Text", "\"Go & stop\"", "\"Go & stop\""},
        {"PictureUp", "picture(\"" + p("small.bmp") + "\")", "picture(bitmap 10x8)"},
        {"PictureChecked", "picture(\"" + p("small.bmp") + "\")", "picture(bitmap 10x8)"},
        {"ButtonType", "3", "3"},
    };
    std::string script, expected;
    // One control takes all the rows in turn, and each get directly follows its put, so a later
    // row cannot disturb an earlier answer. The row for State adds "=" for the put and "= 4" for
    // the get.
    for (const auto& r : rows) {
        script += std::string("put ") + r.name + ' ' + r.put + "\nget " + r.name + '\n';
        expected += std::string("=\n= ") + r.got + '\n';
    }
    EXPECT_EQ(run(script), expected);
}

TEST_F(Container, PicturesIconsAndTheControlSize) {
    const std::string out =
        run("put PictureUp picture(\"" + p("small.bmp") + "\")\n" + "put PictureDown picture(\"" + p("app.ico") +
            "\")\n" + "put PictureUp picture(\"" + p("app.ico") + "\")\n" + "get PictureUp\nget PictureDown\n" +
            "put PictureUp picture(\"" + p("missing.bmp") + "\")\n" + "put PictureUp nothing\nget PictureUp\n");
    EXPECT_EQ(out, "=\n"
                   "message \"Pictile\" \"Not a bitmap\"\n=\n"
                   "message \"Pictile\" \"Not a bitmap\"\n=\n"
                   "= picture(bitmap 10x8)\n"
                   "= picture(none)\n"
                   "! cannot read " +
                       p("missing.bmp") +
                       ": No such file or directory\n"
                       "=\n= picture(none)\n");
}

TEST_F(Container, SavesAndLoadsInBothForms) {
    const std::string script = "put Text \"Saved\"\nput State 2\nput State 6\nput BackColor 0x00ABCDEF\n"
                               "put WrapText true\nput TextWidth 40\n"
                               "save \"" +
                               p("a.bin") + "\"\nsave \"" + p("a.txt") +
                               "\" bag\n"
                               "put Text \"Changed\"\nput State 0\nput BackColor 0\n"
                               "load \"" +
                               p("a.bin") +
                               "\"\nget Text\nget State\nget BackColor\nget WrapText\nget TextWidth\n"
                               "put Text \"Changed\"\n"
                               "load \"" +
                               p("a.txt") +
                               "\" bag\nget Text\n"
                               "load \"" +
                               p("nothing-here") + "\"\nget Text\n";
    EXPECT_EQ(run(script), "=\n=\n=\n=\n=\n=\n=\n=\n=\n=\n=\n"
                           "=\n= \"Saved\"\n= 6\n= 0x00ABCDEF\n= false\n= 0\n"
                           "=\n=\n= \"Saved\"\n"
                           "! cannot read " +
                               p("nothing-here") + ": No such file or directory\n= \"Saved\"\n");
    // The stream form carries no names; the bag form one line per entry.
    QFile bin(path("a.bin")), txt(path("a.txt"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly) && txt.open(QIODevice::ReadOnly));
    EXPECT_FALSE(bin.readAll().contains("Text"));
    EXPECT_TRUE(txt.readAll().contains("\nText=\"Saved\"\n"));
}

TEST_F(Container, ScriptedMouseSessionPrintsTheEventSequences) {
    const std::string script = "size 100 50\n"
                               "draw \"" +
                               p("first.png") +
                               "\"\n"                     // the first draw sets the hit rectangle
                               "mouse move 10 10\n"       // 0 -> 2, MouseEnter, the hover timer starts
                               "tick\n"                   // the pointer is still inside
                               "mouse down 10 10 shift\n" // 2 -> 1
                               "mouse move 150 10\n"      // dragged outside: 5
                               "get State\n"
                               "mouse move 20 20\n"    // back inside: 1
                               "mouse up 20 20 ctrl\n" // Click, then MouseUp
                               "mouse move 20 21\n"    // hover flag still set: 2 without MouseEnter
                               "mouse move 300 300\n"
                               "tick\n" // MouseExit; the timer stops
                               "tick\n"
                               "put State 4\n"
                               "mouse down 10 10\nmouse up 10 10\n" // checked: no events
                               "draw \"" +
                               p("checked.png") + "\"\n";
    // Event lines come before the "=" of the command that raised them. With the control 100 wide,
    // x 150 is outside while the button is held, and coming back to (20, 20) restores state 1, so
    // releasing there counts as a click. In MouseDown(1, 1, 10, 10) the second number is the shift
    // key, and in MouseUp(1, 2, 20, 20) it is ctrl.
    EXPECT_EQ(run(script), "=\n=\n"
                           "event 1 MouseEnter()\n=\n"
                           "=\n"
                           "event -605 MouseDown(1, 1, 10, 10)\n=\n"
                           "=\n= 5\n"
                           "=\n"
                           "event -600 Click()\nevent -607 MouseUp(1, 2, 20, 20)\n=\n"
                           "=\n=\n"
                           "event 2 MouseExit()\n=\n"
                           "! no timer runs\n"
                           "=\n=\n=\n=\n");
    const QImage drawn(path("first.png"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), QSize(100, 50));
}

TEST_F(Container, BadCommandsAnswerWithAReason) {
    // An error does not end the session: all six commands are answered. The last one names
    // script.txt, the file run() writes the script to, as a file that exists but is no picture.
    const std::string out = run("mouse wiggle 1 2\nmouse move x 2\nsize 10\ntick\nload\n"
                                "put PictureUp picture(\"" +
                                p("script.txt") + "\")\n");
    EXPECT_EQ(out, "! mouse move, down or up\n"
                   "! mouse needs whole-number coordinates\n"
                   "! usage: size W H\n"
                   "! no timer runs\n"
                   "! usage: load FILE [bag]\n"
                   "! not a bitmap or icon file: " +
                       p("script.txt") + "\n");
}

// A host with no application object of its own (as the container) loads
// the module: the control draws its caption with a QGuiApplication the
// module made for fonts, and no widget library comes into the process.
TEST(Module, DrawsForAHostWithoutApplicationAndLoadsNoWidgets) {
    // This must hold before the control is created, so nothing that ran earlier in the process,
    // nor the test program's main, may have made an application object.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::string error;
    auto handle = host::CreateControl(PICTILE_MODULE, &error, std::vector<std::filesystem::path>{}); // by path
    ASSERT_TRUE(handle) << error;
    auto* view = dynamic_cast<host::View*>(handle->control.get());
    ASSERT_TRUE(view);
    ASSERT_TRUE(QCoreApplication::instance());
    EXPECT_TRUE(QCoreApplication::instance()->inherits("QGuiApplication"));
    EXPECT_FALSE(QCoreApplication::instance()->inherits("QApplication"));

    std::vector<std::uint32_t> pixels(100 * 50, 0xFFFFFFFFu);
    host::PixelBuffer buffer{pixels.data(), 100, 50, 100};
    view->Draw(buffer); // a new instance: the caption "Label" at the bottom, nothing else
    int ink = 0;
    // A dark pixel in rows 35 to 49 counts 1 and one above them 1000. A sum between 0 and 1000
    // therefore means some ink in the caption line and none higher; a single stray pixel above
    // already fails the test.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            if (qGray(pixels[y * 100 + x]) < 128) ink += y >= 35 ? 1 : 1000; // only the bottom line is ink
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, 1000);

    // Lists the files mapped into this process, on Linux. It is read after the draw, so a library
    // loaded only when painting starts is seen too. The test program itself must not link the
    // widget library.
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6Widgets")) << "the module brought the widget library in";
}

} // namespace
