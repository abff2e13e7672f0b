#pragma once
// Shared pieces of the Pictile tests: a site and an event sink that record,
// and pictures made in memory.
#include "buttonctl/pictilectrl.h"

#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace testing_support {

using pictile::ButtonState;
using pictile::ButtonType;
using pictile::TextAlignment;
using pictile::TextPosition;

// Records what the control asks of its host. Rectangle and size requests
// succeed when a rectangle is given (a container that knows the control's
// place), and fail otherwise.
struct RecordingSite : host::Site {
    std::vector<std::pair<std::u16string, std::u16string>> messages; // caption, text
    std::vector<std::pair<std::u16string, std::u16string>> abouts;   // caption, text
    int invalidated = 0, refreshed = 0, modified = 0;
    std::optional<host::Rect> rect;
    std::vector<host::Size> sizeRequests;
    std::vector<host::Rect> rectRequests;
    std::map<int, int> timers;
    std::optional<host::Point> pointer;
    bool inPlace = false;

    void ShowMessage(const std::u16string& text, const std::u16string& caption) override {
        messages.push_back({caption, text});
    }
    void ShowAbout(const std::u16string& caption, const std::u16string& text) override {
        abouts.push_back({caption, text});
    }
    void SetModified() override { ++modified; }
    void Invalidate() override { ++invalidated; }
    void Refresh() override { ++refreshed; }
    std::optional<host::Rect> RectInContainer() override { return rect; }
    bool SetRectInContainer(const host::Rect& r) override {
        rectRequests.push_back(r);
        if (!rect) return false;
        rect = r;
        return true;
    }
    bool SetControlSize(int w, int h) override {
        sizeRequests.push_back({w, h});
        if (rect) {
            rect->right = rect->left + w;
            rect->bottom = rect->top + h;
        }
        return true;
    }
    int SetTimer(int id, int period) override {
        timers[id] = period;
        return id;
    }
    void KillTimer(int id) override { timers.erase(id); }
    std::optional<host::Point> PointerPosition() override { return pointer; }
    bool InPlaceActive() override { return inPlace; }
};

// Events as "Name(arg, arg)" texts, in the order they fired.
struct EventLog : host::EventSink {
    const host::TypeInfo* type = &CPictileCtrl::typeInfoOf();
    std::vector<std::string> events;
    void OnEvent(host::DispId id, std::span<const host::Variant> params) override;
    std::string joined() const;
    void clear() { events.clear(); }
};

// A bitmap picture of w × h pixels in one colour (a 24-bit BMP file).
host::PicturePtr bitmap(int w, int h, QRgb colour = qRgb(200, 30, 30));
host::PicturePtr bitmap(const QImage& image);
// A BMP file that lies: its header declares width × height (24 bits per
// pixel) but the file ends after fileSize bytes. The picture object reports
// the header's size, as a picture loader does.
host::PicturePtr lyingBitmap(std::int32_t width, std::int32_t height, std::size_t fileSize = 154);
// An icon picture object (its bytes are never decoded).
host::PicturePtr icon(int w = 32, int h = 32);

// The module profile Pictile.ini with the given contents, in a folder of its
// own that XDG_CONFIG_HOME names while this lives.
struct Profile {
    QTemporaryDir dir;
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    explicit Profile(const char* contents);
    ~Profile();
};

// Reads and writes through the automation surface.
host::Variant get(host::Control& c, std::string_view name);
void put(host::Control& c, std::string_view name, host::Variant value);

} // namespace testing_support
