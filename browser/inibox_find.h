// What the pane fills need of the find: whether a find runs, and the
// reset of a find kind's found state when the lists change. The find
// module owns both; browser/inibox_pending.cpp holds weak stand-ins until
// it lands.
#pragma once

#include <atomic>

#include "platform/os2def.h"

// Set while a find thread runs.
extern std::atomic<BOOL> fFindInProgress;
// Unless a find runs, forgets the found item of find kind ulKind.
void IniFindReset(ULONG ulKind);
