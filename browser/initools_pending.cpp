// Definitions of what browser/initools_pending.h declares, until the
// modules that own them land.
#include "browser/initools_pending.h"

#include <cstdio>

#include "core/iniglob.h"
#include "platform/pm/pmwin.h"

// Weak, so that a landing module's own definition is the one linked.
#define INI_STAND_IN __attribute__((weak))

INI_STAND_IN PSZ pchWPSLog = nullptr;
INI_STAND_IN PSZ pchPortDefDirectory = nullptr;
INI_STAND_IN PSZ pchPortDefBack = nullptr;
INI_STAND_IN LONG sPortMaxGen = 10;
INI_STAND_IN LONG fWPSLogging = 0;
INI_STAND_IN LONG fPortSafeBack = 0, fPortIniSys = 0, fPortSafeRest = 0, fPortAutoRes = 1, fPortAutoShut = 0,
                  fPortShutAsk = 1;
INI_STAND_IN LONG fPortLowLev = 0, fPortDosSet = 0, fPortFloppyDrives = 1, fPortNameBackup = 0, fPortShowName = 1,
                  fPortResContents = 0;

INI_STAND_IN BOOL IniSetTitle() {
  char title[400];
  std::snprintf(title, sizeof title, "%s - File is %s", pchMainClass ? pchMainClass : "",
                pchCurrentWindow ? pchCurrentWindow : "None");
  return WinSetWindowText(hwndFrame, title);
}
