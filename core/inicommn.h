// The profile library's common part: PM error texts, the size query that
// treats a missing entry as empty, and the binary profile-file format.
#pragma once

#include "platform/os2def.h"

// TRUE when the calling thread's last PM error is 0x1304 (no such
// application or key).
BOOL IniCheckPMERR();

// Size of an entry; a missing application or key is TRUE with size 0.
BOOL IniQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulSize);

// Text of a PM error number in new memory (silent allocation), or NULL.
// 0 means the calling thread's last error.
char* IniErrorText(ULONG ulError, HAB hab);
