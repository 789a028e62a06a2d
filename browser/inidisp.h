// The dispatcher of the main client and the tools-mode object window: the
// message record, the file cycle (which file is shown, how it is opened,
// refreshed and replaced), the list selections, the messages workers send
// to the main window, the one-time profile write test and the toolbar
// rules message. The command cases live in IniProcessCommand.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// Messages of the main client.
constexpr ULONG INI_MSG_OPENFILE = WM_USER + 1;      // open pchCurrentWindow
constexpr ULONG INI_MSG_CHECKLAYOUT = WM_USER + 2;   // a pane or the frame moved
constexpr ULONG INI_MSG_FOCUSVALUE = WM_USER + 3;    // focus to the value pane
constexpr ULONG INI_MSG_SETCOLOR = WM_USER + 4;      // pane title colours (mp2)
constexpr ULONG INI_MSG_WRITETEST = WM_USER + 73;    // the profile write test
constexpr ULONG INI_MSG_TOOLBARRULES = WM_USER + 80; // menu rules for the toolbar

// File-cycle commands.
constexpr USHORT INI_CMD_NEW_FILE = 60;
constexpr USHORT INI_CMD_REFRESH = 61;
constexpr USHORT INI_CMD_USER_INI = 63;
constexpr USHORT INI_CMD_SYSTEM_INI = 64;

// ---- The shown file ----------------------------------------------------------
// (hiniCurrent, pchCurrentWindow, pchStartFile and fTempCurFile are in
// core/iniglob.h; fEACurrentFile and fEANewFile in core/inieacom.h.)

extern PSZ pchOldWindow;   // the file shown before pchCurrentWindow was replaced
extern BOOL fTempFile;     // the file about to be shown is temporary
extern ULONG fFileType;    // layout type of the system's profile files, 0 until read (core/inicond)

// ---- The selections (kept by the pane fills) --------------------------------------

extern LONG sOldAppSelect, sOldKeySelect;  // selected indexes, -1 none
extern PSZ pchAppSelect, pchKeySelect;     // their texts, owned copies
extern LONG sOldAppIndex, sOldKeyIndex;    // top items for the next fill, -1 none

// ---- The dispatcher's own state --------------------------------------------------

extern BOOL fWriteTestPosted;     // WM_USER+73 has been posted in this run
extern BOOL fToolbarRulesPosted;  // WM_USER+80 is pending
// Kept by tools mode and the command table, which own their meaning.
extern BOOL fMenuItemSelected;    // a menu item was chosen since the last menu end
extern LONG sLastFindKind;        // kind of the last successful find, -1 none

// The one dispatcher of the main program.
MRESULT IniProcessWindowMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// WM_COMMAND on the main client or the object window: the command table.
MRESULT IniProcessCommand(HWND hwnd, MPARAM mp1, MPARAM mp2);

// The file-cycle commands, for the command table. Each returns 0, or a
// code that the caller reports through the dispatcher's failure path.
ULONG IniDispNewFile(HWND hwnd);
ULONG IniDispRefresh(MPARAM mp2);
ULONG IniDispShowProfile(HWND hwnd, USHORT usCommand);
ULONG IniDispRecall(HWND hwnd, LONG sEntry);

// The dispatcher's failure path: shows the frame, reports the code with
// the dispatcher's routine id, compacts the heap; returns 0.
MRESULT IniDispFailure(ULONG code);

// The temporary EA files of a compare after its dialog: each is deleted
// unless it is the shown file or "EA Keep Temp Files" is on; a failed
// deletion is shown. pszSecond may be NULL.
void IniDispDeleteCompareFiles(HWND hwnd, PCSZ pszFirst, PCSZ pszSecond);

// The EA hint of a file name: 1 when it ends in ".EA" (any case).
BOOL IniDispEAHint(PCSZ pszName);

// The name under which the shown handle was opened, NULL before the first
// open. The close marks and deletes by this name, never by pchCurrentWindow,
// which already names the next file while its open is pending or failed.
PCSZ IniDispOpenedFile();

// Forgets the shown file's and the selections' state (the main window is gone).
void IniDispForget();
