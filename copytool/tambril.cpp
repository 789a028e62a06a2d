// The copy tool's command line, checks, console messages, exit codes, error
// log and the host functions it supplies to the profile library.
#include "copytool/tambril.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/inihost.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"

// The host program's error state, which the profile library fills.
std::atomic<ULONG> aprDosErr{0};
PSZ pchErrorText = nullptr;

char pchInFile[CCHMAXPATH];
char pchOutFile[CCHMAXPATH];
char chFunction = 'C';
BOOL fFile = FALSE;
BOOL fFastCopy = FALSE;
BOOL fZeroLength = FALSE;
BOOL fInternal = FALSE;
BOOL fAllGroups = FALSE;
// Counts the selection options A, E, G and S as they are scanned, repeats included. CheckOptions
// takes 0 as a copy of the whole file and refuses 2 or more, so -A -A fails just as -A -E does.
LONG sI = 0;
LONG sJ = 0;
PSZ pchGroup = nullptr;
PSZ pchApp = nullptr;
PSZ pchKey = nullptr;
PSZ pchBypass = nullptr;
LONG sBypassLen = 0;
PSZ ppchModifyOld[TAMBRIL_MODIFY_MAX];
PSZ ppchModifyNew[TAMBRIL_MODIFY_MAX];
LONG sModifyCount = 0;
char chLoggingFile[CCHMAXPATH];
PCSZ pchTemp = nullptr;
BOOL fTerminate = FALSE;
LONG sExitCode = 0;
LONG sErrorNumber = 0;
ULONG usPMError = 0;
ULONG fSysLogErr = 0;
ULONG usSysRoutine = 0;

HAB habCopy = 0;
PRFPROFILE prfproCopy{};
HINI hiniInput = 0;
HINI hiniOutput = 0;
EAT* peatRoot = nullptr;
BOOL fEAOutputFile = FALSE;
ULONG fTemp = 0;
ULONG ulBufCopy = 0;
PSZ pchBufferCopy = nullptr;
PCSZ pchNextCopy = nullptr;
PCSZ pchNextKey = nullptr;
BOOL fFound = FALSE;
BOOL fSameFile = FALSE;

HFILE hfInput = 0;
HFILE hfOutput = 0;
ULONG fFileType = 0;
IniHeader ihMain{};
IniAppRecord iaMain{}, iaOut{};
IniKeyRecord ikMain{}, ikOut{};
ULONG ulTotalSize = 0;
ULONG ulOffCurrentApp = 0;
PSZ pchAppName = nullptr;
PSZ pchKeyName = nullptr;
BYTE* pchKeyValue = nullptr;
LONG usAppReturn = 0;
LONG usKeyReturn = 0;

namespace {

constexpr ULONG kLogNameMax = CCHMAXPATH - 1;

// Runs the format twice: once without a buffer to learn the length, once to fill it. The first
// pass uses up a va_list, so it gets a copy. The buffer has one byte more than the length for the
// terminator, which the resize then drops. An empty result or a format error gives an empty
// string.
std::string Format(PCSZ pszFormat, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int len = std::vsnprintf(nullptr, 0, pszFormat, copy);
  va_end(copy);
  if (len <= 0) return std::string();
  std::string text(static_cast<size_t>(len) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), pszFormat, args);
  text.resize(static_cast<size_t>(len));
  return text;
}

std::string Line(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Line(PCSZ pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  std::string text = Format(pszFormat, args);
  va_end(args);
  text += '\n';
  return text;
}

// Passing a null pointer to %s is undefined, and options that were not given are still null when
// the log is written.
PCSZ OrNone(PCSZ psz) { return psz != nullptr ? psz : "None"; }
ULONG Hex(intptr_t handle) { return static_cast<ULONG>(handle); }

// Takes a snapshot of the globals for the first reported error. It has to run while the option
// strings and habCopy still exist, which is why TambrilEnd reports before it frees. The whole text
// is built before the file is opened. Without an -L name nothing is written.
void TambrilWriteLog() {
  if (chLoggingFile[0] == '\0') return;
  ERRORID pmError = WinGetLastError(habCopy);
  std::string log;
  log += Line("Tambril PMError=%X/%X DosError=%u LogicErr=%u ErrorRtn=%u ErrorNumber=%d ExitCode=%d",
              ERRORIDERROR(pmError), ERRORIDSEV(pmError), aprDosErr.load(), fSysLogErr, usSysRoutine,
              sErrorNumber, sExitCode);
  log += Line("Tambril ErrorText=%s", OrNone(pchErrorText));
  log += Line("Tambril EAFileNo=%u EAFileHid=%u EAFileSys=%u EANewFile=%u EACurrentFile=%u fTemp=%u",
              static_cast<ULONG>(fEAFileNo), static_cast<ULONG>(fEAFileHid),
              static_cast<ULONG>(fEAFileSys), static_cast<ULONG>(fEANewFile),
              static_cast<ULONG>(fEACurrentFile), fTemp);
  log += Line("Tambril BypassLen=%d hiniInput=%X hiniOutput=%X habCopy=%X File=%u FileType=%u "
              "Function=%c J=%d I=%d",
              sBypassLen, Hex(hiniInput), Hex(hiniOutput), Hex(static_cast<intptr_t>(habCopy)),
              static_cast<ULONG>(fFile), fFileType, chFunction, sJ, sI);
  log += Line("Tambril Terminate=%u Internal=%u FastCopy=%u BufCopy=%u Found=%u usPMError=%X "
              "AppReturn=%u KeyReturn=%u",
              static_cast<ULONG>(fTerminate), static_cast<ULONG>(fInternal),
              static_cast<ULONG>(fFastCopy), ulBufCopy, static_cast<ULONG>(fFound), usPMError,
              static_cast<ULONG>(usAppReturn), static_cast<ULONG>(usKeyReturn));
  log += Line("Tambril hfInput=%X hfOutput=%X TotalSize=%u OffCurrentApp=%u", Hex(hfInput),
              Hex(hfOutput), ulTotalSize, ulOffCurrentApp);
  log += Line("Tambril Temp=%s", OrNone(pchTemp));
  log += Line("Tambril InFile=%s", pchInFile);
  log += Line("Tambril OutFile=%s", pchOutFile);
  log += Line("Tambril Group=%s", OrNone(pchGroup));
  log += Line("Tambril Bypass=%s", OrNone(pchBypass));
  log += Line("Tambril App=%s", OrNone(pchApp));
  log += Line("Tambril Key=%s", OrNone(pchKey));
  log += Line("Tambril NextKey=%s", OrNone(pchNextKey));
  log += Line("Tambril AppName=%s", OrNone(pchAppName));
  log += Line("Tambril KeyName=%s", OrNone(pchKeyName));
  log += Line("Tambril KeyValue=%s", OrNone(reinterpret_cast<PCSZ>(pchKeyValue)));
  log += Line("Tambril NextCopy=%s", OrNone(pchNextCopy));
  log += Line("Tambril BufferCopy=%s", OrNone(pchBufferCopy));

  // A log that cannot be written is no reason to fail the run.
  HFILE hf = 0;
  ULONG action = 0;
  if (DosOpen(chLoggingFile, &hf, &action, 0, FILE_NORMAL,
              OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
              OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYWRITE, nullptr) != NO_ERROR)
    return;
  ULONG written = 0;
  DosWrite(hf, log.data(), static_cast<ULONG>(log.size()), &written);
  DosClose(hf);
}

void* AllocationFailed(ULONG code) {
  // Set before the report so that the log shows exit code 9. A code of 0 asks for the null result
  // without a report.
  sExitCode = 9;
  if (code != 0) IniErrorExit(code, TAMBRIL_RTN_ALLOC);
  return nullptr;
}

// TRUE when pszName names the live profile pszLive (an OS/2 path).
bool IsLive(PCSZ pszName, PCSZ pszLive) {
  return pszLive != nullptr && *pszLive != '\0' && PlatPathsEqual(pszName, pszLive);
}

void FreeString(PSZ& psz) {
  IniFree(psz);
  psz = nullptr;
}

// Every global back to its state at program start.
void TambrilReset() {
  pchInFile[0] = pchOutFile[0] = chLoggingFile[0] = '\0';
  chFunction = 'C';
  fFile = fFastCopy = fZeroLength = fInternal = fAllGroups = FALSE;
  sI = sJ = 0;
  // The pointers are dropped, not freed. This holds because TambrilMain leaves through FreeAll on
  // both of its ways out; a new exit that skipped it would leak.
  pchGroup = pchApp = pchKey = pchBypass = nullptr;
  sBypassLen = 0;
  for (LONG i = 0; i < TAMBRIL_MODIFY_MAX; ++i) ppchModifyOld[i] = ppchModifyNew[i] = nullptr;
  sModifyCount = 0;
  pchTemp = nullptr;
  fTerminate = FALSE;
  sExitCode = sErrorNumber = 0;
  usPMError = fSysLogErr = usSysRoutine = 0;
  aprDosErr = 0;
  pchErrorText = nullptr;
  habCopy = 0;
  prfproCopy = PRFPROFILE{};
  hiniInput = hiniOutput = 0;
  peatRoot = nullptr;
  fEAOutputFile = FALSE;
  fTemp = 0;
  ulBufCopy = 0;
  pchBufferCopy = nullptr;
  pchNextCopy = pchNextKey = nullptr;
  fFound = FALSE;
  fSameFile = FALSE;
  hfInput = hfOutput = 0;
  fFileType = 0;
  ihMain = IniHeader{};
  iaMain = iaOut = IniAppRecord{};
  ikMain = ikOut = IniKeyRecord{};
  ulTotalSize = ulOffCurrentApp = 0;
  pchAppName = pchKeyName = nullptr;
  pchKeyValue = nullptr;
  usAppReturn = usKeyReturn = 0;
}

// A parameter error: the scan goes on, the tool ends after it.
void ParameterError(LONG code) {
  // The last error wins: with neither file name given, CheckOptions sets 7 and then 8, and the
  // tool ends with 8.
  fTerminate = TRUE;
  sExitCode = code;
}

// Stores an option's value in new memory; NULL when memory ran out.
PSZ StoreValue(PCSZ pszValue) {
  size_t len = std::strlen(pszValue) + 1;
  PSZ copy = static_cast<PSZ>(IniMalloc(len, 9));
  if (copy != nullptr) std::memcpy(copy, pszValue, len);
  return copy;
}

// Makes a file name absolute into a 260-byte buffer; false when it cannot.
bool MakeAbsolute(PCSZ pszValue, char* pszOut) {
  std::string full;
  if (DosQueryPathFullName(pszValue, full) != NO_ERROR) return false;
  // At most 259 characters fit, as the terminator takes the last byte. The output buffer is
  // untouched on failure, so the callers clear it themselves.
  if (full.empty() || full.size() >= CCHMAXPATH) return false;
  std::memcpy(pszOut, full.c_str(), full.size() + 1);
  return true;
}

enum class ScanResult { Next, Stop, OutOfMemory };

ScanResult ScanModifyPair(PCSZ pszValue) {
  // -M followed by a delimiter, the old text, the delimiter and the new text.
  PCSZ second = pszValue[0] != '\0' ? std::strchr(pszValue + 1, pszValue[0]) : nullptr;
  // The first character is the delimiter. For /OLD/NEW the second slash is at index 4, so the old
  // text is 4 - 1 = 3 characters, OLD, and the rest is NEW. Only the first two delimiters count:
  // /A/B/C stores A and B/C. A missing second delimiter, an empty new text or a full table ends in
  // error 30.
  if (pszValue[0] == '\0' || sModifyCount >= TAMBRIL_MODIFY_MAX || second == nullptr ||
      second[1] == '\0') {
    ParameterError(30);
    TambrilPrint("emsg30 - Invalid Modify String = %s", pszValue);
    return ScanResult::Next;
  }
  size_t oldLen = static_cast<size_t>(second - (pszValue + 1));
  PSZ oldText = static_cast<PSZ>(IniCalloc(oldLen + 1, 1, 9));
  if (oldText == nullptr) return ScanResult::OutOfMemory;
  std::memcpy(oldText, pszValue + 1, oldLen);
  PSZ newText = StoreValue(second + 1);
  if (newText == nullptr) {
    // A half pair is never stored: sModifyCount rises only when both texts exist, so FreeAll would
    // not find this one.
    IniFree(oldText);
    return ScanResult::OutOfMemory;
  }
  ppchModifyOld[sModifyCount] = oldText;
  ppchModifyNew[sModifyCount] = newText;
  ++sModifyCount;
  return ScanResult::Next;
}

// Replaces a stored option value; false when memory ran out.
bool Replace(PSZ& target, PCSZ pszValue) {
  // The copy comes before the release, so a failed allocation leaves the earlier value in place.
  // When an option is repeated, the last value counts.
  PSZ copy = StoreValue(pszValue);
  if (copy == nullptr) return false;
  IniFree(target);
  target = copy;
  return true;
}

ScanResult ScanOption(PCSZ pszArg) {
  // Points into argv, past the dash, so it must not be freed. The log and the message for an
  // unknown letter print it.
  pchTemp = pszArg + 1;
  char letter = pchTemp[0];
  // For a lone dash both letter and value sit on the terminator, so the length is 0 and the switch
  // ends in error 4.
  PCSZ value = letter != '\0' ? pchTemp + 1 : pchTemp;
  size_t len = std::strlen(value);
  // L alone must be upper case; the file name in it is the log's.
  char upper = letter == 'l' ? 'l' : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  switch (upper) {
    case 'A':
      ++sI;
      fAllGroups = TRUE;
      break;
    case 'B':
      if (len == 0) {
        ParameterError(28);
        TambrilPrint("emsg28 - invalid Bypass String = %s", value);
        break;
      }
      if (!Replace(pchBypass, value)) return ScanResult::OutOfMemory;
      sBypassLen = static_cast<LONG>(len);
      break;
    case 'E':
      ++sI;
      fFile = TRUE;
      break;
    case 'F': {
      std::string code(value);
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (code != "C" && code != "M") {
        ParameterError(10);
        TambrilPrint("emsg10 - invalid function code = %s", code.c_str());
        break;
      }
      chFunction = code[0];
      break;
    }
    case 'G':
      ++sI;
      if (len < 2) {
        ParameterError(11);
        TambrilPrint("emsg11 - invalid Group Name = %s", value);
        break;
      }
      if (!Replace(pchGroup, value)) return ScanResult::OutOfMemory;
      break;
    case 'I':
      if (len < 2) break;
      if (!MakeAbsolute(value, pchInFile)) {
        pchInFile[0] = '\0';
        ParameterError(19);
        TambrilPrint("emsg19 - invalid input filename = %s", value);
      }
      break;
    case 'K':
      if (len < 2) {
        ParameterError(21);
        TambrilPrint("emsg21 - invalid Selection = %s", value);
        break;
      }
      if (!Replace(pchKey, value)) return ScanResult::OutOfMemory;
      break;
    case 'L':
      if (len > kLogNameMax) {
        ParameterError(29);
        TambrilPrint("emsg29 *****Invalid Logging File %s", value);
        break;
      }
      // The name is kept as typed, not made absolute. The length test leaves room for the
      // terminator copied with it, and a bare -L clears the name and so turns logging off.
      std::memcpy(chLoggingFile, value, len + 1);
      break;
    case 'M':
      return ScanModifyPair(value);
    case 'O':
      if (len < 2) break;
      if (!MakeAbsolute(value, pchOutFile)) {
        pchOutFile[0] = '\0';
        ParameterError(20);
        TambrilPrint("emsg20 - invalid output filename = %s", value);
      }
      break;
    case 'S':
      ++sI;
      if (len < 2) {
        ParameterError(12);
        TambrilPrint("emsg12 - invalid Selection = %s", value);
        break;
      }
      if (!Replace(pchApp, value)) return ScanResult::OutOfMemory;
      break;
    case 'T':
      fFastCopy = TRUE;
      break;
    case 'Y':
      fInternal = TRUE;
      break;
    case 'Z':
      fZeroLength = TRUE;
      break;
    default:
      ParameterError(4);
      TambrilPrint("emsg4 - invalid parameter identifier=%s", pchTemp);
      break;
  }
  return ScanResult::Next;
}

// The checks after the scan; each may replace the exit code.
void CheckOptions() {
  if (pchInFile[0] == '\0') {
    ParameterError(7);
    TambrilPrint("emsg7 - Input INI File Name Missing");
  }
  if (pchOutFile[0] == '\0') {
    ParameterError(8);
    TambrilPrint("emsg8 - Output INI File Name Missing");
  }
  // -Z implies -E and -T and drops the selection. This comes before the key test, so -Z with a -K
  // name does not raise error 22.
  if (fZeroLength) {
    fFile = TRUE;
    fFastCopy = TRUE;
    FreeString(pchApp);
    FreeString(pchKey);
  }
  if (pchKey != nullptr && pchApp == nullptr) {
    ParameterError(22);
    TambrilPrint("emsg22 - -Kkeyname not allowed without -SApplication");
  }
  // Must come before the -T test: -T alone has sI 0, becomes a whole-file copy and passes, while
  // -T with -Gname has sI 1 and no fFile and ends in error 23.
  if (sI == 0) fFile = TRUE;
  if (sI > 1) {
    ParameterError(13);
    TambrilPrint("emsg13 - The A, E, G, and S parameters are mutually exclusive");
  }
  if (fFastCopy && !fFile) {
    ParameterError(23);
    TambrilPrint("emsg23 - The T parameter can only be used if E is also specified");
  }
  // A copy onto its own source would replace what it reads (the fast copy)
  // or, for a move, delete each application right after copying it onto
  // itself; only a renaming copy makes sense there.
  fSameFile = pchInFile[0] != '\0' && pchOutFile[0] != '\0' && PlatPathsEqual(pchInFile, pchOutFile);
  if (fSameFile && sModifyCount == 0) {
    ParameterError(20);
    TambrilPrint("emsg20 - invalid output filename = %s", pchOutFile);
  }
  // The fast copy writes the output only; a move must delete and a renaming
  // copy must rename, which only the profile copy does.
  if (fFastCopy && (chFunction == 'M' || sModifyCount != 0)) fFastCopy = FALSE;
}

void FreeAll() {
  TambrilProfileCopyEnd();
  FreeString(pchGroup);
  FreeString(pchApp);
  FreeString(pchKey);
  FreeString(pchBypass);
  for (LONG i = 0; i < sModifyCount; ++i) {
    FreeString(ppchModifyOld[i]);
    FreeString(ppchModifyNew[i]);
  }
  sModifyCount = 0;
  FreeString(pchBufferCopy);
  pchNextCopy = nullptr;
  pchNextKey = nullptr;
  FreeString(prfproCopy.pszUserName);
  FreeString(prfproCopy.pszSysName);
  FreeString(pchAppName);
  FreeString(pchKeyName);
  IniFree(pchKeyValue);
  pchKeyValue = nullptr;
  if (peatRoot != nullptr) {
    IniFree(peatRoot->Source);
    IniFree(peatRoot->Target);
    IniFree(peatRoot->EAFile1);
    IniFree(peatRoot->EAFile2);
    IniFree(peatRoot);
    peatRoot = nullptr;
  }
  FreeString(pchErrorText);
}

// Closes one profile with its own EA state, so that a plain file is never
// marked as an EA file. Returns false when the close failed.
bool CloseProfile(HINI& hini, PCSZ pszFile, BOOL fEAState) {
  // The caller's handle is cleared before the close, so a failed close is not tried again when
  // TambrilEnd goes round its loop.
  HINI h = hini;
  hini = 0;
  fEANewFile = fEAState;
  return IniEAClosePrf(h, pszFile) == 0;
}

int TambrilEnd() {
  // A failed close goes round again so that the new exit code is reported too. If the input fails
  // to close with no earlier access error, sErrorNumber becomes 11 and the exit code 111; the
  // second pass prints the error line, skips the cleared input handle and closes the output. Once
  // sErrorNumber is set, a further failure keeps the first number and falls through, so the loop
  // ends.
  for (;;) {
    if (sExitCode != 0) {
      IniErrorExit(static_cast<ULONG>(sExitCode), TAMBRIL_RTN_MAIN);
      TambrilPrint("error - SysError = %u Routine =%u", fSysLogErr, usSysRoutine);
    }
    if (hiniInput != 0 && !CloseProfile(hiniInput, pchInFile, fEACurrentFile) && sErrorNumber == 0) {
      TambrilAccessError(11);
      continue;
    }
    if (hiniOutput != 0 && !CloseProfile(hiniOutput, pchOutFile, fEAOutputFile) && sErrorNumber == 0) {
      TambrilAccessError(11);
      continue;
    }
    break;
  }
  if (hfInput != 0) DosClose(hfInput);
  if (hfOutput != 0) DosClose(hfOutput);
  hfInput = hfOutput = 0;
  // Nothing may report an error after this step, because the log reads the strings freed here and
  // takes the last PM error from habCopy.
  FreeAll();
  if (habCopy != 0) WinTerminate(habCopy);
  habCopy = 0;

  if (sErrorNumber == 19) {
    sExitCode = 119;
  } else if (sExitCode == 0 && usPMError != 0) {
    // A refused delete: 0x402D gives 245.
    sExitCode = static_cast<LONG>(200 + usPMError - 16384);
  }
  std::fflush(stdout);
  return sExitCode;
}

}  // namespace

void TambrilPrint(PCSZ pszFormat, ...) {
  // -Y works from where it stands on the command line: an error in an option before it is still
  // printed.
  if (fInternal) return;
  va_list args;
  va_start(args, pszFormat);
  std::string text = Format(pszFormat, args);
  va_end(args);
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
}

void TambrilAccessError(LONG number) {
  sErrorNumber = number;
  sExitCode = 100 + number;
  // A value skipped for its length is no failure and has no message.
  if (number != 19) TambrilPrint("emsg100 - INI File Access Error = %d", static_cast<int>(number));
}

// Compares without regard to case over len characters. With prefix PM_ and len 3, pm_Colors
// matches, while PM fails at its terminator, so a name shorter than the prefix does not pass and
// is not read beyond its end. If both texts end together before len, that is a match; a len of 0
// matches every name. The unsigned casts are needed because toupper is undefined for most negative
// values.
bool TambrilPrefixMatch(PCSZ pszName, PCSZ pszPrefix, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    unsigned char a = static_cast<unsigned char>(pszName[i]);
    unsigned char b = static_cast<unsigned char>(pszPrefix[i]);
    if (std::toupper(a) != std::toupper(b)) return false;
    if (a == 0) return true;
  }
  return true;
}

// Returns the exit code. The reset comes first, so a second call in the same process starts
// without the options of the first. After a bad parameter CheckOptions still runs, so one run can
// report several mistakes, and then neither copy is started.
int TambrilMain(int argc, char** argv) {
  TambrilReset();
  for (int i = 1; i < argc; ++i) {
    PCSZ arg = argv[i];
    if (arg[0] != '-') {
      ParameterError(5);
      TambrilPrint("emsg5 - parameter without initial '-'=%s", arg);
      break;
    }
    if (ScanOption(arg) == ScanResult::OutOfMemory) {
      TambrilPrint("emsg9 - memory allocation error");
      FreeAll();
      std::fflush(stdout);
      return 9;
    }
  }
  CheckOptions();
  if (fTerminate) {
    TambrilPrint("emsg6 - program terminated due to parameter error");
  } else if (fFastCopy) {
    TambrilFastCopy();
  } else {
    TambrilProfileCopy();
  }
  return TambrilEnd();
}

// ---- Host functions of the profile library ---------------------------------------

void* IniMalloc(size_t size, ULONG code) {
  // malloc may answer null for a size of 0; asking for 1 byte makes null mean failure alone.
  void* block = std::malloc(size == 0 ? 1 : size);
  return block != nullptr ? block : AllocationFailed(code);
}

void* IniCalloc(size_t count, size_t size, ULONG code) {
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  return block != nullptr ? block : AllocationFailed(code);
}

void* IniRealloc(void* block, size_t size, ULONG code) {
  // On failure the old block is still valid and still the caller's, so the result must not
  // overwrite the only pointer to it.
  void* moved = std::realloc(block, size == 0 ? 1 : size);
  return moved != nullptr ? moved : AllocationFailed(code);
}

void IniFree(void* block) { std::free(block); }

// Returns to its caller; it does not end the program. Code 0 means no error and is passed through.
// The code and routine are stored before the log is written, because the log prints them.
ULONG IniErrorExit(ULONG code, ULONG routine) {
  // Only the first report of a run is logged.
  if (code == 0 || fSysLogErr != 0) return code;
  fSysLogErr = code;
  usSysRoutine = routine;
  TambrilWriteLog();
  return code;
}

HINI IniOpenPrf(PCSZ pszFileName) {
  // A live profile is reached through its fixed handle instead of being opened by name. The test
  // needs the names in prfproCopy; while they are null, each file is opened as an ordinary
  // profile.
  if (IsLive(pszFileName, prfproCopy.pszUserName)) return HINI_USERPROFILE;
  if (IsLive(pszFileName, prfproCopy.pszSysName)) return HINI_SYSTEMPROFILE;
  HINI hini = PrfOpenProfile(habCopy, pszFileName);
  if (hini == 0) IniErrorExit(10, TAMBRIL_RTN_OPENPRF);
  return hini;
}

ULONG IniClosePrf(HINI hini) {
  // The two live handles were not opened by IniOpenPrf and must stay open, so they count as closed
  // without a call.
  if (hini == 0 || hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) return 0;
  if (!PrfCloseProfile(hini)) {
    IniErrorExit(11, TAMBRIL_RTN_CLOSEPRF);
    return 1;
  }
  return 0;
}
