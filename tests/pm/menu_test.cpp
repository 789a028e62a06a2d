// Menus from templates, item operations that search submenus, popups in
// PM's message order, the help stand-in and file drops.
#include <mutex>

#include "tests/pm/pmtest.h"

namespace {

// Runs menus loaded from the sample resources, item messages with and without a submenu search,
// popups, a help instance and file drops. OwnerProc turns the notifications it gets into strings,
// and a test pumps the queue and compares what Take hands back, so the order of the messages is
// checked along with their contents. The drop test keeps its own record, gDrop, which
// DropTargetProc fills while PlatDriverDropFiles runs. Both records are globals that outlive a
// test, so a test empties them before it relies on them.
std::mutex gMutex;
std::vector<std::string> gSeen;

void Note(const std::string& s) {
  std::lock_guard<std::mutex> g(gMutex);
  gSeen.push_back(s);
}
// Swapping under the lock returns the strings and empties the shared list in one step, so the next
// call reports only what was noted since.
std::vector<std::string> Take() {
  std::lock_guard<std::mutex> g(gMutex);
  std::vector<std::string> v;
  v.swap(gSeen);
  return v;
}

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITMENU:
      Note("initmenu " + std::to_string(SHORT1FROMMP(mp1)));
      return nullptr;
    case WM_MENUSELECT:
      Note("menuselect " + std::to_string(SHORT1FROMMP(mp1)) + (SHORT2FROMMP(mp1) ? " chosen" : ""));
      return MRFROMLONG(TRUE);
    case WM_MENUEND:
      Note("menuend " + std::to_string(SHORT1FROMMP(mp1)));
      return nullptr;
    case WM_COMMAND:
      Note("command " + std::to_string(SHORT1FROMMP(mp1)) + " src " + std::to_string(SHORT1FROMMP(mp2)));
      return nullptr;
    case HM_QUERY_KEYS_HELP:
      return MRFROMSHORT(4117);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// A child of HWND_OBJECT is never shown but still has a procedure and receives messages, which is
// enough for an owner that only takes notifications.
HWND MakeOwner() {
  WinRegisterClass(0, "PmTestOwner", OwnerProc, 0, 0);
  return WinCreateWindow(HWND_OBJECT, "PmTestOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
}

// The second short of mp1 asks for the submenu search. Only bits in mask come back, so a checked,
// enabled item queried with both bits gives MIA_CHECKED alone.
USHORT Attr(HWND menu, USHORT id, bool deep, USHORT mask) {
  return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, deep), MPFROMSHORT(mask)));
}

using MenuTest = PmTest;

TEST_F(MenuTest, TemplateItemsAndAttributesChangedInSubmenus) {
  HWND owner = MakeOwner();
  HWND menu = WinLoadMenu(owner, kSampleModule, kSampleMenu);
  ASSERT_NE(menu, 0u);
  // Only the bar's own items, ~File and ~Edit, are counted; the items of their submenus are not.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, nullptr, nullptr)), 2);
  EXPECT_EQ(PlatDriverMenuItemText(menu, 11), "~Open...\tCtrl+O");
  // Attributes from the template, found only when submenus are searched.
  EXPECT_EQ(Attr(menu, 12, true, MIA_DISABLED), MIA_DISABLED);
  // Item 23 lies two levels down, in item 22 of the ~Edit menu, so the search has to go deeper
  // than the first submenu.
  EXPECT_EQ(Attr(menu, 23, true, MIA_CHECKED | MIA_DISABLED), MIA_CHECKED);
  // Item 24 is not on the bar itself, so without the search the message changes nothing and
  // answers FALSE. The next line sends the same change with the search on.
  EXPECT_FALSE(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(24, FALSE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
  EXPECT_TRUE(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(24, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
  EXPECT_EQ(PlatDriverMenuItemAttr(menu, 24), MIA_DISABLED);
  // The first short names the bits to change and the second gives their new values, so 0 under
  // MIA_DISABLED enables the item that the template disabled.
  EXPECT_TRUE(WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(12, TRUE), MPFROM2SHORT(MIA_DISABLED, 0)));
  EXPECT_EQ(Attr(menu, 12, true, MIA_DISABLED), 0);
  // The item exists, but it was disabled above, and a disabled item does not count as valid.
  EXPECT_FALSE(WinSendMsg(menu, MM_ISITEMVALID, MPFROM2SHORT(24, TRUE), nullptr));

  // Submenu query by id, and an item appended there.
  MENUITEM mi;
  ASSERT_TRUE(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(22, TRUE), &mi));
  HWND more = mi.hwndSubMenu;
  ASSERT_NE(more, 0u);
  MENUITEM add;
  add.iPosition = MIT_END;
  add.afStyle = MIS_TEXT;
  add.id = 3201;
  // The submenu already holds 23 and 24 at positions 0 and 1, so the item added at MIT_END gets
  // position 2, which is the answer.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(more, MM_INSERTITEM, &add, MPFROMP("C:\\OS2\\OS2.INI"))), 2);
  EXPECT_TRUE(PlatDriverMenuHasItem(menu, 3201));

  // Remove reports a missing item; delete takes a submenu with it.
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(menu, MM_REMOVEITEM, MPFROM2SHORT(3299, TRUE), nullptr))),
            MIT_NONE);
  // The answer is the number of items left in the menu that held the item: 23 and 24 remain, so 2.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_REMOVEITEM, MPFROM2SHORT(3201, TRUE), nullptr)), 2);
  EXPECT_FALSE(PlatDriverMenuHasItem(menu, 3201));
  // Deleting 22 leaves only item 21 in ~Edit, hence 1. Unlike a removal, the deletion also
  // destroys the submenu window, which the next check confirms.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(22, TRUE), nullptr)), 1);
  EXPECT_FALSE(WinIsWindow(hab, more));
  EXPECT_FALSE(PlatDriverMenuHasItem(menu, 23));

  char text[32];
  EXPECT_TRUE(WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(13), MPFROMP("~Quit")));
  WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(13, sizeof text), text);
  EXPECT_STREQ(text, "~Quit");
  ASSERT_TRUE(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(10, FALSE), &mi));
  HWND file = mi.hwndSubMenu;
  WinDestroyWindow(menu);
  EXPECT_FALSE(WinIsWindow(hab, file));  // submenus go with their menu
}

TEST_F(MenuTest, PopupChoiceAndDismissalInPmOrder) {
  HWND owner = MakeOwner();
  HWND popup = WinLoadMenu(owner, kSampleModule, kSamplePopup);
  ASSERT_NE(popup, 0u);
  // Drops whatever was noted so far, so that the comparison below sees the popup's messages only.
  Take();
  ASSERT_TRUE(WinPopupMenu(owner, owner, popup, 100, 0, 3303, PU_POSITIONONITEM | PU_KEYBOARD | PU_MOUSEBUTTON1));
  // WinPopupMenu has returned while the popup is still up, so the driver can look it up and act on
  // it from the same thread.
  EXPECT_EQ(PlatDriverWaitPopup(100), popup);
  EXPECT_EQ(PlatQueryControlState(popup, "popup.item"), "3303");
  EXPECT_FALSE(PlatDriverChoosePopup(popup, 3302));  // disabled
  EXPECT_TRUE(PlatDriverChoosePopup(popup, 3301));
  PlatDriverPump();
  // The choice is reported first, then the end of the menu, and the command comes last. Source 2
  // marks a command that came from a menu.
  EXPECT_EQ(Take(), (std::vector<std::string>{"initmenu 3300", "menuselect 3301 chosen", "menuend 3300",
                                              "command 3301 src 2"}));
  EXPECT_EQ(PlatDriverWaitPopup(0), 0u);

  WinPopupMenu(owner, owner, popup, 0, 0, 0, PU_KEYBOARD);
  EXPECT_TRUE(PlatDriverDismissPopup(popup));
  PlatDriverPump();
  // A dismissed popup still ends with WM_MENUEND, but it brings neither a selection nor a command.
  EXPECT_EQ(Take(), (std::vector<std::string>{"initmenu 3300", "menuend 3300"}));
  EXPECT_FALSE(PlatDriverDismissPopup(popup));  // no longer up
  // No item has the id 9999, so PU_POSITIONONITEM has nothing to position on and the call fails.
  EXPECT_FALSE(WinPopupMenu(owner, owner, popup, 0, 0, 9999, PU_POSITIONONITEM));
}

TEST_F(MenuTest, HelpInstanceRecordsRequestsAndCanBeMadeToFail) {
  HWND owner = MakeOwner();
  HELPINIT hi;
  hi.pszHelpLibraryName = "VELTRANE.HLP";
  hi.idHelpTable = 4000;
  hi.pszHelpWindowTitle = "Veltrane Help";
  // The code set here comes back in hi.ulReturnCode together with a null handle. It is set to 0
  // again before the second attempt, which has to succeed.
  PlatDriverSetHelpCreateResult(0x1009);
  EXPECT_EQ(WinCreateHelpInstance(hab, &hi), 0u);
  EXPECT_EQ(hi.ulReturnCode, 0x1009u);
  PlatDriverSetHelpCreateResult(0);
  HWND help = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(help, 0u);
  EXPECT_EQ(hi.ulReturnCode, 0u);
  ASSERT_TRUE(WinAssociateHelpInstance(help, owner));
  EXPECT_EQ(WinQueryHelpInstance(owner), help);
  WinSendMsg(help, HM_SET_ACTIVE_WINDOW, MPFROMHWND(owner), MPFROMHWND(owner));
  WinSendMsg(help, HM_DISPLAY_HELP, MPFROMSHORT(4100), MPFROMSHORT(HM_RESOURCEID));
  // The message carries no panel. The owner is asked with HM_QUERY_KEYS_HELP, and the 4117 that
  // OwnerProc answers becomes the panel of the third record.
  WinSendMsg(help, HM_KEYS_HELP, nullptr, nullptr);
  std::vector<PlatHelpRecord> calls = PlatDriverHelpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].window, owner);
  EXPECT_EQ(calls[1].panel, 4100u);
  EXPECT_EQ(calls[2].panel, 4117u);
  EXPECT_TRUE(PlatDriverDismissHelp(help));
  PlatDriverPump();
  EXPECT_EQ(PlatDriverHelpCalls().back().msg, HM_DISMISS_WINDOW);
  EXPECT_TRUE(WinAssociateHelpInstance(0, owner));
  EXPECT_EQ(WinQueryHelpInstance(owner), 0u);
  EXPECT_TRUE(WinDestroyHelpInstance(help));
  EXPECT_FALSE(WinDestroyHelpInstance(help));
}

struct DropLog {
  std::vector<std::string> names;
  ULONG refused = 0;
};
DropLog gDrop;

// Accepts exactly one item that can be rendered as an OS/2 file, and offers to copy it. On the
// drop it notes the full name and then asks the source to render.
MRESULT DropTargetProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == DM_DRAGOVER) {
    auto* info = static_cast<DRAGINFO*>(mp1);
    // The drag information belongs to the source, so the target has to gain access before it reads
    // any item.
    if (!DrgAccessDraginfo(info)) return MRFROM2SHORT(DOR_NEVERDROP, 0);
    DRAGITEM* it = DrgQueryDragitemPtr(info, 0);
    if (DrgQueryDragitemCount(info) != 1 || !DrgVerifyRMF(it, DRM_OS2FILE, nullptr))
      return MRFROM2SHORT(DOR_NEVERDROP, 0);
    return MRFROM2SHORT(DOR_DROP, DO_COPY);
  }
  if (msg == DM_DROP) {
    auto* info = static_cast<DRAGINFO*>(mp1);
    DRAGITEM* it = DrgQueryDragitemPtr(info, 0);
    char dir[260], name[260];
    // The names are string handles and must be read into buffers. The container name ends in a
    // backslash, so joining the two gives the path: "C:\OS2\" and "OS2.INI".
    DrgQueryStrName(it->hstrContainerName, sizeof dir, dir);
    DrgQueryStrName(it->hstrSourceName, sizeof name, name);
    gDrop.names.push_back(std::string(dir) + name);
    // Ask the source to render until it accepts, at most three times.
    DRAGTRANSFER* x = DrgAllocDragtransfer(1);
    x->pditem = it;
    // A null answer is a refusal. With two refusals set up, passes 0 and 1 raise the count to 2
    // and the third request is accepted, so the source sees 3 requests.
    for (int i = 0; i < 3; ++i) {
      if (DrgSendTransferMsg(info->hwndSource, DM_RENDER, x, nullptr) != nullptr) break;
      gDrop.refused++;
    }
    DrgFreeDragtransfer(x);
    DrgFreeDraginfo(info);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(MenuTest, FileDropWithRenderRefusals) {
  WinRegisterClass(0, "PmTestDrop", DropTargetProc, 0, 0);
  HWND target = WinCreateWindow(HWND_OBJECT, "PmTestDrop", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  gDrop = DropLog();
  PlatDropFile file{"C:\\OS2\\", "OS2.INI", 2, false};
  PlatDropResult r = PlatDriverDropFiles(target, {file});
  EXPECT_TRUE(r.dropped);
  EXPECT_EQ(SHORT1FROMMR(r.dragOver), DOR_DROP);
  EXPECT_EQ(r.renderRequests, 3u);
  EXPECT_EQ(gDrop.refused, 2u);
  EXPECT_EQ(gDrop.names, std::vector<std::string>{"C:\\OS2\\OS2.INI"});
  // Two files are refused at the drag-over and never dropped.
  PlatDropResult two = PlatDriverDropFiles(target, {file, file});
  EXPECT_FALSE(two.dropped);
  EXPECT_EQ(SHORT1FROMMR(two.dragOver), DOR_NEVERDROP);
  // The count is still 1 from the first drop, so DM_DROP did not reach the target for the pair of
  // files.
  EXPECT_EQ(gDrop.names.size(), 1u);
}

}  // namespace
