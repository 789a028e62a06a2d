// The copy tool's fast copy: the input's binary layout read record by
// record and written to a new, packed output file.
#include <cstring>
#include <string>

#include "copytool/tambril.h"
#include "core/inihost.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"

namespace {

bool AllocateBuffers() {
  pchAppName = static_cast<PSZ>(IniCalloc(INI_FILE_NAME_MAX, 1, 9));
  pchKeyName = static_cast<PSZ>(IniCalloc(INI_FILE_NAME_MAX, 1, 9));
  // One byte more than a value holds keeps the buffer a string for the log.
  pchKeyValue = static_cast<BYTE*>(IniCalloc(INI_FILE_VALUE_MAX + 1, 1, 9));
  if (pchAppName == nullptr || pchKeyName == nullptr || pchKeyValue == nullptr) {
    TambrilPrint("emsg9 - memory allocation error");
    return false;
  }
  return true;
}

// The live profiles are held by the system while it runs, so a fast copy
// can never replace one.
bool IsLiveProfile(PCSZ pszFile) {
  PRFPROFILE prf{};
  if (!PrfQueryProfile(0, &prf)) return false;
  PSZ user = static_cast<PSZ>(IniCalloc(prf.cchUserName + 1, 1, 0));
  PSZ sys = static_cast<PSZ>(IniCalloc(prf.cchSysName + 1, 1, 0));
  bool live = false;
  if (user != nullptr && sys != nullptr) {
    prf.pszUserName = user;
    prf.pszSysName = sys;
    prf.cchUserName += 1;
    prf.cchSysName += 1;
    if (PrfQueryProfile(0, &prf))
      live = (*user != '\0' && PlatPathsEqual(pszFile, user)) || (*sys != '\0' && PlatPathsEqual(pszFile, sys));
  }
  IniFree(user);
  IniFree(sys);
  return live;
}

// Copies every application that is not bypassed; false after a failure.
bool CopyApplications() {
  bool written = false;
  char lastName[INI_FILE_NAME_MAX];  // of the last application written
  for (;;) {
    usAppReturn = IniFileGetApp(hfInput, &iaMain, pchAppName);
    if (usAppReturn == INI_FILE_END) break;
    if (usAppReturn != 0) {
      TambrilAccessError(22);
      return false;
    }
    if (pchBypass != nullptr && TambrilPrefixMatch(pchAppName, pchBypass, static_cast<size_t>(sBypassLen)))
      continue;
    ulOffCurrentApp = ulTotalSize;
    if (IniFileReserveApp(hfOutput, pchAppName, &ulTotalSize) != 0) {
      TambrilAccessError(24);
      return false;
    }
    iaOut = iaMain;
    ikMain.ulNextKey = iaMain.ulFirstKey;
    iaOut.ulFirstKey = ulTotalSize;
    for (;;) {
      usKeyReturn = IniFileGetKey(hfInput, &ikMain, pchKeyName, pchKeyValue);
      if (usKeyReturn == INI_FILE_END) break;
      if (usKeyReturn != 0) {
        TambrilAccessError(25);
        return false;
      }
      ikOut = ikMain;
      if (IniFilePutKey(hfOutput, &ikOut, pchKeyName, pchKeyValue, &ulTotalSize) != 0) {
        TambrilAccessError(26);
        return false;
      }
    }
    // An application without keys must not point at whatever follows it.
    if (iaOut.ulFirstKey == ulTotalSize) iaOut.ulFirstKey = 0;
    if (IniFilePutApp(hfOutput, &iaOut, pchAppName, ulOffCurrentApp, ulTotalSize) != 0) {
      TambrilAccessError(23);
      return false;
    }
    written = true;
    std::memcpy(lastName, pchAppName, std::strlen(pchAppName) + 1);
  }
  if (!written) {
    // Nothing went in: a header that named a first application would point
    // past the end of the file.
    ihMain.ulFirstApp = 0;
  } else if (iaOut.ulNextApp != 0) {
    // The input's last applications were bypassed: the chain ends at the
    // last one written.
    iaOut.ulNextApp = 0;
    if (IniFilePutApp(hfOutput, &iaOut, lastName, ulOffCurrentApp, ulTotalSize) != 0) {
      TambrilAccessError(23);
      return false;
    }
  }
  return true;
}

// Writes the packed copy into hfOutput, already open; 0 or -1 (reported).
LONG FastCopyInto() {
  if (IniFileInit(hfOutput, &ihMain) != 0) {
    TambrilAccessError(21);
    return -1;
  }
  ulTotalSize = ihMain.ulFileSize;
  if (!CopyApplications()) return -1;
  ihMain.ulFileSize = ulTotalSize;
  if (IniFileSetSize(hfOutput, &ihMain) != 0) {
    TambrilAccessError(20);
    return -1;
  }
  if (DosResetBuffer(hfOutput) != NO_ERROR) {
    TambrilAccessError(20);
    return -1;
  }
  return 0;
}

}  // namespace

// The copy goes into a new file beside the output, which takes the
// output's place only once the whole input was read and written: a damaged
// input, a full disk or a kill leaves the old output as it was.
LONG TambrilFastCopy() {
  if (!AllocateBuffers()) return -1;
  APIRET rc = IniFileOpenInput(pchInFile, &hfInput, &fFileType);
  if (rc == INI_FILE_NOT_PROFILE) {
    sExitCode = 26;
    TambrilPrint("emsg26 - Input file not a valid INI file");
    return -1;
  }
  if (rc != 0) {
    hfInput = 0;
    sExitCode = 24;
    TambrilPrint("emsg24 - Cannot Open Input INI file");
    return -1;
  }
  if (fFileType == INI_FILE_LAYOUT2) {
    // An empty input, or the other layout: the profile interface copies it.
    DosClose(hfInput);
    hfInput = 0;
    fFastCopy = FALSE;
    return TambrilProfileCopy();
  }
  // An existing output is held deny-write for the whole copy, as a plain
  // writer of it would be: whoever holds it open keeps it.
  HFILE held = 0;
  ULONG action = 0;
  rc = IsLiveProfile(pchOutFile) ? ERROR_ACCESS_DENIED
                                 : DosOpen(pchOutFile, &held, &action, 0, FILE_NORMAL,
                                           OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                                           OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr);
  if (rc == ERROR_OPEN_FAILED || rc == ERROR_FILE_NOT_FOUND) {
    held = 0;
    rc = NO_ERROR;
  }
  std::string fresh;
  if (rc == NO_ERROR) rc = PlatOpenReplacement(pchOutFile, &hfOutput, fresh);
  if (rc != NO_ERROR) {
    if (held != 0) DosClose(held);
    hfOutput = 0;
    sExitCode = 25;
    TambrilPrint("emsg25 - Cannot Open Output INI file");
    return -1;
  }
  LONG result = FastCopyInto();
  DosClose(hfOutput);
  hfOutput = 0;
  if (result == 0 && PlatCommitReplacement(fresh.c_str(), pchOutFile) != NO_ERROR) {
    TambrilAccessError(20);
    result = -1;
  } else if (result != 0) {
    PlatDropReplacement(fresh.c_str());
  }
  if (held != 0) DosClose(held);
  DosClose(hfInput);
  hfInput = 0;
  return result;
}
