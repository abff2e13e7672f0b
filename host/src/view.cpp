#include "host/view.h"

namespace host {
View::~View() = default; // anchors the type here, so hosts and modules agree on it
} // namespace host
