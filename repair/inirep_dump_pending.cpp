// Weak stand-ins for the dump producers of the repair tables whose kinds
// are still to come: until a kind gives its own, its section has no lines.
#include "browser/inidumpl.h"

#define INI_PENDING_DUMP(name) \
  __attribute__((weak)) void name(PSZ, LONG) {}
INI_PENDING_DUMP(IniRepDumpHan)
INI_PENDING_DUMP(IniRepDumpNme)
INI_PENDING_DUMP(IniRepDumpZer)
INI_PENDING_DUMP(IniRepDumpPmp)
INI_PENDING_DUMP(IniRepDumpPrt)
#undef INI_PENDING_DUMP
