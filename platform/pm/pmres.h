// Resources as data: string tables, menu templates, accelerator tables and
// dialog templates, registered by module and id. The program's resources
// are C++ tables in resources/*.cpp; each file registers its tables with a
// static PlatResources object (the resources library is linked as objects,
// so every table is present). Tests register their own tables at run time
// with the same calls, usually under a module of their own. See
// resources/README.md.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

constexpr HMODULE RES_PROGRAM = 0;  // the program's own resources

// One menu item. A text may hold "~" before the mnemonic and "\t" before
// the accelerator text, as PM shows them. Items with sub are submenus.
struct ResMenuItem {
  std::string text;
  USHORT id = 0;
  USHORT style = MIS_TEXT;   // MIS_*; MIS_SUBMENU is implied by sub
  USHORT attribute = 0;      // MIA_DISABLED, MIA_CHECKED ...
  std::vector<ResMenuItem> sub;
};
// A separator line (no id, no text).
ResMenuItem ResSeparator();

struct ResMenu {
  ULONG id = 0;
  std::vector<ResMenuItem> items;
};

struct ResAccel {
  USHORT fs = 0;   // AF_*
  USHORT key = 0;  // character or VK_*
  USHORT cmd = 0;
};
struct ResAccelTable {
  ULONG id = 0;
  std::vector<ResAccel> entries;
};

// One control of a dialog template. Coordinates are in dialog units of the
// template, origin bottom-left, as PM templates give them.
struct ResControl {
  std::string windowClass;  // WC_BUTTON, WC_ENTRYFIELD, ... or a registered class name
  ULONG id = 0;
  std::string text;
  LONG x = 0;
  LONG y = 0;
  LONG cx = 0;
  LONG cy = 0;
  ULONG style = 0;  // WS_* and the class's own style bits
};

struct ResDialog {
  ULONG id = 0;
  std::string title;
  LONG x = 0;
  LONG y = 0;
  LONG cx = 0;
  LONG cy = 0;
  ULONG style = 0;  // FS_* and WS_*; FCF_* frame controls go in frameFlags
  ULONG frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  std::vector<ResControl> controls;
};

struct ResString {
  ULONG id = 0;
  std::string text;
};

// Registration. A later registration of the same module and id replaces
// the earlier one.
void PlatResAddStrings(HMODULE hmod, const std::vector<ResString>& strings);
void PlatResAddMenu(HMODULE hmod, const ResMenu& menu);
void PlatResAddAccelTable(HMODULE hmod, const ResAccelTable& table);
void PlatResAddDialog(HMODULE hmod, const ResDialog& dialog);
void PlatResAddHelpPanel(HMODULE hmod, ULONG id, const std::string& title, const std::string& text);
// A bitmap as the lines of an XPM image (values line, colours, pixel rows).
void PlatResAddBitmap(HMODULE hmod, ULONG id, const std::vector<std::string>& xpm);

// Look-ups (nullptr when missing); the records stay valid for the process.
const std::string* PlatResFindString(HMODULE hmod, ULONG id);
const ResMenu* PlatResFindMenu(HMODULE hmod, ULONG id);
const ResAccelTable* PlatResFindAccelTable(HMODULE hmod, ULONG id);
const ResDialog* PlatResFindDialog(HMODULE hmod, ULONG id);
struct ResHelpPanel {
  ULONG id = 0;
  std::string title;
  std::string text;
};
const ResHelpPanel* PlatResFindHelpPanel(HMODULE hmod, ULONG id);
const std::vector<std::string>* PlatResFindBitmap(HMODULE hmod, ULONG id);

// A static object of this type in a resources file registers its tables
// when the program starts.
struct PlatResources {
  explicit PlatResources(void (*registerTables)()) { registerTables(); }
};
