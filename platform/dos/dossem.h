// Event and mutex semaphores with OS/2's return codes. Private to the
// process; the name argument is accepted and ignored.
#pragma once

#include "platform/os2def.h"

// Event semaphores. fState TRUE creates the semaphore posted.
APIRET DosCreateEventSem(PCSZ pszName, HEV* phev, ULONG flAttr, BOOL fState);
// Posts; 299 (ERROR_ALREADY_POSTED) when it was posted already (it stays
// posted and the post count rises), 6 for a bad handle.
APIRET DosPostEventSem(HEV hev);
// Resets; *pulPostCt (may be null) receives the posts since the last
// reset; 300 (ERROR_ALREADY_RESET) when it was not posted.
APIRET DosResetEventSem(HEV hev, ULONG* pulPostCt);
// Waits until posted; ulTimeout in ms, SEM_INDEFINITE_WAIT or
// SEM_IMMEDIATE_RETURN. 640 (ERROR_TIMEOUT) when the time ran out.
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout);
// The posts since the last reset (0 while reset).
APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCt);
// Closes; 301 (ERROR_SEM_BUSY) while a thread waits on it.
APIRET DosCloseEventSem(HEV hev);
// The threads inside a wait on hev now (0 for a bad handle): a test that
// must know a waiter has gone into its wait waits for this.
ULONG PlatEventSemWaiters(HEV hev);

// Mutex semaphores, recursive for their owner thread. fState TRUE
// creates it owned by the caller.
APIRET DosCreateMutexSem(PCSZ pszName, HMTX* phmtx, ULONG flAttr, BOOL fState);
// 640 on timeout; a thread that owns it already gets it again (the
// count rises).
APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
// 288 (ERROR_NOT_OWNER) when the caller does not own it.
APIRET DosReleaseMutexSem(HMTX hmtx);
// 301 (ERROR_SEM_BUSY) while owned or waited on.
APIRET DosCloseMutexSem(HMTX hmtx);
