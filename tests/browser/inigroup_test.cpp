// Groups and the size calculation: the groups application read at open
// (valid, damaged, in Safe Mode) and the menu items it gives, the groups
// dialog driven as a user drives it and the file it writes, and the sizes
// of files, applications and groups against an independent count of the
// layout's records. The test thread is the window thread; a second thread
// acts as the user while the groups dialog runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "browser/inibox.h"
#include "browser/inicmd.h"
#include "browser/inidisp.h"
#include "browser/inigroup.h"
#include "browser/inisize.h"
#include "core/inidump.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/support/apptest.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Bytes;
using fixture::Text;

// What the size worker handed back.
struct SizeEnd {
  bool done = false;
  ULONG result = 0;
  std::string text;
  ULONG size = 0;
};
SizeEnd gSize;
bool gDispatcherEnd = false;  // WM_USER+8 goes to the program's own dispatcher

MRESULT GroupTestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= INI_MSG_LISTBEGIN && msg <= INI_MSG_VALUEEND && msg != INI_MSG_SIZERESULT)
    return IniBoxFillMessage(hwnd, msg, mp1, mp2);
  // A worker's failure waits for the dump, which these tests leave out.
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == 66) {
    DosPostEventSem(hevDumpWorking);
    return 0;
  }
  if (msg == INI_MSG_SIZERESULT && gDispatcherEnd) {
    gSize.done = true;
    return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
  }
  if (msg == INI_MSG_SIZERESULT) {
    auto* request = static_cast<OPREQUEST*>(PVOIDFROMMP(mp2));
    gSize.result = SHORT1FROMMP(mp1);
    if (request != nullptr) {
      gSize.text = request->Text;
      gSize.size = request->Size;
      if (request->hwndWorking != 0) WinDestroyWindow(request->hwndWorking);
    }
    IniFree(request);
    IniUtilResetPointer();
    --sThreadCount;
    gSize.done = true;
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

Bytes Count(ULONG value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

class IniGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("groups");
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    Write("OS2.INI", {{"PM_Colors", {{"Window", Text("255")}}}});
    Write("OS2SYS.INI", {{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}}});
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 10000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    ASSERT_TRUE(PlatCtlRegisterClasses());
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevKeyFull, 0, TRUE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevMLEFull, 0, TRUE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevDoingOutput, 0, TRUE), NO_ERROR);  // no pane output
    ASSERT_EQ(IniGetUserSystem(), 0u);
    WinRegisterClass(habMain, "GroupTestMain", GroupTestMain, 0, 0);
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Veltrane", 0, 0, 0, 600, 400, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(WinLoadMenu(hwndFrame, RES_PROGRAM, 2), 0u);
    hwndMain = WinCreateWindow(hwndFrame, "GroupTestMain", "", 0, 0, 0, 600, 400, hwndFrame, HWND_TOP, FID_CLIENT,
                               nullptr, nullptr);
    hwndPost = hwndMain;
    fSafe = FALSE;
    fNameAlpha = 0;
    fMainVisible = FALSE;
    fOptionDispLoad = 0;
    fOptionDispSize = 0;
    fOptionAskDel = 0;
    fFileType = 1;
    sThreadCount = 0;
    gSize = SizeEnd{};
    gDispatcherEnd = false;
    apptest::ResetErrors();
  }

  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    if (hiniCurrent != 0) IniClosePrf(hiniCurrent);
    hiniCurrent = 0;
    IniFree(pgrMain);
    pgrMain = nullptr;
    sGroupCount = 0;
    IniFree(pchAppSelect);
    pchAppSelect = nullptr;
    fSafe = FALSE;
    apptest::ResetErrors();
    WinDestroyWindow(hwndFrame);
    hwndFrame = hwndMain = hwndPost = 0;
    DosCloseMutexSem(hmtxStringDialog);
    hmtxStringDialog = 0;
    DosCloseEventSem(hevDumpWorking);
    DosCloseEventSem(hevKeyFull);
    DosCloseEventSem(hevMLEFull);
    DosCloseEventSem(hevDoingOutput);
    hevDumpWorking = hevKeyFull = hevMLEFull = hevDoingOutput = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    unsetenv("OS2_DRIVES");
  }

  void Write(const std::string& name, const std::vector<AppSpec>& apps, const fixture::BuildOptions& options = {}) {
    fixture::WriteFileBytes(dir_ + "/" + name, fixture::BuildProfile(apps, options));
  }

  // Shows C:\A.INI as the file cycle does, groups included.
  void Show(const std::vector<AppSpec>& apps, const fixture::BuildOptions& options = {}) {
    Write("A.INI", apps, options);
    hiniCurrent = IniOpenPrf("C:\\A.INI");
    ASSERT_NE(hiniCurrent, 0u);
    EXPECT_EQ(IniGroupFill(1), 0u);
  }

  // The groups application as "key=value" lines (GroupCount as a number).
  static std::vector<std::string> Groups() {
    std::vector<std::string> out;
    char keys[8192] = {};
    ULONG size = sizeof keys;
    if (!PrfQueryProfileData(hiniCurrent, INI_GROUPS_APP, nullptr, keys, &size)) return out;
    for (char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
      char value[512] = {};
      ULONG n = sizeof value;
      PrfQueryProfileData(hiniCurrent, INI_GROUPS_APP, key, value, &n);
      if (std::strcmp(key, INI_GROUPS_COUNT) == 0) {
        ULONG count = 0;
        std::memcpy(&count, value, 4);
        out.push_back(std::string(key) + "=" + std::to_string(count) + "/" + std::to_string(n));
      } else {
        EXPECT_EQ(std::strlen(value) + 1, n) << key;  // text with its zero
        out.push_back(std::string(key) + "=" + value);
      }
    }
    return out;
  }

  static HWND Menu() { return WinWindowFromID(hwndFrame, FID_MENU); }

  static std::vector<std::string> MenuItems(USHORT base) {
    std::vector<std::string> items;
    for (int i = -1; i < INI_GROUP_MAX; ++i) {
      USHORT id = static_cast<USHORT>(base + i);
      if (PlatDriverMenuHasItem(Menu(), id)) items.push_back(std::to_string(id) + " " + PlatDriverMenuItemText(Menu(), id));
    }
    return items;
  }

  // Runs the groups dialog on this thread while the script acts as the
  // user from another one, once the dialog has loaded its list.
  static ULONG RunGroups(const std::function<void(HWND)>& script) {
    std::thread user([&] {
      HWND dlg = PlatDriverWaitDialog(INI_DLG_GROUPS, 10000);
      if (dlg == 0) return;
      if (!PlatDriverWaitFor([&] { return WinWindowFromID(dlg, FID_MENU) != 0 || !WinIsWindow(0, dlg); }, 10000)) return;
      PlatDriverWaitIdle(dlg, 10000);
      if (WinIsWindow(0, dlg)) script(dlg);
    });
    ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, IniGroupDlgProc, RES_PROGRAM, INI_DLG_GROUPS, nullptr);
    user.join();
    return result;
  }

  // User steps (from the script's thread); each waits until the dialog
  // has dealt with it.
  static void Choose(HWND dlg, USHORT id) {
    PlatDriverChooseMenu(dlg, id);
    PlatDriverWaitIdle(dlg, 10000);
  }
  static void Click(HWND dlg, LONG index) {
    PlatCtlUserSelectItem(WinWindowFromID(dlg, INI_GROUPS_LISTBOX), index, FALSE);
    PlatDriverWaitIdle(dlg, 10000);
  }
  static void Press(HWND dlg, ULONG id) { PlatDriverPressButton(dlg, id); }
  static std::vector<LONG> Selection(HWND dlg) { return PlatCtlListSelection(WinWindowFromID(dlg, INI_GROUPS_LISTBOX)); }

  // Answers the next string dialog with a name.
  static void Name(const std::string& text) {
    PlatDriverExpectDialog(INI_DLG_STRING, [=](HWND dlg) {
      WinSetDlgItemText(dlg, INI_STRING_ENTRY, text.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }

  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const PlatMsgBoxRecord& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // Runs one size request to its end, taking the window's messages.
  static SizeEnd Size(OPREQUEST request) {
    gSize = SizeEnd{};
    auto* copy = static_cast<OPREQUEST*>(IniCalloc(1, sizeof(OPREQUEST), 0));
    *copy = request;
    EXPECT_EQ(IniCalcSize(copy), 0u);
    for (int i = 0; i < 100000 && !gSize.done; ++i) {
      PlatDriverPump();
      if (!gSize.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(gSize.done);
    EXPECT_EQ(sThreadCount, 0);
    // The worker reports a failure after it has handed its end to the
    // window: the request is over once every worker has ended.
    APIRET rc = NO_ERROR;
    for (int i = 0; i < 100000; ++i) {
      TID any = 0;
      while ((rc = DosWaitThread(&any, DCWW_NOWAIT)) == NO_ERROR) any = 0;
      if (rc == ERROR_INVALID_THREADID) break;
      if (PlatDriverPump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rc, ERROR_INVALID_THREADID);
    return gSize;
  }

  std::string dir_;
};

// The apps used by most dialog tests, in list order 0, 1, 2.
const std::vector<AppSpec> kThree = {
    {"Net", {{"A", Text("1")}}}, {"Print", {{"B", Text("2")}}}, {"Fonts", {{"C", Text("3")}}}};

// ---- Reading at open, menus ------------------------------------------------------

TEST_F(IniGroupTest, MenusFollowTheGroupsOfTheOpenedFile) {
  // No groups: no items.
  Show(kThree);
  EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty());
  IniClosePrf(hiniCurrent);

  // One group: only its own item, no "All Groups".
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(1)}, {"Group000", Text("Net")}}}, kThree[0]});
  EXPECT_EQ(MenuItems(INI_GROUP_SIZE_BASE), (std::vector<std::string>{"1010 Net"}));
  EXPECT_EQ(MenuItems(INI_GROUP_COPY_BASE), (std::vector<std::string>{"1110 Net"}));
  EXPECT_EQ(MenuItems(INI_GROUP_MOVE_BASE), (std::vector<std::string>{"1210 Net"}));
  IniClosePrf(hiniCurrent);

  // Ninety groups, stored out of order: "All Groups" first, each name in
  // the slot its key names, and nothing reaches 1100 or 1200.
  std::vector<fixture::KeySpec> keys;
  for (int i = 89; i >= 0; --i) {
    char key[16];
    std::snprintf(key, sizeof key, "Group%03d", i);
    keys.push_back({key, Text("G" + std::to_string(i))});
  }
  keys.push_back({"GroupCount", Count(90)});
  Show({{INI_GROUPS_APP, keys}});
  ASSERT_EQ(sGroupCount, 90);
  std::vector<std::string> size = MenuItems(INI_GROUP_SIZE_BASE);
  ASSERT_EQ(size.size(), 91u);
  EXPECT_EQ(size[0], "1009 All Groups");
  EXPECT_EQ(size[1], "1010 G0");
  EXPECT_EQ(size[90], "1099 G89");
  EXPECT_FALSE(PlatDriverMenuItemText(Menu(), 1100).empty());  // Copy Entire File is still itself
  EXPECT_EQ(PlatDriverMenuItemText(Menu(), 1100).find("G"), std::string::npos);
  EXPECT_EQ(MenuItems(INI_GROUP_MOVE_BASE).back(), "1299 G89");

  // Another file replaces the items.
  IniClosePrf(hiniCurrent);
  Show(kThree);
  EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty());
  EXPECT_FALSE(PlatDriverMenuHasItem(Menu(), 1009));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniGroupTest, DamagedGroupDataIsDeletedWithAMessage) {
  struct Case {
    const char* what;
    std::vector<fixture::KeySpec> keys;
  } cases[] = {
      {"no count", {{"Group000", Text("Net")}}},
      {"count 0", {{"GroupCount", Count(0)}, {"Group000", Text("Net")}}},
      {"count above 90", {{"GroupCount", Count(91)}, {"Group000", Text("Net")}}},
      {"huge count", {{"GroupCount", Count(0xFFFFFFFFu)}, {"Group000", Text("Net")}}},
      {"short count", {{"GroupCount", Bytes{1, 0}}, {"Group000", Text("Net")}}},
      {"missing name", {{"GroupCount", Count(2)}, {"Group000", Text("Net")}, {"ItemNet000", Text("Net")}}},
      {"bad group key", {{"GroupCount", Count(1)}, {"Group000", Text("Net")}, {"Group00", Text("x")}}},
      {"empty name", {{"GroupCount", Count(1)}, {"Group000", Text("")}}},
      {"name too long", {{"GroupCount", Count(1)}, {"Group000", Text(std::string(51, 'n'))}}},
  };
  for (const auto& c : cases) {
    PlatDriverExpectMessageBox("The Group Information is invalid and has been deleted", MBID_OK);
    Show({{INI_GROUPS_APP, c.keys}, kThree[0]});
    EXPECT_EQ(sGroupCount, 0) << c.what;
    EXPECT_EQ(Groups(), std::vector<std::string>{}) << c.what;
    EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty()) << c.what;
    EXPECT_EQ(fSysLogErr, 0u) << c.what;
    IniClosePrf(hiniCurrent);
    hiniCurrent = 0;
  }
  EXPECT_EQ(Boxes().size(), std::size(cases));

  // A key numbered past the count is passed over.
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(1)}, {"Group000", Text("Net")}, {"Group005", Text("x")}}}});
  EXPECT_EQ(sGroupCount, 1);
  EXPECT_EQ(Boxes().size(), std::size(cases));
}

TEST_F(IniGroupTest, SafeModeLeavesDamagedDataAndShowsNoGroupItems) {
  fSafe = TRUE;
  PlatDriverExpectMessageBox("The Group Information is invalid", MBID_OK);
  Show({{INI_GROUPS_APP, {{"Group000", Text("Net")}}}});
  EXPECT_EQ(Groups(), (std::vector<std::string>{"Group000=Net"}));
  IniClosePrf(hiniCurrent);
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(2)}, {"Group000", Text("Net")}, {"Group001", Text("Print")}}}});
  EXPECT_EQ(sGroupCount, 2);
  EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty());
  EXPECT_TRUE(MenuItems(INI_GROUP_COPY_BASE).empty());
}

TEST_F(IniGroupTest, ItemKeysMatchTheWholeGroupName) {
  EXPECT_TRUE(IniGroupIsItemOf("ItemNet000", "Net"));
  EXPECT_TRUE(IniGroupIsItemOf("ItemNet123", "Net"));
  EXPECT_FALSE(IniGroupIsItemOf("ItemNetwork000", "Net"));
  EXPECT_FALSE(IniGroupIsItemOf("ItemNet0000", "Net"));
  EXPECT_FALSE(IniGroupIsItemOf("Itemnet000", "Net"));
  EXPECT_FALSE(IniGroupIsItemOf("ItemNet00x", "Net"));
  EXPECT_FALSE(IniGroupIsItemOf("ItemNet00", "Net"));
  EXPECT_EQ(IniGroupKeyIndex("Group007", 8), 7);
  EXPECT_EQ(IniGroupKeyIndex("Group008", 8), -1);
  EXPECT_EQ(IniGroupKeyIndex("Group0x8", 8), -1);
  EXPECT_EQ(IniGroupKeyIndex("Group08", 8), -2);
  EXPECT_EQ(IniGroupKeyIndex("Group0008", 8), -2);
}

// ---- The groups dialog -------------------------------------------------------------

TEST_F(IniGroupTest, GroupsAreCreatedFilledAndWrittenWithTheListPositions) {
  Show(kThree);
  Name("Net");
  Name("Print");
  ULONG result = RunGroups([](HWND dlg) {
    // The menu bar is where a user finds it: across the top, under the title.
    HWND bar = WinWindowFromID(dlg, FID_MENU);
    HWND title = WinWindowFromID(dlg, FID_TITLEBAR);
    ASSERT_NE(bar, 0u);
    SWP sd, sb, st;
    WinQueryWindowPos(dlg, &sd);
    WinQueryWindowPos(bar, &sb);
    WinQueryWindowPos(title, &st);
    EXPECT_TRUE(WinIsWindowVisible(bar));
    EXPECT_GT(sb.cx, sd.cx / 2);
    EXPECT_GT(sb.cy, 0);
    EXPECT_EQ(sb.y + sb.cy, st.y);
    HWND list = WinWindowFromID(dlg, 502);
    SWP sl;
    WinQueryWindowPos(list, &sl);
    EXPECT_LE(sl.y + sl.cy, sb.y);
    Choose(dlg, INI_GROUPS_ADD);  // Net, shown
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - Net");
    Click(dlg, 0);
    Click(dlg, 2);
    Choose(dlg, INI_GROUPS_ADD);  // Print, shown and empty
    EXPECT_TRUE(Selection(dlg).empty());
    Click(dlg, 2);
    Choose(dlg, INI_GROUPS_FIRST + 0);
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{0, 2}));
    Choose(dlg, INI_GROUPS_FIRST + 1);
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{2}));
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"LastPrint=Print", "Group000=Net", "ItemNet000=Net",
                                                "ItemNet002=Fonts", "Group001=Print", "ItemPrint002=Fonts",
                                                "GroupCount=2/4"}));
  // The menus have the new groups.
  EXPECT_EQ(MenuItems(INI_GROUP_SIZE_BASE), (std::vector<std::string>{"1009 All Groups", "1010 Net", "1011 Print"}));
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(pgiMain, nullptr);
  EXPECT_EQ(hwndLoad, 0u);

  // Read back: the dialog shows the last group and its applications.
  result = RunGroups([](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - Print");
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{2}));
    Choose(dlg, INI_GROUPS_ALL);
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - All");
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{0, 2}));
    Press(dlg, DID_OK);  // nothing changed: nothing written
  });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Groups().front(), "LastPrint=Print");
}

TEST_F(IniGroupTest, RefusedNamesLeaveEverythingAsItWas) {
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(1)}, {"Group000", Text("Net")}}}, kThree[0]});
  std::vector<std::string> before = Groups();
  Name("all");
  Name("ALL");
  Name("net");
  Name("");
  PlatDriverExpectMessageBox("ALL is not allowed as a Group Name", MBID_OK);
  PlatDriverExpectMessageBox("ALL is not allowed as a Group Name", MBID_OK);
  PlatDriverExpectMessageBox("You must select a unique Group Name", MBID_OK);
  PlatDriverExpectMessageBox("You must specify a Name for the Group", MBID_OK);
  ULONG result = RunGroups([](HWND dlg) {
    for (int i = 0; i < 4; ++i) Choose(dlg, INI_GROUPS_ADD);
    EXPECT_FALSE(PlatDriverMenuHasItem(WinWindowFromID(dlg, FID_MENU), INI_GROUPS_FIRST + 1));
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(Groups(), before);
  EXPECT_EQ(Boxes().size(), 4u);
}

TEST_F(IniGroupTest, AnApplicationBelongsToAtMostFiveGroups) {
  std::vector<fixture::KeySpec> keys = {{"GroupCount", Count(6)}};
  for (int i = 0; i < 6; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "Group%03d", i);
    keys.push_back({key, Text("G" + std::to_string(i))});
    if (i < 5) keys.push_back({"ItemG" + std::to_string(i) + "000", Text("Net")});
  }
  keys.push_back({"LastG5", Text("G5")});
  Show({{INI_GROUPS_APP, keys}, kThree[0], kThree[1]});
  PlatDriverExpectMessageBox("Item can only be in 5 Groups\nNet", MBID_OK);
  RunGroups([](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - G5");
    Click(dlg, 1);  // the group list holds the groups application too: Net is 1
    EXPECT_TRUE(Selection(dlg).empty());
    Press(dlg, DID_CANCEL);
  });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(PlatDriverMessageBoxes()[0].style & MB_ERROR, static_cast<ULONG>(MB_ERROR));
}

TEST_F(IniGroupTest, InTheAllViewOneGroupTakesTheItemAndTwoGroupsAsk) {
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(1)}, {"Group000", Text("Net")}}}, kThree[0], kThree[1], kThree[2]});
  RunGroups([](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - All");
    Click(dlg, 1);  // Net into Net, without asking
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(Groups(), (std::vector<std::string>{"Group000=Net", "ItemNet001=Net", "GroupCount=1/4"}));

  // Two groups: the choice dialog offers both (the second added in the
  // dialog), a cancel there deselects with a message. The groups
  // application was written anew, so it is now the last application.
  Name("Print");
  std::vector<std::string> offered;
  PlatDriverExpectDialog(INI_DLG_SELGROUP, [&](HWND dlg) {
    offered = PlatCtlListItems(WinWindowFromID(dlg, INI_SELGROUP_LISTBOX));
    EXPECT_EQ(PlatDriverWindowText(dlg), "Select Group for Print");
    PlatCtlUserSelectItem(WinWindowFromID(dlg, INI_SELGROUP_LISTBOX), 1, FALSE);
  });
  PlatDriverExpectDialog(INI_DLG_SELGROUP, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  PlatDriverExpectMessageBox("You must select a Group for the Item\nFonts", MBID_OK);
  PlatDriverExpectMessageBox("The Application will be Removed from All Groups", MBID_OK);
  ULONG result = RunGroups([](HWND dlg) {
    Choose(dlg, INI_GROUPS_ADD);
    Choose(dlg, INI_GROUPS_ALL);
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{0}));
    Click(dlg, 1);  // Print: Print chosen
    Click(dlg, 2);  // Fonts: cancelled
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{0, 1}));
    Click(dlg, 0);  // Net out of all groups, after the question
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{1}));
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(offered, (std::vector<std::string>{"Net", "Print"}));
  EXPECT_EQ(Groups(), (std::vector<std::string>{"Group000=Net", "Group001=Print", "ItemPrint001=Print",
                                                "GroupCount=2/4"}));
}

TEST_F(IniGroupTest, DeletingTheLastGroupRemovesTheApplicationAndTheItems) {
  Show({{INI_GROUPS_APP, {{"GroupCount", Count(1)}, {"Group000", Text("Net")}, {"ItemNet001", Text("Net")},
                          {"LastNet", Text("Net")}}},
        kThree[0]});
  EXPECT_EQ(MenuItems(INI_GROUP_SIZE_BASE).size(), 1u);
  fOptionAskDel = 1;
  PlatDriverExpectMessageBox("You must Delete Groups one at a time", MBID_OK);
  PlatDriverExpectMessageBox("Are you sure you want to Delete the Current Group?", MBID_CANCEL);
  PlatDriverExpectMessageBox("Are you sure you want to Delete the Current Group?", MBID_OK);
  ULONG result = RunGroups([](HWND dlg) {
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{1}));
    Choose(dlg, INI_GROUPS_DELETE);  // asked, cancelled
    Choose(dlg, INI_GROUPS_DELETE);
    EXPECT_EQ(PlatDriverWindowText(dlg), "Group - All");
    EXPECT_TRUE(Selection(dlg).empty());
    Choose(dlg, INI_GROUPS_DELETE);  // all shown
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(Groups().empty());
  EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty());
  EXPECT_EQ(sGroupCount, 0);
}

TEST_F(IniGroupTest, SafeModeAcceptsChangesAndWritesNothing) {
  fSafe = TRUE;
  Show(kThree);
  Name("Net");
  ULONG result = RunGroups([](HWND dlg) {
    Choose(dlg, INI_GROUPS_ADD);
    Click(dlg, 0);
    EXPECT_EQ(Selection(dlg), (std::vector<LONG>{0}));
    Press(dlg, DID_OK);
  });
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Groups().empty());
  EXPECT_EQ(sGroupCount, 0);  // the added group went with the reload
  EXPECT_TRUE(MenuItems(INI_GROUP_SIZE_BASE).empty());
}

TEST_F(IniGroupTest, CancelDiscardsAddedGroupsAndSelectionsNeedAGroup) {
  Show(kThree);
  PlatDriverExpectMessageBox("At least one Group must be defined", MBID_OK);
  Name("Net");
  ULONG result = RunGroups([](HWND dlg) {
    Click(dlg, 0);
    EXPECT_TRUE(Selection(dlg).empty());
    Choose(dlg, INI_GROUPS_ADD);
    Press(dlg, DID_CANCEL);
  });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(sGroupCount, 0);
  EXPECT_TRUE(Groups().empty());

  // A file without applications has nothing to group.
  IniClosePrf(hiniCurrent);
  Show({});
  PlatDriverExpectMessageBox("There are no Applications in this INI file to assign to a group", MBID_OK);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniGroupDlgProc, RES_PROGRAM, INI_DLG_GROUPS, nullptr), 0u);
  EXPECT_EQ(sThreadCount, 0);
}

TEST_F(IniGroupTest, TheNinetyFirstGroupIsRefusedWithABeep) {
  std::vector<fixture::KeySpec> keys = {{"GroupCount", Count(90)}};
  for (int i = 0; i < 90; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "Group%03d", i);
    keys.push_back({key, Text("G" + std::to_string(i))});
  }
  Show({{INI_GROUPS_APP, keys}, kThree[0]});
  PlatDriverClearBeeps();
  RunGroups([](HWND dlg) {
    Choose(dlg, INI_GROUPS_ADD);  // no string dialog comes
    Press(dlg, DID_CANCEL);
  });
  EXPECT_EQ(PlatDriverBeeps(), (std::vector<ULONG>{WA_ERROR}));
  EXPECT_EQ(sGroupCount, 90);
}

// ---- Sizes ------------------------------------------------------------------------

// The bytes a packed layout-1 file of these applications takes, as the
// builder lays it out.
ULONG Packed(const std::vector<AppSpec>& apps) {
  std::vector<AppSpec> kept;
  for (const AppSpec& a : apps) {
    if (!a.keys.empty()) kept.push_back(a);
  }
  return static_cast<ULONG>(fixture::BuildProfile(kept).size());
}

TEST_F(IniGroupTest, SizesEqualTheRecordsOfThePackedLayout) {
  const std::vector<AppSpec> apps = {
      {"AB", {{"K", Text("ab")}, {"LL", {}}}},
      {"Empty", {}},
      {"PM_Colors", {{"Window", Text("255 255 255")}, {"Menu", Bytes(300, 7)}}},
  };
  // Gaps in the file are packed away by the layout: the size is that of
  // the packed records.
  fixture::BuildOptions gaps;
  gaps.gap = 13;
  Show(apps, gaps);

  OPREQUEST entire{};
  entire.EntireFile = 1;
  SizeEnd end = Size(entire);
  EXPECT_EQ(end.result, 0u);
  EXPECT_EQ(end.size, Packed(apps));
  EXPECT_EQ(end.text, "The Calculated Size for\nThe Entire File");

  IniFree(pchAppSelect);
  pchAppSelect = IniStrDup("AB", 0);
  OPREQUEST app{};
  app.Application = 1;
  end = Size(app);
  EXPECT_EQ(end.size, 20u + 23u + 29u + 27u);  // header, "AB", "K" with 3 bytes, "LL" with none
  EXPECT_EQ(end.size, Packed({apps[0]}));
  EXPECT_EQ(end.text, "The Calculated Size for\nThe Application AB");

  // An application without keys adds nothing.
  IniFree(pchAppSelect);
  pchAppSelect = IniStrDup("Empty", 0);
  EXPECT_EQ(Size(app).size, 20u);

  // The second layout's model.
  fFileType = 2;
  IniFree(pchAppSelect);
  pchAppSelect = IniStrDup("AB", 0);
  EXPECT_EQ(Size(app).size, 4u + 23u + 33u + 31u);
  fFileType = 1;
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniGroupTest, EmptyFilesAndTheSystemProfile) {
  Show({});
  OPREQUEST entire{};
  entire.EntireFile = 1;
  // The program's own end of the run shows the report.
  gDispatcherEnd = true;
  PlatDriverExpectMessageBox("The Calculated Size for\nThe Entire File\nis 20 Characters", MBID_OK);
  Size(entire);
  EXPECT_EQ(Boxes().size(), 1u);
  gDispatcherEnd = false;

  // The system profile is sized through its handle, whatever is shown.
  OPREQUEST system{};
  system.EntireFile = 1;
  system.hiniSize = HINI_SYSTEMPROFILE;
  SizeEnd end = Size(system);
  EXPECT_EQ(end.text, "The Calculated Size for\nThe System INI File");
  EXPECT_EQ(end.size, Packed({{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}}}));
  OPREQUEST user{};
  user.EntireFile = 1;
  user.hiniSize = HINI_USERPROFILE;
  end = Size(user);
  EXPECT_EQ(end.text, "The Calculated Size for\nThe User INI File");
  EXPECT_EQ(end.size, Packed({{"PM_Colors", {{"Window", Text("255")}}}}));
}

TEST_F(IniGroupTest, GroupSizesCountTheirItemsAndAllGroupsCountsEachApplicationOnce) {
  const AppSpec net = {"Net", {{"A", Text("1")}}};
  const AppSpec network = {"Network", {{"B", Text("22")}}};
  const AppSpec print = {"Print", {{"C", Text("333")}}};
  Show({{INI_GROUPS_APP,
         {{"GroupCount", Count(3)}, {"Group000", Text("Net")}, {"Group001", Text("Network")},
          {"Group002", Text("Print")}, {"ItemNet001", Text("Net")}, {"ItemNetwork002", Text("Network")},
          {"ItemPrint001", Text("Net")}, {"ItemPrint003", Text("Print")}, {"ItemNetwork001", Text("Net")}}},
        net, network, print});
  OPREQUEST group{};
  group.Group = 0;  // Net: not the items of Network
  SizeEnd end = Size(group);
  EXPECT_EQ(end.text, "The Calculated Size for\nThe Group Net");
  EXPECT_EQ(end.size, Packed({net}));
  group.Group = 2;
  EXPECT_EQ(Size(group).size, Packed({net, print}));

  OPREQUEST all{};
  all.AllGroups = 1;
  end = Size(all);
  EXPECT_EQ(end.text, "The Calculated Size for\nAll Groups");
  EXPECT_EQ(end.size, Packed({net, network, print}));

  // A group the file does not hold is a failure, reported: with no file
  // shown, the worker brings up the dump itself.
  group.Group = 7;
  PlatDriverExpectDialog(INI_DLG_DUMP, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  end = Size(group);
  EXPECT_EQ(end.result, 702u);
  EXPECT_NE(fSysLogErr, 0u);
}

TEST_F(IniGroupTest, TheProgressBoxGoesWithTheEnd) {
  fOptionDispSize = 1;
  Show(kThree);
  OPREQUEST entire{};
  entire.EntireFile = 1;
  SizeEnd end = Size(entire);
  EXPECT_EQ(end.size, Packed(kThree));
  EXPECT_EQ(PlatDriverFindWindow("", "Calculating Size"), 0u);
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

}  // namespace
