// Popup menu 3300 of the Applications list.
#include "platform/pm/pmdef.h"
#include "platform/pm/pmres.h"

namespace {

// Fills a ResMenu with the entries of menu 3300 and hands it to the program's resources with
// PlatResAddMenu. The write, print and explain commands (3301 to 3303) belong to this pane alone,
// while 76, 61 and 62 are the same commands that menu 3310 carries, so their numbers have to stay
// equal in both.
void Register() {
  ResMenu m;
  m.id = 3300;
  m.items = {
      {"~Size Application\tCtrl-S", 1001, MIS_TEXT, 0, {}},
      {"~Delete Application\tCtrl-D", 30, MIS_TEXT, 0, {}},
      {"~Add Application\tCtrl-M", 32, MIS_TEXT, 0, {}},
      {"Rena~me Application\tCtrl-C", 53, MIS_TEXT, 0, {}},
      {"D~uplicate Application\tCtrl-Z", 52, MIS_TEXT, 0, {}},
      {"~Copy Application\tCtrl-N", 1101, MIS_TEXT, 0, {}},
      {"~Move Application\tCtrl-P", 1201, MIS_TEXT, 0, {}},
      {"Find Key ~Name\tCtrl-F2", 71, MIS_TEXT, 0, {}},
      {"Find Key ~Value\tCtrl-F4", 73, MIS_TEXT, 0, {}},
      {"~Repeat Last Find\tCtrl-F11", 76, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"E~xplain\tCtrl Alt-F6", 3303, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Write Window to File\tCtrl Alt-F7", 3301, MIS_TEXT, 0, {}},
      {"~Print Window\tCtrl Alt-F8", 3302, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Refresh File\tF4", 61, MIS_TEXT, 0, {}},
      ResSeparator(),
      {"~Exit\tF3", 62, MIS_TEXT, 0, {}},
  };
  PlatResAddMenu(RES_PROGRAM, m);
}

// The namespace-scope object takes Register in its constructor; nothing else here refers to the
// function.
const PlatResources registered(Register);

}  // namespace
