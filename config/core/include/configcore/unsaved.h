#pragma once
// What a link has put into the device's working settings that its memory
// does not hold yet: every put since the last save, counted once per output
// and setting. A restore takes the device back to its memory, but only a
// whole read asked for after it shows that it did; until then what was put
// before the restore still counts.
#include "host/dispatch.h"

#include <QString>

#include <set>
#include <utility>

namespace vcfg {

class UnsavedSettings {
public:
    // Each mutator returns true when count() changed.
    bool put(int output, host::DispId property);
    bool saved();
    bool restored();
    void readAsked();
    bool wholeRead();
    // A link to `port` (the node or address it resolved to) begins: a port
    // other than the last one is another device, with nothing put into it.
    bool linkTo(const QString& port);

    int count() const;

private:
    using Setting = std::pair<int, host::DispId>;
    std::set<Setting> put_;           // since the last save or restore
    std::set<Setting> beforeRestore_; // put before a restore that no whole read has confirmed
    bool readAfterRestore_ = false;   // a read was asked for since that restore
    QString port_;
};

// `N setting(s) are in the device's working settings only; "vantorctl save"
// stores them`, the closing line of a command that left some there.
QString UnsavedLine(int count);

} // namespace vcfg
