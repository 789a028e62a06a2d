// The common dialogs of the main program: the progress box that long
// operations show while a worker runs, the common start of every dialog
// procedure, the file dialogs titled from a settings id, and the one-line
// string dialog, of which only one runs at a time.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The progress box: loaded modelessly, owned by the main window, with its
// upper line as creation data. Workers change its lines with sends of
// WM_USER+46 (upper line), WM_USER+44 (lower line, left-aligned) and
// WM_USER+45 (lower line, centred), mp1 the text.
constexpr ULONG INI_DLG_PROGRESS = 701;
constexpr ULONG INI_PROGRESS_UPPER = 702;
constexpr ULONG INI_PROGRESS_LOWER_LEFT = 703;
constexpr ULONG INI_PROGRESS_LOWER_CENTRE = 704;
constexpr ULONG INI_MSG_PROGRESS_LEFT = WM_USER + 44;
constexpr ULONG INI_MSG_PROGRESS_CENTRE = WM_USER + 45;
constexpr ULONG INI_MSG_PROGRESS_UPPER = WM_USER + 46;

// The string dialog and its entry field.
constexpr ULONG INI_DLG_STRING = 301;
constexpr ULONG INI_STRING_ENTRY = 302;
constexpr ULONG INI_STRING_MAX = 360;

// Icon 2 of the program's resources, shown in the progress box.
constexpr ULONG INI_ICON_PROGRAM = 2;

// The string dialog's text, shared by its procedure and its caller, and
// the limit the caller sets on its entry field for each run.
extern char chNewString[INI_STRING_MAX + 1];
extern ULONG ulNewStringLimit;

// Creation of the help instance has been tried (successfully or not); no
// second attempt is made.
extern BOOL fHelpAttempted;

MRESULT IniUtilMiscDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Called first by every dialog procedure when its dialog is created: in
// tools mode the first dialog becomes the tool's first dialog; the help
// instance is made when none exists and none was attempted; the dialog
// becomes the active help window.
void IniDlgInit(HWND hwndDlg);

// The open-file dialog titled "Select %s File" with the string-table text
// of the settings id, starting at the path in the buffer (when not empty).
// The buffer holds CCHMAXPATH characters; OK leaves the chosen full path
// there. 0 OK, 1 Cancel (buffer unchanged), -1 after reporting 501, 506 or
// 507.
LONG IniDlgGetFile(HWND hwndOwner, PSZ pszPath, ULONG idSetting);

// The same dialog that also takes a file name with wildcards, which it
// returns after the dialog's directory. 506 for both dialog failures.
LONG IniDlgGetMultFile(HWND hwndOwner, PSZ pszPath, ULONG idSetting);
MRESULT IniMultFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Runs the string dialog titled "Enter %s": with settings id 0 the title
// word is the prompt (or "Character Input") and the dialog starts with the
// buffer's text; otherwise the title word is the id's string-table text
// and the dialog starts with the setting's value. OK copies at most
// ulLength - 1 characters and a zero into the buffer. 0 OK, 1 Cancel, -1
// the dialog failed, or the code of a failed step; every result but 1 is
// reported. One string dialog runs at a time, across all threads.
LONG IniDlgGetString(HWND hwndOwner, ULONG idSetting, PSZ pszBuffer, ULONG ulLength, PCSZ pszPrompt);
MRESULT StringDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
