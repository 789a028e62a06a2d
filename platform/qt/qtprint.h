// The print backend for users: jobs go to a printer of the host's print
// system (CUPS) through Qt Print Support.
#pragma once

#include <memory>

#include "platform/spl/splbackend.h"

// The queue the job names when the host has a printer of that name (in any
// letter case), else the host's default printer; no job when the host has
// no printer at all.
std::shared_ptr<PlatPrintBackend> PlatQtPrintBackend();
