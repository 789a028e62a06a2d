// Explain: what the selected application, key and value of the shown
// profile are, from two built-in knowledge tables, with object handles in
// keys and values turned into titles and file names; the dialog that
// shows it and prints or writes it.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

struct EXPLAINENTRY {
  ULONG code;           // the decoder of the key and value; the index in the EA table
  ULONG compareLength;  // leading characters compared, without regard to case
  PCSZ name;
  std::vector<PCSZ> lines;
};

extern const std::vector<EXPLAINENTRY> edMain;   // applications, in search order
extern const std::vector<EXPLAINENTRY> edEAKey;  // extended attributes named by EA-file keys

constexpr ULONG INI_DLG_EXPLAIN = 3901;
constexpr ULONG INI_EXPLAIN_LIST = 3902;
constexpr ULONG INI_EXPLAIN_PRINT = 3903;
constexpr ULONG INI_EXPLAIN_WRITE = 3904;
constexpr ULONG INI_MSG_EXPLAIN_END = WM_USER + 41;

extern HWND hwndExplain;
extern HWND hwndExplainListbox;
extern LONG sExplainListCurr;
extern PSZ pchExplainWriteFile;

// The entry of a table that a name matches, or -1. In the application
// table "PM_" matches only a name that holds "_Colors".
LONG IniExplainFind(const std::vector<EXPLAINENTRY>& table, PCSZ pszName, BOOL fMain);

// The text of an object handle (at most 359 characters): a file handle's
// path, an abstract object's title, or an "Unknown - " text. 0 or a code.
ULONG IniBoxGetObject(ULONG ulHandle, std::string& text);

// Fills the list for a command (3303, 3313 or 3323). 0 or a code.
ULONG IniExplainWindow(ULONG ulCommand);
// Appends a line (cut to 359 characters). 0 or a code.
ULONG IniAddExplainLine(PCSZ pszText);

MRESULT IniExplainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void IniExplainPrintThread(ULONG ulParam);
void IniExplainWriteThread(ULONG ulParam);
