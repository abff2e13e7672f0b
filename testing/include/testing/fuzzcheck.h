#pragma once
// What a fuzz target asserts: a broken invariant names itself and aborts, so
// libFuzzer keeps the input and the corpus replay fails.
#include <cstdio>
#include <cstdlib>

namespace vantor::fuzz {

inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace vantor::fuzz
