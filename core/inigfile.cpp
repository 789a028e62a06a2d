// The progress box, the common start of every dialog, the file dialogs
// and the string dialog.
#include "core/inigfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"

// Runs the dialogs that other code calls as plain functions, and the progress box that workers
// write to. Both file dialogs go through IniDlgRunFile, which differs between them in the dialog
// procedure and the error code; the wildcard one adds IniMultFileDlgProc in front of the default
// procedure. IniDlgGetString hands its text to StringDlgProc and gets it back through chNewString,
// and holds hmtxStringDialog from before the first write until after the last read. Results are 0
// for OK and 1 for Cancel, and all but Cancel pass through IniErrorExit.
char chNewString[INI_STRING_MAX + 1] = {};
ULONG ulNewStringLimit = INI_STRING_MAX;

// The help module keeps this flag with the help instance; this weak
// definition serves while the program is built without one that defines it.
[[gnu::weak]] BOOL fHelpAttempted = FALSE;

namespace {

constexpr ULONG INI_HELP_TABLE = 4000;

}  // namespace

// ---- The progress box ---------------------------------------------------------

MRESULT IniUtilMiscDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // No IniDlgInit here: in tools mode a progress box must never become the
  // tool's first dialog, whose end would end the tool.
  switch (msg) {
    case WM_INITDLG: {
      // Clears an Escape left over from an earlier operation, which workers would otherwise take
      // as a request to stop the new one.
      fESCHit = FALSE;
      PCSZ text = static_cast<PCSZ>(PVOIDFROMMP(mp2));
      WinSetDlgItemText(hwnd, INI_PROGRESS_UPPER, text ? text : "");
      return MRFROMLONG(FALSE);
    }
    case INI_MSG_PROGRESS_LEFT:
      WinSetDlgItemText(hwnd, INI_PROGRESS_LOWER_LEFT, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case INI_MSG_PROGRESS_CENTRE:
      WinSetDlgItemText(hwnd, INI_PROGRESS_LOWER_CENTRE, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case INI_MSG_PROGRESS_UPPER:
      WinSetDlgItemText(hwnd, INI_PROGRESS_UPPER, static_cast<PCSZ>(PVOIDFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case WM_CHAR:
      IniUtilNoteEsc(mp1, mp2);
      break;  // the default processing ends the box
    case WM_COMMAND: {
      USHORT command = SHORT1FROMMP(mp1);
      if (command == DID_OK || command == DID_CANCEL) {
        IniUtilDismissDlg(hwnd, 1, 606);
        return MRFROMLONG(0);
      }
      break;
    }
    case WM_CONTROLPOINTER:
    case WM_MOUSEMOVE:
      return IniUtilDlgPointer(hwnd, msg, mp1, mp2);
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- The common start of every dialog -------------------------------------------

void IniDlgInit(HWND hwndDlg) {
  // Later dialogs find the handle set and leave it alone, so it keeps naming the first one.
  if (fToolsSpecial && hwndToolsInitial == 0) hwndToolsInitial = hwndDlg;
  if (hwndHelpInstance == 0 && !fHelpAttempted) {
    // Set before the attempt: if no instance results, hwndHelpInstance stays 0, and without the
    // flag each further dialog would try again.
    fHelpAttempted = TRUE;
    IniInitHelp(hwndDlg, habMain, INI_HELP_TABLE, "Veltrane Help");
  }
  IniHelpSetActive(hwndDlg, TRUE, FALSE);
}

// ---- File dialogs ------------------------------------------------------------------

namespace {

bool IniFileCurrentDirOf(char drive, std::string& dir) {
  ULONG current = 0;
  ULONG map = 0;
  if (DosQueryCurrentDisk(&current, &map) != NO_ERROR) return false;
  // The drive must be a capital letter. C gives 3 and tests bit 2 of the map; a small c gives 35
  // and is refused. The range check comes first, which keeps the shift below within 0 to 25.
  ULONG number = static_cast<ULONG>(drive - 'A' + 1);
  if (number < 1 || number > 26 || !(map & (1u << (number - 1)))) return false;
  return DosQueryCurrentDir(number, dir) == NO_ERROR;
}

LONG IniDlgRunFile(HWND hwndOwner, PSZ pszPath, ULONG idSetting, PFNWP pfnProc, ULONG codeNoResult, ULONG routine) {
  ULONG code = 0;
  LONG result = 0;
  char word[INI_OPTN_TEXT];
  // Without the settings text there is no title, so the dialog is not shown and 501 is reported.
  if (IniLoadString(idSetting, word, sizeof word) == 0) code = 501;

  // Declared outside the block below because the dialog structure points into its characters while
  // WinFileDlg runs.
  std::string title;
  FILEDLG fild;
  if (code == 0) {
    title = std::string("Select ") + word + " File";
    fild.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    fild.pszTitle = title.data();
    fild.pfnDlgProc = pfnProc;
    // The dialog starts at the full form of the caller's path; one too
    // long for the dialog starts it at the current directory instead of
    // at a cut name.
    if (pszPath != nullptr && pszPath[0] != '\0') {
      std::string full;
      if (DosQueryPathFullName(pszPath, full) != NO_ERROR) full = pszPath;
      // The strict comparison leaves room for the closing zero, which the copy includes.
      if (full.size() < CCHMAXPATH) std::memcpy(fild.szFullFile, full.c_str(), full.size() + 1);
    }
    if (WinFileDlg(HWND_DESKTOP, hwndOwner, &fild) == 0) {
      code = 506;
    } else if (fild.lReturn == static_cast<LONG>(DID_OK)) {
      // The length is measured within the buffer. An empty name, or one without a closing zero
      // inside CCHMAXPATH characters, counts as no result and leaves the caller's path untouched.
      size_t length = strnlen(fild.szFullFile, CCHMAXPATH);
      if (length == 0 || length >= CCHMAXPATH) {
        code = codeNoResult;
      } else {
        std::memcpy(pszPath, fild.szFullFile, length + 1);
      }
    } else if (fild.lReturn == static_cast<LONG>(DID_CANCEL)) {
      result = 1;
    } else {
      code = codeNoResult;
    }
  }
  if (code != 0) result = -1;
  // Success is passed on as well, with code 0; a cancel is the one outcome that is not.
  if (result != 1) IniErrorExit(code, routine);
  return result;
}

}  // namespace

LONG IniDlgGetFile(HWND hwndOwner, PSZ pszPath, ULONG idSetting) {
  return IniDlgRunFile(hwndOwner, pszPath, idSetting, nullptr, 507, 40);
}

LONG IniDlgGetMultFile(HWND hwndOwner, PSZ pszPath, ULONG idSetting) {
  return IniDlgRunFile(hwndOwner, pszPath, idSetting, IniMultFileDlgProc, 506, 197);
}

MRESULT IniMultFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    // The default file dialog procedure keeps the FILEDLG of the caller in this window word, so
    // what is stored here is what IniDlgRunFile reads afterwards.
    auto* pfild = static_cast<PFILEDLG>(WinQueryWindowPtr(hwnd, QWL_USER));
    USHORT command = SHORT1FROMMP(mp1);
    if (pfild != nullptr && command == DID_OK) {
      char text[CCHMAXPATH + 1] = {};
      WinQueryDlgItemText(hwnd, DID_FILENAME_ED, sizeof text, text);
      std::string name(text);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      // A name without wildcards falls through to the default procedure, which handles OK in the
      // ordinary way.
      if (PlatFdHasWildcard(name)) {
        // A pattern names files of the dialog's directory (or of the
        // directory it gives itself).
        std::string full = PlatFdFullPath(name, pfild->szFullFile, IniFileCurrentDirOf);
        // The caller's buffer holds CCHMAXPATH characters: a longer name is
        // refused rather than cut into another one.
        if (full.empty() || full.size() > CCHMAXPATH - 1 ||
            !WinSendMsg(hwnd, FDM_VALIDATE, MPFROMP(full.c_str()), MPFROM2SHORT(0, 0))) {
          // Returning without a dismissal leaves the dialog open, so the user can correct the
          // name.
          WinAlarm(HWND_DESKTOP, WA_WARNING);
          return MRFROMLONG(0);
        }
        std::memcpy(pfild->szFullFile, full.c_str(), full.size() + 1);
        // The result must be in place before the dismissal, because WinFileDlg returns to
        // IniDlgRunFile after it and lReturn decides between OK, Cancel and failure.
        pfild->lReturn = static_cast<LONG>(DID_OK);
        WinDismissDlg(hwnd, DID_OK);
        return MRFROMLONG(0);
      }
    } else if (pfild != nullptr && command == DID_CANCEL) {
      pfild->lReturn = static_cast<LONG>(DID_CANCEL);
      WinDismissDlg(hwnd, DID_CANCEL);
      return MRFROMLONG(0);
    }
  }
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

// ---- The string dialog -------------------------------------------------------------

LONG IniDlgGetString(HWND hwndOwner, ULONG idSetting, PSZ pszBuffer, ULONG ulLength, PCSZ pszPrompt) {
  // One string dialog at a time: chNewString and the limit are shared.
  APIRET rc = DosRequestMutexSem(hmtxStringDialog, SEM_INDEFINITE_WAIT);
  // Without the semaphore the shared text must not be touched, and there is nothing to release, so
  // this path leaves at once.
  if (rc != NO_ERROR) {
    aprDosErr = rc;
    IniErrorExit(rc, 41);
    return static_cast<LONG>(rc);
  }

  LONG result = 0;
  std::string word;
  std::string initial;
  if (idSetting == 0) {
    word = pszPrompt != nullptr ? pszPrompt : "Character Input";
    if (pszBuffer != nullptr) initial = pszBuffer;
  } else {
    char text[INI_OPTN_TEXT + 1] = {};
    if (IniLoadString(idSetting, text, sizeof text) == 0) {
      result = 501;
    } else {
      word = text;
      LONG lDefault = 0;
      // A numeric setting is shown as decimal text, so 25 starts the dialog with the characters
      // 25. A text setting is read straight into the buffer.
      if (IniOptnIsValue(idSetting, &lDefault)) {
        LONG value = 0;
        result = static_cast<LONG>(IniOptnGet(idSetting, &value, sizeof value));
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
      } else {
        text[0] = '\0';
        result = static_cast<LONG>(IniOptnGet(idSetting, text, sizeof text));
      }
      // After a failed read the error code stays in result, which skips the dialog below and
      // reaches the report.
      if (result == 0) initial = text;
    }
  }

  if (result == 0) {
    // A text longer than INI_STRING_MAX is cut here to fit the shared buffer.
    std::snprintf(chNewString, sizeof chNewString, "%s", initial.c_str());
    ulNewStringLimit = ulLength;
    // StringDlgProc ends with 1 for OK, 0 for Cancel and DID_ERROR when it could not set itself
    // up. The title word travels along as creation data and must live until the dialog ends.
    ULONG answer = WinDlgBox(HWND_DESKTOP, hwndOwner, StringDlgProc, RES_PROGRAM, INI_DLG_STRING,
                             const_cast<char*>(word.c_str()));
    if (answer == DID_ERROR) {
      result = -1;
    } else if (answer != 1) {
      result = 1;
    } else if (pszBuffer != nullptr && ulLength > 0) {
      size_t length = strnlen(chNewString, INI_STRING_MAX);
      // With ulLength 10 at most 9 characters are copied, and the zero goes to index 9 at the
      // latest.
      if (length > ulLength - 1) length = ulLength - 1;
      std::memcpy(pszBuffer, chNewString, length);
      pszBuffer[length] = '\0';
    }
  }
  if (result != 1) IniErrorExit(static_cast<ULONG>(result), 41);
  // Every path after the successful request comes through here. By now the answer is in the
  // caller's buffer, so the next dialog may overwrite chNewString.
  DosReleaseMutexSem(hmtxStringDialog);
  return result;
}

MRESULT StringDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      PCSZ word = static_cast<PCSZ>(PVOIDFROMMP(mp2));
      std::string title = std::string("Enter ") + (word ? word : "");
      WinSetWindowText(hwnd, title.c_str());
      // The whole text first, then the caller's limit for what is typed.
      WinSendDlgItemMsg(hwnd, INI_STRING_ENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(INI_STRING_MAX), MPVOID);
      if (chNewString[0] != '\0' && !WinSetDlgItemText(hwnd, INI_STRING_ENTRY, chNewString)) {
        IniErrorExit(504, 42);
        // IniDlgGetString turns this answer into -1.
        IniUtilDismissDlg(hwnd, DID_ERROR, 503);
        return MRFROMLONG(FALSE);
      }
      WinSendDlgItemMsg(hwnd, INI_STRING_ENTRY, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(ulNewStringLimit)),
                        MPVOID);
      return MRFROMLONG(FALSE);
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      // Enter in the entry field counts as OK. Key releases are left out, since one keystroke
      // sends a message for the press and another for the release.
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_NEWLINE &&
          WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(hwnd, INI_STRING_ENTRY)) {
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
      }
      break;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          // The text must be fetched before the dialog is dismissed, while the entry field still
          // exists.
          WinQueryDlgItemText(hwnd, INI_STRING_ENTRY, sizeof chNewString, chNewString);
          IniUtilDismissDlg(hwnd, 1, 503);
          return MRFROMLONG(0);
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 0, 503);
          return MRFROMLONG(0);
        default:
          // Other commands are swallowed here, because the default dialog procedure would end the
          // dialog on them.
          return MRFROMLONG(0);
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
