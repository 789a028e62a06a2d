// EA-aware profile open and close: the header mark of EA files, the EA
// state of the last open, and the related keys of one attribute.
#include "core/inieacom.h"

#include <cstring>

#include "core/inicommn.h"
#include "core/inihost.h"
#include "platform/dos/dosfile.h"
#include "platform/prf/prf.h"

BOOL fEANewFile = 0;
BOOL fEACurrentFile = 0;

namespace {

constexpr ULONG kRoutineOpen = 28;
constexpr ULONG kRoutineClose = 29;
constexpr ULONG kRoutineFix = 30;
constexpr ULONG kRoutineControl = 110;
constexpr ULONG kRoutineRelated = 119;

constexpr PCSZ kControlApp = "EA Control";

// The enumeration of IniEAFindRelated: one at a time in the process.
PSZ pchRelatedList = nullptr;    // snapshot of the application's key names
PSZ pchRelatedPrefix = nullptr;  // the chosen key up to its first "("
ULONG ulRelatedPrefixLen = 0;
PSZ pchRelatedCurrent = nullptr;  // name last returned, inside the snapshot

void IniEAKeepErrorName(PCSZ pszName) {
  if (pchErrorText != nullptr || pszName == nullptr) return;
  const size_t length = std::strlen(pszName) + 1;
  pchErrorText = static_cast<PSZ>(IniMalloc(length, 0));
  if (pchErrorText != nullptr) std::memcpy(pchErrorText, pszName, length);
}

void IniEAFreeRelated() {
  IniFree(pchRelatedList);
  IniFree(pchRelatedPrefix);
  pchRelatedList = nullptr;
  pchRelatedPrefix = nullptr;
  pchRelatedCurrent = nullptr;
  ulRelatedPrefixLen = 0;
}

// The two signatures an unmarked profile has, as they begin the file.
bool IniEAPlainSignature(const BYTE* sig) {
  return (sig[0] == 0xFF && sig[1] == 0xFF && sig[2] == 0xFF && sig[3] == 0xFF) ||
         (sig[0] == 0xDD && sig[1] == 0xCC && sig[2] == 0xBB && sig[3] == 0xAA);
}

// A file that could not be opened or read for its mark: one held by another
// process or not open to us is left as it is (1); any other failure is
// reported with the name (-1).
LONG IniEAFixOpenFailed(PCSZ pszFileName) {
  if (aprDosErr == ERROR_ACCESS_DENIED || aprDosErr == ERROR_SHARING_VIOLATION || aprDosErr == ERROR_OPEN_FAILED) {
    aprDosErr = NO_ERROR;
    return 1;
  }
  IniEAKeepErrorName(pszFileName);
  IniErrorExit(1305, kRoutineFix);
  return -1;
}

}  // namespace

LONG IniEAFixFile(ULONG action, PCSZ pszFileName) {
  if (action == EA_FIX_MARK && !fEANewFile) return 0;

  // The file is looked at first and written only when its mark must change:
  // a file that already says what it is stays untouched, and one that is
  // held by another process or read-only is left as it is.
  BYTE sig[4] = {0, 0, 0, 0};
  ULONG got = 0;
  HFILE hf = 0;
  ULONG openAction = 0;
  aprDosErr = DosOpen(pszFileName, &hf, &openAction, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_FAIL_ON_ERROR, nullptr);
  if (aprDosErr == NO_ERROR) {
    ULONG type = 0;
    ULONG attr = 0;
    bool file = DosQueryHType(hf, &type, &attr) == NO_ERROR && type == HANDTYPE_FILE;
    aprDosErr = file ? DosRead(hf, sig, sizeof sig, &got) : ERROR_ACCESS_DENIED;
    DosClose(hf);
  }
  if (aprDosErr != NO_ERROR) return IniEAFixOpenFailed(pszFileName);
  if (got == 0) return 2;
  if (got < sizeof sig) {
    IniErrorExit(1306, kRoutineFix);
    return -1;
  }
  if (action == EA_FIX_RESTORE) {
    // Only the two marked forms are undone: any other file that merely
    // begins with two zeros is not ours to rewrite.
    if (IniEAPlainSignature(sig) || sig[0] != 0 || sig[1] != 0) return 1;
    if (sig[2] == 0xFF && sig[3] == 0xFF) {
      sig[0] = sig[1] = 0xFF;
    } else if (sig[2] == 0xBB && sig[3] == 0xAA) {
      sig[0] = 0xDD;
      sig[1] = 0xCC;
    } else {
      return 1;
    }
  } else {
    if (sig[0] == 0 && sig[1] == 0) return 0;  // marked already
    sig[0] = sig[1] = 0;
  }
  // A program that must change nothing leaves every mark as it is.
  if (PlatPrfReadOnly()) return 1;

  aprDosErr = DosOpen(pszFileName, &hf, &openAction, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE | OPEN_FLAGS_FAIL_ON_ERROR, nullptr);
  if (aprDosErr != NO_ERROR) return IniEAFixOpenFailed(pszFileName);
  ULONG code = 0;
  ULONG position = 0;
  aprDosErr = DosSetFilePtr(hf, 0, FILE_BEGIN, &position);
  if (aprDosErr != NO_ERROR) {
    code = 1308;
  } else {
    ULONG wrote = 0;
    aprDosErr = DosWrite(hf, sig, 2, &wrote);
    if (aprDosErr != NO_ERROR || wrote != 2) code = 1307;
  }
  DosClose(hf);
  if (code != 0) {
    IniErrorExit(code, kRoutineFix);
    return -1;
  }
  return 0;
}

HINI IniEAOpenPrf(PCSZ pszFileName, BOOL wantEA) {
  if (pszFileName == nullptr) return 0;

  // Is the file there, and is it a marked EA file? The engine reads a
  // marked file as it stands (00 00 FF FF is the layout with the EA
  // flag), so the mark stays on while the file is open: a copy killed
  // half-way leaves its input exactly as it was.
  bool isNew = false;
  HFILE hf = 0;
  ULONG openAction = 0;
  aprDosErr = DosOpen(pszFileName, &hf, &openAction, 0, FILE_NORMAL,
                      OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE | OPEN_FLAGS_FAIL_ON_ERROR, nullptr);
  if (aprDosErr == NO_ERROR) {
    BYTE sig[4] = {0, 0, 0, 0};
    ULONG got = 0;
    ULONG type = 0;
    ULONG attr = 0;
    // A pipe or device is not read here; the profile open refuses it.
    if (DosQueryHType(hf, &type, &attr) == NO_ERROR && type == HANDTYPE_FILE) DosRead(hf, sig, sizeof sig, &got);
    DosClose(hf);
    aprDosErr = NO_ERROR;
    if (got == 0 && type == HANDTYPE_FILE) {
      fEANewFile = wantEA ? 1 : 0;
    } else {
      fEANewFile = got == sizeof sig && sig[0] == 0 && sig[1] == 0 && !IniEAPlainSignature(sig) &&
                           ((sig[2] == 0xFF && sig[3] == 0xFF) || (sig[2] == 0xBB && sig[3] == 0xAA))
                       ? 1
                       : 0;
    }
  } else if (aprDosErr == ERROR_FILE_NOT_FOUND || aprDosErr == ERROR_PATH_NOT_FOUND ||
             aprDosErr == ERROR_OPEN_FAILED) {
    aprDosErr = NO_ERROR;
    isNew = true;
    fEANewFile = wantEA ? 1 : 0;
  } else if (aprDosErr == ERROR_ACCESS_DENIED || aprDosErr == ERROR_SHARING_VIOLATION) {
    aprDosErr = NO_ERROR;
    fEANewFile = 0;
  } else {
    IniEAKeepErrorName(pszFileName);
    IniErrorExit(1305, kRoutineOpen);
    return 0;
  }

  HINI hini = IniOpenPrf(pszFileName);
  if (hini == 0) return 0;

  if (!fEANewFile && !isNew) {
    // An unmarked file that holds the control application is an EA file too.
    ULONG size = 0;
    if (!IniQueryProfileSize(hini, kControlApp, nullptr, &size)) {
      IniClosePrf(hini);
      IniErrorExit(1319, kRoutineControl);
      return 0;
    }
    if (size != 0) fEANewFile = 1;
  }
  return hini;
}

ULONG IniEAClosePrf(HINI hini, PCSZ pszFileName) {
  ULONG result = 0;
  if (IniClosePrf(hini) != 0) {
    result = 1;
  } else if (pszFileName != nullptr &&
             IniEAFixFile(fEANewFile ? EA_FIX_MARK : EA_FIX_RESTORE, pszFileName) == -1) {
    // The file says after its close what it is: marked when it is, or has
    // become, an EA file, unmarked when it has stopped being one.
    result = 1;
  }
  return IniErrorExit(result, kRoutineClose);
}

LONG IniEAFindRelated(HINI hini, PCSZ pszApp, PCSZ* ppszKey, BOOL first) {
  ULONG code = 0;
  if (first) {
    // A walk that its caller ended early leaves its snapshot behind.
    IniEAFreeRelated();
    const size_t keyLength = std::strlen(*ppszKey);
    pchRelatedPrefix = static_cast<PSZ>(IniMalloc(keyLength + 1, 1303));
    if (pchRelatedPrefix == nullptr) {
      code = 1;
    } else {
      std::memcpy(pchRelatedPrefix, *ppszKey, keyLength + 1);
      char* paren = std::strchr(pchRelatedPrefix, '(');
      if (paren != nullptr) *paren = '\0';
      ulRelatedPrefixLen = static_cast<ULONG>(std::strlen(pchRelatedPrefix));
      ULONG size = 0;
      if (!IniQueryProfileSize(hini, pszApp, nullptr, &size)) {
        code = 1319;
      } else if (size == 0) {
        IniEAFreeRelated();
        return 0;
      } else {
        // Two zeros past what was read keep the walk inside the snapshot
        // whatever the list holds.
        pchRelatedList = static_cast<PSZ>(IniMalloc(size + 2, 1303));
        if (pchRelatedList == nullptr) {
          code = 1;
        } else {
          ULONG got = size;
          if (!PrfQueryProfileData(hini, pszApp, nullptr, pchRelatedList, &got)) {
            code = 1320;
          } else {
            if (got > size) got = size;
            pchRelatedList[got] = '\0';
            pchRelatedList[got + 1] = '\0';
            pchRelatedCurrent = pchRelatedList;
          }
        }
      }
    }
  } else if (pchRelatedCurrent == nullptr) {
    return 0;
  } else {
    pchRelatedCurrent += std::strlen(pchRelatedCurrent) + 1;
  }

  if (code == 0) {
    for (;;) {
      if (*pchRelatedCurrent == '\0') {
        IniEAFreeRelated();
        return 0;
      }
      if (std::strncmp(pchRelatedCurrent, pchRelatedPrefix, ulRelatedPrefixLen) == 0 &&
          pchRelatedCurrent[ulRelatedPrefixLen] == '(') {
        *ppszKey = pchRelatedCurrent;
        return 1;
      }
      pchRelatedCurrent += std::strlen(pchRelatedCurrent) + 1;
    }
  }
  IniEAFreeRelated();
  IniErrorExit(code, kRoutineRelated);
  return -1;
}
