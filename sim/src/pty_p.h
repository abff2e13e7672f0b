#pragma once
// The device end of a pseudo-terminal: the master side the simulator reads
// and writes, and what it knows about the host holding the slave side.

#include <string>

namespace vantor::sim {

// errno as the simulator reports it.
std::string ErrnoText(int err);

class PtyPort {
public:
    PtyPort() = default;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
    ~PtyPort();

    // Opens the master, unlocks the slave, sets raw mode and keeps a slave
    // descriptor of its own so the line (and its settings) outlive every
    // close by the host.
    bool open(std::string* error);
    // Takes the line away as an unplugged adapter does: the master goes, so
    // the host's descriptor hangs up and the slave's node disappears. open()
    // makes a new line (with a new node).
    void close();
    bool isOpen() const { return master_ >= 0; }

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Descriptor that becomes readable when the host opens or closes the
    // slave; -1 when the platform cannot tell (the host then always counts
    // as present).
    int watch() const { return watch_; }

    // What the pending open/close notices told, in that order: the host left
    // (its last close), and a host arrived (a first open). Both can be true
    // when a host closed and reopened between two looks.
    struct HostChanges {
        bool left = false;
        bool arrived = false;
    };
    HostChanges readWatch();
    bool hostPresent() const { return master_ >= 0 && (watch_ < 0 || opens_ > 0); }

private:
    void hostLeft();
    void hostArrived();

    int master_ = -1;
    int ownSlave_ = -1;
    int watch_ = -1;
    int opens_ = 0; // opens of the slave by others, minus their closes
    std::string slavePath_;
};

} // namespace vantor::sim
