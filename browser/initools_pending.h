// Globals and one routine that the command line and tools mode need from
// modules that have not landed yet (the repair, EA and desktop settings,
// the about dialog, the toolbar, the main window's title). browser/initools_pending.cpp
// holds weak definitions, so a landing module's own takes their place; the
// landing module also takes its name out of both files.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// Settings that the SET switches store.
extern PSZ pchWPSLog;            // "WPS Logging"
extern PSZ pchPortDefDirectory;  // "Port Backup Default Directory"
extern PSZ pchPortDefBack;       // "Port Backup File Root"
extern LONG sPortMaxGen;         // "Port Backup Max Generations"
extern LONG fWPSLogging;         // for this run only
extern LONG fPortSafeBack, fPortIniSys, fPortSafeRest, fPortAutoRes, fPortAutoShut, fPortShutAsk;
extern LONG fPortLowLev, fPortDosSet, fPortFloppyDrives, fPortNameBackup, fPortShowName, fPortResContents;

// Sets the main frame's title.
BOOL IniSetTitle();
