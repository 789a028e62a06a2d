// Profile switching, the reset of non-writable profiles and condense.
#pragma once

#include "platform/os2def.h"

// command 45 the shown file, 46 the system profile, 47 the user profile,
// 48 both; ask 1 shows the questions; type 1 condense, 2 reset of
// non-writable profiles, 3 switch onto temporary copies; kind (type 3)
// 1 switch over, 2 switch back. 0, 1 or 1201-1208.
ULONG IniCondenseFile(ULONG command, ULONG ask, ULONG type, ULONG kind);
