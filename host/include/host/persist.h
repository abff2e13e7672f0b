#pragma once
#include "host/variant.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Set once a load met damaged or mistyped data; the reader then delivers
    // nothing more, and the control must keep its state as it was.
    virtual bool failed() const { return false; }
    virtual std::string error() const { return {}; }
    // On load: the control met a value it cannot take. The load then fails
    // with this reason (the first one given stays) and the control keeps its
    // state. Writers ignore it.
    virtual void refuse(std::string reason) { (void)reason; }
};

inline constexpr std::uint32_t MakeVersion(std::uint16_t major, std::uint16_t minor) {
    return (std::uint32_t(major) << 16) | minor;
}

// A control whose state can be saved and loaded. On load the exchanged values
// take effect only when the whole exchange succeeded (PropExchange::failed()
// false afterwards), so bad input loses nothing.
class Persistable {
public:
    virtual ~Persistable();
    virtual void DoPropExchange(PropExchange& px) = 0;
};

// Stream form: the version stamp (32 bits, little-endian) first, then every
// entry in exchange order without its name: a type byte (VarType) and the
// value. Texts are UTF-16LE with a 32-bit unit count; pictures their type,
// pixel size and file bytes; fonts their fields. A stream that ends between
// two entries leaves the rest missing (kept, or defaulted).
class StreamWriter : public PropExchange {
public:
    explicit StreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    bool isLoading() const override { return false; }
    bool exchangeVersion(std::uint32_t& version, std::uint32_t current) override;
    bool exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) override;

private:
    std::vector<std::uint8_t>& out_;
};

class StreamReader : public PropExchange {
public:
    explicit StreamReader(std::span<const std::uint8_t> in) : in_(in) {}
    bool isLoading() const override { return true; }
    bool exchangeVersion(std::uint32_t& version, std::uint32_t current) override;
    bool exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) override;
    bool failed() const override { return !error_.empty(); }
    std::string error() const override { return error_; }
    void refuse(std::string reason) override { fail(std::move(reason)); }

private:
    bool fail(std::string why);
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Property-bag form: UTF-8 text, one "Name=value" line per entry, the version
// stamp as "_Version=<number>". Values: true/false, decimal numbers, colours
// as 0x00BBGGRR, texts in double quotes with \\ \" \r \n \t \xHH escapes,
// pictures as "none" or "<bitmap|icon|metafile|enhmetafile> <W>x<H> <base64 of the file>",
// fonts as "<quoted name>,<size>,<weight>,<charset>,<italic>,<underline>,<strikethrough>".
// Blank lines and lines starting with ';' or '#' are ignored, and so are
// entries the control does not ask for.
class BagWriter : public PropExchange {
public:
    explicit BagWriter(std::string& out) : out_(out) {}
    bool isLoading() const override { return false; }
    bool exchangeVersion(std::uint32_t& version, std::uint32_t current) override;
    bool exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) override;

private:
    std::string& out_;
};

class BagReader : public PropExchange {
public:
    // Reads the lines at once; a line that is no entry makes failed() true.
    explicit BagReader(std::string_view text);
    bool isLoading() const override { return true; }
    bool exchangeVersion(std::uint32_t& version, std::uint32_t current) override;
    bool exchange(std::string_view name, VarType type, Variant& value, const Variant* defaultValue) override;
    bool failed() const override { return !error_.empty(); }
    std::string error() const override { return error_; }
    void refuse(std::string reason) override {
        if (error_.empty()) error_ = std::move(reason);
    }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::string error_;
};

// Saves or loads a whole control. Loading returns false with a reason when
// the data is damaged; the control is then unchanged.
std::vector<std::uint8_t> SaveToStream(Persistable& p);
bool LoadFromStream(Persistable& p, std::span<const std::uint8_t> data, std::string* error = nullptr);
std::string SaveToPropertyBag(Persistable& p);
bool LoadFromPropertyBag(Persistable& p, std::string_view text, std::string* error = nullptr);

} // namespace host
