// The error dump dialog (dialog 101) that the error exit and the main
// window's command 66 run.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_DLG_DUMP = 101;  // dialog template id
constexpr USHORT INI_CMD_DUMP = 66;  // the main window's dump command

// Items of dialog 101.
constexpr ULONG DID_DUMP_LOGIC = 103;      // the pending logic error code
constexpr ULONG DID_DUMP_AREA = 112;       // the text of its area
constexpr ULONG DID_DUMP_CONTINUE = 113;

MRESULT IniDumpDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The area of the program that a logic error code belongs to.
PCSZ IniDumpAreaText(ULONG code);
