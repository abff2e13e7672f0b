// Fuzz target over pictures as the image button meets them. The first byte
// chooses: even, the rest is a picture file read by the container's loader
// (its BMP and ICO headers); odd, a picture object whose claimed type and
// size come from the next nine bytes (as a saved property may claim them)
// and whose file bytes are the rest. The button takes the picture or refuses
// it with its message and keeps what it had; either way it draws.
#include "buttonctl/pictilectrl.h"
#include "plugins.h"
#include "testing/fuzzcheck.h"

#include <QApplication>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace host;
using vantor::fuzz::Check;

namespace {

class QuietSite : public Site {
public:
    int messages = 0;
    void ShowMessage(const std::u16string&, const std::u16string&) override { ++messages; }
};

std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

PicturePtr pictureOf(const std::uint8_t* data, std::size_t size) {
    if (data[0] % 2 == 0) {
        auto p = host::container::PictureFromFileBytes(std::vector<std::uint8_t>(data + 1, data + size));
        if (p) Check(p->widthPixels >= 0 && p->heightPixels >= 0, "a loaded picture has no negative side");
        return p;
    }
    if (size < 10) return nullptr;
    auto p = std::make_shared<Picture>();
    p->type = static_cast<PictureType>(data[1] % 5);
    p->widthPixels = le32(data + 2);
    p->heightPixels = le32(data + 6);
    p->data.assign(data + 10, data + size);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv); // lives for the whole run
    }();
    (void)app;
    if (size == 0) return 0;
    const PicturePtr picture = pictureOf(data, size);
    if (!picture) return 0;

    QuietSite site;
    CPictileCtrl button;
    button.SetSite(&site);
    const PicturePtr before = button.GetPicture(CPictileCtrl::Up);
    button.SetPicture(CPictileCtrl::Up, picture);
    const PicturePtr after = button.GetPicture(CPictileCtrl::Up);
    // An empty slot reads as an empty picture.
    if (picture->type == PictureType::None) {
        Check(after->type == PictureType::None, "an empty picture clears the slot");
    } else if (site.messages) {
        Check(*after == *before, "a refused picture leaves the slot as it was");
    } else {
        Check(after == picture && picture->type == PictureType::Bitmap, "only a bitmap is taken, silently");
    }
    button.SetExtent(48, 40);
    const Size e = button.Extent();
    Check(e.width >= 0 && e.height >= 0 && e.width <= 4096 && e.height <= 4096, "a sane extent");
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(e.width) * e.height, 0xFF808080u);
    PixelBuffer buffer{pixels.data(), e.width, e.height, e.width};
    button.Draw(buffer);
    button.SetSite(nullptr);
    return 0;
}
