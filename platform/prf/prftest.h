// Test hooks of the profile engine: injected write failures, the desktop
// reset that a pair reset triggers, and forgetting the live pair so that
// USER_INI and SYSTEM_INI are read again.
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/winerror.h"

// The next `count` writes and deletes of this process fail with `pmError`
// without touching any file; 0 ends the injection.
void PrfTestFailWrites(ULONG count, ULONG pmError = PMERR_INI_WRITE_FAILED);

// Desktop resets triggered by PrfReset in this process, and the function
// the Workplace Shell stand-in has called for each (null: none).
ULONG PrfTestDesktopResets();
void PrfTestSetDesktopResetHook(void (*hook)());

// Releases the live pair; the next use of -1 or -2 reads USER_INI and
// SYSTEM_INI again.
void PrfTestForgetPair();

// Packs the profile behind a handle now, as a write past the waste
// threshold would; TRUE when done.
BOOL PrfTestPack(HINI hini);
// Bytes of the profile file that no live entry uses.
ULONG PrfTestWaste(HINI hini);

// The name of the shared change counter of the profile behind a handle
// (empty when it has none), and a fresh sweep of counters that no process
// holds any more, as the first open of each process makes.
std::string PrfTestCounterName(HINI hini);
void PrfTestSweepCounters();

// Gives up the counters this process keeps after closing their files, as
// it does at exit.
void PrfTestDropKeptCounters();

// How often this process has read a profile file whole: every open, and
// every refresh that could not repeat another process's writes.
ULONG PrfTestWholeReads();
