// The Workplace Shell entries: twelve applications of the user and system
// profiles whose keys and value items refer to objects and file handles,
// kept as a three-level table (application, key, value item), judged
// against the object and handle tables, shown and repaired.
#pragma once

#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPWPS {
  ULONG Val;          // 1 valid, 0 invalid
  ULONG Rea;          // reason when invalid
  ULONG Del;          // 1 once removed from the profile
  LONG AutoRep;       // the option class of the entry's reason
  LONG RepApp;        // index into pchRepairApps
  LONG Lvl;           // 1 application, 2 key, 3 value item
  ULONG Savd;         // a key entry: its value went into the Save INI file
  PREPRECORD prrRep;  // the entry's line, none while it has none
  PSZ App;
  PSZ Key;            // none for an application entry
  PSZ Obj;            // the name of what the entry refers to, or "?"
  PSZ Txt;            // the line's text as last shown
  ULONG lObj;         // the object handle, 0 none
  ULONG lValBuf;      // a key entry whose value was read: its length
};

constexpr LONG INI_WPS_APPS = 12;
extern PCSZ const pchRepairApps[INI_WPS_APPS];

extern REPWPS* prwMain;
extern LONG sWPSCount;
extern LONG sWPSMax;
// The fill's state, shown by the dump header.
extern LONG sRepApp;
extern LONG sEntryLevel;
extern ULONG fWPSValid;
extern ULONG fWPSReason;
extern ULONG ulWPSObject;
extern PCSZ pchNextKey;

// Removes every reference to an object (keys and value items). 0 or 1.
ULONG IniRepRemoveObject(ULONG ulHandle, REPREQUEST* pRequest);
// The handle of the folder whose contents list the object, 0 when none.
ULONG IniRepFindFolder(ULONG ulHandle, ULONG* pulFolder);
// The dump lines: sequence 0 the header, n the entry n - 1; a sequence
// beyond the count leaves the buffer as it is (360 characters).
void IniRepDumpWPS(PSZ pszBuffer, LONG seq);

// The handle number at the start of a key as read for each application.
ULONG IniRepWPSKeyHandle(LONG app, PCSZ pszKey);
