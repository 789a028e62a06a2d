// The toolbar: a row of buttons built from a menu whose item texts read
// "#label#bitmapId". The toolbar takes the menu over as its child; messages
// MM_* sent to the toolbar act on that menu, so menu rules apply to the
// buttons. A press on an enabled button tells the owner (WM_CONTROL
// UCN_ITEMSELECTED with the item's record); button 2 opens the toolbar's
// context menu, whose entries the owner may remove and add by id. The
// arrangement is saved to and loaded from a file of the toolbar's own text
// format.
#pragma once

#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

// The command source the owner gives the WM_COMMAND of a toolbar button.
constexpr USHORT CMDSRC_TOOLBAR = 0xD7C2;

// The creation record.
struct UCMINFO {
  ULONG cb = sizeof(UCMINFO);
  HMODULE hModule = 0;         // module of the bitmaps and of the default template
  USHORT NbOfCols = 0;
  USHORT NbOfRows = 0;
  PSZ pszFontNameSize = nullptr;  // "8.Helv"
  ULONG Style = 0;
  ULONG cx = 0;                // button size; 0: the default
  ULONG cy = 0;
  ULONG BgColor = 0;
  ULONG ItemBgColor = 0;
  ULONG BgBmpColor = 0;
  ULONG ulReserved = 0;
};

// The record a selection notice points to (mp2).
struct UCMITEM {
  USHORT usId = 0;
  USHORT afStyle = 0;
  USHORT afAttribute = 0;
  ULONG ulBitmapId = 0;
  char szLabel[64] = {};
};

// A context-menu entry for UCMENU_ADDCONTEXTITEM / UCMENU_DELCONTEXTITEM.
struct UCMCONTEXTITEM {
  ULONG ulId = 0;
  PSZ pszText = nullptr;  // a text of only "-" shows as a separator line
};

// Notification UCN_QRYBITMAPS: WM_CONTROL's mp2 points to this record of
// two addresses. The owner stores at *ppulBitmaps an array of bitmap ids
// allocated with UCMenuAlloc (the toolbar frees it) and at *pcBitmaps their
// count, and answers 1.
struct UCMBITMAPQUERY {
  ULONG** ppulBitmaps = nullptr;
  ULONG* pcBitmaps = nullptr;
};

// Messages the toolbar takes.
constexpr ULONG UCMENU_QUERYSIZE = 0x3001;       // mp1, mp2: LONG* width, height
constexpr ULONG UCMENU_ADDCONTEXTITEM = 0x3006;  // mp1 1, mp2 UCMCONTEXTITEM*: appended
constexpr ULONG UCMENU_DELCONTEXTITEM = 0x3007;  // mp1 1, mp2 UCMCONTEXTITEM*: removed by id
// The pointer moved onto another button: sent to the owner (mp1 the item
// id, 0 off the buttons); the toolbar answers it with 0.
constexpr ULONG UCMENU_ACTIVECHG = 0x3010;

// Notifications (WM_CONTROL high half) to the owner.
constexpr USHORT UCN_ITEMLOADED = 6;        // one per item after a reload
constexpr USHORT UCN_QRYDEFTEMPLATEMOD = 10;  // mp2 HMODULE*: answer 1 when stored
constexpr USHORT UCN_QRYDEFTEMPLATEID = 11;   // mp2 USHORT*: answer 1 when stored
constexpr USHORT UCN_HLP_LOADDLG = 14;      // help on the load dialog
constexpr USHORT UCN_HLP_CONTEXTMENU = 15;  // help on the context menu
constexpr USHORT UCN_HLP_SAVEDLG = 16;      // help on the save dialog
constexpr USHORT UCN_HLP_ITEMDLG = 18;      // help on the button dialog
constexpr USHORT UCN_QRYBITMAPS = 19;       // mp1 ULONG**, mp2 ULONG*: answer 1 when given
constexpr USHORT UCN_ITEMSELECTED = 21;     // mp2 UCMITEM*

// Context-menu entries (ids and the toolbar's own texts).
constexpr ULONG UCM_CTX_DELETE = 226;
constexpr ULONG UCM_CTX_SEPARATOR = 227;
constexpr ULONG UCM_CTX_EDIT = 228;  // the button dialog: label and bitmap of the button
constexpr ULONG UCM_CTX_LOADDEFAULT = 229;
constexpr ULONG UCM_CTX_LOAD = 230;
constexpr ULONG UCM_CTX_SAVE = 231;

// The button dialog (template UCM_DLG_ITEM of the toolbar's own module): label entry, bitmap list, OK, Cancel, Help.
constexpr HMODULE PLAT_TOOLBAR_MODULE = 0x0000FD1B;
constexpr ULONG UCM_DLG_ITEM = 228;
constexpr ULONG UCM_DID_LABEL = 101;
constexpr ULONG UCM_DID_BITMAPS = 103;
constexpr ULONG UCM_DID_HELP = 104;

// The size of one button, headless.
constexpr LONG UCM_BUTTON_CX = 48;
constexpr LONG UCM_BUTTON_CY = 44;

// Reads a saved arrangement: a record of *pcb bytes whose menu template
// starts 8 bytes in; NULL when the file is missing or not one of ours
// (every line and length checked). Free it with UCMenuFree.
PVOID UCMenuLoadTemplate(PCSZ pszFileName, ULONG* pcb);
// Makes a menu (WC_MENU, owned by hwndOwner) from a menu template as
// UCMenuLoadTemplate gives it (the record's address plus 8); 0 when the
// template is malformed.
HWND WinCreateMenu(HWND hwndOwner, PVOID pMenuTemplate);
// Builds the toolbar from menu hwndMenu, which it takes over as its child.
HWND UCMenuCreateFromHMenu(HAB hab, HWND hwndParent, HWND hwndOwner, ULONG flStyle, LONG x, LONG y, LONG cx,
                           LONG cy, HWND hwndInsertBehind, ULONG id, HWND hwndMenu, const UCMINFO* pInfo);
// Memory of the toolbar: UCMenuAlloc gives zeroed bytes that UCMenuFree
// (or the toolbar, for what its owner hands it) frees.
PVOID UCMenuAlloc(ULONG cb);
void UCMenuFree(PVOID p);

// Saving and loading the arrangement directly (the context menu's Save and
// Load use them). 0 on success, else an OS/2 return code.
APIRET UCMenuSaveTemplate(HWND hwndToolbar, PCSZ pszFileName);
APIRET UCMenuLoadFile(HWND hwndToolbar, PCSZ pszFileName);
// The default file name of Save and Load, in the current directory.
#define UCM_DEFAULT_FILE ((PCSZ) "BRANKTLS.BAR")

// Splits "#label#bitmapId"; false for any other form.
bool PlatTbParseItem(const std::string& text, std::string& label, ULONG& bitmapId);

// For the driver and the presenter (any thread; read without asking the
// toolbar's thread).
struct PlatTbButton {
  USHORT id = 0;
  std::string label;
  ULONG bitmapId = 0;
  bool enabled = true;
};
std::vector<PlatTbButton> PlatCtlToolbarButtons(HWND hwndToolbar);
HWND PlatCtlToolbarMenu(HWND hwndToolbar);
// The context menu's entries in order (id, text).
std::vector<std::pair<ULONG, std::string>> PlatCtlToolbarContextItems(HWND hwndToolbar);
// The user presses button id (posted into the toolbar's thread).
BOOL PlatCtlToolbarPress(HWND hwndToolbar, USHORT id);
// The user opens the context menu with button 2 over button index (-1 off
// the buttons); the popup comes up on the toolbar's thread.
BOOL PlatCtlToolbarContextMenu(HWND hwndToolbar, LONG index);
