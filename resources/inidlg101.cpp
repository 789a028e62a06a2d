// Dialog 101, "Dump Variables": the error dump dialog. The dump file in
// use, the failing logic error with its area, the help, system and PM
// error numbers and the PM error text, the first lines of every section of
// the diagnostic dump, and the buttons that write the dump, choose another
// dump file, go on or end the program.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterDumpDialog() {
  constexpr ULONG LABEL = WS_VISIBLE | SS_TEXT | DT_LEFT;
  constexpr ULONG PUSH = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  ResDialog dialog;
  dialog.id = 101;
  dialog.title = "Dump Variables";
  dialog.x = 12;
  dialog.y = 12;
  dialog.cx = 360;
  dialog.cy = 240;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Current Dump File:", 8, 214, 80, 8, LABEL},
      {WC_ENTRYFIELD, 102, "", 92, 214, 258, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL},
      {WC_STATIC, 0xFFFF, "Logic Error =", 8, 198, 56, 8, LABEL},
      {WC_STATIC, 103, "None", 66, 198, 50, 8, LABEL},
      {WC_STATIC, 0xFFFF, "Help Error =", 124, 198, 52, 8, LABEL},
      {WC_STATIC, 108, "None", 178, 198, 50, 8, LABEL},
      {WC_STATIC, 0xFFFF, "DOS Error =", 236, 198, 52, 8, LABEL},
      {WC_STATIC, 105, "None", 290, 198, 60, 8, LABEL},
      {WC_STATIC, 112, "No Logic Error Text", 8, 186, 342, 8, LABEL},
      {WC_STATIC, 0xFFFF, "PM Error =", 8, 172, 56, 8, LABEL},
      {WC_STATIC, 104, "None", 66, 172, 80, 8, LABEL},
      {WC_STATIC, 0xFFFF, "PM Test =", 156, 172, 52, 8, LABEL},
      {WC_STATIC, 106, "None", 210, 172, 80, 8, LABEL},
      {WC_STATIC, 107, "No PM Error Text", 8, 160, 342, 8, LABEL},
      {WC_LISTBOX, 109, "", 8, 28, 344, 128, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 111, "~New File", 8, 6, 56, 14, PUSH | WS_GROUP},
      {WC_BUTTON, 110, "~Write", 70, 6, 56, 14, PUSH},
      {WC_BUTTON, 2, "~Cancel", 132, 6, 56, 14, PUSH | BS_DEFAULT},
      {WC_BUTTON, 113, "C~ontinue", 194, 6, 56, 14, PUSH},
      {WC_BUTTON, 114, "~Help", 256, 6, 56, 14, PUSH | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resDumpDialog(IniRegisterDumpDialog);

}  // namespace
