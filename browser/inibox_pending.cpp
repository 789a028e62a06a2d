// Stand-ins for the find's flag and reset (see browser/inibox_find.h).
// They are weak, so the find module's own definitions take their place;
// until then no find runs and there is no found state to forget.
#include "browser/inibox_find.h"

[[gnu::weak]] std::atomic<BOOL> fFindInProgress{FALSE};

[[gnu::weak]] void IniFindReset(ULONG) {}
