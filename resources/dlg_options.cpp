// Dialog 401, the Options dialog: the general settings of the browser.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Fills a local ResDialog and hands it to PlatResAddDialog once all its controls are listed. The
// static object at the end of the file passes this function to PlatResources, so no other code
// here calls it. Positions count from the bottom left corner: the recall field at y 148 is the top
// row, the buttons at y 8 the bottom one.
void IniRegisterOptionsDialog() {
  ResDialog dialog;
  dialog.id = 401;
  dialog.title = "Options";
  dialog.x = 30;
  dialog.y = 20;
  dialog.cx = 300;
  dialog.cy = 172;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // Shared by the sixteen check boxes, which toggle themselves when clicked. Only the first adds
  // WS_GROUP and the next WS_GROUP is on OK, so the arrow keys treat all sixteen as one group.
  const ULONG box = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  // Ids do not follow the rows (402 is followed by 408 and 413), so a setting has to be matched to
  // its box by id, not by position.
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Maximum Files to Recall", 8, 148, 110, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_ENTRYFIELD, 415, "", 122, 148, 24, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_RIGHT},
      // Questions and the lists.
      {WC_BUTTON, 402, "Display Initial Dialog", 8, 128, 140, 10, box | WS_GROUP},
      {WC_BUTTON, 408, "Apps and Keys Alpha", 8, 116, 140, 10, box},
      {WC_BUTTON, 413, "Ask Before Backup", 8, 104, 140, 10, box},
      {WC_BUTTON, 403, "Ask Before Change", 8, 92, 140, 10, box},
      {WC_BUTTON, 404, "Ask Before Deletion", 8, 80, 140, 10, box},
      {WC_BUTTON, 416, "Ask Before Switch INI Files", 8, 68, 140, 10, box},
      {WC_BUTTON, 414, "Fast Copy Files", 8, 56, 140, 10, box},
      {WC_BUTTON, 418, "Show Toolbar", 8, 44, 140, 10, box},
      {WC_BUTTON, 417, "Always use COMSPEC", 8, 32, 140, 10, box},
      // Progress boxes.
      {WC_BUTTON, 412, "Show Repair in Progress", 152, 128, 140, 10, box},
      {WC_BUTTON, 405, "Show Size in Progress", 152, 116, 140, 10, box},
      {WC_BUTTON, 406, "Show Load in Progress", 152, 104, 140, 10, box},
      {WC_BUTTON, 407, "Show Copy in Progress", 152, 92, 140, 10, box},
      {WC_BUTTON, 409, "Show Find in Progress", 152, 80, 140, 10, box},
      {WC_BUTTON, 410, "Show Compare in Progress", 152, 68, 140, 10, box},
      {WC_BUTTON, 411, "Show Write in Progress", 152, 56, 140, 10, box},
      {WC_BUTTON, 1, "~OK", 8, 8, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 8, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 419, "~Help", 120, 8, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resOptionsDialog(IniRegisterOptionsDialog);

}  // namespace
