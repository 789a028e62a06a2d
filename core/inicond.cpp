// Placeholder until condense and the profile reset land: every request
// fails, so a caller never goes on as if the profiles had been reset.
#include "core/inicond.h"

ULONG IniCondenseFile(ULONG, ULONG, ULONG, ULONG) { return 1; }
