// The pane fills and the hex value editor: the Applications and Keys
// lists (and the groups dialog's application list) filled by a list
// thread, the value pane filled with the hex dump of the selected value
// by a value thread, the in-place overtype editor of that dump, and the
// highlight of the pane title bars.
//
// The fill threads never touch a window. Each step goes to the window
// that takes worker requests (hwndPost) as WM_USER+9 to WM_USER+14 with
// the FILLREQ as the first parameter; the window performs it in
// IniBoxFillMessage and posts the request's semaphore.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "platform/pm/winctl.h"

// ---- Requests and dump lines ------------------------------------------------

// What a fill fills.
constexpr ULONG INI_FILL_APPS = 4;      // the Applications list
constexpr ULONG INI_FILL_KEYS = 5;      // the Keys list of one application
constexpr ULONG INI_FILL_VALUE = 6;     // the value pane
constexpr ULONG INI_FILL_GROUPS = 502;  // the groups dialog's application list

// The steps of a fill, as the window receives them.
constexpr ULONG INI_MSG_LISTBEGIN = WM_USER + 9;
constexpr ULONG INI_MSG_LISTITEM = WM_USER + 10;
constexpr ULONG INI_MSG_LISTEND = WM_USER + 11;
constexpr ULONG INI_MSG_VALUEBEGIN = WM_USER + 12;
constexpr ULONG INI_MSG_VALUECHUNK = WM_USER + 13;
constexpr ULONG INI_MSG_VALUEEND = WM_USER + 14;

// The value text goes to the pane in chunks below this size.
constexpr ULONG INI_FILL_CHUNK = 60000;
// Length of the fixed text fields of a request.
constexpr ULONG INI_FILL_NAME = 360;

struct MLELINE;

// One fill. Allocated by the starter, which creates hev posted; freed by
// the fill thread at its end. Names are held whole, whatever their length.
struct FILLREQ {
  HEV hev = 0;           // reset by the thread before each step, posted by the window after it
  ULONG Type = 0;        // INI_FILL_*
  std::string App;       // application of the list or the value / pane title
  std::vector<std::string> Names;  // the list items of one step, in profile order
  ULONG Taken = 0;       // of Names, those the list step took (the refused one too)
  std::string Key;       // key of the value
  HWND hwndWorking = 0;  // progress box, 0 when none is shown
  HWND hwndList = 0;     // the list being filled
  IPT ImportPos = 0;     // next import point in the value pane
  ULONG ImportLen = 0;   // bytes of the chunk to import
  LONG Select = 0;       // list index to select after the fill
  LONG Top = 0;          // list index to make the top item
  char* pchImport = nullptr;  // chunk buffer of INI_FILL_CHUNK bytes
  ULONG Stop = 0;        // 124 once an item could not be inserted
  // Kept beside the fields above so that the window, not the thread,
  // hands the finished dump to the shared globals.
  ULONG Failed = 0;            // the thread's failure code: the end step only releases
  BOOL Cancelled = FALSE;      // Escape ended the value fill
  MLELINE** ppLines = nullptr; // the dump lines built so far
  LONG sLines = 0;
  char* pchValue = nullptr;    // the value read
  ULONG ulValueLength = 0;
};

// One line of the dump, 8 bytes of the value (the rest on the last line).
struct MLELINE {
  ULONG Length;       // bytes on the line, 1 to 8
  ULONG Offset;       // offset of its first byte in the value
  char HexData[20];   // 19-character hex field and a zero
  char PrtData[9];    // the bytes as characters and a zero
  char FullLine[50];  // the line as the pane shows it, with "\n" and a zero
};

// ---- Globals of the panes ---------------------------------------------------

// The selections (sOldAppSelect, pchAppSelect ...) are declared with the
// dispatcher in browser/inidisp.h; their definitions live here.
extern MLELINE** pmleLines;  // sMLECount dump lines of the shown value
extern LONG sMLECount;       // 0 while no value is shown
extern LONG sAppCount;       // names handed to the lists by their last fill
extern LONG sKeyCount;
// Fills started whose end the window has not handled yet; pane output
// waits until there are none before it reads the panes.
extern std::atomic<LONG> sFillsRunning;
// Cursor position remembered at a button-1 press in the value pane, 0 none.
extern ULONG ulMLEClickPos;

// ---- Pure pieces of the dump ------------------------------------------------

// Fills the line for ulLength (1 to 8) bytes at ulOffset of the value:
// "%04X: %.19s \"%.8s\"\n". Returns the length of FullLine.
ULONG IniBoxFormatLine(const BYTE* pbLine, ULONG ulOffset, ULONG ulLength, MLELINE* pLine);
// Rebuilds FullLine from the line's fields; its length.
ULONG IniBoxFullLine(MLELINE* pLine);
// First column of byte k's digits within the hex field.
constexpr ULONG IniBoxHexPos(ULONG k) { return 2 * k + k / 2; }
// The pane title of a value of ulLength bytes.
std::string IniBoxValueTitle(ULONG ulLength);
// The byte index of the hex pair whose first digit is at column F.
LONG IniBoxByteFromColumn(LONG F);
// The cursor column on a line after a move to column D: pLine is the line
// the cursor lands on, fBack a move towards the start, fForward a move
// towards the end.
LONG IniBoxCursorColumn(LONG D, const MLELINE* pLine, BOOL fBack, BOOL fForward);

// ---- Routines ---------------------------------------------------------------

// Starts the fill of list ulType (4, 5 or 502); pszApp names the Keys
// list's application (NULL: the application names). 0, or a logic error.
ULONG IniResetListbox(ULONG ulType, PCSZ pszApp);
// Settles a pending edit and starts the fill of the value pane with the
// key's value of the selected application; NULL (or a value of length 0)
// shows "None". 0, or a logic error.
ULONG IniResetMLE(PCSZ pszKey);
// The fill threads (parameter: the FILLREQ).
void IniListboxThread(ULONG ulRequest);
void IniMLEThread(ULONG ulRequest);

// The window's side of WM_USER+9 to WM_USER+14: the dispatcher hands them
// over as they come. Returns TRUE when the step was performed.
MRESULT IniBoxFillMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The value editor: the value pane's subclass hands it WM_CHAR and the
// button-1 messages while no worker runs. The control's answer, or 0 when
// the editor consumed the message.
MRESULT IniHandleMLE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Sets the highlight of the three pane title bars to the state; the value
// pane title's answer, or the state when it already matched.
ULONG IniSetColor(ULONG ulState);

// Frees the shown dump and value (the main window is gone).
void IniBoxForget();
