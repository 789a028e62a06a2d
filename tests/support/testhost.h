// Host functions of the profile library for tests of the library alone:
// plain allocation with injectable failures, an error exit that records
// every report, and the live pair mapped to -1 and -2 like the copy tool.
#pragma once

#include <vector>

#include "platform/os2def.h"

namespace testhost {

struct Report {
  ULONG code;
  ULONG routine;
};

// Every IniErrorExit call with a non-zero code, oldest first.
std::vector<Report>& Reports();
// Forgets the reports and any pending allocation failure.
void Reset();
// The allocation after the next n ones (and every later one while fail is
// set) returns NULL; -1 switches the injection off.
void FailAllocationAfter(int n);
// Number of blocks allocated and not yet freed through IniFree.
long LiveBlocks();

}  // namespace testhost
