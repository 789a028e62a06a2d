// Threads with a requested stack size and an OS/2 thread ordinal.
#pragma once

#include "platform/os2def.h"

using PFNTHREAD = void (*)(ULONG);

// DosCreateThread flags.
constexpr ULONG CREATE_READY = 0;

// DosWaitThread options.
constexpr ULONG DCWW_WAIT = 0;
constexpr ULONG DCWW_NOWAIT = 1;

// The smallest stack a thread gets, whatever is asked for.
constexpr ULONG CBMINTHREADSTACK = 180000;

// Starts pfn(ulParam) on a new thread whose stack is at least cbStack
// bytes (and never below CBMINTHREADSTACK). *ptid receives the thread's
// ordinal (the process's first thread is 1). Returns 0, 8 (no memory
// for the stack) or 164 (no more threads).
APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG ulParam, ULONG flFlags, ULONG cbStack);

// Waits for the thread *ptid to end (0 on entry waits for any one
// thread; its ordinal is returned). DCWW_NOWAIT answers 294 while it
// runs. 309 for an unknown ordinal.
APIRET DosWaitThread(TID* ptid, ULONG ulWait);

// The calling thread's ordinal (1 for the main thread and for threads
// not started through DosCreateThread, which get one on first query).
TID PlatQueryThreadOrdinal();

constexpr APIRET ERROR_MAX_THRDS_REACHED = 164;
constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 294;
constexpr APIRET ERROR_INVALID_THREADID = 309;
