// Definitions of what browser/initools_pending.h declares, until the
// modules that own them land.
#include "browser/initools_pending.h"

#include <cstdio>

#include "core/iniglob.h"
#include "platform/pm/pmwin.h"

PSZ pchRepLog = nullptr;
PSZ pchWPSLog = nullptr;
PSZ pchEALog = nullptr;
PSZ pchPortDefDirectory = nullptr;
PSZ pchPortDefBack = nullptr;
LONG sPortMaxGen = 10;
LONG fWPSLogging = 0;
LONG fEALogging = 0;
LONG fPortSafeBack = 0, fPortIniSys = 0, fPortSafeRest = 0, fPortAutoRes = 1, fPortAutoShut = 0, fPortShutAsk = 1;
LONG fPortLowLev = 0, fPortDosSet = 0, fPortFloppyDrives = 1, fPortNameBackup = 0, fPortShowName = 1,
     fPortResContents = 0;

__attribute__((weak)) BOOL IniSetTitle() {
  char title[400];
  std::snprintf(title, sizeof title, "%s - File is %s", pchMainClass ? pchMainClass : "",
                pchCurrentWindow ? pchCurrentWindow : "None");
  return WinSetWindowText(hwndFrame, title);
}
