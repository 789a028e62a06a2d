// The main window's commands: the steps every WM_COMMAND goes through
// (heap compaction, the busy rule, Safe Mode, the per-command request
// record, the common end), the table that maps each command id to its
// operation with its arguments, and the dispatcher's own operations (Add
// Application and Add Key's questions, the test profiles, the write test,
// Describe, the toolbar's submenus).
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Records --------------------------------------------------------------

constexpr ULONG INI_NAME_MAX = 360;  // application and key names, request texts

// One size, copy, move or backup request. The dispatcher allocates it
// zero-filled for every command and frees it at the command's end, except
// when the size worker has taken it (it comes back with WM_USER+8).
struct OPREQUEST {
  char Text[INI_NAME_MAX];  // size: the subject; copy: the copy tool's argument text
  ULONG EntireFile;         // 1: the whole file
  ULONG AllGroups;          // 1: every group of the groups application
  ULONG Application;        // 1: the selected application
  ULONG Key;                // 1: the selected key (only with Application)
  LONG Group;               // one group's number when none of the three is set
  ULONG Operation;          // 35 copy, 36 move, 0 size
  ULONG Size;               // the calculated size in bytes
  HWND hwndWorking;         // the size calculation's progress box, 0 none
  PSZ Source;               // NULL: the shown file; else a name of prfproMain
  PSZ Target;               // NULL: the last copy or move target
  HINI hiniSize;            // profile to size: 0 the shown file, -1 user, -2 system
};

// The key value dialog's creation record.
struct KEYREQUEST {
  ULONG Command;            // 34 Replace; 32 and 33 Add
  char App[INI_NAME_MAX];
  char Key[INI_NAME_MAX];
};

// The compare dialog's creation record.
struct CompareRequest {
  ULONG Level;              // the command 80, 81 or 82; the dialog puts its level button here
  PSZ Source;
  PSZ Target;
  ULONG Kind;               // 1 INI files, 2 EA files
  ULONG Incompatible;       // one file is an EA file and the other is not
};

// ---- State ------------------------------------------------------------------

// The test files last chosen for the repairs (settings 41 and 42), owned;
// NULL until the first test command reads them.
extern PSZ pchRepSystFile;
extern PSZ pchRepUserFile;

// ---- The command table ---------------------------------------------------------

// What a command does.
enum class IniCmdOp {
  None,             // no operation in this program: ignored
  About,            // 13
  Options,          // 14
  Groups,           // 16
  Help,             // 20-23; arg1 the help manager message
  Delete,           // 30, 31; arg1 4 application, 5 key
  AddApp,           // 32
  AddKey,           // 33
  ReplaceKey,       // 34
  UpdateKey,        // 37
  ChangeProfiles,   // 40-42; arg1 1 user, 2 system, 3 both
  Repair,           // 43
  Condense,         // 45-48; arg1 the command
  TestSystem,       // 49
  Rename,           // 50-53; arg1 the command
  NewFile,          // 60
  Refresh,          // 61
  Exit,             // 62
  ShowUser,         // 63
  ShowSystem,       // 64
  Dump,             // 66
  Find,             // 70-75; arg1 the find kind
  RepeatFind,       // 76
  Compare,          // 80-82; arg1 the command
  TestUser,         // 90
  RealSystem,       // 91
  RealUser,         // 92
  ResetNonWrite,    // 93
  WriteTest,        // 94
  RepairOptions,    // 95
  HelpButton,       // 256
  Size,             // 1000-1003, 1009, 1010 + n
  Copy,             // 1100-1104, 1109, 1110 + n
  CopyBoth,         // 1105
  Move,             // 1200-1202, 1209, 1210 + n
  Backup,           // 1900, 1901
  BackupBoth,       // 1902
  EADefaults,       // 2100
  ControlInfo,      // 2109
  EAFunc,           // 2110, 2200-2910, 3700-3710, 10000-10010; arg1 function, arg2 scope
  Describe,         // 2111
  Recall,           // 3200 + n; arg1 n
  WriteWindow,      // 3301, 3311, 3321; arg1 the command
  PrintWindow,      // 3302, 3312, 3322; arg1 the command
  Explain,          // 3303, 3313, 3323; arg1 the command
  ResetDesk,        // 3400
  DeskDefaults,     // 3401
  DeskBackup,       // 3402
  DeskBackCmd,      // 3403
  DeskRestoreCmd,   // 3404
  DeskRestoreID,    // 3405
  DeskResetAttr,    // 3406
  DeskResetIni,     // 3407
  SupFiles,         // 3411
  SupBackup,        // 3412
  SupBackCmd,       // 3413
  SupRestoreCmd,    // 3414
  SupRestore,       // 3415
  BackDesc,         // 3418-3420; arg1 the backup kind 3402, 3412 or 3408
  ClassList,        // 3421
  ToolbarMenu,      // 12810, 12811, 12813, 12820-12829; arg1 the submenu's resource id
};

struct IniCmdRow {
  IniCmdOp op = IniCmdOp::None;
  LONG arg1 = 0;
  LONG arg2 = 0;
};

// The row of a command id: the decoded ranges first (groups, recall
// entries, the eleven EA scopes), then the single ids. Ids without an
// operation give IniCmdOp::None.
IniCmdRow IniCmdLookup(USHORT usCommand);

// Fills a zeroed request for the size, copy, move and backup commands
// (group commands give the group's number). sKeys is the number of keys
// of the selected application: a move of an application's only key
// moves the application. FALSE for every other command.
BOOL IniCmdFillRequest(USHORT usCommand, OPREQUEST* pRequest, LONG sKeys);

// TRUE when Safe Mode refuses the command: the modifying commands that
// Safe Mode disables in the menus (with the scope commands of the EA
// submenus and the group moves they hold), and the two that write the
// live pair (93 resets it, 94 writes into it).
BOOL IniCmdSafeRefuses(USHORT usCommand);

// The Describe text for the root path and the scope stored in an EA
// file's control record.
std::string IniCmdDescribeText(PCSZ pszRoot, ULONG ulScope);

// ---- The dispatcher's entry ----------------------------------------------------

// WM_COMMAND on the main client or the object window. Always 0.
MRESULT IniCmdProcess(HWND hwnd, MPARAM mp1, MPARAM mp2);
