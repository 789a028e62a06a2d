// Services not built yet: each answers ERROR_INVALID_FUNCTION.
#include "platform/dos/dosea.h"
#include "platform/dos/dosfault.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosproc.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosshare.h"
#include "platform/dos/dosthread.h"

// Gives fixed answers for file, thread, semaphore, queue, session and path calls, keeping no state
// between them. Most return ERROR_INVALID_FUNCTION and leave their output arguments untouched, so
// a caller must test the return code before it reads a result. The rest return a neutral value
// such as NO_ERROR, false or an empty string, which lets the caller carry on.
APIRET DosEnumAttribute(PCSZ, ULONG, ULONG*, std::vector<DENA>&) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryPathEAs(PCSZ, const std::vector<std::string>&, FEALIST&) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryAllEAs(PCSZ, FEALIST&) { return ERROR_INVALID_FUNCTION; }
APIRET DosSetPathEA(PCSZ, const FEA&, BOOL) { return ERROR_INVALID_FUNCTION; }
APIRET DosSetPathEAs(PCSZ, const FEALIST&, BOOL) { return ERROR_INVALID_FUNCTION; }
// No search handle is stored on failure, so the caller has nothing to pass on to DosFindNext or
// DosFindClose.
APIRET DosFindFirst(PCSZ, HDIR*, ULONG, FILEFINDBUF3*, ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosFindNext(HDIR, FILEFINDBUF3*, ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosFindClose(HDIR) { return ERROR_INVALID_FUNCTION; }
// The thread function is not called and no ordinal is stored; whatever its parameter refers to
// stays with the caller.
APIRET DosCreateThread(TID*, PFNTHREAD, ULONG, ULONG, ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosWaitThread(TID*, ULONG) { return ERROR_INVALID_FUNCTION; }
// Every caller gets 1, the ordinal of a process's first thread, so threads cannot be told apart by
// it.
TID PlatQueryThreadOrdinal() { return 1; }
APIRET DosCreateEventSem(PCSZ, HEV*, ULONG, BOOL) { return ERROR_INVALID_FUNCTION; }
APIRET DosPostEventSem(HEV) { return ERROR_INVALID_FUNCTION; }
APIRET DosResetEventSem(HEV, ULONG*) { return ERROR_INVALID_FUNCTION; }
// Returns at once whatever the timeout, so a caller must not take the return as a sign that the
// event was posted.
APIRET DosWaitEventSem(HEV, ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryEventSem(HEV, ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosCloseEventSem(HEV) { return ERROR_INVALID_FUNCTION; }
APIRET DosCreateMutexSem(PCSZ, HMTX*, ULONG, BOOL) { return ERROR_INVALID_FUNCTION; }
// A failed request gives no ownership; code that ignores the return code runs without mutual
// exclusion.
APIRET DosRequestMutexSem(HMTX, ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosReleaseMutexSem(HMTX) { return ERROR_INVALID_FUNCTION; }
APIRET DosCloseMutexSem(HMTX) { return ERROR_INVALID_FUNCTION; }
// No program is started, and both the object name and the result codes keep what the caller put
// there.
APIRET DosExecPgm(std::string*, ULONG, const std::vector<std::string>&, RESULTCODES*, PCSZ) {
  return ERROR_INVALID_FUNCTION;
}
APIRET DosWaitChild(ULONG, ULONG, RESULTCODES*, PID*, PID) { return ERROR_INVALID_FUNCTION; }
APIRET DosCreateQueue(HQUEUE*, ULONG, PCSZ) { return ERROR_INVALID_FUNCTION; }
APIRET DosOpenQueue(PID*, HQUEUE*, PCSZ) { return ERROR_INVALID_FUNCTION; }
APIRET DosWriteQueue(HQUEUE, ULONG, const void*, ULONG, ULONG) { return ERROR_INVALID_FUNCTION; }
// Does not block for an element, and the data vector keeps its former contents.
APIRET DosReadQueue(HQUEUE, REQUESTDATA*, std::vector<BYTE>&, BOOL) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryQueue(HQUEUE, ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosCloseQueue(HQUEUE) { return ERROR_INVALID_FUNCTION; }
APIRET DosStartSession(const STARTDATA*, ULONG*, PID*) { return ERROR_INVALID_FUNCTION; }
// Returns without any delay, so a loop that relies on it for pacing would spin.
APIRET DosSleep(ULONG) { return ERROR_INVALID_FUNCTION; }
// Reports success, unlike its neighbours, but changes no setting.
APIRET DosError(ULONG) { return NO_ERROR; }
APIRET DosMemAvail(ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosQuerySysInfo(ULONG, ULONG, PVOID, ULONG) { return ERROR_INVALID_FUNCTION; }
ULONG PlatQueryOS2Version() { return 245; }
APIRET DosGetDateTime(DATETIME*) { return ERROR_INVALID_FUNCTION; }
// The three date and time texts are empty strings, so callers that cut fields out of them must
// check the length first.
std::string PlatStrDate() { return {}; }
std::string PlatStrTime() { return {}; }
std::string PlatCTime() { return {}; }
APIRET DosQueryCurrentDisk(ULONG*, ULONG*) { return ERROR_INVALID_FUNCTION; }
APIRET DosSetDefaultDisk(ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryCurrentDir(ULONG, std::string&) { return ERROR_INVALID_FUNCTION; }
APIRET DosSetCurrentDir(PCSZ) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryFSAttach(PCSZ, ULONG, ULONG, FSQBUFFER2*) { return ERROR_INVALID_FUNCTION; }
APIRET DosDevIOCtl(HFILE, ULONG, ULONG, PVOID, ULONG, ULONG*, PVOID, ULONG, ULONG*) {
  return ERROR_INVALID_FUNCTION;
}
APIRET DosScanEnv(PCSZ, std::string&) { return ERROR_INVALID_FUNCTION; }
APIRET DosSearchPath(ULONG, PCSZ, PCSZ, std::string&) { return ERROR_INVALID_FUNCTION; }
APIRET DosLoadModule(std::string*, PCSZ, HMODULE*) { return ERROR_INVALID_FUNCTION; }
APIRET DosFreeModule(HMODULE) { return ERROR_INVALID_FUNCTION; }
std::string PlatProgramDirectory() { return {}; }
std::string PlatFindProgram(const std::string&) { return {}; }
// Copies the argc arguments unchanged, the program name included: an argc of 3 gives three
// strings. The range stops before argv[argc], which is a null pointer and must not be turned into
// a string.
std::vector<std::string> PlatDriveFormArgs(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
void PlatFaultSet(PCSZ, PlatFault) {}
void PlatFaultClear(PCSZ) {}
// Finds no fault for any path or operation, in keeping with PlatFaultSet, which records nothing.
APIRET PlatFaultCheck(const std::string&, PlatFaultOp) { return NO_ERROR; }
// Grants every hold without recording it, so two conflicting holds both succeed and
// PlatShareIsHeld still answers false afterwards.
APIRET PlatShareAcquire(int, ULONG) { return NO_ERROR; }
void PlatShareRelease(int) {}
APIRET PlatShareProbe(const std::string&, ULONG) { return NO_ERROR; }
bool PlatShareIsHeld(const std::string&) { return false; }
APIRET DosQueryPathInfo(PCSZ, FILESTATUS3*) { return ERROR_INVALID_FUNCTION; }
APIRET DosSetPathInfo(PCSZ, const FILESTATUS3*, ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryFileInfo(HFILE, FILESTATUS3*) { return ERROR_INVALID_FUNCTION; }
APIRET DosQueryPathFullName(PCSZ, std::string&) { return ERROR_INVALID_FUNCTION; }
APIRET DosCopy(PCSZ, PCSZ, ULONG) { return ERROR_INVALID_FUNCTION; }
APIRET DosMove(PCSZ, PCSZ) { return ERROR_INVALID_FUNCTION; }
APIRET DosCreateDir(PCSZ, PVOID) { return ERROR_INVALID_FUNCTION; }
APIRET DosDeleteDir(PCSZ) { return ERROR_INVALID_FUNCTION; }
// Answers false even for two identical strings, so false does not prove that the paths differ.
bool PlatPathsEqual(PCSZ, PCSZ) { return false; }
// The four output strings keep their former contents; a caller that reuses them sees the old
// parts.
void PlatSplitPath(const std::string&, std::string&, std::string&, std::string&, std::string&) {}
// Answers None for every drive letter and leaves the string argument unwritten.
PlatDriveKind PlatQueryDriveKind(char, std::string*) { return PlatDriveKind::None; }
