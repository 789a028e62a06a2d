// The toolbar: built from the default template and from a saved
// arrangement, a damaged saved file passed over, a press reaching its
// command, the answers to the toolbar's notices, Safe Mode's disabled
// buttons, the context menu's texts, and a picture for every button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/initools_bar.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_toolbar.h"
#include "platform/pm/windriver.h"
#include "tests/support/profilebuilder.h"

namespace {

// The window procedure has no link to the fixture object, so it records into these globals. Both
// lists grow together, one entry per command, and SetUp empties them.
std::vector<MPARAM> gCommands;  // mp2 of each WM_COMMAND, with the id in gIds
std::vector<USHORT> gIds;

// Plays the part of the program's client window: it passes the toolbar's notices on to
// IniToolNotify, records commands for the tests, and carries out the posted request to apply the
// menu rules.
MRESULT BarTestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CONTROL: {
      ULONG code = 0;
      return IniToolNotify(hwnd, mp1, mp2, &code);
    }
    case WM_COMMAND:
      gIds.push_back(SHORT1FROMMP(mp1));
      gCommands.push_back(mp2);
      return 0;
    case INI_MSG_TOOLBARRULES:
      IniSetMenus(hwndToolbar);
      // The flag stays set while a request is waiting and holds back further ones. If it were not
      // cleared here, later reloads would never get their rules.
      fToolbarRulesPosted = FALSE;
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Each test gets a running driver, a frame with an 800 by 500 client and an empty working
// directory, so no saved arrangement from another test can be picked up. The toolbar is left to
// the test, because some set fSafe or write a file before creating it.
class IniToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("toolbar");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);  // the saved arrangement lives here
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // The text is static because the two global pointers keep referring to it after SetUp has
    // returned; TearDown sets them back to null.
    static char title[] = "Veltrane";
    pchIniClass = pchMainClass = title;
    // The classes must be registered before the windows below are created from them.
    ASSERT_TRUE(PlatCtlRegisterClasses());
    WinRegisterClass(habMain, "BarTestMain", BarTestMain, 0, 0);
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Veltrane", 0, 0, 0, 800, 500, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndMain = WinCreateWindow(hwndFrame, "BarTestMain", "", WS_VISIBLE, 0, 0, 800, 500, hwndFrame, HWND_TOP,
                               FID_CLIENT, nullptr, nullptr);
    fSafe = FALSE;
    fMainVisible = FALSE;
    fToolbarRulesPosted = FALSE;
    gCommands.clear();
    gIds.clear();
  }
  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    // The bar goes first, while its parent window still exists. The windows then go before the
    // message queue, and the queue before the driver.
    IniToolDestroyBar();
    fSafe = FALSE;
    // The error state is global to the process, so it is cleared here to keep one test's error out
    // of the next.
    fSysLogErr = 0;
    sErrTraceNext = 0;
    IniErrorExit(0, 0);
    // Destroying the frame takes its client along, which is why both handles are zeroed without a
    // second call.
    WinDestroyWindow(hwndFrame);
    hwndFrame = hwndMain = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
  }

  static std::vector<USHORT> Ids() {
    std::vector<USHORT> ids;
    for (const PlatTbButton& b : PlatCtlToolbarButtons(hwndToolbar)) ids.push_back(b.id);
    return ids;
  }

  std::string dir_;
  std::string oldCwd_;
};

TEST_F(IniToolbarTest, TheDefaultTemplateGivesFortyButtonsWithTheirPictures) {
  ASSERT_EQ(IniToolCreateBar(), 0u);
  ASSERT_NE(hwndToolbar, 0u);
  std::vector<PlatTbButton> buttons = PlatCtlToolbarButtons(hwndToolbar);
  ASSERT_EQ(buttons.size(), 40u);
  EXPECT_EQ(buttons[0].id, 13001);
  EXPECT_EQ(buttons[2].id, 43);
  EXPECT_EQ(buttons[2].label, "Repair");
  EXPECT_EQ(buttons[2].bitmapId, 12735u);
  EXPECT_EQ(buttons[39].label, "Sup Desc");
  // Every button has a picture of its own, 32 by 32.
  std::vector<ULONG> seen;
  for (const PlatTbButton& b : buttons) {
    const std::vector<std::string>* xpm = PlatResFindBitmap(RES_PROGRAM, b.bitmapId);
    ASSERT_NE(xpm, nullptr) << b.label;
    // An XPM picture has a header line, at least one colour line and one line for each of its 32
    // rows, so 34 lines is the least possible.
    ASSERT_GT(xpm->size(), 33u);
    EXPECT_EQ((*xpm)[0].rfind("32 32 ", 0), 0u) << b.label;
    seen.push_back(b.bitmapId);
  }
  std::sort(seen.begin(), seen.end());
  // After sorting, equal ids would stand side by side and unique would shorten the range; an
  // unchanged end means no two buttons share a picture.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  // Placed at the top of the client, over its whole width.
  SWP swp{};
  WinQueryWindowPos(hwndToolbar, &swp);
  EXPECT_EQ(swp.x, 0);
  EXPECT_EQ(swp.cx, 800);
  // y counts upwards, so the bar touches the top when its lower edge plus its height equals the
  // client height.
  EXPECT_EQ(swp.y + swp.cy, 500);
}

TEST_F(IniToolbarTest, ASavedArrangementIsBuiltAgainAndADamagedOneIsPassedOver) {
  ASSERT_EQ(IniToolCreateBar(), 0u);
  // Removing Repair makes the saved arrangement differ from the default. Without that, a bar
  // rebuilt from the template would pass for the saved one.
  WinSendMsg(hwndToolbar, MM_DELETEITEM, MPFROM2SHORT(43, FALSE), MPVOID);
  ASSERT_EQ(UCMenuSaveTemplate(hwndToolbar, "BRANKTLS.BAR"), 0u);
  IniToolDestroyBar();
  ASSERT_EQ(IniToolCreateBar(), 0u);
  std::vector<USHORT> ids = Ids();
  EXPECT_EQ(ids.size(), 39u);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 43), ids.end());
  IniToolDestroyBar();

  // Wrong text, an oversized file and an empty file each lead back to the 40 default buttons, and
  // none of them leaves an error code.
  for (const std::string& junk : {std::string("not a toolbar\n"), std::string(5000, '#'), std::string()}) {
    std::ofstream(dir_ + "/BRANKTLS.BAR", std::ios::binary) << junk;
    ASSERT_EQ(IniToolCreateBar(), 0u);
    EXPECT_EQ(Ids().size(), 40u);
    IniToolDestroyBar();
  }
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniToolbarTest, APressSendsItsCommandWithTheToolbarSource) {
  ASSERT_EQ(IniToolCreateBar(), 0u);
  ASSERT_TRUE(PlatCtlToolbarPress(hwndToolbar, 43));
  // The press arrives through the message queue, so it is pumped until the command shows up. The
  // limit of 100 rounds turns a lost command into a failure, not an endless wait.
  for (int i = 0; i < 100 && gIds.empty(); ++i) PlatDriverPump();
  ASSERT_EQ(gIds, (std::vector<USHORT>{43}));
  EXPECT_EQ(SHORT1FROMMP(gCommands[0]), CMDSRC_TOOLBAR);
}

TEST_F(IniToolbarTest, NoticesGetTheirAnswers) {
  ASSERT_EQ(IniToolCreateBar(), 0u);
  ULONG code = 0;
  // The 77 is a wrong answer on purpose, so the check fails unless the notice writes through the
  // pointer.
  HMODULE module = 77;
  EXPECT_EQ(IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_QRYDEFTEMPLATEMOD), MPFROMP(&module), &code), MRFROMLONG(1));
  EXPECT_EQ(module, RES_PROGRAM);
  USHORT id = 0;
  EXPECT_EQ(IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_QRYDEFTEMPLATEID), MPFROMP(&id), &code), MRFROMLONG(1));
  EXPECT_EQ(id, 12804);

  ULONG* list = nullptr;
  ULONG count = 0;
  UCMBITMAPQUERY query;
  // The query carries addresses of the caller's own variables. The answer puts a list there which
  // then belongs to the caller and is released with UCMenuFree.
  query.ppulBitmaps = &list;
  query.pcBitmaps = &count;
  EXPECT_EQ(IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_QRYBITMAPS), MPFROMP(&query), &code), MRFROMLONG(1));
  ASSERT_EQ(count, 40u);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], 12700u);
  EXPECT_EQ(list[39], 12739u);
  UCMenuFree(list);
  // Without a query structure the notice is refused: the result is 0 and the reason, 128, comes
  // back through the last argument.
  EXPECT_EQ(IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_QRYBITMAPS), MPVOID, &code), MRFROMLONG(0));
  EXPECT_EQ(code, 128u);

  // A burst of reload notices posts the rules once.
  for (int i = 0; i < 5; ++i) IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_ITEMLOADED), MPVOID, &code);
  EXPECT_TRUE(fToolbarRulesPosted);
  PlatDriverPump();
  EXPECT_FALSE(fToolbarRulesPosted);
}

TEST_F(IniToolbarTest, SafeModeDisablesTheModifyingButtonsAlsoAfterAReload) {
  fSafe = TRUE;
  ASSERT_EQ(IniToolCreateBar(), 0u);
  // The buttons are listed in bar order, so the ids are sorted to be comparable with the ascending
  // list below.
  auto disabled = [] {
    std::vector<USHORT> ids;
    for (const PlatTbButton& b : PlatCtlToolbarButtons(hwndToolbar)) {
      if (!b.enabled) ids.push_back(b.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const std::vector<USHORT> expected = {1200, 3405, 3406, 3407, 3410, 3415, 12811, 12822, 12824, 12825, 12826, 12828, 13002};
  EXPECT_EQ(disabled(), expected);
  // The toolbar reloads its items (Load Default Toolbar): the rules come back.
  IniToolFixMenu();
  // The mask names the disabled attribute and the value 0 clears it, so button 1200 becomes
  // enabled. The last comparison can then only pass if the rules were applied again.
  WinSendMsg(hwndToolbar, MM_SETITEMATTR, MPFROM2SHORT(1200, FALSE), MPFROM2SHORT(MIA_DISABLED, 0));
  // Loading a file that does not exist returns an error, so the reload notice is sent by hand
  // below.
  ASSERT_EQ(UCMenuLoadFile(hwndToolbar, "NOSUCH.BAR") != 0, true);
  ULONG code = 0;
  IniToolNotify(hwndMain, MPFROM2SHORT(12804, UCN_ITEMLOADED), MPVOID, &code);
  for (int i = 0; i < 100 && fToolbarRulesPosted; ++i) PlatDriverPump();
  EXPECT_EQ(disabled(), expected);
}

TEST_F(IniToolbarTest, TheContextMenuShowsTheProgramsTexts) {
  ASSERT_EQ(IniToolCreateBar(), 0u);
  IniToolFixMenu();
  std::vector<std::pair<ULONG, std::string>> items = PlatCtlToolbarContextItems(hwndToolbar);
  auto text = [&](ULONG id) {
    for (const auto& item : items) {
      if (item.first == id) return item.second;
    }
    // A missing item yields a readable text, so a failed comparison tells an absent entry from a
    // wrongly worded one.
    return std::string("(missing)");
  };
  EXPECT_EQ(text(226), "Delete");
  EXPECT_EQ(text(227), "--------------------");
  EXPECT_EQ(text(229), "Load Default Toolbar");
  EXPECT_EQ(text(230), "Load Toolbar...");
  EXPECT_EQ(text(231), "Save Toolbar...");
}

}  // namespace
