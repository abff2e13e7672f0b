/*
 * Turns fired events into comparable text, points the profile lookup at a temporary folder, builds
 * picture objects in memory and reaches properties by name through Invoke. Profile works through
 * the process environment, so it affects whatever reads XDG_CONFIG_HOME during its lifetime.
 * Failures in get and put are reported as non-fatal expectations, and the test runs on.
 */
#include "support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testing_support {

namespace {
// Text is quoted, so Text 5 gives "5" and I4 5 gives 5; I2 and I4 print alike, so a log can't tell
// them apart.
std::string format(const host::Variant& v) {
    switch (v.type()) {
    case host::VarType::Bool: return v.toBool() ? "true" : "false";
    case host::VarType::I2: return std::to_string(v.toI2());
    case host::VarType::I4: return std::to_string(v.toI4());
    case host::VarType::Text: return '"' + host::ToUtf8(v.toText()) + '"';
    default: return "?";
    }
}
} // namespace

// An id the type info lacks still leaves a trace: id 7 with I4 1 and Bool true logs event7(1,
// true). Without parameters the parentheses are left out.
void EventLog::OnEvent(host::DispId id, std::span<const host::Variant> params) {
    const host::EventInfo* e = type->event(id);
    std::string s = e ? e->name : "event" + std::to_string(id);
    if (!params.empty()) {
        s += '(';
        for (std::size_t i = 0; i < params.size(); ++i) s += (i ? ", " : "") + format(params[i]);
        s += ')';
    }
    events.push_back(s);
}

std::string EventLog::joined() const {
    std::string s;
    for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
    return s;
}

// The member old took the previous value before this body runs, so overwriting the variable loses
// nothing.
Profile::Profile(const char* contents) {
    QDir(dir.path()).mkpath("vantor");
    QFile f(dir.filePath("vantor/Pictile.ini"));
    f.open(QIODevice::WriteOnly);
    f.write(contents);
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
}

// A variable that was set but empty comes back unset. The folder goes only after this body, once
// the variable no longer names it.
Profile::~Profile() {
    if (old.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", old);
}

host::PicturePtr bitmap(int w, int h, QRgb colour) {
    QImage im(w, h, QImage::Format_RGB32);
    im.fill(colour);
    return bitmap(im);
}

host::PicturePtr bitmap(const QImage& image) { return CPictileCtrl::pictureFromImage(image); }

host::PicturePtr lyingBitmap(std::int32_t width, std::int32_t height, std::size_t fileSize) {
    // At least 54 bytes, so the header writes below stay in bounds even for a smaller fileSize.
    std::vector<std::uint8_t> d(std::max<std::size_t>(fileSize, 54), 0x80);
    // Lowest byte first: 54 in 4 bytes becomes 36 00 00 00 in hex.
    auto le = [&d](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    le(2, static_cast<std::uint32_t>(d.size()), 4); // the file's size, as it really is
    le(6, 0, 4);
    le(10, 54, 4); // pixels start after the headers
    le(14, 40, 4); // the information header
    le(18, static_cast<std::uint32_t>(width), 4);
    le(22, static_cast<std::uint32_t>(height), 4);
    le(26, 1, 2);  // one plane
    le(28, 24, 2); // 24 bits per pixel
    le(30, 0, 4);  // not compressed
    le(34, 0, 4);
    le(38, 2835, 4);
    le(42, 2835, 4);
    le(46, 0, 4);
    le(50, 0, 4);
    auto p = std::make_shared<host::Picture>();
    p->type = host::PictureType::Bitmap;
    p->widthPixels = width;
    p->heightPixels = height;
    p->data = std::move(d);
    return p;
}

host::PicturePtr icon(int w, int h) {
    auto p = std::make_shared<host::Picture>();
    p->type = host::PictureType::Icon;
    p->widthPixels = w;
    p->heightPixels = h;
    p->data = {0, 0, 1, 0, 1, 0};
    return p;
}

host::Variant get(host::Control& c, std::string_view name) {
    auto r = c.Invoke(name, host::InvokeKind::Get, {});
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    return r.value;
}

void put(host::Control& c, std::string_view name, host::Variant value) {
    std::vector<host::Variant> args{std::move(value)};
    auto r = c.Invoke(name, host::InvokeKind::Put, args);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
}

} // namespace testing_support
