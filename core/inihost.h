// Functions the profile library calls by name. Each program that compiles
// the library in (the main program and the copy tool) supplies its own.
#pragma once

#include <cstddef>

#include "platform/os2def.h"

// Memory: NULL on failure; the failure is reported with the caller's code
// unless the code is 0, which keeps it silent.
void* IniMalloc(size_t size, ULONG code);
void* IniCalloc(size_t count, size_t size, ULONG code);
void* IniRealloc(void* block, size_t size, ULONG code);
void IniFree(void* block);

// Reports the outcome of a routine (0 success, 1 already reported, other
// codes a failure) under the routine's id; returns the code.
ULONG IniErrorExit(ULONG code, ULONG routine);

// Opens a profile: the live pair's names give -1 and -2; 0 on failure.
HINI IniOpenPrf(PCSZ pszFileName);
// Closes a profile; 0, -1 and -2 are left alone. Returns 0 or a code.
ULONG IniClosePrf(HINI hini);
