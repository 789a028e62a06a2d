// Popup menu 3310 of the Keys list.
#include "platform/pm/pmdef.h"
#include "platform/pm/pmres.h"

namespace {

// Builds menu 3310 entry by entry and adds it to the program's resources, by way of the object at
// the end that receives this function. Repeat, refresh and exit use the ids of menu 3300, and
// explain, write and print use this pane's own 3311 to 3313.
void Register() {
  ResMenu m;
  m.id = 3310;
  m.items = {
      {"~Delete Key\tCtrl-L", 31, MIS_TEXT, 0, {}},
      {"~Add Key and Value\tCtrl-I", 33, MIS_TEXT, 0, {}},
      {"Re~place Key Value\tCtrl-R", 34, MIS_TEXT, 0, {}},
      {"Rena~me Key\tCtrl-W", 50, MIS_TEXT, 0, {}},
      {"D~uplicate Key\tCtrl-X", 51, MIS_TEXT, 0, {}},
      {"~Copy Key\tCtrl-K", 1102, MIS_TEXT, 0, {}},
      {"~Move Key\tCtrl-Y", 1202, MIS_TEXT, 0, {}},
      {"~Find Key Value\tCtrl-F3", 72, MIS_TEXT, 0, {}},
      {"~Repeat Last Find\tCtrl-F11", 76, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"E~xplain\tCtrl Alt-F6", 3313, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Write Window to File\tCtrl Alt-F7", 3311, MIS_TEXT, 0, {}},
      {"~Print Window\tCtrl Alt-F8", 3312, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Refresh File\tF4", 61, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Exit\tF3", 62, MIS_TEXT, 0, {}},
  };
  PlatResAddMenu(RES_PROGRAM, m);
}

// Internal linkage lets this object and Register bear the same names as those of the other popup.
const PlatResources registered(Register);

}  // namespace
