/*
 * Answers --version when it is the first argument; true tells the caller that the line was
 * printed.
 */
#include "host/version.h"

#include <cstdio>
#include <cstring>

namespace host {

bool PrintVersionIfAsked(int argc, char** argv, const char* program) {
    if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s\n", program, Version());
    std::fflush(stdout);
    return true;
}

} // namespace host
