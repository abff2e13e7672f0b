/*
 * Finds the tap's registration function by symbol name, using the address of the control's type
 * information to identify its module.
 */
#include "tapsession.h"

namespace linkctl::trace {

QZ5SetWireObserverFn TapOf(const host::Control& control) {
    return reinterpret_cast<QZ5SetWireObserverFn>(
        host::ModuleSymbol(static_cast<const void*>(&control.typeInfo()), kWireTapSymbol));
}

} // namespace linkctl::trace
