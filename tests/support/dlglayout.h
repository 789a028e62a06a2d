// The layout of a dialog template as the window model makes it: every
// control inside the dialog's border and under its title row, where the
// frame controls do not cover it.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

namespace fixture {

// Loads dialog id of module hmod (its own procedure is not run) and names
// each control that reaches into the title row or out of the dialog; empty
// when the layout is sound or the template does not exist.
std::vector<std::string> DialogLayoutFaults(HMODULE hmod, ULONG id);

// The ids of every dialog template registered for hmod.
std::vector<ULONG> DialogTemplateIds(HMODULE hmod);

}  // namespace fixture
