// The installer's resources: the menu of its window (2), the defaults
// dialog (1001) and the instructions dialog (1101).
#include "installer/install.h"
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

ResMenuItem Item(const char* text, USHORT id) { return {text, id, MIS_TEXT, 0, {}}; }
ResMenuItem Sub(const char* text, USHORT id, std::vector<ResMenuItem> items) {
  return {text, id, MIS_TEXT, 0, std::move(items)};
}

// Registers under RES_PROGRAM what InsStart and InsMainWndProc later ask for by id. The menu
// entries carry plain numbers, so these have to stay equal to the INS_CMD constants in install.h.
void InsRegisterResources() {
  ResMenu menu;
  menu.id = INS_RES_MAIN;
  // StartCommand calculates with the ids 20 to 22 and 30 to 32: the last digit plus one is the
  // edition, and a value below 30 means Install. Holmgard under Setup Tools is 31, which gives
  // edition 2 and function 2. The entries may change places, but not numbers.
  menu.items = {
      Sub("~Instructions", 13,
          {Item("~Initial", 40), Item("~Setup or Install?", 41), Item("Veltrane, Holmgard or Tessivor?", 42)}),
      Item("~Defaults", 14),
      Sub("I~nstall", 10, {Item("~Veltrane", 20), Item("~Holmgard", 21), Item("~Tessivor", 22)}),
      Sub("~Setup Tools", 11, {Item("~Veltrane", 30), Item("~Holmgard", 31), Item("~Tessivor", 32)}),
      Item("~Exit", 12),
  };
  PlatResAddMenu(RES_PROGRAM, menu);

  ResDialog defaults;
  defaults.id = INS_DLG_DEFAULTS;
  defaults.title = "Install or Upgrade Defaults";
  defaults.x = 20;
  defaults.y = 20;
  defaults.cx = 300;
  defaults.cy = 200;
  defaults.style = FS_DLGBORDER;
  defaults.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // A location may have up to INS_LOCATION_MAX characters, more than the field can show at once,
  // so the text has to scroll.
  const ULONG field = WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL;
  const ULONG label = WS_VISIBLE | SS_TEXT | DT_LEFT;
  // Presentation Manager counts y from the bottom edge, so a larger y is higher up: the first
  // label at 172 has its field below it at 162, and the buttons sit at 8. The labels share the id
  // 0xFFFF because no code addresses them.
  defaults.controls = {
      {WC_STATIC, 0xFFFF, "Install From Directory:", 8, 172, 284, 8, label},
      {WC_ENTRYFIELD, INS_DEF_FROM, "", 10, 162, 280, 8, field},
      {WC_STATIC, 0xFFFF, "Install To Directory:", 8, 148, 284, 8, label},
      {WC_ENTRYFIELD, INS_DEF_TO, "", 10, 138, 280, 8, field},
      {WC_STATIC, 0xFFFF, "DLL Directory - in LIBPATH:", 8, 124, 284, 8, label},
      {WC_ENTRYFIELD, INS_DEF_DLL, "", 10, 114, 280, 8, field},
      {WC_STATIC, 0xFFFF, "Help Directory", 8, 100, 284, 8, label},
      {WC_ENTRYFIELD, INS_DEF_HELP, "", 10, 90, 280, 8, field},
      {WC_STATIC, 0xFFFF, "Tools Folder Location", 8, 76, 284, 8, label},
      {WC_ENTRYFIELD, INS_DEF_TOOLS, "", 10, 66, 280, 8, field},
      {WC_BUTTON, INS_DEF_UNZIP, "Unzip Install Files", 8, 48, 140, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {WC_BUTTON, INS_DEF_ERASE, "Erase Unneeded Files", 150, 48, 140, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {WC_BUTTON, INS_DEF_UPDATE, "Update Existing Objects", 8, 34, 140, 10,
       WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {WC_BUTTON, DID_OK, "~OK", 8, 8, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, DID_CANCEL, "~Cancel", 64, 8, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
  };
  PlatResAddDialog(RES_PROGRAM, defaults);

  ResDialog instructions;
  instructions.id = INS_DLG_INSTRUC;
  // One template serves three texts, so InsInstrucDlgProc sets the title and fills the list at
  // WM_INITDLG.
  instructions.title = "";
  instructions.x = 10;
  instructions.y = 10;
  instructions.cx = 360;
  instructions.cy = 200;
  instructions.style = FS_DLGBORDER;
  instructions.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  instructions.controls = {
      {WC_LISTBOX, INS_INSTRUC_LIST, "", 6, 26, 348, 160, WS_VISIBLE | LS_HORZSCROLL},
      {WC_BUTTON, DID_OK, "~OK", 6, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(RES_PROGRAM, instructions);
}

const PlatResources resInstaller(InsRegisterResources);

}  // namespace
