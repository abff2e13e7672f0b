// Fuzz target over the two loaders of saved properties: the same bytes as a
// stream and as a property bag, into a control that keeps one entry of every
// type. A load either fails with a reason or gives values that survive a save
// and a load in both forms unchanged.
#include "host/persist.h"
#include "testing/fuzzcheck.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

using namespace host;
using vantor::fuzz::Check;

namespace {

constexpr std::array kTypes = {VarType::Empty, VarType::Bool,  VarType::I2,      VarType::I4,  VarType::R4,
                               VarType::Text,  VarType::Color, VarType::Picture, VarType::Font};
constexpr std::array kNames = {"Nothing", "Flag", "Small", "Number", "Real", "Caption", "Colour", "Picture", "Font"};

// Keeps its values as the contract asks: taken only from a whole exchange.
class AllTypes : public Persistable {
public:
    std::uint32_t version = 0;
    // Typed from the start, as a control's properties are: a missing entry keeps its value.
    std::array<Variant, kTypes.size()> values = {Variant(),        Variant(false),        Variant(std::int16_t{0}),
                                                 Variant(0),       Variant(0.0f),         Variant(u""),
                                                 Variant(Color{}), Variant(PicturePtr{}), Variant(FontPtr{})};

    void DoPropExchange(PropExchange& px) override {
        std::uint32_t v = version;
        auto next = values;
        px.exchangeVersion(v, MakeVersion(1, 0));
        for (std::size_t i = 0; i < kTypes.size(); ++i) px.exchange(kNames[i], kTypes[i], next[i]);
        if (px.isLoading() && px.failed()) return;
        version = v;
        values = next;
    }
};

bool sameReal(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Equal values; a NaN may lose its payload in the text form.
bool same(const Variant& a, const Variant& b, bool viaText) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case VarType::R4:
        if (std::isnan(a.toR4())) return std::isnan(b.toR4()) && (viaText || sameReal(a.toR4(), b.toR4()));
        return sameReal(a.toR4(), b.toR4());
    case VarType::Picture: {
        const auto &p = a.toPicture(), &q = b.toPicture();
        return (!p && !q) || (p && q && *p == *q);
    }
    case VarType::Font: {
        // The text form always writes a font: no font comes back as the default one.
        const auto &f = a.toFont(), &g = b.toFont();
        if (viaText && (!f || !g)) return (f ? *f : Font{}) == (g ? *g : Font{});
        return (!f && !g) || (f && g && *f == *g);
    }
    default: return a == b;
    }
}

// What was loaded, saved in each form and loaded again, is what was loaded.
void roundTrips(const AllTypes& loaded) {
    AllTypes copy = loaded;
    for (const bool bag : {false, true}) {
        AllTypes back;
        std::string error;
        const bool ok = bag ? LoadFromPropertyBag(back, SaveToPropertyBag(copy), &error)
                            : LoadFromStream(back, SaveToStream(copy), &error);
        Check(ok, "what was saved loads");
        Check(back.version == MakeVersion(1, 0), "a save stamps the version it writes");
        for (std::size_t i = 0; i < kTypes.size(); ++i)
            Check(same(back.values[i], loaded.values[i], bag), "every value survives a save");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool bag : {false, true}) {
        AllTypes c;
        const AllTypes before = c;
        std::string error;
        const bool ok =
            bag ? LoadFromPropertyBag(c, std::string_view(reinterpret_cast<const char*>(data), size), &error)
                : LoadFromStream(c, std::span(data, size), &error);
        Check(ok == error.empty(), "a failed load says why, a good one says nothing");
        if (!ok) {
            for (std::size_t i = 0; i < kTypes.size(); ++i)
                Check(same(c.values[i], before.values[i], false), "a failed load changes nothing");
            continue;
        }
        roundTrips(c);
    }
    return 0;
}
