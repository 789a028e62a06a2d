// The desktop menu's dialogs: Backup Generation Descriptions (12501).
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterDeskDialogs() {
  ResDialog desc;
  desc.id = 12501;
  desc.title = "Backup Generation Descriptions";
  desc.x = 30;
  desc.y = 40;
  desc.cx = 300;
  desc.cy = 130;
  desc.style = FS_DLGBORDER;
  desc.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  desc.controls = {
      {WC_LISTBOX, 12502, "", 8, 28, 284, 94, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 12503, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, desc);
}

const PlatResources resDeskDialogs(IniRegisterDeskDialogs);

}  // namespace
