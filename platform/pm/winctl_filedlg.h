// The PM-style file dialog: an open (or save-as) dialog with the standard
// control ids, run modally on any thread with a queue, or modeless. A
// caller's dialog procedure gets every message first and hands what it does
// not handle to WinDefFileDlgProc. The dialog's QWL_USER window word holds
// the caller's FILEDLG, as the caller's procedure expects.
//
// While the dialog runs, szFullFile holds the current directory with its
// trailing backslash; OK leaves the chosen full name there (at most
// CCHMAXPATH - 1 characters) and lReturn DID_OK; Cancel restores the name
// the caller gave and leaves lReturn DID_CANCEL.
#pragma once

#include <functional>
#include <string>

#include "platform/pm/pmdef.h"

// Standard control ids.
constexpr ULONG DID_FILE_DIALOG = 256;
constexpr ULONG DID_FILENAME_TXT = 257;
constexpr ULONG DID_FILENAME_ED = 258;
constexpr ULONG DID_DRIVE_TXT = 259;
constexpr ULONG DID_DRIVE_CB = 260;
constexpr ULONG DID_FILTER_TXT = 261;
constexpr ULONG DID_FILTER_CB = 262;
constexpr ULONG DID_DIRECTORY_TXT = 263;
constexpr ULONG DID_DIRECTORY_LB = 264;
constexpr ULONG DID_FILES_TXT = 265;
constexpr ULONG DID_FILES_LB = 266;
constexpr ULONG DID_HELP_PB = 267;
constexpr ULONG DID_OK_PB = DID_OK;
constexpr ULONG DID_CANCEL_PB = DID_CANCEL;

// FILEDLG.fl
constexpr ULONG FDS_CENTER = 0x00000001;
constexpr ULONG FDS_CUSTOM = 0x00000002;
constexpr ULONG FDS_FILTERUNION = 0x00000004;
constexpr ULONG FDS_HELPBUTTON = 0x00000008;
constexpr ULONG FDS_APPLYBUTTON = 0x00000010;
constexpr ULONG FDS_PRELOAD_VOLINFO = 0x00000020;
constexpr ULONG FDS_MODELESS = 0x00000040;
constexpr ULONG FDS_INCLUDE_EAS = 0x00000080;
constexpr ULONG FDS_OPEN_DIALOG = 0x00000100;
constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000200;
constexpr ULONG FDS_MULTIPLESEL = 0x00000400;
constexpr ULONG FDS_ENABLEFILELB = 0x00000800;

// FILEDLG.lSRC
constexpr LONG FDS_SUCCESSFUL = 0;
constexpr LONG FDS_ERR_DEALLOCATE_MEMORY = 1;
constexpr LONG FDS_ERR_FILTER_TRUNC = 2;
constexpr LONG FDS_ERR_INVALID_DIALOG = 3;
constexpr LONG FDS_ERR_INVALID_DRIVE = 4;
constexpr LONG FDS_ERR_INVALID_FILTER = 5;
constexpr LONG FDS_ERR_INVALID_PATHFILE = 6;
constexpr LONG FDS_ERR_OUT_OF_MEMORY = 7;
constexpr LONG FDS_ERR_PATH_TOO_LONG = 8;
constexpr LONG FDS_ERR_TOO_MANY_FILE_TYPES = 9;
constexpr LONG FDS_ERR_INVALID_VERSION = 10;

// Messages of the dialog (sent to the dialog, so the caller's procedure
// sees them first).
constexpr ULONG FDM_FILTER = WM_USER + 40;    // mp1 name, mp2 EA type: TRUE to list the file
constexpr ULONG FDM_VALIDATE = WM_USER + 41;  // mp1 full name: TRUE when it may be taken
constexpr ULONG FDM_ERROR = WM_USER + 42;     // mp1 the error: 0 for the default reaction

struct FILEDLG {
  ULONG cbSize = sizeof(FILEDLG);
  ULONG fl = 0;        // FDS_*
  ULONG ulUser = 0;    // the caller's own word
  LONG lReturn = 0;    // DID_OK, DID_CANCEL (or the result the dialog was ended with)
  LONG lSRC = 0;       // FDS_SUCCESSFUL or FDS_ERR_*
  PSZ pszTitle = nullptr;
  PSZ pszOKButton = nullptr;
  PFNWP pfnDlgProc = nullptr;  // the caller's procedure, or 0
  PSZ pszIType = nullptr;
  PSZ* papszITypeList = nullptr;
  PSZ pszIDrive = nullptr;
  PSZ* papszIDriveList = nullptr;
  HMODULE hMod = 0;
  char szFullFile[CCHMAXPATH] = {};
  PSZ* papszFQFilename = nullptr;
  ULONG ulFQFCount = 0;
  USHORT usDlgId = 0;
  SHORT x = 0;
  SHORT y = 0;
  SHORT sEAType = 0;
};
using PFILEDLG = FILEDLG*;

// Runs the dialog. Modal: returns a non-zero value once the dialog has
// ended (the answer is in the FILEDLG), 0 when it could not run (lSRC
// says why). FDS_MODELESS: returns the dialog window.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The module and id under which the dialog's template is registered (the
// headless driver waits for it with PlatDriverWaitDialog(DID_FILE_DIALOG)).
constexpr HMODULE PLAT_FILEDLG_MODULE = 0x0000FD1A;

// A full OS/2 path from path taken against directory base ("C:\DIR\"):
// absolute, rooted ("\X"), drive-relative ("D:X", against that drive's
// current directory from currentDirOf) or relative; "." and ".." folded,
// never above the root; "/" taken as "\". Empty when path names a drive
// that currentDirOf does not know (it returns false).
std::string PlatFdFullPath(const std::string& path, const std::string& base,
                           const std::function<bool(char drive, std::string& dir)>& currentDirOf);
// Whether a name holds a wildcard ("*" or "?").
bool PlatFdHasWildcard(const std::string& name);

// The current directory the dialog shows, with its trailing backslash ("" when
// hwnd is not a file dialog); any thread.
std::string PlatFdCurrentDir(HWND hwndDlg);
