// Operations of modules still to come that the command table calls, each
// under its own name and with the contract its caller relies on.
// browser/inicmd_pending.cpp holds a weak stand-in for each, so a landing
// module's own definition takes its place; the landing module then moves
// the declaration into its own header and takes the stand-in out.
#pragma once

#include <string>
#include <vector>

#include "browser/inicmd.h"
#include "browser/inimove.h"  // IniDoMoveCopy, IniDoBackup
#include "core/inicond.h"     // IniChangeUserSystem, IniResetDesk, IniCondenseFile
#include "desktop/inidesk.h"  // the desktop menu's actions and command files
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "browser/iniexpl.h"  // IniExplainDlgProc
#include "repair/inirep.h"  // the repair dialogs and tables

// ---- Browser operations ---------------------------------------------------------
// Keys in the Keys list.
extern LONG sKeyCount;

// ---- What the stand-ins were asked ----------------------------------------------------
// Each stand-in records its call as "Name(arg, arg)"; a landed operation
// records nothing.
std::vector<std::string> IniPendingCalls();
void IniPendingClear();
