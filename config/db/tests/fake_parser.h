#pragma once
// A stand-in for the device link control: publishes the indexed properties
// of QZ5Parser under their dispatch numbers and index types, records every
// put in order and answers gets from what was put (OutputType from a table
// the test fills, as the device's report would have).
#include "host/dispatch.h"

#include <map>
#include <vector>

namespace testsupport {

class FakeParser : public host::Control {
public:
    struct Put {
        host::DispId id;
        int channel;
        host::Variant value;
    };

    FakeParser();
    const host::TypeInfo& typeInfo() const override;

    std::vector<Put> puts;
    std::map<int, std::int32_t> outputType; // channel -> what OutputType(channel) returns

private:
    std::map<std::pair<host::DispId, int>, host::Variant> stored_;
    host::TypeInfo info_;
};

} // namespace testsupport
