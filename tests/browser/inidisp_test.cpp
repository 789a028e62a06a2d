// The main window run headless on the test thread: the panes and their
// layout, the menus and popups under the menu rules, the pane keys, the
// title, the recall list and the file cycle (missing files, files that are
// no profiles, refresh, recall entries, the repeated open after a start
// file that could not be used).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "browser/inicmd.h"
#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/iniwind.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pm.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"
#include "tests/support/sampledesk.h"

namespace {

using fixture::AppSpec;
using fixture::Text;

// Runs the program's own window procedure on the test thread against a profile pair in a temporary
// directory that serves as drive C:. A test calls Create, drives the window with messages, and
// uses Settle or PumpUntil to let workers and posted messages finish. Several tests call TearDown
// and SetUp between their cases, so the two must be repeatable within one object and leave no
// global behind that a second pass would trip over.
class IniMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("mainwin");
    // Holds the two profiles named below. The fixture writes no profile images itself; the
    // settings further down go in through the profile calls.
    std::filesystem::create_directories(dir_ + "/OS2");
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2\\OS2SYS.INI", 1);
    unsetenv("VELTRANE");
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 3000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    // Heap copies, because TearDown gives both names to IniFree.
    pchIniClass = IniStrDup("Veltrane", 0);
    pchMainClass = IniStrDup("Veltrane", 0);
    // The program's settings go into the user profile, which is where Setting reads them back.
    hiniVeltrane = HINI_USERPROFILE;
    ASSERT_EQ(IniGetUserSystem(), 0u);
    usMaxPath = 260;
    // All four are created posted, so nothing waits on them until the code itself resets one.
    for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking, &hevDoingOutput})
      ASSERT_EQ(DosCreateEventSem(nullptr, phev, 0, TRUE), 0u);
    // A logo that stays until its OK holds the first open back until the
    // window exists (the test then ends the logo itself).
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", "-1"));
    // Stored as the four raw bytes of a LONG, not as text.
    LONG logo = 1;
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Display Initial Logo", &logo, 4));
    sOptionMaxRecall = 10;
    // With no saved position the frame gets its first-start size, which the first layout test
    // checks.
    sWindXCoord = sWindYCoord = sWindXSize = sWindYSize = 0;
  }

  void TearDown() override {
    // Cleared before anything is closed, so a failure a test left pending cannot hit a later
    // write.
    PrfTestFailWrites(0);
    if (hiniCurrent != 0) {
      // A later open may have left another value in this flag, so it is set to that of the file
      // being closed.
      fEANewFile = fEACurrentFile;
      IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    }
    if (hwndFrame != 0) WinDestroyWindow(hwndFrame);
    IniPosForget();
    IniMenuForget();
    IniDispForget();
    // These names are owned copies. Setting them to null after the free keeps the next TearDown
    // from freeing them again.
    for (PSZ* owned : {&pchCurrentWindow, &pchStartFile, &pchIniClass, &pchMainClass}) {
      IniFree(*owned);
      *owned = nullptr;
    }
    hiniCurrent = 0;
    hwndFrame = hwndMain = hwndPost = 0;
    fMainVisible = FALSE;
    fSafe = FALSE;
    fTestYes = FALSE;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
    fTempCurFile = FALSE;
    // Some tests set this count by hand to imitate running workers; left above 0 it would make the
    // next Settle wait out its whole limit.
    sThreadCount = 0;
    fSysLogErr = 0;
    for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking, &hevDoingOutput}) {
      DosCloseEventSem(*phev);
      *phev = 0;
    }
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    hmqMain = 0;
    habMain = 0;
    PlatDriverStop();
    unsetenv("INITEST");
  }

  // The main window as the start-up makes it: the client's creation lays
  // out the panes, applies the menu rules and opens the first file.
  void Create(PCSZ pszCurrent = nullptr) {
    // Without an argument the user profile becomes the current file. The copy is owned by the
    // global and freed in TearDown.
    pchCurrentWindow = IniStrDup(pszCurrent != nullptr ? pszCurrent : prfproMain.pszUserName, 0);
    ASSERT_TRUE(WinRegisterClass(habMain, pchMainClass, IniMainWndProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ICON |
                  FCF_ACCELTABLE;
    HWND client = 0;
    // The client gets its WM_CREATE inside this call, so the panes exist and hwndFrame and
    // hwndMain are already set when it returns. The checks below compare them with the handles
    // returned here.
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, pchMainClass, "", 0, 0, 2, &client);
    ASSERT_NE(frame, 0u);
    ASSERT_EQ(frame, hwndFrame);
    ASSERT_EQ(client, hwndMain);
    // Workers ask the main client for window work.
    hwndPost = client;
    // This timer message ends the logo and lets the first open go on. It must follow the setting
    // of hwndPost, since the workers started by the open send their requests there.
    WinSendMsg(client, WM_TIMER, MPFROMLONG(1), MPVOID);
    Settle();
  }

  static void Pump() {
    // The limit of 100 rounds keeps messages that post new ones from hanging the test. The queue
    // may therefore still hold something afterwards, which PumpUntil makes up for by pumping
    // again.
    for (int i = 0; i < 100 && PlatDriverPump() > 0; ++i) {
    }
  }

  // Pumps the window thread until pred holds.
  static bool PumpUntil(const std::function<bool()>& pred, int ms = 3000) {
    // Moves in steps of 5, so the default limit of 3000 gives at most 600 rounds. The condition is
    // tested after each pump and once more after the last wait.
    for (int waited = 0; waited < ms; waited += 5) {
      Pump();
      if (pred()) return true;
      // The condition given here is never true, so the call waits out its full 5 milliseconds and
      // gives the workers time to run.
      PlatDriverWaitFor([] { return false; }, 5);
    }
    return pred();
  }

  std::string Host(const std::string& name) const { return dir_ + "/" + name; }

  // The default signature is that of an ordinary INI file. The EA test passes 0xFFFF0000 to get a
  // file that opens as an EA file.
  void WriteProfile(const std::string& name, const std::vector<AppSpec>& apps, uint32_t signature = 0xFFFFFFFFu) {
    fixture::BuildOptions options;
    options.signature = signature;
    fixture::WriteFileBytes(Host(name), fixture::BuildProfile(apps, options));
  }

  static std::string Setting(PCSZ key) {
    char buffer[400] = "";
    // The default text tells a missing key from one that holds an empty value.
    PrfQueryProfileString(HINI_USERPROFILE, "Veltrane", key, "(missing)", buffer, sizeof buffer);
    return buffer;
  }

  // Opens a file as New File does with a start file.
  static void ShowFile(PCSZ pszFile) {
    // The string is handed over to the global. The open takes it from there, and tests check that
    // the global is null again after a start file that could not be used.
    pchStartFile = IniStrDup(pszFile, 0);
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_NEW_FILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    Settle();
  }

  // Pumps until the fills started meanwhile have ended.
  static void Settle() {
    // The first pump lets posted messages start their fills, so the count is not seen at 0 too
    // early. The last one handles what the workers posted as they ended.
    Pump();
    PumpUntil([] { return sThreadCount == 0; });
    Pump();
  }

  // Every item id of a menu and its submenus.
  static void MenuIds(HWND menu, std::vector<USHORT>& ids) {
    SHORT count = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT i = 0; i < count; ++i) {
      // Items are found by position and then queried by id in this menu alone; submenus are
      // entered by the recursion below, so an item is not taken twice. A parent's id comes before
      // those of its children.
      USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID));
      MENUITEM item;
      if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&item))) continue;
      if (item.afStyle & MIS_SEPARATOR) continue;
      ids.push_back(id);
      if (item.hwndSubMenu != 0) MenuIds(item.hwndSubMenu, ids);
    }
  }

  static std::set<USHORT> Disabled(HWND menu) {
    // Collected over the submenus too, so an item disabled deep in the menu counts as much as one
    // on the bar.
    std::vector<USHORT> ids;
    MenuIds(menu, ids);
    std::set<USHORT> disabled;
    for (USHORT id : ids)
      if (PlatDriverMenuItemAttr(menu, id) & MIA_DISABLED) disabled.insert(id);
    return disabled;
  }

  // The modifying items Safe Mode disables, written out here so that the
  // menus are checked against the rule, not against the code's own list.
  static const std::vector<USHORT>& SafeList() {
    // Kept as a vector, not a set, because one test also compares the order with IniMenuSafeList.
    static const std::vector<USHORT> list = {
        16,   37,   30,   31,   32,   33,   34,   53,   50,   52,   51,    1101,  1102,  1200,
        1201, 1202, 40,   41,   42,   45,   46,   47,   48,   3400, 3406,  3407,  2110,  2104,
        2105, 2106, 2107, 3410, 3405, 2113, 3415, 13002, 12822, 12826, 12828, 12825, 12811, 12824};
    return list;
  }

  static std::set<USHORT> SafeItemsOf(HWND menu) {
    std::vector<USHORT> ids;
    MenuIds(menu, ids);
    // Keeps the part of the list this menu really has. A popup holds just some of the items, so
    // this is the set its disabled items must equal.
    std::set<USHORT> held;
    for (USHORT id : SafeList())
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) held.insert(id);
    return held;
  }

  static HWND PopupOf(HWND hwndPane) {
    WinSendMsg(hwndPane, WM_BUTTON2DOWN, MPFROM2SHORT(5, 5), MPVOID);
    HWND popup = PlatDriverWaitPopup(1000);
    // The popup is dismissed but its handle is still returned, and callers go on to query its
    // items, so they rely on the menu window outliving its display. The result is 0 if no popup
    // came within the limit.
    if (popup != 0) PlatDriverDismissPopup(popup);
    Pump();
    return popup;
  }

  static std::vector<std::string> RecallItems() {
    std::vector<std::string> texts;
    // Recall entries have consecutive ids, so the first missing id ends the list. The limit of 100
    // is also the largest size the recall option is clamped to.
    for (USHORT id = INI_CMD_RECALL; id < INI_CMD_RECALL + 100; ++id) {
      if (!PlatDriverMenuHasItem(hwndMainMenu, id)) break;
      texts.push_back(PlatDriverMenuItemText(hwndMainMenu, id));
    }
    return texts;
  }

  std::string dir_;
};

// ---- Layout ---------------------------------------------------------------------

TEST_F(IniMainWindowTest, FirstStartGivesTwoThirdsOfTheDesktopAndPanesByTheRule) {
  Create();
  SWP frame;
  ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &frame));
  // The sizes fit a desktop of 1024 by 768: 1024 * 2 / 3 is 682 with the fraction dropped, and 768
  // * 2 / 3 is 512.
  EXPECT_EQ(frame.cx, 682);
  EXPECT_EQ(frame.cy, 512);
  // Goes in as the size of the buffer, so it has to be set before the query.
  ULONG size = 4;
  LONG stored = 0;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", "Window Y Size", &stored, &size));
  EXPECT_EQ(stored, 512);

  RECTL rcl;
  ASSERT_TRUE(WinQueryWindowRect(hwndMain, &rcl));
  // The expected rectangles come from the layout function itself, applied to the real client size.
  // The test thus checks that the windows follow the layout, not the layout's own arithmetic.
  IniPaneLayout want = IniPosLayout(rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom, 0);
  struct Pane {
    HWND hwnd;
    IniPaneRect rect;
  };
  for (const Pane& pane : {Pane{hwndAppFrame, want.app}, Pane{hwndKeyFrame, want.key}, Pane{hwndMLEFrame, want.data}}) {
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(pane.hwnd, &swp));
    EXPECT_EQ(swp.x, pane.rect.x);
    EXPECT_EQ(swp.y, pane.rect.y);
    EXPECT_EQ(swp.cx, pane.rect.cx);
    EXPECT_EQ(swp.cy, pane.rect.cy);
  }
  EXPECT_EQ(PlatDriverWindowText(hwndAppTitle), "Applications");
  EXPECT_EQ(PlatDriverWindowText(hwndKeyTitle), "Keys");
  EXPECT_EQ(WinQueryWindowUShort(hwndAppFrame, QWS_ID), 4u);
  EXPECT_EQ(WinQueryWindowUShort(hwndMLEFrame, QWS_ID), 6u);
}

TEST_F(IniMainWindowTest, ADraggedPaneSnapsBackAndAResizedFrameIsLaidOutAgain) {
  Create();
  fMainVisible = TRUE;
  ASSERT_EQ(IniSetPosition(0, 1), 0u);
  Pump();
  SWP before;
  ASSERT_TRUE(WinQueryWindowPos(hwndKeyFrame, &before));
  WinSendMsg(hwndKeyTitle, WM_BUTTON1DOWN, MPFROM2SHORT(10, 5), MPVOID);
  // The pointer goes from 10,5 to 40,25, so a pane that followed the drag would end 30 to the
  // right and 20 higher.
  WinSendMsg(hwndKeyTitle, WM_MOUSEMOVE, MPFROM2SHORT(40, 25), MPVOID);
  WinSendMsg(hwndKeyTitle, WM_BUTTON1UP, MPFROM2SHORT(40, 25), MPVOID);
  Pump();
  SWP after;
  ASSERT_TRUE(WinQueryWindowPos(hwndKeyFrame, &after));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  // Neither 401 nor 333 divides evenly into the usual fractions, so rounding in the layout takes
  // part in the comparison.
  WinSetWindowPos(hwndFrame, HWND_TOP, 30, 40, 401, 333, SWP_MOVE | SWP_SIZE);
  Pump();
  RECTL rcl;
  ASSERT_TRUE(WinQueryWindowRect(hwndMain, &rcl));
  // The window rectangle starts at 0,0, so its right and top edges are already the width and
  // height.
  IniPaneLayout want = IniPosLayout(rcl.xRight, rcl.yTop, 0);
  ASSERT_TRUE(WinQueryWindowPos(hwndMLEFrame, &after));
  EXPECT_EQ(after.cx, want.data.cx);
  EXPECT_EQ(after.cy, want.data.cy);
  // Moving and sizing the frame must also update the globals the position is saved from.
  EXPECT_EQ(sWindXSize, 401);
  EXPECT_EQ(sWindYCoord, 40);
}

TEST_F(IniMainWindowTest, AMaximizedFrameIsSavedByItsRestoreRectangle) {
  Create();
  WinSetWindowPos(hwndFrame, HWND_TOP, 100, 60, 500, 400, SWP_MOVE | SWP_SIZE);
  Pump();
  PlatDriverSysCommand(hwndFrame, SC_MAXIMIZE);
  Pump();
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
  ASSERT_TRUE(swp.fl & SWP_MAXIMIZE);
  // A save that took its figures from these globals would now store 1 instead of the restore
  // rectangle.
  sWindXCoord = sWindYCoord = sWindXSize = sWindYSize = 1;
  ASSERT_EQ(IniSavePosition(&swp), 0u);
  for (auto [key, value] : {std::pair<PCSZ, LONG>{"Window X Corner", 100}, {"Window Y Corner", 60},
                            {"Window X Size", 500}, {"Window Y Size", 400}}) {
    LONG stored = 0;
    ULONG size = 4;
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", key, &stored, &size)) << key;
    EXPECT_EQ(stored, value) << key;
  }
}

TEST_F(IniMainWindowTest, RestoreLaysThePanesOutForTheRestoredSize) {
  Create();
  WinSetWindowPos(hwndFrame, HWND_TOP, 100, 60, 500, 400, SWP_MOVE | SWP_SIZE);
  Pump();
  // Puts the position and size of the three panes into one list of 12 numbers, so a single
  // comparison covers the whole layout.
  auto panes = [] {
    std::vector<LONG> out;
    for (HWND pane : {hwndAppFrame, hwndKeyFrame, hwndMLEFrame}) {
      SWP swp;
      WinQueryWindowPos(pane, &swp);
      for (LONG v : {swp.x, swp.y, swp.cx, swp.cy}) out.push_back(v);
    }
    return out;
  };
  std::vector<LONG> before = panes();
  // Both ways back are tried: from a frame larger than normal and from one with hardly any room,
  // where the panes could be left laid out for the wrong size.
  for (USHORT sc : {SC_MAXIMIZE, SC_MINIMIZE}) {
    SCOPED_TRACE(sc);
    PlatDriverSysCommand(hwndFrame, sc);
    Pump();
    PlatDriverSysCommand(hwndFrame, SC_RESTORE);
    Pump();
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
    EXPECT_EQ(std::vector<LONG>({swp.x, swp.y, swp.cx, swp.cy}), std::vector<LONG>({100, 60, 500, 400}));
    EXPECT_EQ(panes(), before);
  }
}

TEST_F(IniMainWindowTest, TabMovesBetweenThePanes) {
  WriteProfile("A.INI", {{"One", {{"K", Text("1")}}}, {"Two", {{"K", Text("2")}}}});
  Create();
  ShowFile("C:\\A.INI");
  Settle();
  WinSetFocus(HWND_DESKTOP, hwndAppListbox);
  std::vector<HWND> seen;
  // Each key goes to the window that has the focus at that moment, so the three presses go round
  // once and end where they began.
  for (int i = 0; i < 3; ++i) {
    PlatDriverTypeKey(WinQueryFocus(HWND_DESKTOP), VK_TAB);
    Pump();
    seen.push_back(WinQueryFocus(HWND_DESKTOP));
  }
  EXPECT_EQ(seen, (std::vector<HWND>{hwndKeyListbox, hwndDataMLE, hwndAppListbox}));
  // From the first pane the way back wraps round to the last.
  PlatDriverTypeKey(hwndAppListbox, VK_BACKTAB, KC_SHIFT);
  Pump();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), hwndDataMLE);
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Menus and popups --------------------------------------------------------------

TEST_F(IniMainWindowTest, TestCommandsStayOnlyWithInitestYes) {
  // The flag is set before Create because the menu rules are applied while the window is made.
  // Each value therefore needs a window of its own, and the pass ends with a fresh fixture.
  for (BOOL test : {FALSE, TRUE}) {
    SCOPED_TRACE(test);
    fTestYes = test;
    Create();
    for (USHORT id : IniMenuTestList()) EXPECT_EQ(PlatDriverMenuHasItem(hwndMainMenu, id), test) << id;
    // An item outside the test list is there in both passes, so an empty menu could not pass for a
    // correct one.
    EXPECT_TRUE(PlatDriverMenuHasItem(hwndMainMenu, 94));
    TearDown();
    SetUp();
  }
}

TEST_F(IniMainWindowTest, SafeModeDisablesExactlyTheSafeListInTheMenuAndEachPopup) {
  EXPECT_EQ(IniMenuSafeList(), SafeList());  // in the order the rule gives
  fSafe = TRUE;
  fTestYes = TRUE;
  Create();
  // Comparing whole sets fails for an item that was missed as well as for one disabled without
  // being on the list.
  EXPECT_EQ(Disabled(hwndMainMenu), SafeItemsOf(hwndMainMenu));
  EXPECT_TRUE(Disabled(hwndMainMenu).count(30));
  // 1100 is not on the list although its neighbours 1101 and 1102 are.
  EXPECT_FALSE(PlatDriverMenuItemAttr(hwndMainMenu, 1100) & MIA_DISABLED);
  for (HWND pane : {hwndAppListbox, hwndKeyListbox, hwndDataMLE}) {
    HWND popup = PopupOf(pane);
    ASSERT_NE(popup, 0u);
    std::set<USHORT> held = SafeItemsOf(popup);
    // Without this, a popup holding no listed item would pass the next check with two empty sets.
    EXPECT_FALSE(held.empty());
    EXPECT_EQ(Disabled(popup), held);
  }
  EXPECT_TRUE(PlatDriverMenuItemAttr(hwndAppPopup, 30) & MIA_DISABLED);
  EXPECT_TRUE(PlatDriverMenuItemAttr(hwndAppPopup, 1201) & MIA_DISABLED);
  EXPECT_FALSE(PlatDriverMenuItemAttr(hwndAppPopup, 1001) & MIA_DISABLED);
}

TEST_F(IniMainWindowTest, OutsideSafeModeNothingIsDisabled) {
  Create();
  EXPECT_TRUE(Disabled(hwndMainMenu).empty());
  HWND popup = PopupOf(hwndKeyListbox);
  ASSERT_NE(popup, 0u);
  EXPECT_TRUE(Disabled(popup).empty());
}

TEST_F(IniMainWindowTest, AnEAFileDisablesTheAddsUntilAnINIFileIsShown) {
  Create();
  // Setting the flag by hand leaves the user profile open, so only the menu rule is tested and not
  // the opening of an EA file.
  fEACurrentFile = TRUE;
  IniActivateMenus(0);
  EXPECT_TRUE(PlatDriverMenuItemAttr(hwndMainMenu, 32) & MIA_DISABLED);
  EXPECT_TRUE(PlatDriverMenuItemAttr(hwndMainMenu, 33) & MIA_DISABLED);
  HWND popup = PopupOf(hwndAppListbox);
  // The popup is checked as well as the main menu, since both offer the adds.
  EXPECT_TRUE(PlatDriverMenuItemAttr(popup, 32) & MIA_DISABLED);
  fEACurrentFile = FALSE;
  IniActivateMenus(0);
  EXPECT_FALSE(PlatDriverMenuItemAttr(hwndMainMenu, 32) & MIA_DISABLED);
  EXPECT_FALSE(PlatDriverMenuItemAttr(hwndMainMenu, 33) & MIA_DISABLED);
}

TEST_F(IniMainWindowTest, TheApplicationsPopupAppearsAtTwoThirdsOnItsExplainItem) {
  Create();
  WinSendMsg(hwndAppListbox, WM_BUTTON2DOWN, MPFROM2SHORT(3, 3), MPVOID);
  HWND popup = PlatDriverWaitPopup(1000);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(PlatQueryControlState(popup, "popup.item"), "3303");
  SWP list, menu;
  ASSERT_TRUE(WinQueryWindowPos(hwndAppListbox, &list));
  ASSERT_TRUE(WinQueryWindowPos(popup, &menu));
  // Two thirds along the list at its bottom edge, as y counts upwards: a list 300 wide gives
  // 200,0. The point is then mapped to desktop coordinates, in which the popup's position is
  // given.
  POINTL origin{list.cx * 2 / 3, 0};
  WinMapWindowPoints(hwndAppListbox, HWND_DESKTOP, &origin, 1);
  EXPECT_EQ(menu.x, origin.x);
  EXPECT_EQ(menu.y, origin.y);
  EXPECT_EQ(PlatDriverMenuItemText(popup, 53), "Rena~me Application\tCtrl-C");
  PlatDriverDismissPopup(popup);
  Pump();
}

// ---- Keys -----------------------------------------------------------------------------

TEST_F(IniMainWindowTest, PaneKeysActOnThePaneUnderThePointer) {
  Create();
  fMainVisible = TRUE;
  IniSetPosition(0, 1);
  Pump();
  sThreadCount = 1;  // the pane keys run while workers run
  // Puts the pointer in the middle of the pane, converted from window to desktop coordinates.
  auto pointerOver = [](HWND pane) {
    SWP swp;
    WinQueryWindowPos(pane, &swp);
    POINTL pt{swp.cx / 2, swp.cy / 2};
    WinMapWindowPoints(pane, HWND_DESKTOP, &pt, 1);
    WinSetPointerPos(HWND_DESKTOP, pt.x, pt.y);
  };
  auto typed = [](HWND in, USHORT vk) -> LONG {
    WinSendMsg(in, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY | KC_CTRL | KC_ALT), MPFROM2SHORT(0, vk));
    QMSG q;
    LONG command = 0;
    // Takes the posted command from the queue before the main window sees it, so the command is
    // identified but not carried out. With nothing posted the result stays 0.
    while (WinPeekMsg(habMain, &q, hwndMain, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
      EXPECT_EQ(SHORT1FROMMP(q.mp2), CMDSRC_OTHER);
      command = SHORT1FROMMP(q.mp1);
    }
    return command;
  };
  pointerOver(hwndMLEFrame);
  // The key arrives at the Keys list while the pointer is over the value pane, and the command is
  // the value pane's. The pointer decides, not the window that gets the key.
  EXPECT_EQ(typed(hwndKeyListbox, VK_F7), 3321);
  pointerOver(hwndAppFrame);
  EXPECT_EQ(typed(hwndKeyListbox, VK_F6), 3303);
  pointerOver(hwndKeyFrame);
  EXPECT_EQ(typed(hwndDataMLE, VK_F8), 3312);
  WinSetPointerPos(HWND_DESKTOP, 1020, 760);  // outside the main window
  EXPECT_EQ(typed(hwndAppListbox, VK_F6), 0);
  sThreadCount = 0;
}

TEST_F(IniMainWindowTest, TheValuePaneDropsEditingKeysAndBeepsWhileBusy) {
  Create();
  WinSetWindowText(hwndDataMLE, "00 11");
  PlatDriverClearBeeps();
  // These four keys are swallowed without a sound while no worker runs; the text and the empty
  // beep list show it.
  for (USHORT vk : {VK_DELETE, VK_BACKSPACE, VK_TAB, VK_ENTER})
    WinSendMsg(hwndDataMLE, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, vk));
  EXPECT_EQ(PlatCtlMleText(hwndDataMLE), "00 11");
  EXPECT_TRUE(PlatDriverBeeps().empty());
  // A count of 1 stands for a running worker. The character and the mouse press must then each
  // give one error beep, hence the count of 2 below.
  sThreadCount = 1;
  WinSendMsg(hwndDataMLE, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('a', 0));
  WinSendMsg(hwndDataMLE, WM_BUTTON1DOWN, MPFROM2SHORT(2, 2), MPVOID);
  sThreadCount = 0;
  auto beeps = PlatDriverBeeps();
  EXPECT_EQ(std::count(beeps.begin(), beeps.end(), WA_ERROR), 2);
  EXPECT_EQ(PlatCtlMleText(hwndDataMLE), "00 11");
}

// ---- Title and recall list ---------------------------------------------------------

TEST_F(IniMainWindowTest, TheTitleNamesTheShownFile) {
  Create();
  EXPECT_EQ(hiniCurrent, HINI_USERPROFILE);
  EXPECT_EQ(PlatDriverWindowText(hwndFrame), "Veltrane - V3.3g - File is C:\\OS2\\OS2.INI");
  char text[100];
  // A null file name gives the title "None" instead of being read.
  IniMenuTitleText("Veltrane", "3.3g", nullptr, text, sizeof text);
  EXPECT_STREQ(text, "Veltrane - V3.3g - File is None");
}

TEST_F(IniMainWindowTest, RecallListKeepsTheNewestFirstWithinItsSize) {
  struct Case {
    PCSZ opened;
    std::vector<std::string> list;
  };
  // The list holds A, B and C with room for 3. A new file goes to the front and pushes out C; a
  // known file moves to the front in its new spelling; and when the first entry is opened again in
  // other letters, the old spelling stays.
  const Case cases[] = {
      {"C:\\D.INI", {"C:\\D.INI", "C:\\A.INI", "C:\\B.INI"}},
      {"c:\\b.ini", {"c:\\b.ini", "C:\\A.INI", "C:\\C.INI"}},
      {"C:\\a.ini", {"C:\\A.INI", "C:\\B.INI", "C:\\C.INI"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    Create();
    // The window's own open has already entered the user profile, so the menu is brought up to
    // date first. The keys are then deleted, by writing a null value, and filled afresh.
    ASSERT_EQ(IniUpdateRecallList(nullptr), 0u);
    for (int n = 0; n < 3; ++n) {
      std::string key = "RecallFile00" + std::to_string(n);
      PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", key.c_str(), nullptr);
    }
    PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", "RecallFile000", "C:\\A.INI");
    PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", "RecallFile001", "C:\\B.INI");
    PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", "RecallFile002", "C:\\C.INI");
    sOptionMaxRecall = 3;
    ASSERT_EQ(IniUpdateRecallList(c.opened), 0u);
    EXPECT_EQ(RecallItems(), c.list);
    // The menu and the stored keys must agree in content and order, as the next start reads the
    // keys.
    for (size_t n = 0; n < c.list.size(); ++n)
      EXPECT_EQ(Setting(("RecallFile00" + std::to_string(n)).c_str()), c.list[n]);
    TearDown();
    SetUp();
  }
}

TEST_F(IniMainWindowTest, LoweringTheRecallSizeDeletesTheKeysBeyondIt) {
  for (int n = 0; n < 5; ++n) {
    std::string key = "RecallFile00" + std::to_string(n);
    std::string path = "C:\\F" + std::to_string(n) + ".INI";
    PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", key.c_str(), path.c_str());
  }
  sOptionMaxRecall = 5;
  Create();
  EXPECT_FALSE(PlatDriverMenuHasItem(hwndMainMenu, 3205) && PlatDriverMenuItemText(hwndMainMenu, 3200) == "Dummy");
  // Opening the user profile puts it into the full list, which stays at 5 by dropping an older
  // entry.
  ASSERT_EQ(RecallItems().size(), 5u);  // the shown file is one of them now
  sOptionMaxRecall = 2;
  // A null name adds nothing and just fits the list to the new size: entries 0 and 1 stay, and the
  // keys from 002 on are deleted from the profile.
  ASSERT_EQ(IniUpdateRecallList(nullptr), 0u);
  EXPECT_EQ(RecallItems().size(), 2u);
  EXPECT_FALSE(PlatDriverMenuHasItem(hwndMainMenu, 3202));
  for (PCSZ key : {"RecallFile002", "RecallFile003", "RecallFile004"}) EXPECT_EQ(Setting(key), "(missing)") << key;
  EXPECT_NE(Setting("RecallFile001"), "(missing)");
}

TEST_F(IniMainWindowTest, RecallSizesOutsideTheBoundsAreClamped) {
  Create();
  // The option itself is corrected, not just the list: 0 becomes 1 and, further down, 500 becomes
  // 100.
  sOptionMaxRecall = 0;
  EXPECT_EQ(IniUpdateRecallList("C:\\X.INI"), 0u);
  EXPECT_EQ(sOptionMaxRecall, 1);
  EXPECT_EQ(RecallItems(), std::vector<std::string>{"C:\\X.INI"});
  sOptionMaxRecall = 500;
  EXPECT_EQ(IniUpdateRecallList(nullptr), 0u);
  EXPECT_EQ(sOptionMaxRecall, 100);
}

// ---- The file cycle ---------------------------------------------------------------------

TEST_F(IniMainWindowTest, AMissingStartFileIsCreatedRefusedOrEndsTheProgram) {
  struct Case {
    ULONG answer;
    HINI shown;  // 0: the new file's own handle
    bool created;
    bool closing;
  };
  // Yes creates the file and shows it, No falls back to the user profile, and Cancel shows nothing
  // and ends the program.
  for (const Case& c : {Case{MBID_YES, 0, true, false}, Case{MBID_NO, HINI_USERPROFILE, false, false},
                        Case{MBID_CANCEL, 0, false, true}}) {
    SCOPED_TRACE(c.answer);
    PlatDriverExpectMessageBox("Does Not Exist", c.answer);
    // Set before Create, so the window's first open already meets the missing file.
    pchStartFile = IniStrDup("C:\\GONE.INI", 0);
    Create();
    auto boxes = PlatDriverMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "C:\\GONE.INI - Does Not Exist, do you want a new INI file created");
    EXPECT_TRUE(boxes[0].style & MB_QUERY);
    EXPECT_EQ(std::filesystem::exists(Host("GONE.INI")), c.created);
    if (c.answer == MBID_YES) {
      EXPECT_NE(hiniCurrent, 0);
      EXPECT_NE(hiniCurrent, HINI_USERPROFILE);
      EXPECT_STREQ(pchCurrentWindow, "C:\\GONE.INI");
      EXPECT_EQ(Setting("Current INI"), "C:\\GONE.INI");
      EXPECT_EQ(RecallItems().front(), "C:\\GONE.INI");
    } else if (c.answer == MBID_NO) {
      EXPECT_EQ(hiniCurrent, c.shown);
      EXPECT_EQ(pchStartFile, nullptr);
    }
    QMSG q;
    // Looks for WM_QUIT without removing it. A quit must be waiting after Cancel and must not be
    // there after the other two answers.
    EXPECT_EQ(WinPeekMsg(habMain, &q, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE, c.closing);
    EXPECT_EQ(fSysLogErr, 0u);
    TearDown();
    SetUp();
  }
}

TEST_F(IniMainWindowTest, AFileThatIsNoProfileLeavesTheShownFile) {
  fixture::WriteFileBytes(Host("NOTES.TXT"), fixture::Text("words, not a profile"));
  Create();
  PlatDriverExpectMessageBox("cannot be opened", MBID_OK);
  ShowFile("C:\\NOTES.TXT");
  auto boxes = PlatDriverMessageBoxes();
  // The user is told once: falling back to the file shown before must not bring up a second box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "C:\\NOTES.TXT - cannot be opened as an INI file");
  EXPECT_EQ(hiniCurrent, HINI_USERPROFILE);
  EXPECT_EQ(pchStartFile, nullptr);
  // The failed open must not have changed the file, even though it was taken for a profile at
  // first.
  EXPECT_EQ(fixture::ReadFileBytes(Host("NOTES.TXT")), fixture::Text("words, not a profile"));
}

TEST_F(IniMainWindowTest, AnEAFileOpensWithItsHintAndTheFailedStartFileClosesOnlyIt) {
  WriteProfile("PLAIN.INI", {{"App", {{"Key", Text("value")}}}});
  // The first four bytes differ from an ordinary INI file, and that is what makes it open as an EA
  // file.
  WriteProfile("SAVED.EA", {{"EA Control", {{"Type", Text("1")}}}}, 0xFFFF0000u);
  fixture::WriteFileBytes(Host("NOTES.TXT"), fixture::Text("not a profile"));
  Create();
  ShowFile("C:\\PLAIN.INI");
  ShowFile("C:\\SAVED.EA");
  ASSERT_TRUE(fEACurrentFile);
  // The file shown before is remembered by name, and the failed open below must not mix up the
  // two.
  ASSERT_STREQ(pchOldWindow, "C:\\PLAIN.INI");
  EXPECT_TRUE(PlatDriverMenuItemAttr(hwndMainMenu, 32) & MIA_DISABLED);

  PlatDriverExpectMessageBox("cannot be opened", MBID_OK);
  ShowFile("C:\\NOTES.TXT");
  // After the failure the EA file is shown again with its flag still set, although the plain file
  // was the previous one.
  EXPECT_STREQ(pchCurrentWindow, "C:\\SAVED.EA");
  EXPECT_TRUE(fEACurrentFile);
  fixture::Bytes plain = fixture::ReadFileBytes(Host("PLAIN.INI"));
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(fixture::Get32(plain, 0), 0xFFFFFFFFu);  // the plain file was never marked
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniMainWindowTest, ATemporaryShownFileSurvivesTheRepeatedOpenAndGoesWithTheNextFile) {
  WriteProfile("REAL.INI", {{"App", {{"Key", Text("value")}}}});
  WriteProfile("T1226001.INI", {{"View", {{"Key", Text("value")}}}});
  fixture::WriteFileBytes(Host("NOTES.TXT"), fixture::Text("not a profile"));
  Create();
  ShowFile("C:\\REAL.INI");
  // Tells the next open that its file is temporary; once the file is shown, fTempCurFile carries
  // that mark.
  fTempFile = TRUE;
  ShowFile("C:\\T1226001.INI");
  ASSERT_TRUE(fTempCurFile);
  EXPECT_EQ(Setting("Current INI"), "C:\\REAL.INI");  // a temporary file is never remembered

  PlatDriverExpectMessageBox("cannot be opened", MBID_OK);
  // The failed open closes the shown file and opens it again. That close must not delete the
  // temporary file, or there would be nothing left to reopen.
  ShowFile("C:\\NOTES.TXT");
  EXPECT_TRUE(std::filesystem::exists(Host("REAL.INI")));
  EXPECT_TRUE(std::filesystem::exists(Host("T1226001.INI")));
  EXPECT_TRUE(fTempCurFile);

  // Now another file really takes its place, so the temporary one is deleted, and the mark is
  // cleared so that REAL.INI does not share its fate.
  ShowFile("C:\\REAL.INI");
  EXPECT_FALSE(std::filesystem::exists(Host("T1226001.INI")));
  EXPECT_TRUE(std::filesystem::exists(Host("REAL.INI")));
  EXPECT_FALSE(fTempCurFile);
  for (const std::string& item : RecallItems()) EXPECT_EQ(item.find("T1226001"), std::string::npos);
}

TEST_F(IniMainWindowTest, RefreshAndRecallEntriesReopenTheLists) {
  WriteProfile("A.INI", {{"First", {{"Key", Text("1")}}}});
  Create();
  ShowFile("C:\\A.INI");
  ASSERT_STREQ(pchCurrentWindow, "C:\\A.INI");
  ASSERT_TRUE(PumpUntil([] { return PlatCtlListItems(hwndAppListbox) == std::vector<std::string>{"First"}; }));

  // The file is changed through a second handle, behind the window's back, and closed again so
  // that the change is there for the refresh to read.
  HINI hini = PrfOpenProfile(0, "C:\\A.INI");
  ASSERT_NE(hini, 0);
  ASSERT_TRUE(PrfWriteProfileString(hini, "Second", "Key", "2"));
  PrfCloseProfile(hini);
  ASSERT_TRUE(PlatDriverChooseMenu(hwndFrame, INI_CMD_REFRESH));
  EXPECT_TRUE(PumpUntil([] { return PlatCtlListItems(hwndAppListbox).size() == 2; }));
  Settle();

  // Entry 1 is the user profile, shown before.
  ASSERT_EQ(RecallItems().size(), 2u);
  EXPECT_EQ(RecallItems()[1], "C:\\OS2\\OS2.INI");
  // Choosing an entry opens its file and moves it to the front, so the two entries change places.
  ASSERT_TRUE(PlatDriverChooseMenu(hwndFrame, INI_CMD_RECALL + 1));
  Settle();
  EXPECT_EQ(hiniCurrent, HINI_USERPROFILE);
  EXPECT_EQ(RecallItems(), (std::vector<std::string>{"C:\\OS2\\OS2.INI", "C:\\A.INI"}));
  EXPECT_EQ(PlatDriverWindowText(hwndFrame), "Veltrane - V3.3g - File is C:\\OS2\\OS2.INI");

  // The system profile and back; asking for the shown one does nothing.
  ASSERT_TRUE(PlatDriverChooseMenu(hwndFrame, INI_CMD_SYSTEM_INI));
  Settle();
  EXPECT_EQ(hiniCurrent, HINI_SYSTEMPROFILE);
  EXPECT_STREQ(pchOldWindow, "C:\\OS2\\OS2.INI");
  // If the profile already shown were opened again, pchOldWindow would now name the system profile
  // instead of the user profile.
  ASSERT_TRUE(PlatDriverChooseMenu(hwndFrame, INI_CMD_SYSTEM_INI));
  Settle();
  EXPECT_STREQ(pchOldWindow, "C:\\OS2\\OS2.INI");
}

TEST_F(IniMainWindowTest, ASelectionWhileWorkersRunIsUndone) {
  WriteProfile("A.INI", {{"One", {{"K", Text("1")}}}, {"Two", {{"K", Text("2")}}}});
  Create();
  ShowFile("C:\\A.INI");
  ASSERT_TRUE(PumpUntil([] { return PlatCtlListItems(hwndAppListbox).size() == 2; }));
  ASSERT_TRUE(PlatCtlUserSelectItem(hwndAppListbox, 0, FALSE));
  // Waits until the first selection has been handled, because that is the one the undo has to
  // return to.
  ASSERT_TRUE(PumpUntil([] { return sOldAppSelect == 0; }));
  PlatDriverClearBeeps();
  // The selection is made and handled while the count says a worker runs. The list must fall back
  // to item 0, the remembered index must stay 0, and a beep must sound.
  sThreadCount = 1;
  ASSERT_TRUE(PlatCtlUserSelectItem(hwndAppListbox, 1, FALSE));
  Pump();
  sThreadCount = 0;
  EXPECT_EQ(sOldAppSelect, 0);
  EXPECT_EQ(PlatCtlListSelection(hwndAppListbox), std::vector<LONG>{0});
  auto beeps = PlatDriverBeeps();
  EXPECT_NE(std::find(beeps.begin(), beeps.end(), WA_ERROR), beeps.end());
}

TEST_F(IniMainWindowTest, SafeModeWritesNothingInTheWriteTest) {
  fSafe = TRUE;
  Create();
  PrfTestFailWrites(1);
  WinSendMsg(hwndMain, INI_MSG_WRITETEST, MPVOID, MPVOID);
  Pump();
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
  // The one failing write is still waiting: nothing was written.
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "Probe", "Key", "x"));
  PrfTestFailWrites(0);

  fSafe = FALSE;
  WinSendMsg(hwndMain, INI_MSG_WRITETEST, MPVOID, MPVOID);
  ULONG size = 0;
  // Outside Safe Mode the test entry is written and taken out again, so its application must be
  // gone from both profiles.
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "XXXX", nullptr, &size));
  EXPECT_FALSE(PrfQueryProfileSize(HINI_SYSTEMPROFILE, "XXXX", nullptr, &size));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniMainWindowTest, TheFirstFillsShowTheMainWindow) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_Colors", "Background", "204 204 204"));
  Create();
  // The window stays hidden until its lists have been filled the first time, so this waits for the
  // flag instead of testing it at once.
  EXPECT_TRUE(PumpUntil([] { return fMainVisible == TRUE; }));
  EXPECT_TRUE(WinIsWindowVisible(hwndFrame));
  for (HWND pane : {hwndAppFrame, hwndKeyFrame, hwndMLEFrame}) EXPECT_TRUE(WinIsWindowVisible(pane));
}

TEST_F(IniMainWindowTest, TheSampleDesktopShowsItsApplications) {
  // SetUp has already opened a pair in this directory. It is dropped before the sample replaces it
  // and once more after the build, so that IniGetUserSystem picks up the sample's files.
  PrfTestForgetPair();
  std::string error;
  ASSERT_TRUE(fixture::BuildSampleDesktop(dir_, &error, 0)) << error;
  PrfTestForgetPair();
  ASSERT_EQ(IniGetUserSystem(), 0u);
  EXPECT_STREQ(prfproMain.pszUserName, fixture::kSampleUserIni);
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", "-1"));
  // The logo settings SetUp wrote went into the earlier user profile, so they are written again
  // for the sample's; Create counts on ending the logo itself.
  LONG logo = 1;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Display Initial Logo", &logo, 4));
  Create();
  ASSERT_TRUE(PumpUntil([] { return fMainVisible == TRUE; }));
  Settle();
  std::vector<std::string> apps = PlatCtlListItems(hwndAppListbox);
  for (PCSZ app : {"PM_ControlPanel", "PM_Colors", "PM_National", "PM_Workplace:Location"})
    EXPECT_NE(std::find(apps.begin(), apps.end(), app), apps.end()) << app;
  ULONG size = 0;
  EXPECT_TRUE(PrfQueryProfileSize(HINI_SYSTEMPROFILE, "PM_SPOOLER_PRINTER", nullptr, &size));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/DESKTOP/OS!2 System/System Setup"));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniMainWindowTest, TheSizeResultIsShownUnlessCancelledAndTheCountAlwaysDrops) {
  Create();
  struct Case {
    ULONG code;
    BOOL escape;
    bool box;
  };
  for (const Case& c : {Case{0, FALSE, true}, Case{0, TRUE, false}}) {
    SCOPED_TRACE(c.escape);
    auto* request = static_cast<OPREQUEST*>(IniCalloc(1, sizeof(OPREQUEST), 0));
    ASSERT_NE(request, nullptr);
    std::snprintf(request->Text, sizeof request->Text, "Application PM_Colors");
    request->Size = 1234;
    // Stands for the worker that would have sent the result. The handler has to bring the count
    // down to 0 whether or not it shows the box.
    sThreadCount = 1;
    fESCHit = c.escape;
    if (c.box) PlatDriverExpectMessageBox("Characters", MBID_OK);
    // The driver keeps the boxes of earlier passes, so only the increase is checked.
    size_t before = PlatDriverMessageBoxes().size();
    // The request goes to the window with this message, and the test does not touch or free it
    // afterwards.
    WinPostMsg(hwndMain, WM_USER + 8, MPFROMSHORT(static_cast<USHORT>(c.code)), MPFROMP(request));
    Pump();
    EXPECT_EQ(sThreadCount, 0);
    auto boxes = PlatDriverMessageBoxes();
    ASSERT_EQ(boxes.size(), before + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(boxes.back().text, "Application PM_Colors\nis 1234 Characters");
      EXPECT_TRUE(boxes.back().style & MB_WARNING);
    }
  }
  // TearDown does not reset this flag, so it is cleared here for the tests that follow.
  fESCHit = FALSE;
}

TEST_F(IniMainWindowTest, AFindEndingWithoutAHitSaysSoUnlessCancelled) {
  Create();
  struct Case {
    USHORT found, cancelled;
    bool box;
  };
  // Only a search that neither found anything nor was cancelled shows the box.
  for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}}) {
    // Gives each case a number of its own in the trace: 0, 2 and 1.
    SCOPED_TRACE(c.found * 2 + c.cancelled);
    sThreadCount = 1;
    if (c.box) PlatDriverExpectMessageBox("Search Argument Not Found", MBID_OK);
    size_t before = PlatDriverMessageBoxes().size();
    WinPostMsg(hwndMain, WM_USER + 17, MPFROMSHORT(0), MPFROM2SHORT(c.found, c.cancelled));
    Pump();
    EXPECT_EQ(sThreadCount, 0);
    EXPECT_EQ(PlatDriverMessageBoxes().size(), before + (c.box ? 1 : 0));
  }
}

TEST_F(IniMainWindowTest, WorkerRequestsAreDoneAndAlwaysAnswered) {
  Create();
  SENDREQUEST request{};
  // Created unposted, so a successful wait later can only mean that the window answered. The
  // request lives on the stack, which works because Pump handles the message before the test goes
  // on.
  ASSERT_EQ(DosCreateEventSem(nullptr, &request.hev, 0, FALSE), 0u);

  // WM_USER+29: the worker's box goes and the arrow comes back.
  ULONG flags = FCF_TITLEBAR;
  HWND box = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "Working", 0, 0, 0, nullptr);
  ASSERT_NE(box, 0u);
  // Without the wait pointer set first, finding the arrow afterwards would prove nothing.
  IniUtilSetWaitPointer();
  request.mp1 = MPFROMHWND(box);
  WinPostMsg(hwndMain, WM_USER + 29, MPFROMP(&request), MPVOID);
  Pump();
  EXPECT_FALSE(WinIsWindow(habMain, box));
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
  // A timeout of 0 does not wait, so the result is 0 only if the semaphore is already posted. A
  // worker blocked on it would otherwise hang.
  EXPECT_EQ(DosWaitEventSem(request.hev, 0), 0u);

  // WM_USER+32: the message goes on to the window the request names.
  ULONG posts = 0;
  // Needed before the second request: the semaphore is still posted from the first and would pass
  // the next check by itself.
  DosResetEventSem(request.hev, &posts);
  request.hwnd = hwndDataMLE;
  request.mp1 = MPVOID;
  WinSetWindowText(hwndDataMLE, "kept");
  WinPostMsg(hwndMain, WM_USER + 32, MPFROMP(&request), MPVOID);
  Pump();
  EXPECT_EQ(DosWaitEventSem(request.hev, 0), 0u);
  EXPECT_EQ(PlatCtlMleText(hwndDataMLE), "kept");
  DosCloseEventSem(request.hev);
}

TEST_F(IniMainWindowTest, ACompareDeletesItsTemporaryEAFilesButNeverTheShownOne) {
  WriteProfile("T1.EA", {{"EA Control", {{"Type", Text("1")}}}});
  WriteProfile("T2.EA", {{"EA Control", {{"Type", Text("1")}}}});
  Create();
  ShowFile("C:\\T2.EA");
  ASSERT_STREQ(pchCurrentWindow, "C:\\T2.EA");

  fEAKeepTemp = 1;
  // With the keep option on, the file stays.
  IniDispDeleteCompareFiles(hwndMain, "C:\\T1.EA", nullptr);
  EXPECT_TRUE(std::filesystem::exists(Host("T1.EA")));
  fEAKeepTemp = 0;
  // T2.EA is the shown file, given here in other letter case, so the comparison with the shown
  // name has to ignore case.
  IniDispDeleteCompareFiles(hwndMain, "C:\\T1.EA", "c:\\t2.ea");
  EXPECT_FALSE(std::filesystem::exists(Host("T1.EA")));
  EXPECT_TRUE(std::filesystem::exists(Host("T2.EA")));
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());

  PlatDriverExpectMessageBox("Could Not Delete", MBID_OK);
  // Error 2 is the system's code for a file not found. The failure is shown in a box, and the null
  // second name adds no box of its own.
  IniDispDeleteCompareFiles(hwndMain, "C:\\GONE.EA", nullptr);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could Not Delete C:\\GONE.EA because of Error = 2");
}

// Names longer than any text buffer of the panes reach the lookups whole
// through the real dispatcher: the selected application's keys fill the
// Keys pane, and the selected key's value the value pane.
TEST_F(IniMainWindowTest, LongSelectedNamesReachTheirLookupsWhole) {
  const std::string app(2000, 'a');
  const std::string key(1500, 'k');
  WriteProfile("LONG.INI", {{app, {{key, Text("VALUE")}}}});
  Create();
  ShowFile("C:\\LONG.INI");
  // The test selects nothing itself: the fill of the applications selects the first one, whose
  // keys then fill this pane, and the same goes on to the value.
  ASSERT_TRUE(PumpUntil([&] { return PlatCtlListItems(hwndKeyListbox) == std::vector<std::string>{key}; }));
  ASSERT_NE(pchAppSelect, nullptr);
  EXPECT_EQ(std::string(pchAppSelect), app);
  ASSERT_TRUE(PumpUntil([&] { return pchKeySelect != nullptr && std::string(pchKeySelect) == key; }));
  Settle();
  ASSERT_NE(pchMLEBuffer, nullptr);
  // The length counts the terminating zero, so 5 letters give 6 bytes. Both strings are built with
  // an explicit length, as they would otherwise stop at the zero.
  EXPECT_EQ(std::string(pchMLEBuffer, ulMLEBufferLength), std::string("VALUE\0", 6));
}

}  // namespace
