#pragma once
// vantorctl provision: one profile onto unit after unit, on several ports at
// once, with a report per unit.
#include <QStringList>

namespace vctl {

// vantorctl provision ...; the exit code.
int Provision(const QStringList& args);

} // namespace vctl
