// Observation of the Workplace Shell stand-in for tests: the desktop
// restarts it recorded, and an object decoded as the shell would show it.
//
// OS2_WPS_JOURNAL=<host file> appends one line per restart, create, set
// and deregister to that file (tab-separated "name=value" fields after the
// call's name), for tests that run a program as a child process.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/wps/wps.h"
#include "platform/wps/wpsobject.h"

struct WPSRESETEVENT {
  ULONG seq = 0;  // 1 for the first restart of the process
  std::string user;
  std::string system;
  bool samePair = false;
  std::string desktop;  // the desktop directory, when the handle names one
  // "ok", "no location", "no handle" or "no directory"
  std::string state;
  // Which of WPObject, WPFileSystem, WPFolder and WPDesktop an existing
  // class table lacks: the desktop would not start.
  std::vector<std::string> missingClasses;
};

std::vector<WPSRESETEVENT> PlatWpsEvents();
void PlatWpsClearEvents();

struct WPSOBJECTINFO {
  HOBJECT handle = 0;
  bool abstract = false;
  std::string key;     // the "PM_Abstract:Objects" key (abstract objects)
  std::string cls;     // class name ("WPFolder" or "WPFileSystem" for a path)
  std::string title;   // title, or the directory or file name
  std::string id;      // the object id that "PM_Workplace:Location" gives it
  std::string folder;  // the path of the folder that lists or holds it
  std::string path;    // the object's own path (file-system objects)
  wps::ObjectData data;  // the decoded object data (abstract objects)
};

// Decodes an object; FALSE with WPERR_INVALID_OBJECT when the handle
// names none, PMERR_INI_FILE_CORRUPT for damaged data.
BOOL PlatWpsQueryObject(HOBJECT hObject, WPSOBJECTINFO& info);
