#pragma once
// The suite's version: the package's version in an installation,
// <release>+git<commits>.<hash> in a build from a git tree.
// Qt-free, linked into every program (Vantor::Version).

namespace host {

const char* Version();

// Every program's --version: when the first argument is "--version", prints
// "<program> <version>" on standard output and returns true; the program then
// ends with 0 before it does anything else (no window, no display needed).
bool PrintVersionIfAsked(int argc, char** argv, const char* program);

} // namespace host
