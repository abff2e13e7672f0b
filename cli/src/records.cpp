#include "records.h"

#include <cstdio>

namespace vctl {

// The record commands need the record-to-settings mapping in the core,
// which the database windows still keep to themselves.
int Records(const QStringList&) {
    std::fprintf(stderr, "vantorctl: records is not yet available in this version\n");
    return 4;
}

} // namespace vctl
