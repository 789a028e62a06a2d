// The popup menus that tool switches show at the middle of the screen (and
// the toolbar under its items): copy, compare levels, backup and one per
// EA function with its eleven scopes. Each EA popup holds its function as
// a submenu under the id of the same submenu of the main menu, so that
// the menu rules that disable a function there disable it here too.
#include <string>
#include <vector>

#include "platform/pm/pmdef.h"
#include "platform/pm/pmres.h"

namespace {

ResMenuItem IniResItem(const char* text, USHORT id) { return ResMenuItem{text, id, MIS_TEXT, 0, {}}; }

// The scopes in their order; the command of scope n is the function's
// first command + n - 1.
std::vector<ResMenuItem> IniResScopes(USHORT first) {
  static const char* const aScopes[] = {
      "Single ~File",
      "Single ~Directory",
      "~All Files in Directory",
      "All Di~rectories in Directory",
      "All Files & Dirs. ~in Directory",
      "All Files in Dir. & ~SubDirs.",
      "All Directories in Dir. & Su~bDirs.",
      "All Files & Dirs. in Dir. & S~ubDirs.",
      "All Fi~les on Drive",
      "All Dire~ctories on Drive",
      "All Files & Directories on Dri~ve",
  };
  std::vector<ResMenuItem> items;
  for (USHORT i = 0; i < 11; ++i) items.push_back(IniResItem(aScopes[i], static_cast<USHORT>(first + i)));
  return items;
}

void IniResEAPopup(ULONG id, const char* text, USHORT holder, USHORT first) {
  ResMenu menu;
  menu.id = id;
  menu.items = {ResMenuItem{text, holder, MIS_TEXT, 0, IniResScopes(first)}};
  PlatResAddMenu(RES_PROGRAM, menu);
}

void IniRegisterToolPopups() {
  ResMenu copy;
  copy.id = 1106;
  copy.items = {
      IniResItem("~Selected File", 1100),
      IniResItem("~System INI File", 1103),
      IniResItem("~User INI File", 1104),
      IniResItem("~Both System and User INI Files", 1105),
  };
  PlatResAddMenu(RES_PROGRAM, copy);

  ResMenu compare;
  compare.id = 83;
  compare.items = {
      IniResItem("~Application Level", 80),
      IniResItem("Key ~Name Level", 81),
      IniResItem("Key ~Value Level", 82),
  };
  PlatResAddMenu(RES_PROGRAM, compare);

  ResMenu backup;
  backup.id = 1903;
  backup.items = {
      IniResItem("~System INI File", 1900),
      IniResItem("~User INI File", 1901),
      IniResItem("~Both System and User INI Files", 1902),
  };
  PlatResAddMenu(RES_PROGRAM, backup);

  IniResEAPopup(2114, "~View", 2101, 2200);
  IniResEAPopup(2115, "~Test", 2102, 2300);
  IniResEAPopup(2116, "~Save", 2103, 2400);
  IniResEAPopup(2117, "~Copy", 2104, 2500);
  IniResEAPopup(2118, "~Move", 2105, 2600);
  IniResEAPopup(2119, "~Split", 2106, 2700);
  IniResEAPopup(2120, "~Join", 2107, 2800);
  IniResEAPopup(2121, "C~ompare", 2108, 2900);
  IniResEAPopup(2122, "Com~pare to Saved EAs", 2112, 3700);
  IniResEAPopup(2123, "D~elete", 2113, 10000);
}

const PlatResources resToolPopups(IniRegisterToolPopups);

}  // namespace
