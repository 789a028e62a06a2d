// Controls inside a dialog loaded from a template: the dialog is their
// owner and hears their notices; Enter in an entry field reaches the
// dialog, whose default button ends it.
#include <string>

#include "platform/pm/pmres.h"
#include "tests/pmctl/ctltest.h"

namespace {

constexpr HMODULE kModule = 0x7C;
constexpr ULONG kDialog = 301;

// Lives on the test's stack and reaches Proc as the dialog's creation parameter. That works
// because WinDlgBox returns only after the dialog has ended.
struct Seen {
  std::vector<USHORT> listCodes;
  std::string entered;
  LONG selected = -1;
};

MRESULT Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The pointer is stored during WM_INITDLG, so it is not yet usable for messages that come
  // earlier.
  auto* seen = static_cast<Seen*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG:
      WinSetWindowPtr(hwnd, QWL_USER, mp2);
      // The order matters: under a limit of 360 the 8 characters of "Variable" fit, and the later
      // limit of 2 leaves text already in the field alone, as the test checks.
      WinSendDlgItemMsg(hwnd, 302, EM_SETTEXTLIMIT, MPFROMSHORT(360), MPVOID);
      WinSetDlgItemText(hwnd, 302, "Variable");
      WinSendDlgItemMsg(hwnd, 302, EM_SETTEXTLIMIT, MPFROMSHORT(2), MPVOID);
      for (const char* t : {"PM_Colors", "PM_Fonts"}) {
        WinSendDlgItemMsg(hwnd, 303, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_SORTASCENDING)), MPFROMP(t));
      }
      // Index 1 is "PM_Fonts" after the ascending sort. This selection accounts for the single
      // LN_SELECT expected at the end.
      WinSendDlgItemMsg(hwnd, 303, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
      return nullptr;
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == 303) seen->listCodes.push_back(SHORT2FROMMP(mp1));
      return nullptr;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        // Room for the largest limit set above, 360 characters, and the closing zero.
        char buf[361];
        WinQueryDlgItemText(hwnd, 302, sizeof buf, buf);
        seen->entered = buf;
        seen->selected = static_cast<SHORT>(SHORT1FROMMR(
            WinSendDlgItemMsg(hwnd, 303, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
      }
      // The default procedure must still see the command, since it is what ends the dialog with
      // the button's id.
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

using DialogControlsTest = CtlTest;

TEST_F(DialogControlsTest, TemplateControlsTalkToTheirDialog) {
  ResDialog d;
  d.id = kDialog;
  d.title = "Enter Variable";
  d.cx = 200;
  d.cy = 120;
  auto add = [&](PCSZ cls, ULONG id, const char* text, ULONG style) {
    ResControl c;
    c.windowClass = cls;
    c.id = id;
    c.text = text;
    c.cx = 100;
    c.cy = 40;
    c.style = style | WS_VISIBLE;
    d.controls.push_back(c);
  };
  add(WC_STATIC, 300, "Variable Data", SS_TEXT);
  add(WC_ENTRYFIELD, 302, "", ES_MARGIN | WS_TABSTOP);
  add(WC_LISTBOX, 303, "", WS_TABSTOP);
  add(WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT);
  add(WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON);
  // The template has to be registered under the same module and id before WinDlgBox looks it up.
  PlatResAddDialog(kModule, d);

  Seen seen;
  // Registered beforehand because WinDlgBox blocks; the callback plays the user while the dialog
  // is up.
  PlatDriverExpectDialog(kDialog, [](HWND dlg) {
    HWND ef = WinWindowFromID(dlg, 302);
    EXPECT_EQ(PlatCtlEntryText(ef), "Variable");
    WinSetFocus(HWND_DESKTOP, ef);
    // Typing stops at the limit of 2 once the text is shortened.
    WinSetDlgItemText(dlg, 302, "");
    // "a" and "b" reach the limit of 2 and "c" is refused, so "ab" is what Proc reads.
    PlatDriverTypeText(ef, "abc");
    PlatDriverPressEnter(ef);
  });
  ULONG r = WinDlgBox(HWND_DESKTOP, owner, Proc, kModule, kDialog, &seen);
  EXPECT_EQ(r, DID_OK);
  EXPECT_EQ(seen.entered, "ab");
  EXPECT_EQ(seen.selected, 1);
  EXPECT_EQ(seen.listCodes, (std::vector<USHORT>{LN_SELECT}));
}

}  // namespace
