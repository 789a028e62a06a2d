// The lines of the diagnostic dump that the repair tables give, one
// producer a table; each leaves the buffer (360 characters) empty past its
// last line.
#pragma once

#include "platform/os2def.h"

void IniRepDumpHan(PSZ pszBuffer, LONG seq);  // file-handle table ('C')
void IniRepDumpObj(PSZ pszBuffer, LONG seq);  // object table ('D')
void IniRepDumpNme(PSZ pszBuffer, LONG seq);  // names table ('E')
void IniRepDumpWPS(PSZ pszBuffer, LONG seq);  // Workplace Shell entry table ('F')
void IniRepDumpZer(PSZ pszBuffer, LONG seq);  // zero-length table ('G')
void IniRepDumpPmp(PSZ pszBuffer, LONG seq);  // program-list table ('H')
void IniRepDumpPrt(PSZ pszBuffer, LONG seq);  // printer table ('I')
