#pragma once
// A pseudo-terminal for a test that plays the device: the test holds the
// master side, the program under test opens the slave by name(). The slave
// is raw (nothing echoed back before the program sets its own line) and
// stays open for the test's lifetime, so the line does not hang up between
// connections. Qt-free.
#include <string>
#include <string_view>

namespace testing_support {

class PseudoTerminal {
public:
    PseudoTerminal(); // ok() says whether the terminal could be made
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; } // the slave's node, "/dev/pts/N"
    int master() const { return master_; }            // -1 once closed
    // The slave side as this process holds it: for the line's settings and
    // the bytes waiting in its queue as the program will read them.
    int slave() const { return slave_; }
    // The far end goes: the slave hangs up. Returns once the slave shows it
    // (at most 5 s).
    void closeMaster();

    // Writes all of `bytes` to the master side; false when it could not.
    bool send(std::string_view bytes);
    // What the program wrote, read until `lines` line ends are in or
    // `waitMs` have passed.
    std::string receiveLines(int lines, int waitMs = 2000);
    // Everything the program wrote, read until the line stayed quiet
    // `quietRounds` times `quietMs` in a row.
    std::string drain(int quietMs = 30, int quietRounds = 3);
    // What the program wrote that is there now, without waiting.
    std::string available();

private:
    // One poll of at most `ms`; appends what came to `into`, false when
    // nothing did.
    bool readSome(std::string& into, int ms);

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

} // namespace testing_support
