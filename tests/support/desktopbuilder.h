// Builders of Workplace Shell desktops for tests: object data, handle
// sets, the class table and locations, written into a profile pair with
// the layer's own encoder (platform/wps/wpsobject.h), so that fixtures and
// the stand-in never disagree about a byte.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/wps/wpsobject.h"
#include "tests/support/profilebuilder.h"

namespace fixture {

// The classes of an installed desktop, in the order the table lists them.
extern const std::vector<std::string> kDesktopClasses;

// Object data of an abstract object from its class, title and setup string.
Bytes ObjectBytes(const std::string& cls, const std::string& title, const std::string& setup);
// A class table listing these names.
Bytes ClassTableBytes(const std::vector<std::string>& names);
// "C:\A\B" as {"C:", "A", "B"}; "C:\" as {"C:"}.
std::vector<std::string> PathParts(const std::string& path);
// A handle table holding these full paths (drives and parents added as
// needed); numbers (when given) receives each path's node number.
wps::HandleTable HandleTableOf(const std::vector<std::string>& paths, std::vector<USHORT>* numbers = nullptr);

struct DesktopObject {
  std::string cls;
  std::string title;
  std::string setup;   // OBJECTID here gives it a location entry
  std::string folder;  // the full path of the folder that lists it
};

struct DesktopSpec {
  // Host directory of drive C:; when set, the folders below are made there.
  std::string cRoot;
  // Full paths on C: that get nodes, in this order.
  std::vector<std::string> folders = {"C:\\DESKTOP"};
  // Object ids of folders: id and full path.
  std::vector<std::pair<std::string, std::string>> ids = {{"<WP_DESKTOP>", "C:\\DESKTOP"}};
  // The class table; empty writes none.
  std::vector<std::string> classes = kDesktopClasses;
  std::vector<DesktopObject> objects;
  // Two handle sets (Handles0 active) as from OS/2 2.1 on, else the one
  // set "PM_Workplace:Handles".
  bool twoSets = true;
};

// Writes the desktop's entries into the user and system profiles behind
// the two handles. FALSE, with the reason in *error, when a write or a
// directory failed.
bool WriteDesktop(HINI user, HINI system, const DesktopSpec& spec, std::string* error);

}  // namespace fixture
