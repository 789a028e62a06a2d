// Workplace Shell object calls. The layer keeps no state of its own: the
// objects live where the Workplace Shell keeps them, in the live profile
// pair (-1 and -2) and on disk, and each call reads what it needs and
// writes through the profile interface. The installer and the main
// program therefore see one desktop, and the repair, Explain and the
// desktop dialogs read exactly what these calls write.
//
// Each call is atomic within the process and may be made from any thread.
// A failed call leaves the PM last error: WPERR_ALREADY_EXISTS (0x1718),
// WPERR_INVALID_CLASS (0x1701), WPERR_INVALID_OBJECT (0x1709),
// WPERR_INVALID_FOLDER (0x1712), PMERR_INVALID_PARAMETER (0x1008) for a
// bad argument, flag or setup string or when no object number is free,
// PMERR_INI_FILE_CORRUPT (0x1302) for damaged object data, handle sets or
// class table (nothing is written then), or the profile error unchanged.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/winerror.h"

using HOBJECT = ULONG;  // 0 is none

constexpr ULONG CO_FAILIFEXISTS = 0;
constexpr ULONG CO_REPLACEIFEXISTS = 1;
constexpr ULONG CO_UPDATEIFEXISTS = 2;

constexpr ULONG WPERR_INVALID_CLASS = 0x1701;
constexpr ULONG WPERR_INVALID_OBJECT = 0x1709;
constexpr ULONG WPERR_INVALID_FOLDER = 0x1712;
// The code the Workplace Shell answers for an object that already exists.
constexpr ULONG WPERR_ALREADY_EXISTS = PMERR_WPDSERVER_NOT_STARTED;

// "<id>": the handle its "PM_Workplace:Location" entry holds, while that
// still names an object (its object data, or its directory). A path: the
// handle 0x30000 + its node number in the file-handle set, adding the
// nodes a path that exists does not have yet; the same path always gives
// the same handle. 0 with WPERR_INVALID_OBJECT otherwise.
HOBJECT WinQueryObject(PCSZ pszObjectID);

// Applies a setup string ("KEY=VALUE;...", keys in any case) to an
// object. OBJECTID makes that id name the object (and only that id);
// TITLE retitles an abstract object or renames a folder or file (a name in
// use: WPERR_ALREADY_EXISTS); ICONFILE sets the icon from that file (a
// missing file sets nothing); any other key replaces or adds its record
// of an abstract object and is ignored for a folder.
BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString);

// Creates an object of a registered class at a location ("<id>" of a
// folder, or a directory path). WPFolder makes a directory named after the
// title; any other class an abstract object listed in the folder. When the
// object exists already (its OBJECTID resolves, or for WPFolder a
// directory of that name is there): CO_FAILIFEXISTS fails with
// WPERR_ALREADY_EXISTS, CO_UPDATEIFEXISTS applies the title and setup in
// place, CO_REPLACEIFEXISTS creates an abstract object anew (a folder is
// updated: no directory is ever removed).
HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation, ULONG ulFlags);

// Removes the first record of that exact name from the system profile's
// class table; the objects of the class stay. FALSE with
// WPERR_INVALID_CLASS when there is no table or no such record.
BOOL WinDeregisterObjectClass(PCSZ pszClassName);

// The desktop restart that a pair reset causes: PrfReset calls it after
// every successful switch, fSamePair when the pair named the files it
// already had. Nothing is cached, so every later call reads the new pair;
// the restart writes nothing and is recorded (wpstest.h).
void PlatWpsDesktopReset(BOOL fSamePair);
