// Profile switching, the desktop reset, the class list and condense.
//
// Guarantee kept: no live profile and no source file is deleted or
// overwritten unless a complete copy of it exists (the copy tool ended
// with success) and the live pair has really been switched away from it.
// A copy that did not complete, or a switch the system refused, ends the
// operation with every file where it was.
#include "core/inicond.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inicmd.h"  // OPREQUEST
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inicommn.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pm.h"
#include "platform/pm/pmres.h"
#include "platform/prf/prf.h"

// The copy dialog of the copy requests (dialog 901) runs the copy tool.
MRESULT TambrilDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

ULONG fFileType = 0;

namespace {

constexpr ULONG kRoutineChange = 57;
constexpr ULONG kRoutineReset = 123;
constexpr ULONG kRoutineClass = 237;
constexpr ULONG kRoutineCondense = 15;

constexpr ULONG kCopyDialog = 901;
constexpr ULONG kCopyDone = 1;
constexpr ULONG kCopyFailed = 0xFFFF;
constexpr ULONG kOpCopy = 35;

constexpr char szChangeAsk[] =
    "WARNING WARNING WARNING\n\nBe sure you know what you are doing, if you are not sure Cancel and review "
    "the Help for this item.\n\nWARNING WARNING WARNING\n\nIn addition this item will reset your Desktop to "
    "the Boot Desktop";
constexpr char szNotNeeded[] =
    "Condense is NOT NEEDED!\n\nThe INI File you are attempting to Condense contains no empty space.";
constexpr char szCondenseAsk[] =
    "NOTE NOTE NOTE\n\nThis selection will reset your Desktop to the Boot Desktop.\n\nThe Reset process takes "
    "a few seconds and will clear the Desktop before Resetting it.\n\nDO NOT attempt to modify the Desktop "
    "during the Reset or Interrupt this process.\n\nNOTE NOTE NOTE";
constexpr char szComplete[] = "The INI File Operations are complete.\n\nYou can resume normal operation.";

HWND Owner() { return hwndMain != 0 ? hwndMain : HWND_DESKTOP; }

ULONG Box(PCSZ text, ULONG style) { return WinMessageBox(HWND_DESKTOP, Owner(), text, pchIniClass, 0, style); }

void Replace(PSZ& target, PSZ value) {
  IniFree(target);
  target = value;
}

// ---- Switching ---------------------------------------------------------

// One side of a new pair: the given name or the file dialog's, made full,
// opening as a profile and differing from both current names. 0 with the
// name in *pName, 2 cancelled or refused (message shown), 1 failed.
ULONG ChooseSide(PCSZ pszGiven, PCSZ pszCurrent, ULONG idSetting, PSZ* pName) {
  std::string chosen;
  if (pszGiven != nullptr) {
    chosen = pszGiven;
  } else {
    char buffer[CCHMAXPATH + 1] = {};
    if (pszCurrent != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pszCurrent);
    LONG rc = IniDlgGetFile(Owner(), buffer, idSetting);
    if (rc == 1) return 2;
    if (rc != 0) return 1;
    chosen = buffer;
  }
  std::string full;
  if (DosQueryPathFullName(chosen.c_str(), full) != NO_ERROR) full = chosen;
  // A name that is not there would become an empty desktop: only a file
  // that exists and opens as a profile is taken.
  FILESTATUS3 fs;
  bool opens = DosQueryPathInfo(full.c_str(), &fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY) == 0;
  if (opens) {
    HINI hini = IniOpenPrf(full.c_str());
    opens = hini != 0;
    if (opens) IniClosePrf(hini);
  }
  PCSZ problem = nullptr;
  if (!opens) {
    problem = " - cannot be opened as an INI file";
  } else if (PlatPathsEqual(full.c_str(), prfproMain.pszUserName) ||
             PlatPathsEqual(full.c_str(), prfproMain.pszSysName)) {
    problem = " - is the same as the current User or System INI File";
  }
  if (problem != nullptr) {
    std::string text = chosen + problem;
    Box(text.c_str(), MB_OK | MB_WARNING | MB_MOVEABLE);
    return 2;
  }
  *pName = IniStrDup(full.c_str(), 705);
  return *pName != nullptr ? 0 : 1;
}

// The switch itself; *pfSwitched tells whether the pair now is the new one.
ULONG ChangeUserSystem(ULONG ulMode, PCSZ pszSystem, PCSZ pszUser, ULONG ulReopen, BOOL* pfSwitched) {
  *pfSwitched = FALSE;
  if (fChgUserSysAsk == 1 && pszSystem == nullptr && pszUser == nullptr &&
      Box(szChangeAsk, MB_OKCANCEL | MB_WARNING | MB_MOVEABLE) != MBID_OK)
    return 0;
  PSZ user = nullptr;
  PSZ system = nullptr;
  ULONG code = 0;
  if (ulMode == 1 || ulMode == 3) {
    code = ChooseSide(pszUser, prfproMain.pszUserName, 19, &user);
  } else {
    user = IniStrDup(prfproMain.pszUserName, 705);
    if (user == nullptr) code = 1;
  }
  if (code == 0) {
    if (ulMode == 2 || ulMode == 3) {
      code = ChooseSide(pszSystem, prfproMain.pszSysName, 18, &system);
    } else {
      system = IniStrDup(prfproMain.pszSysName, 705);
      if (system == nullptr) code = 1;
    }
  }
  if (code != 0) {
    IniFree(user);
    IniFree(system);
    return code == 2 ? 0 : 1;
  }

  // The shown file is closed across the switch and opened again after it.
  BOOL fWasShown = hiniCurrent != 0;
  if (IniUpdatePrf(1) != 0) code = 1;
  if (code == 0 && hiniCurrent != 0) {
    fEANewFile = fEACurrentFile;
    if (IniEAClosePrf(hiniCurrent, pchCurrentWindow) != 0) code = 1;
    hiniCurrent = 0;
  }
  if (code != 0) {
    IniFree(user);
    IniFree(system);
    return code;
  }

  PRFPROFILE pair{0, user, 0, system};
  std::string failure;
  if (PrfReset(habMain, &pair)) {
    *pfSwitched = TRUE;
    if (IniGetUserSystem() != 0) code = 1;
  } else {
    failure = "The INI File Switch Failed because - ";
    ERRORID err = WinGetLastError(habMain);
    char* text = IniErrorText(ERRORIDERROR(err), habMain);
    if (text != nullptr) {
      failure += text;
      IniFree(text);
    } else {
      // The error is kept as the test capture, for the dump dialog.
      if (idPMTest == 0 && err != 0) idPMTest = err;
      failure += "Failure Reason Unknown, see PM Test Error in Dump Dialog";
    }
  }
  IniFree(user);
  IniFree(system);

  if (ulReopen == 1 && fWasShown && pchCurrentWindow != nullptr) {
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, FALSE);
    if (hiniCurrent == 0) {
      code = 707;
    } else {
      fEACurrentFile = fEANewFile;
    }
  }
  if (!failure.empty()) Box(failure.c_str(), MB_OK | MB_WARNING | MB_MOVEABLE);
  return code;
}

// ---- Condense ----------------------------------------------------------

// What condense holds between its two type-3 calls.
struct CondState {
  PSZ temp1 = nullptr;
  PSZ temp2 = nullptr;
  PSZ savedSystem = nullptr;
  PSZ savedUser = nullptr;
  BOOL fReopen = FALSE;
};
CondState condKept;

void FreeKept() {
  Replace(condKept.temp1, nullptr);
  Replace(condKept.temp2, nullptr);
  Replace(condKept.savedSystem, nullptr);
  Replace(condKept.savedUser, nullptr);
  condKept.fReopen = FALSE;
}

// Clears every attribute of a file: 1208 when it cannot be queried, 1207
// when it cannot be set.
ULONG ClearAttributes(PCSZ pszFile) {
  FILESTATUS3 fs;
  if (DosQueryPathInfo(pszFile, &fs) != NO_ERROR) return 1208;
  if (fs.attrFile == FILE_NORMAL) return 0;
  FILESTATUS3 plain;
  plain.attrFile = FILE_NORMAL;
  return DosSetPathInfo(pszFile, &plain, 0) == NO_ERROR ? 0 : 1207;
}

ULONG Remove(PCSZ pszFile) {
  if (pszFile == nullptr) return 0;
  APIRET rc = DosDelete(pszFile);
  return rc == NO_ERROR || rc == ERROR_FILE_NOT_FOUND ? 0 : 1204;
}

void Status(HWND hwndStatus, PCSZ format, PCSZ label) {
  if (hwndStatus == 0) return;
  char text[120];
  std::snprintf(text, sizeof text, format, label);
  WinSendMsg(hwndStatus, INI_MSG_COND_STATUS, MPFROMP(text), MPVOID);
}

// Copies source to target through the copy tool: 0 when the copy is
// complete, 1203 when the dialog failed, 2 when it ended with a message
// (the copy is incomplete and the operation must go no further).
ULONG CopyThroughTool(OPREQUEST* pRequest) {
  ULONG result = WinDlgBox(HWND_DESKTOP, Owner(), TambrilDlgProc, RES_PROGRAM, kCopyDialog, pRequest);
  if (result == kCopyDone) return 0;
  if (result == kCopyFailed) return 1203;
  return 2;
}

// Switches the live pair for condense; 0 only when the pair really changed.
ULONG Switch(ULONG state, PCSZ pszSystem, PCSZ pszUser) {
  BOOL fSwitched = FALSE;
  ULONG mode = state == 3 ? 3 : state;
  ULONG code = ChangeUserSystem(mode, pszSystem, pszUser, 0, &fSwitched);
  if (code != 0) return 1;
  return fSwitched ? 0 : 2;
}

ULONG Condense(ULONG command, ULONG ask, ULONG type, ULONG kind, HWND& hwndStatus, OPREQUEST*& request,
               PSZ& condensed1, PSZ& condensed2, BOOL& fKeepNames, BOOL& fTempsUnused) {
  // The layout-2 notice is for condensing only: it never stops the reset
  // of profiles that cannot be written.
  if (type == 1 && fFileType == INI_FILE_LAYOUT2 && ask == 1) {
    Box(szNotNeeded, MB_OK | MB_INFORMATION | MB_MOVEABLE);
    return 0;
  }
  ULONG state = 0;  // 1 user, 2 system, 3 both
  if (type == 3 && kind == 2) {
    // Only a first call that switched over leaves names to switch back to.
    if (condKept.savedSystem == nullptr || condKept.savedUser == nullptr) return 1;
    hwndStatus = WinLoadDlg(HWND_DESKTOP, Owner(), IniCondDlgProc, RES_PROGRAM, INI_DLG_CONDENSE, nullptr);
    if (hwndStatus == 0) return 1201;
    state = 3;
    goto switchBack;
  }
  if (command == 45 && hiniCurrent == HINI_USERPROFILE) command = 47;
  if (command == 45 && hiniCurrent == HINI_SYSTEMPROFILE) command = 46;
  if (command != 45 && ask == 1 && Box(szCondenseAsk, MB_OKCANCEL | MB_WARNING | MB_MOVEABLE) != MBID_OK) return 0;

  FreeKept();
  // Each name is made as an empty file; until the originals are touched
  // those files hold nothing of value and go again when condense stops.
  fTempsUnused = TRUE;
  condKept.temp1 = IniCreateFileName("INI");
  if (condKept.temp1 == nullptr) return 1;
  if (type == 1 && (condensed1 = IniCreateFileName("INI")) == nullptr) return 1;
  if (command == 48) {
    state = 3;
    condKept.temp2 = IniCreateFileName("INI");
    if (condKept.temp2 == nullptr) return 1;
    if (type == 1 && (condensed2 = IniCreateFileName("INI")) == nullptr) return 1;
    command = 46;  // the system profile first
  }

  request = static_cast<OPREQUEST*>(IniCalloc(1, sizeof(OPREQUEST), 1202));
  if (request == nullptr) return 1202;
  request->EntireFile = 1;
  request->Operation = kOpCopy;

  if (hiniCurrent != 0) {
    condKept.fReopen = TRUE;
    if (IniUpdatePrf(1) != 0) return 1;
    fEANewFile = fEACurrentFile;
    ULONG rc = IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    hiniCurrent = 0;
    if (rc != 0) return 1;
  }
  hwndStatus = WinLoadDlg(HWND_DESKTOP, Owner(), IniCondDlgProc, RES_PROGRAM, INI_DLG_CONDENSE, nullptr);
  if (hwndStatus == 0) return 1201;

  {
    PCSZ label = "Current";
    for (;;) {
      if (command == 45) {
        Replace(request->Source, IniStrDup(pchCurrentWindow, 1202));
      } else if (command == 46) {
        if (state != 3) state = 2;
        label = "System";
        Replace(request->Source, IniStrDup(prfproMain.pszSysName, 1202));
        Replace(condKept.savedSystem, IniStrDup(prfproMain.pszSysName, 1202));
        if (condKept.savedSystem == nullptr) return 1202;
      } else {
        if (state != 3) state = 1;
        label = "User";
        Replace(request->Source, IniStrDup(prfproMain.pszUserName, 1202));
        Replace(condKept.savedUser, IniStrDup(prfproMain.pszUserName, 1202));
        if (condKept.savedUser == nullptr) return 1202;
      }
      if (request->Source == nullptr) return 1202;
      Status(hwndStatus, "Copying %s INI File", label);
      const bool userOfBoth = state == 3 && command == 47;
      request->Target = userOfBoth ? condKept.temp2 : condKept.temp1;
      ULONG rc = CopyThroughTool(request);
      request->Target = nullptr;
      if (rc == 2) return 0;  // the copy dialog said why; nothing was changed
      if (rc != 0) return rc;
      if (type == 1 &&
          DosCopy(userOfBoth ? condKept.temp2 : condKept.temp1, userOfBoth ? condensed2 : condensed1, DCPY_EXISTING) !=
              NO_ERROR)
        return 1205;
      if (state == 3 && command == 46) {
        command = 47;
        continue;
      }
      break;
    }

    fTempsUnused = FALSE;
    if (command != 45) {
      Status(hwndStatus, "Changing %s INI File(s) to Temporary File(s)", state == 3 ? "Both" : label);
      ULONG rc = state == 1   ? Switch(1, nullptr, condKept.temp1)
                 : state == 2 ? Switch(2, condKept.temp1, nullptr)
                              : Switch(3, condKept.temp1, condKept.temp2);
      // The originals are still live when the switch did not happen: they
      // are left exactly as they are.
      if (rc == 2) return 0;
      if (rc != 0) return 1;
    }

    // The files copied are no longer live: make them writable and, where
    // the copy is to take their place, free their names.
    PCSZ first = state == 3 ? condKept.savedUser : request->Source;
    ULONG rc = ClearAttributes(first);
    if (rc == 0 && type == 3) rc = Remove(first);
    if (rc == 0 && state == 3) {
      rc = ClearAttributes(condKept.savedSystem);
      if (rc == 0 && type == 3) rc = Remove(condKept.savedSystem);
    }
    if (rc != 0) return rc;

    if (type == 3) {
      fKeepNames = TRUE;
      return 0;
    }
    if (type == 1) {
      Status(hwndStatus, "Restoring %s INI File(s)", state == 3 ? "Both" : label);
      // The condensed copy replaces the original in one step, so that the
      // data is never only in a temporary file.
      PCSZ target = state == 3 ? condKept.savedSystem : request->Source;
      if (DosCopy(condensed1, target, DCPY_EXISTING) != NO_ERROR) return 1205;
      if (Remove(condensed1) != 0) return 1204;
      if (state == 3) {
        if (DosCopy(condensed2, condKept.savedUser, DCPY_EXISTING) != NO_ERROR) return 1205;
        if (Remove(condensed2) != 0) return 1204;
      }
    }
    if (command == 45) goto removeTemporaries;
  }

switchBack:
  {
    Status(hwndStatus, "Changing %s INI File(s) to Original File(s)", state == 3 ? "Both" : state == 2 ? "System" : "User");
    for (PCSZ name : {condKept.savedSystem, condKept.savedUser}) {
      if (name == nullptr) continue;
      ULONG rc = ClearAttributes(name);
      if (rc != 0) return rc;
    }
    ULONG rc = Switch(state, condKept.savedSystem, condKept.savedUser);
    if (rc == 2) return 0;
    if (rc != 0) return 1;
  }

removeTemporaries:
  if (Remove(condKept.temp1) != 0 || Remove(condKept.temp2) != 0) return 1204;
  if (command != 45 && ask == 1) Box(szComplete, MB_OK | MB_INFORMATION | MB_MOVEABLE);
  return 0;
}

}  // namespace

ULONG IniChangeUserSystem(ULONG ulMode, PCSZ pszSystem, PCSZ pszUser, ULONG ulReopen) {
  BOOL fSwitched = FALSE;
  ULONG code = ChangeUserSystem(ulMode, pszSystem, pszUser, ulReopen, &fSwitched);
  IniErrorExit(code, kRoutineChange);
  return code;
}

ULONG IniResetDesk() {
  ULONG code = IniUpdatePrf(1) != 0 ? 1 : 0;
  BOOL fClosed = FALSE;
  if (code == 0 && hiniCurrent != 0) {
    fEANewFile = fEACurrentFile;
    if (IniEAClosePrf(hiniCurrent, pchCurrentWindow) != 0) code = 1;
    hiniCurrent = 0;
    fClosed = TRUE;
  }
  if (code == 0 && !PrfReset(habMain, &prfproMain)) code = 712;
  if (fClosed && pchCurrentWindow != nullptr) {
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEACurrentFile);
    if (hiniCurrent == 0) {
      if (code == 0) code = 1;
    } else {
      fEACurrentFile = fEANewFile;
    }
  }
  IniErrorExit(code, kRoutineReset);
  return code;
}

namespace {
uint8_t* pbClassTable = nullptr;
ULONG cbClassTable = 0;
ULONG ulClassNext = 0;
}  // namespace

ULONG IniReturnClassName(PSZ pszName, ULONG cbName, ULONG ulMode) {
  ULONG code = 0;
  if (pszName != nullptr && cbName != 0) pszName[0] = '\0';
  if (ulMode == 1) {
    IniFree(pbClassTable);
    pbClassTable = nullptr;
    cbClassTable = ulClassNext = 0;
    ULONG size = 0;
    if (!PrfQueryProfileSize(hiniSystem, "PM_Objects", "ClassTable", &size)) {
      // A system profile without a table lists no classes.
      code = ERRORIDERROR(WinGetLastError(habMain)) == PMERR_NOT_IN_IDX ? 0 : 703;
      return IniThreadErrorExit(code, kRoutineClass);
    }
    if (size == 0) return IniThreadErrorExit(0, kRoutineClass);
    pbClassTable = static_cast<uint8_t*>(IniMalloc(size, 705));
    if (pbClassTable == nullptr) return IniThreadErrorExit(1, kRoutineClass);
    ULONG got = size;
    if (!PrfQueryProfileData(hiniSystem, "PM_Objects", "ClassTable", pbClassTable, &got)) {
      IniFree(pbClassTable);
      pbClassTable = nullptr;
      return IniThreadErrorExit(710, kRoutineClass);
    }
    cbClassTable = got;
    ulClassNext = 8;  // past the header
  } else if (pbClassTable == nullptr) {
    return IniThreadErrorExit(713, kRoutineClass);
  }
  if (ulClassNext >= cbClassTable) return IniThreadErrorExit(0, kRoutineClass);
  // Each record: its length (from its start), a word, the name with its
  // NUL. A record that does not fit what was read ends the list.
  const ULONG left = cbClassTable - ulClassNext;
  const uint8_t* rec = pbClassTable + ulClassNext;
  ULONG length = left >= 4 ? static_cast<ULONG>(rec[0] | (rec[1] << 8) | (rec[2] << 16)) |
                                 (static_cast<ULONG>(rec[3]) << 24)
                           : 0;
  const void* nul = length >= 9 && length <= left ? std::memchr(rec + 8, 0, length - 8) : nullptr;
  if (nul == nullptr) {
    ulClassNext = cbClassTable;
    return IniThreadErrorExit(710, kRoutineClass);
  }
  if (pszName != nullptr && cbName != 0) std::snprintf(pszName, cbName, "%s", reinterpret_cast<const char*>(rec + 8));
  ulClassNext += length;
  return IniThreadErrorExit(0, kRoutineClass);
}

ULONG IniCondenseFile(ULONG command, ULONG ask, ULONG type, ULONG kind) {
  // Safe Mode changes no file and no profile.
  if (fSafe) return 0;
  LONG savedDispCopy = fOptionDispCopy;
  fOptionDispCopy = 0;
  ++sIniNoFixOffer;
  HWND hwndStatus = 0;
  OPREQUEST* request = nullptr;
  PSZ condensed1 = nullptr;
  PSZ condensed2 = nullptr;
  BOOL fKeepNames = FALSE;
  BOOL fTempsUnused = FALSE;
  ULONG code =
      Condense(command, ask, type, kind, hwndStatus, request, condensed1, condensed2, fKeepNames, fTempsUnused);
  if (fTempsUnused) {
    for (PSZ name : {condKept.temp1, condKept.temp2, condensed1, condensed2})
      if (name != nullptr) DosDelete(name);
  }

  IniErrorExit(code, kRoutineCondense);
  fOptionDispCopy = savedDispCopy;
  if (hwndStatus != 0) WinDestroyWindow(hwndStatus);
  if (request != nullptr) {
    IniFree(request->Source);
    IniFree(request);
  }
  if (!fKeepNames) {
    if (condKept.fReopen && hiniCurrent == 0 && pchCurrentWindow != nullptr) {
      fEANewFile = fEACurrentFile;
      hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEACurrentFile);
      if (hiniCurrent == 0) {
        if (code == 0) code = 1;
      } else {
        fEACurrentFile = fEANewFile;
      }
    }
    FreeKept();
  }
  IniFree(condensed1);
  IniFree(condensed2);
  --sIniNoFixOffer;
  return code;
}

MRESULT IniCondDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      fESCHit = FALSE;
      PCSZ text = static_cast<PCSZ>(PVOIDFROMMP(mp2));
      if (text != nullptr) WinSetDlgItemText(hwnd, INI_COND_TITLE, text);
      return MRFROMLONG(FALSE);
    }
    case INI_MSG_COND_STATUS:
      WinSetDlgItemText(hwnd, INI_COND_STATUS, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
        fESCHit = TRUE;
        return MRFROMLONG(TRUE);
      }
      break;
    }
    case WM_COMMAND:
      // Escape is noted, but the window stays until condense ends.
      if (SHORT1FROMMP(mp1) == DID_CANCEL) fESCHit = TRUE;
      return MRFROMLONG(0);
    case WM_CONTROLPOINTER:
    case WM_MOUSEMOVE:
      return IniUtilDlgPointer(hwnd, msg, mp1, mp2);
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
