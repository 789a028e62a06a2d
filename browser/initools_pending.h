// Globals and one routine that the command line needs from modules that
// have not landed yet (the repair, EA and desktop settings, the main
// window's title). browser/initools_pending.cpp holds their definitions;
// a landing module that owns one takes it out of that file and declares it
// in its own header.
#pragma once

#include "platform/os2def.h"

// Settings that the SET switches store.
extern PSZ pchRepLog;            // "Repair Logging"
extern PSZ pchWPSLog;            // "WPS Logging"
extern PSZ pchEALog;             // "EA Logging"
extern PSZ pchPortDefDirectory;  // "Port Backup Default Directory"
extern PSZ pchPortDefBack;       // "Port Backup File Root"
extern LONG sPortMaxGen;         // "Port Backup Max Generations"
extern LONG fWPSLogging;         // for this run only
extern LONG fEALogging;          // for this run only
extern LONG fPortSafeBack, fPortIniSys, fPortSafeRest, fPortAutoRes, fPortAutoShut, fPortShutAsk;
extern LONG fPortLowLev, fPortDosSet, fPortFloppyDrives, fPortNameBackup, fPortShowName, fPortResContents;

// Sets the main frame's title. The stand-in is a weak definition, so the
// menu module's own replaces it as soon as it is linked.
BOOL IniSetTitle();
