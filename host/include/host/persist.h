#pragma once
#include "host/variant.h"

#include <cstdint>
#include <string_view>

namespace host {

// One exchange routine serves saving, loading and resetting: a control walks
// its persistent entries in a fixed order and this object either reads or
// writes each one. Stream forms keep entries in order without names; property
// bags keep them by name.
class PropExchange {
public:
    virtual ~PropExchange() = default;
    virtual bool isLoading() const = 0;
    // Exchanges the version stamp (major << 16 | minor). On load, version
    // receives the stored stamp (current when none is stored).
    virtual bool exchangeVersion(std::uint32_t& version, std::uint32_t current) = 0;
    // Exchanges one entry of the given type. On load a missing entry leaves
    // value as it was, or sets *defaultValue when one is given, and returns false.
    virtual bool exchange(std::string_view name, VarType type, Variant& value,
                          const Variant* defaultValue = nullptr) = 0;
};

inline constexpr std::uint32_t MakeVersion(std::uint16_t major, std::uint16_t minor) {
    return (std::uint32_t(major) << 16) | minor;
}

} // namespace host
