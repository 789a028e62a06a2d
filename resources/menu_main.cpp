// The main window's menu bar (menu 2) and its accelerator table (table 2).
// The recall submenu holds one placeholder that the first recall build
// replaces; the group items of Size, Copy and Move are added at run time.
#include <string>
#include <vector>

#include "platform/pm/pmdef.h"
#include "platform/pm/pmres.h"

namespace {

// Builds the menu bar as one nested value, then the key table that belongs to it. Item makes a
// leaf, Sub a branch holding a list of further items, and Scopes the list that ten submenus of the
// attribute menu share. Register hands both results to the resource store. The two halves meet
// only in the command ids: the text after the tab merely displays a key, while the table entry
// with the same id makes it work, so a key has to be changed in both places.
ResMenuItem Item(const char* text, USHORT id, USHORT attribute = 0) { return {text, id, MIS_TEXT, attribute, {}}; }

// A submenu has an id of its own besides those of its items, so code can find it at run time;
// Size, Copy and Move are 17, 35 and 36, and the recall list is 68. The list is taken by value and
// moved on, which spares a second copy of a whole subtree.
ResMenuItem Sub(const char* text, USHORT id, std::vector<ResMenuItem> items) {
  return {text, id, MIS_TEXT, 0, std::move(items)};
}

// The eleven scopes of an EA function, ids base to base + 10.
std::vector<ResMenuItem> Scopes(USHORT base) {
  // The position in this array is the scope's offset from the base id, so inserting or reordering
  // a text changes the meaning of the ids in all ten submenus at once. Texts carry no key names
  // because the same eleven serve every function.
  static const char* const texts[] = {
      "Single ~File",
      "Single ~Directory",
      "All F~iles in Directory",
      "All Di~rectories in Directory",
      "All Files & Dirs. in Di~rectory",
      "All Files in Dir. & ~SubDirs.",
      "All Directories in Dir. & Su~bDirs.",
      "All Files & Dirs. in Dir. & SubDir~s.",
      "All Files on D~rive",
      "All Directories on Dr~ive",
      "All Files & Directories on Dri~ve",
  };
  std::vector<ResMenuItem> items;
  // The count is written out and has to equal the number of texts. Scopes(2200) gives Single File
  // 2200 and All Files & Directories on Drive 2210. The sum is an int, hence the cast back to
  // USHORT.
  for (USHORT i = 0; i < 11; ++i) items.push_back(Item(texts[i], static_cast<USHORT>(base + i)));
  return items;
}

void Register() {
  ResMenu m;
  // The accelerator table below uses the same number. A PM frame window loads its menu and its
  // accelerators by one resource id, so the two have to stay equal.
  m.id = 2;
  // A tilde marks the letter that picks an item while its menu is open. Scope bases lie at least
  // 100 apart, so blocks of eleven ids cannot meet, but they do not follow the menu order: View is
  // 2200, Copy 2500 and Test 2300. Every item starts with attribute 0, that is enabled and
  // unchecked; other states have to be set at run time.
  m.items = {
      Sub("~File", 10,
          {Item("~New File\tF9", 60), Item("~Refresh File\tF4", 61), ResSeparator(), Item("~User INI File\tF7", 63),
           Item("~System INI File\tF8", 64), ResSeparator(), Sub("Re~call File", 68, {Item("Dummy", 3200)}),
           ResSeparator(), Item("~Exit\tF3", 62)}),
      Sub("~Edit", 11,
          {Item("~Delete Application\tCtrl-D", 30), Item("D~elete Key\tCtrl-L", 31), ResSeparator(),
           Item("~Add Application\tCtrl-M", 32), Item("Add ~Key and Value\tCtrl-I", 33),
           Item("~Replace Key Value\tCtrl-R", 34), Item("~Update Current Key\tCtrl-G", 37), ResSeparator(),
           Item("Rename Applicati~on\tCtrl-C", 53), Item("Du~plicate Application\tCtrl-Z", 52),
           Item("Re~name Key\tCtrl-W", 50), Item("Dup~licate Key\tCtrl-X", 51)}),
      Sub("F~ind", 15,
          {Item("~Application Name\tCtrl-F1", 70), Item("Current ~Key Name\tCtrl-F2", 71),
           Item("Current Key ~Value\tCtrl-F3", 72), Item("A~pplication Key Value\tCtrl-F4", 73),
           Item("A~ny Key Name\tCtrl-F5", 74), Item("An~y Key Value\tCtrl-F6", 75), ResSeparator(),
           Item("~Repeat Last Find\tCtrl-F11", 76)}),
      Sub("~Actions", 12,
          {Sub("~Size", 17,
               {Item("~Entire File\tCtrl-E", 1000), Item("Selected ~Application\tCtrl-S", 1001),
                Item("~System INI File\tCtrl Alt-M", 1002), Item("~User INI File\tCtrl Alt-N", 1003)}),
           Sub("~Copy", 35,
               {Item("~Entire File\tCtrl-N", 1100), Item("Selected ~Application\tCtrl-A", 1101),
                Item("Selected ~Key\tCtrl-K", 1102), Item("~System INI File\tAlt-F1", 1103),
                Item("~User INI File\tAlt-F2", 1104), Item("~Both System and User INI Files\tAlt-F3", 1105)}),
           Sub("~Move", 36,
               {Item("~Entire File\tCtrl-V", 1200), Item("Selected ~Application\tCtrl-P", 1201),
                Item("Selected ~Key\tCtrl-Y", 1202)}),
           Sub("~Backup", 54,
               {Item("~System INI File\tCtrl Alt-S", 1900), Item("~User INI File\tCtrl Alt-U", 1901),
                Item("~Both System and User INI Files\tCtrl Alt-B", 1902)}),
           Sub("Co~mpare", 18,
               {Item("~Application Level\tCtrl-F7", 80), Item("Key ~Name Level\tCtrl-F8", 81),
                Item("Key ~Value Level\tCtrl-F9", 82)}),
           ResSeparator(), Item("~Groups\tCtrl Alt-F10", 16)}),
      Sub("~Recover", 25,
          {Item("Change ~User INI File\tCtrl-U", 40), Item("C~hange System INI File\tCtrl-H", 41),
           Item("Change ~Both INI Files\tCtrl-B", 42), ResSeparator(), Item("~Repair INI Files\tCtrl-F10", 43),
           Sub("~Condense", 44,
               {Item("~Current INI File", 45), Item("~System INI File", 46), Item("~User INI File", 47),
                Item("~Both INI Files", 48)}),
           ResSeparator(), Item("Reset Non ~Write INI Files\tCtrl Alt-F4", 93),
           Item("Test for ~Non Write INI Files\tCtrl Alt-F5", 94), ResSeparator(),
           Item("Change to Test System INI", 49), Item("Change to Test User INI", 90),
           Item("Change to Real System INI", 91), Item("Change to Real User INI", 92)}),
      Sub("E~xt. Attrib.", 28,
          {Sub("~View", 2101, Scopes(2200)), Sub("~Copy", 2104, Scopes(2500)), Sub("~Test", 2102, Scopes(2300)),
           Sub("~Save", 2103, Scopes(2400)), Sub("~Move", 2105, Scopes(2600)), Sub("~Split", 2106, Scopes(2700)),
           Sub("~Join", 2107, Scopes(2800)), Sub("C~ompare", 2108, Scopes(2900)),
           Item("~Update from Current File\tCtrl Alt-F3", 2110), Sub("Com~pare to Saved EAs", 2112, Scopes(3700)),
           Sub("D~elete", 2113, Scopes(10000)), ResSeparator(), Item("De~scribe Current File\tCtrl Alt-F2", 2111),
           Item("~Defaults\tCtrl Alt-F1", 2100), Item("Control Info", 2109)}),
      Sub("~Desktop", 29,
          {Item("~Reset Desktop\tCtrl Alt-R", 3400), Item("~Defaults\tCtrl Alt-D", 3401), ResSeparator(),
           Item("Bac~kup Desktop\tCtrl Alt-K", 3402), Item("Create Backup ~CMD File\tCtrl Alt-C", 3403),
           Item("Create Rest~ore CMD File\tCtrl Alt-O", 3404), Item("Restore Desktop ~ID\tCtrl Alt-I", 3405),
           Item("Restore De~sktop Directory\tCtrl Alt-A", 3406), Item("Restore Desktop INI ~Files\tCtrl Alt-F", 3407),
           ResSeparator(), Item("S~elect Supplemental Backup Files\tCtrl Alt-V", 3411),
           Item("Do S~upplemental Backup\tCtrl Alt-W", 3412),
           Item("Create Supp~lemental Backup CMD File\tCtrl Alt-X", 3413),
           Item("Create Supple~mental Restore CMD File\tCtrl Alt-Y", 3414),
           Item("Do Suppleme~ntal Restore\tCtrl Alt-Z", 3415), ResSeparator(),
           Sub("Display Backup Descriptions", 3417,
               {Item("~Desktop Backup\tCtrl-F", 3418), Item("~Supplemental Backup\tCtrl-J", 3419),
                Item("~Portable Backup\tCtrl-Q", 3420)}),
           Item("~Class List\tCtrl Alt-Q", 3421)}),
      Sub("~Options", 67,
          {Item("~Options\tCtrl Alt-F9", 14), Item("~Dump\tF5", 66)}),
      Sub("~Help", 24,
          {Item("~Help for help", 20), Item("~Extended help", 21), Item("~Keys help", 22), Item("Help ~index", 23),
           ResSeparator(), Item("~About VELTRANE", 13)}),
  };
  PlatResAddMenu(RES_PROGRAM, m);

  // Every accelerator named in the menu texts (the pane keys Ctrl Alt-F6,
  // F7 and F8 are the panes' own: they act on the pane under the pointer).
  constexpr USHORT VK = AF_VIRTUALKEY;
  // Letters are matched as characters and function keys as virtual keys, so each combination of
  // shift keys needs a version for either kind.
  constexpr USHORT CTL = AF_CHAR | AF_CONTROL;
  constexpr USHORT CTLVK = AF_VIRTUALKEY | AF_CONTROL;
  constexpr USHORT ALTVK = AF_VIRTUALKEY | AF_ALT;
  constexpr USHORT CA = AF_CHAR | AF_CONTROL | AF_ALT;
  constexpr USHORT CAVK = AF_VIRTUALKEY | AF_CONTROL | AF_ALT;
  // The modifiers are part of the match, so one key can serve several commands: F9 is 60 (New
  // File), Ctrl-F9 is 82 (compare by key value) and Ctrl Alt-F9 is 14 (Options). With Ctrl alone
  // only the letters O and T are still free. Ctrl-C, Ctrl-X and Ctrl-V are commands here (53, 51
  // and 1200) and not the usual clipboard keys. The leading 2 is the table's number, not a
  // command.
  PlatResAddAccelTable(
      RES_PROGRAM,
      {2,
       {{VK, VK_F9, 60},       {VK, VK_F4, 61},       {VK, VK_F3, 62},       {VK, VK_F7, 63},
        {VK, VK_F8, 64},       {VK, VK_F5, 66},       {CTL, 'D', 30},        {CTL, 'L', 31},
        {CTL, 'M', 32},        {CTL, 'I', 33},        {CTL, 'R', 34},        {CTL, 'G', 37},
        {CTL, 'U', 40},        {CTL, 'H', 41},        {CTL, 'B', 42},        {CTLVK, VK_F10, 43},
        {CTL, 'W', 50},        {CTL, 'X', 51},        {CTL, 'Z', 52},        {CTL, 'C', 53},
        {CTLVK, VK_F1, 70},    {CTLVK, VK_F2, 71},    {CTLVK, VK_F3, 72},    {CTLVK, VK_F4, 73},
        {CTLVK, VK_F5, 74},    {CTLVK, VK_F6, 75},    {CTLVK, VK_F11, 76},   {CTLVK, VK_F7, 80},
        {CTLVK, VK_F8, 81},    {CTLVK, VK_F9, 82},    {CAVK, VK_F4, 93},     {CAVK, VK_F5, 94},
        {CAVK, VK_F9, 14},     {CAVK, VK_F10, 16},    {CTL, 'E', 1000},      {CTL, 'S', 1001},
        {CA, 'M', 1002},       {CA, 'N', 1003},       {CTL, 'N', 1100},      {CTL, 'A', 1101},
        {CTL, 'K', 1102},      {ALTVK, VK_F1, 1103},  {ALTVK, VK_F2, 1104},  {ALTVK, VK_F3, 1105},
        {CTL, 'V', 1200},      {CTL, 'P', 1201},      {CTL, 'Y', 1202},      {CA, 'S', 1900},
        {CA, 'U', 1901},       {CA, 'B', 1902},       {CAVK, VK_F1, 2100},   {CAVK, VK_F2, 2111},
        {CAVK, VK_F3, 2110},   {CA, 'R', 3400},       {CA, 'D', 3401},       {CA, 'K', 3402},
        {CA, 'C', 3403},       {CA, 'O', 3404},       {CA, 'I', 3405},       {CA, 'A', 3406},
        {CA, 'F', 3407},       {CA, 'V', 3411},       {CA, 'W', 3412},       {CA, 'X', 3413},
        {CA, 'Y', 3414},       {CA, 'Z', 3415},       {CTL, 'F', 3418},      {CTL, 'J', 3419},
        {CTL, 'Q', 3420},      {CA, 'Q', 3421}}});
}

// The short names Register and registered cannot clash with other source files because the unnamed
// namespace keeps them local to this one.
const PlatResources registered(Register);

}  // namespace
