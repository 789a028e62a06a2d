// Child processes, sessions and queues.
//
// Children start from an argument vector with an absolute program path
// (drive or host form), never through a host shell. Exit codes are
// 0-255; a child ended by a signal counts as abnormal termination.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"

// DosExecPgm modes.
constexpr ULONG EXEC_SYNC = 0;
constexpr ULONG EXEC_ASYNC = 1;
constexpr ULONG EXEC_ASYNCRESULT = 2;

// Termination codes (RESULTCODES::codeTerminate after the end).
constexpr ULONG TC_EXIT = 0;
constexpr ULONG TC_HARDERROR = 1;
constexpr ULONG TC_TRAP = 2;
constexpr ULONG TC_KILLPROCESS = 3;
constexpr ULONG TC_EXCEPTION = 4;

// DosWaitChild actions and options.
constexpr ULONG DCWA_PROCESS = 0;
constexpr ULONG DCWA_PROCESSTREE = 1;
// (DCWW_WAIT / DCWW_NOWAIT: dosthread.h; same values)

struct RESULTCODES {
  ULONG codeTerminate = 0;  // after an async start: the child's pid
  ULONG codeResult = 0;     // exit code 0-255, or the signal number
};

// Starts argv[0] with the arguments argv[1..]. argv[0] is a path (drive
// or host form; NAME.EXE is also found as the host program "name") or a
// bare program name, which is searched as PlatFindProgram does (the
// program's own directory first, then PATH); the child is always started
// from the absolute host path found. EXEC_SYNC waits
// and fills *pRes; EXEC_ASYNC / EXEC_ASYNCRESULT return at once with the
// child's pid in pRes->codeTerminate. pszOutput, when not null, names a
// file (OS/2 or host path) that receives the child's standard output
// (created or replaced); otherwise the child shares ours. On failure
// failName (may be null) receives the program's name. Errors: 2 program
// not found, 3 path not found, 4 too many processes/files, 5 not
// executable, 32 the program is held deny-read, 87 an empty vector,
// 193 not a program.
APIRET DosExecPgm(std::string* failName, ULONG execFlag, const std::vector<std::string>& argv,
                  RESULTCODES* pRes, PCSZ pszOutput = nullptr);

// Waits for a child started asynchronously (pid 0: any). DCWW_NOWAIT
// returns 129 (ERROR_CHILD_NOT_COMPLETE) while it runs. After the end
// pRes holds the termination code and the exit code, *ppidOut the pid.
// 128 (ERROR_WAIT_NO_CHILDREN) when there is no such child.
APIRET DosWaitChild(ULONG action, ULONG option, RESULTCODES* pRes, PID* ppidOut, PID pid);

constexpr APIRET ERROR_WAIT_NO_CHILDREN = 128;

// Queues (process-private, named "\QUEUES\...", names compared without
// regard to case). Elements are read in the queue's order (QUE_FIFO,
// QUE_LIFO, or QUE_PRIORITY: highest priority 0-15 first).
constexpr ULONG QUE_FIFO = 0;
constexpr ULONG QUE_LIFO = 1;
constexpr ULONG QUE_CONVERT_ADDRESS = 4;

constexpr ULONG QUE_PRIORITY = 2;

constexpr APIRET ERROR_QUE_DUPLICATE = 332;
constexpr APIRET ERROR_QUE_INVALID_NAME = 335;
constexpr APIRET ERROR_QUE_INVALID_HANDLE = 337;
constexpr APIRET ERROR_QUE_EMPTY = 342;
constexpr APIRET ERROR_QUE_NAME_NOT_EXIST = 343;

struct REQUESTDATA {
  PID pid = 0;        // the writer
  ULONG ulData = 0;   // the writer's event code
};

APIRET DosCreateQueue(HQUEUE* phq, ULONG ulPriority, PCSZ pszName);
APIRET DosOpenQueue(PID* ppid, HQUEUE* phq, PCSZ pszName);
APIRET DosWriteQueue(HQUEUE hq, ULONG ulRequest, const void* pbData, ULONG cbData, ULONG ulPriority);
// Reads (and removes) the first element; fNoWait TRUE returns 342 when
// the queue is empty, FALSE waits without limit. data is replaced.
APIRET DosReadQueue(HQUEUE hq, REQUESTDATA* pRequest, std::vector<BYTE>& data, BOOL fNoWait);
APIRET DosQueryQueue(HQUEUE hq, ULONG* pcElements);
APIRET DosCloseQueue(HQUEUE hq);

// Sessions.
constexpr USHORT SSF_RELATED_INDEPENDENT = 0;
constexpr USHORT SSF_RELATED_CHILD = 1;
constexpr USHORT SSF_FGBG_FORE = 0;
constexpr USHORT SSF_FGBG_BACK = 1;
constexpr USHORT SSF_INHERTOPT_SHELL = 0;
constexpr USHORT SSF_INHERTOPT_PARENT = 1;
constexpr USHORT SSF_TYPE_DEFAULT = 0;
constexpr USHORT SSF_TYPE_FULLSCREEN = 1;
constexpr USHORT SSF_TYPE_WINDOWABLEVIO = 2;
constexpr USHORT SSF_TYPE_PM = 3;
constexpr USHORT SSF_CONTROL_VISIBLE = 0x0000;
constexpr USHORT SSF_CONTROL_INVISIBLE = 0x0001;

constexpr APIRET ERROR_SMG_START_IN_BACKGROUND = 457;
constexpr APIRET ERROR_SMG_SESSION_NOT_FOREGRND = 460;

// What a session start needs. PgmName null or empty starts the command
// processor (COMSPEC). PgmInputs are split into arguments by the OS/2
// command-line rules (blanks separate, double quotes group, no other
// interpretation); the program gets them as an argument vector.
struct STARTDATA {
  USHORT Related = SSF_RELATED_CHILD;
  USHORT FgBg = SSF_FGBG_FORE;
  USHORT TraceOpt = 0;
  std::string PgmTitle;
  std::string PgmName;   // OS/2 or host path, or a name found on PATH
  std::string PgmInputs;
  std::string TermQ;     // name of a queue that receives the end, or empty
  USHORT InheritOpt = SSF_INHERTOPT_SHELL;
  USHORT SessionType = SSF_TYPE_DEFAULT;
  USHORT PgmControl = SSF_CONTROL_VISIBLE;
  std::string* ObjectBuffer = nullptr;  // receives the failing module's name
};

// Starts a session. *pidSession receives the session id, *ppid the
// process id (both may be null). A PgmName ending in ".CMD" is started
// through the command processor ("/C", the file, then PgmInputs). An
// invisible session's output goes nowhere. A visible one runs in the
// terminal OS2_TERMINAL names (started as "terminal -e program args")
// while a display is there; otherwise its output and errors are appended
// to SESSION.LOG in the program's data directory and it reads no input. When TermQ names a queue, the session's end writes one
// element there: request code 0, data = 2 USHORTs (session id, result
// code). Errors: 2, 3, 5, 32 as DosExecPgm, 343 the queue does not exist.
APIRET DosStartSession(const STARTDATA* psd, ULONG* pidSession, PID* ppid);

// Splits a session's argument text as the command processor does: blanks
// separate, double quotes group and are dropped; a backslash is only a
// path separator.
std::vector<std::string> PlatSplitArguments(const std::string& text);
