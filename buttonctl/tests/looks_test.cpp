// Every composed look of the picture path, compared whole against a table of
// fingerprints taken from the reference drawing: a change of the drawing
// code that moves a single pixel (or HitRect) of any look fails here, with
// the look named. The probes of draw_test.cpp say what the looks mean; this
// says they stay exactly as they were.
//
// The fingerprints hold for this platform's Qt (the checked glow is enlarged
// with Qt's smooth scaling). After an intended change of a look, or on
// another Qt, print a new table from the reference drawing with
//   PICTILE_LOOKS_PRINT=1 buttonctl_tests --gtest_filter='Looks.*'
// and PICTILE_LOOKS_DIR=<folder> writes every look as a PNG file beside it,
// so that two builds' looks can be compared as images.
#include "support.h"

#include "buttonctl/samples.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

using namespace testing_support;

namespace {

// The container: 8-pixel squares in two colours, as a form's pattern.
QImage container(QSize size) {
    QImage im(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(im.scanLine(y));
        for (int x = 0; x < size.width(); ++x) row[x] = ((x / 8 + y / 8) & 1) ? 0xFFB8C8B8u : 0xFFE8F0E8u;
    }
    return im;
}

// Pseudo-random colours with a quarter of the pixels on the key: every
// channel value and ragged outlines, where rounding in the smoothing, the
// intensity change and the disabled look's lightness would show.
QImage noisePicture(int w, int h) {
    QImage im(w, h, QImage::Format_RGB32);
    std::uint32_t s = 0x2545F491u;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            im.setPixel(x, y, (s >> 30) == 0 ? 0xFFFF00FFu : 0xFF000000u | (s >> 8));
        }
    return im;
}

struct LookCase {
    std::string name;
    QImage up, checked;
    QSize control;
    int state = 0, type = 0;
    bool transparent = true, dropShadow = true, stretch = false;
    bool displayPicture = false; // set again after the preset (ButtonType 1 clears it)
    std::uint32_t backColor = 0x00FF00FF;
};

// The fingerprint of one drawn look: the device's pixels and HitRect.
std::string fingerprint(const LookCase& c, QImage* drawn) {
    CPictileCtrl control;
    control.SetText(u"");
    control.SetPicture(CPictileCtrl::Up, bitmap(c.up));
    if (!c.checked.isNull()) control.SetPicture(CPictileCtrl::Checked, bitmap(c.checked));
    control.SetButtonType(ButtonType(c.type)); // a preset: the properties below come after it
    control.SetTransparent(c.transparent);
    control.SetDropShadow(c.dropShadow);
    if (c.displayPicture) control.SetDisplayPicture(true);
    control.SetStretchType(c.stretch ? 1 : 0);
    control.SetBackColor(host::Color{c.backColor});
    control.SetState(ButtonState(c.state));
    QImage device = container(c.control);
    control.DrawTo(device, device.rect());
    const host::Rect hit = control.HitRect();
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int y = 0; y < device.height(); ++y)
        h.addData(QByteArrayView(reinterpret_cast<const char*>(device.constScanLine(y)), device.width() * 4));
    const std::int32_t r[4] = {hit.left, hit.top, hit.right, hit.bottom};
    h.addData(QByteArrayView(reinterpret_cast<const char*>(r), sizeof r));
    *drawn = device;
    return h.result().toHex().left(16).toStdString();
}

LookCase lookCase(const QImage& up, QSize control, int state, int type) {
    LookCase c;
    c.up = up;
    c.control = control;
    c.state = state;
    c.type = type;
    return c;
}

std::vector<LookCase> cases() {
    std::vector<LookCase> all;
    auto name = [](const char* what, const LookCase& c) {
        char s[160];
        std::snprintf(s, sizeof s, "%s state %d type %d transparent %d shadow %d", what, c.state, c.type,
                      int(c.transparent), int(c.dropShadow));
        return std::string(s);
    };
    // The benchmark's button: every state, ButtonType, Transparent and DropShadow.
    const QImage sample = pictile::samplePicture(128);
    for (int type = 0; type <= 3; ++type)
        for (bool transparent : {true, false})
            for (bool shadow : {true, false})
                for (int state = 0; state <= 6; ++state) {
                    LookCase c = lookCase(sample, {128, 128}, state, type);
                    c.transparent = transparent;
                    c.dropShadow = shadow;
                    all.push_back(c);
                    all.back().name = name("sample128", c);
                }
    // The push button's type showing a picture.
    for (bool transparent : {true, false})
        for (bool shadow : {true, false})
            for (int state = 0; state <= 6; ++state) {
                LookCase c = lookCase(sample, {128, 128}, state, 1);
                c.transparent = transparent;
                c.dropShadow = shadow;
                c.displayPicture = true;
                all.push_back(c);
                all.back().name = name("sample128 with DisplayPicture", c);
            }
    // A control larger than its picture (frames along the control, the look
    // beyond the picture) over a BackColor background.
    const QImage small = pictile::samplePicture(56);
    for (int type = 0; type <= 3; ++type)
        for (int state = 0; state <= 6; ++state) {
            LookCase c = lookCase(small, {80, 82}, state, type);
            c.backColor = 0x00FFFFFF;
            all.push_back(c);
            all.back().name = name("sample56 in 80x82 on white", c);
        }
    // Ragged, many-coloured pictures, as they are and stretched.
    const QImage noise = noisePicture(48, 40);
    for (bool stretch : {false, true})
        for (int type : {0, 2, 3})
            for (int state = 0; state <= 5; ++state) {
                LookCase c = lookCase(noise, {60, 50}, state, type);
                c.stretch = stretch;
                all.push_back(c);
                all.back().name = name(stretch ? "noise stretched" : "noise", c);
            }
    // The checked look made from the checked picture.
    for (int type = 0; type <= 3; ++type) {
        LookCase c = lookCase(sample, {128, 128}, 4, type);
        c.checked = pictile::sampleAlternatePicture(128);
        all.push_back(c);
        all.back().name = name("checked picture", c);
    }
    return all;
}

// Fingerprints of the reference drawing (PICTILE_LOOKS_PRINT=1 prints them).
const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> table = {
#include "looks_reference.inc"
    };
    return table;
}

void compareAll(const char* profileName, int onlyState = -1) {
    const QString dir = qEnvironmentVariable("PICTILE_LOOKS_DIR");
    const bool print = !qEnvironmentVariableIsEmpty("PICTILE_LOOKS_PRINT");
    if (!dir.isEmpty()) QDir().mkpath(dir);
    for (const LookCase& c : cases()) {
        if (onlyState >= 0 && c.state != onlyState) continue;
        const std::string key = std::string(profileName) + " " + c.name;
        QImage drawn;
        const std::string got = fingerprint(c, &drawn);
        if (print) std::printf("        {\"%s\", \"%s\"},\n", key.c_str(), got.c_str());
        if (!dir.isEmpty()) {
            QString file = QString::fromStdString(key);
            file.replace(' ', '_');
            drawn.save(dir + '/' + file + ".png");
        }
        if (print) continue; // making a new table
        const auto it = reference().find(key);
        ASSERT_NE(it, reference().end()) << key << ": not in the reference table";
        EXPECT_EQ(got, it->second) << key;
    }
}

TEST(Looks, EveryLookIsPixelForPixelTheReference) {
    Profile profile("");
    compareAll("light");
}

// The disabled look's ink follows the profile; the other looks do not read it.
TEST(Looks, TheDarkDisabledLookIsPixelForPixelTheReference) {
    Profile profile("[Initialization]\nDark Disabled State=1\n");
    compareAll("dark", 3);
}

} // namespace
