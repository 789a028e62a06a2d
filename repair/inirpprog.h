// The program groups of the older Presentation Manager shell and the
// table of those still in the user profile.
#pragma once

#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPPROG {
  ULONG Val;
  ULONG Rea;
  ULONG Del;           // 1 once the application was removed
  LONG AutoRep;        // 1: the entry takes part; 0: it is passed over
  PREPRECORD prrRep;
  PSZ App;             // "PM_ProgramList%03d"
  PSZ Txt;
};

extern REPPROG* prpMain;
extern LONG sPMProgCount;
extern LONG sPMProgMax;

// The dump lines: sequence 0 the header, n the entry n - 1; a number
// beyond the count leaves the buffer as it is (360 characters).
void IniRepDumpPmp(PSZ pszBuffer, LONG seq);
