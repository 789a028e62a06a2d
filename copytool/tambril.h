// TAMBRIL, the profile copy tool: copies or moves a whole INI file, the
// applications of one group or of all groups, one application or one key
// from an input INI file to an output INI file, through the profile
// interface or by the fast direct copy of the binary layout. Single-
// threaded; its state is kept in the globals below.
#pragma once

#include "core/inicommn.h"
#include "core/inieacom.h"
#include "platform/os2def.h"
#include "platform/prf/prf.h"

constexpr LONG TAMBRIL_MODIFY_MAX = 100;  // modify pairs on one command line
// Values longer than this are not copied by the profile copy.
constexpr ULONG TAMBRIL_VALUE_MAX = 65536;

// Routine ids of the tool in its error reports.
constexpr ULONG TAMBRIL_RTN_ALLOC = 1;
constexpr ULONG TAMBRIL_RTN_APPKEY = 4;
constexpr ULONG TAMBRIL_RTN_OPENPRF = 5;
constexpr ULONG TAMBRIL_RTN_CLOSEPRF = 6;
constexpr ULONG TAMBRIL_RTN_MAIN = 7;
constexpr ULONG TAMBRIL_RTN_MODIFY = 8;

// ---- Options -----------------------------------------------------------------
extern char pchInFile[CCHMAXPATH];   // -I, made absolute
extern char pchOutFile[CCHMAXPATH];  // -O, made absolute
extern char chFunction;              // 'C' copy or 'M' move (-F)
extern BOOL fFile;                   // copy the entire file
extern BOOL fFastCopy;               // -T, -Z
extern BOOL fZeroLength;             // -Z was given
extern BOOL fInternal;               // -Y: no console messages
extern BOOL fAllGroups;              // -A: the applications of every group
extern LONG sI;                      // selection options seen
extern LONG sJ;
extern PSZ pchGroup;                 // -G
extern PSZ pchApp;                   // -S
extern PSZ pchKey;                   // -K
extern PSZ pchBypass;                // -B
extern LONG sBypassLen;
extern PSZ ppchModifyOld[TAMBRIL_MODIFY_MAX];
extern PSZ ppchModifyNew[TAMBRIL_MODIFY_MAX];
extern LONG sModifyCount;
extern char chLoggingFile[CCHMAXPATH];  // -L; empty: no log
extern PCSZ pchTemp;                    // the option text being read
extern BOOL fTerminate;                 // a parameter error was found
extern LONG sExitCode;
extern LONG sErrorNumber;  // INI file access error; the exit code is 100 plus it
extern ULONG usPMError;    // PM error id of a refused delete
extern ULONG fSysLogErr;   // logic error and routine of the first report
extern ULONG usSysRoutine;

// ---- Profile copy ------------------------------------------------------------
extern HAB habCopy;
extern PRFPROFILE prfproCopy;  // names of the live pair while the profiles open
extern HINI hiniInput;
extern HINI hiniOutput;
extern EAT* peatRoot;
extern BOOL fEAOutputFile;  // EA state of the output after its open
extern ULONG fTemp;         // answer of the output's EA control query
extern ULONG ulBufCopy;
extern PSZ pchBufferCopy;
extern PCSZ pchNextCopy;
extern PCSZ pchNextKey;
extern BOOL fFound;
// Input and output are one file (allowed only with modify pairs): a move
// then deletes only what was renamed.
extern BOOL fSameFile;

// ---- Fast copy ---------------------------------------------------------------
extern HFILE hfInput;
extern HFILE hfOutput;
extern ULONG fFileType;
extern IniHeader ihMain;
extern IniAppRecord iaMain, iaOut;
extern IniKeyRecord ikMain, ikOut;
extern ULONG ulTotalSize;
extern ULONG ulOffCurrentApp;
extern PSZ pchAppName;   // INI_FILE_NAME_MAX bytes
extern PSZ pchKeyName;   // INI_FILE_NAME_MAX bytes
extern BYTE* pchKeyValue;  // INI_FILE_VALUE_MAX bytes and a closing zero
extern LONG usAppReturn;
extern LONG usKeyReturn;

// Runs the tool on its arguments (argv[0] is the program) and returns the
// exit code. Every global starts from its initial state.
int TambrilMain(int argc, char** argv);

// Copies one key, or an application with all its keys, from hiniInput to
// hiniOutput; a move deletes it from the input afterwards. 0 done, 1
// nothing to copy, -1 a failure (sErrorNumber holds the access error).
LONG TambrilAppKey(PCSZ pszApp, PCSZ pszKey);
// The name after the first matching modify pair, in new memory (a copy
// when no pair matches, NULL for a NULL name). 0, or 1 when memory ran out.
ULONG IniNameModify(PCSZ pszName, PSZ* ppszOut);

// Parts of the tool shared between its modules.
void TambrilPrint(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));
void TambrilAccessError(LONG number);  // records access error n (exit 100 + n)
LONG TambrilProfileCopy();
void TambrilProfileCopyEnd();  // lets go of the profile copy's buffers
LONG TambrilFastCopy();
// Compares the first len characters without regard to case.
bool TambrilPrefixMatch(PCSZ pszName, PCSZ pszPrefix, size_t len);
