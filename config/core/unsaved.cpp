/*
 * Tracks the output and setting pairs not known to be stored, in two sets: those put since the
 * last save or restore, and those a restore should have undone. A restore only moves pairs to the
 * second set; a whole read asked for after it drops them. A save or another port empties both.
 */
#include "configcore/unsaved.h"

namespace vcfg {

bool UnsavedSettings::put(int output, host::DispId property) {
    const int before = count();
    put_.emplace(output, property);
    return count() != before;
}

bool UnsavedSettings::saved() {
    const int before = count();
    put_.clear();
    beforeRestore_.clear();
    readAfterRestore_ = false;
    return count() != before;
}

bool UnsavedSettings::restored() {
    beforeRestore_.merge(put_);
    put_.clear();
    // A read asked for before this restore proves nothing about it.
    readAfterRestore_ = false;
    return false; // the same settings count until a read confirms the restore
}

void UnsavedSettings::readAsked() {
    if (!beforeRestore_.empty()) readAfterRestore_ = true;
}

bool UnsavedSettings::wholeRead() {
    if (!readAfterRestore_) return false;
    const int before = count();
    beforeRestore_.clear();
    readAfterRestore_ = false;
    return count() != before;
}

bool UnsavedSettings::linkTo(const QString& port) {
    if (port == port_) return false;
    port_ = port;
    const int before = count();
    put_.clear();
    beforeRestore_.clear();
    readAfterRestore_ = false;
    return count() != before;
}

int UnsavedSettings::count() const {
    int n = static_cast<int>(put_.size());
    // A pair in both sets counts once: put, restore and the same put again give 1.
    for (const Setting& s : beforeRestore_) n += put_.count(s) ? 0 : 1;
    return n;
}

QString UnsavedLine(int count) {
    return QStringLiteral("%1 setting(s) are in the device's working settings only; \"vantorctl save\" stores them")
        .arg(count);
}

} // namespace vcfg
