// The toolbar: built from a menu template of "#label#bitmapId" items, its
// size, button presses, menu rules, the context menu, and the arrangement
// saved to and loaded from its own file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/pm/pmres.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/winctl_toolbar.h"
#include "tests/pmctl/ctltest.h"
#include "tests/support/profilebuilder.h"

namespace {

constexpr HMODULE kToolbarModule = 0x7B;
// Serves both as the resource id of the menu template and as the toolbar's own id, so
// Codes(kTemplate) gives the toolbar's notices.
constexpr ULONG kTemplate = 12804;

TEST(ToolbarRules, ItemTexts) {
  // A valid text starts with '#', has a second '#' after the label and ends in digits alone. The
  // label may be empty, as in "##12700", but the number may not, and "12x" is refused as a whole
  // instead of being read as 12.
  struct Case {
    const char* text;
    bool ok;
    const char* label;
    ULONG bitmap;
  } cases[] = {
      {"#Repair#12735", true, "Repair", 12735},
      {"#EA Comp to Save#12718", true, "EA Comp to Save", 12718},
      {"##12700", true, "", 12700},
      {"Repair#12735", false, "", 0},
      {"#Repair#", false, "", 0},
      {"#Repair#12x", false, "", 0},
      {"#Repair", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string label;
    ULONG bmp = 0;
    EXPECT_EQ(PlatTbParseItem(c.text, label, bmp), c.ok) << c.text;
    // Label and number are compared only for accepted texts; what a refused text leaves in them is
    // not tested.
    if (c.ok) {
      EXPECT_EQ(label, c.label);
      EXPECT_EQ(bmp, c.bitmap);
    }
  }
}

// Each test gets a fresh three-button toolbar and its own temporary directory, which is both the
// current directory and drive C:. Plain file names and "C:\\" paths therefore reach the same
// place. The environment variable and current directory belong to the whole process, so TearDown
// has to put them back for later tests.
class ToolbarTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    ResMenu m;
    m.id = kTemplate;
    auto item = [](USHORT id, const char* text) {
      ResMenuItem it;
      it.id = id;
      it.text = text;
      return it;
    };
    m.items = {item(43, "#Repair#12735"), item(12810, "#Compare#12704"), item(1200, "#Move#12729")};
    // The template must be registered before WinLoadMenu asks for it by module and id.
    PlatResAddMenu(kToolbarModule, m);

    root = fixture::MakeTempDir("toolbar");
    // The old value is copied into a string because the setenv below may invalidate the pointer
    // from getenv. The separate flag tells a variable that was unset from one that was empty, so
    // TearDown can remove it again.
    const char* old = std::getenv("OS2_DRIVES");
    hadDrives = old != nullptr;
    if (old) oldDrives = old;
    ::setenv("OS2_DRIVES", ("C=" + root).c_str(), 1);
    char buf[4096];
    oldCwd = ::getcwd(buf, sizeof buf) ? buf : "";
    ASSERT_EQ(::chdir(root.c_str()), 0);

    // Installed before the toolbar exists, so that a notice sent during its creation already finds
    // an answer.
    gCtlOnControl = OwnerAnswers;
    menu = WinLoadMenu(owner, kToolbarModule, kTemplate);
    ASSERT_NE(menu, 0u);
    UCMINFO info;
    info.cb = 48;
    info.hModule = kToolbarModule;
    info.Style = 0x20020008;
    // The string must live until the create call has run, since info holds only a pointer into it.
    std::string font = "8.Helv";
    info.pszFontNameSize = font.data();
    tb = UCMenuCreateFromHMenu(hab, owner, owner, 1, 0, 0, 0, 0, HWND_TOP, kTemplate, menu, &info);
    ASSERT_NE(tb, 0u);
  }
  void TearDown() override {
    // tb is still 0 if an assertion stopped SetUp early, because TearDown runs even then. The
    // toolbar goes before the base class takes down its own windows.
    if (tb) WinDestroyWindow(tb);
    if (!oldCwd.empty() && ::chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (hadDrives) ::setenv("OS2_DRIVES", oldDrives.c_str(), 1);
    else ::unsetenv("OS2_DRIVES");
    CtlTest::TearDown();
  }
  // The owner answers as the program does.
  static MRESULT OwnerAnswers(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    // The high word of mp1 holds the notice code; what mp2 points to depends on that code. The
    // query cases write their answer through that pointer and return 1.
    switch (SHORT2FROMMP(mp1)) {
      case UCN_QRYDEFTEMPLATEMOD:
        *static_cast<HMODULE*>(PVOIDFROMMP(mp2)) = kToolbarModule;
        return MRFROMLONG(1);
      case UCN_QRYDEFTEMPLATEID:
        *static_cast<USHORT*>(PVOIDFROMMP(mp2)) = kTemplate;
        return MRFROMLONG(1);
      case UCN_QRYBITMAPS: {
        auto* q = static_cast<UCMBITMAPQUERY*>(PVOIDFROMMP(mp2));
        // The array comes from UCMenuAlloc and is not freed here; its address and count are passed
        // back through the query structure.
        auto* ids = static_cast<ULONG*>(UCMenuAlloc(40 * sizeof(ULONG)));
        // The ids run from 12700 to 12739, so an index in the offered list is the id minus 12700:
        // 12704 is entry 4 and 12709 is entry 9.
        for (ULONG i = 0; i < 40; ++i) ids[i] = 12700 + i;
        *q->ppulBitmaps = ids;
        *q->pcBitmaps = 40;
        return MRFROMLONG(1);
      }
      case UCN_ITEMSELECTED:
        // Posted, not sent, so the command reaches the owner only once the queue is worked off.
        // Tests must pump before they look at gCtlCommands.
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(static_cast<UCMITEM*>(PVOIDFROMMP(mp2))->usId),
                   MPFROM2SHORT(CMDSRC_TOOLBAR, TRUE));
        return nullptr;
      default:
        return nullptr;
    }
  }
  std::vector<std::string> Labels() {
    std::vector<std::string> v;
    for (const auto& b : PlatCtlToolbarButtons(tb)) v.push_back(b.label);
    return v;
  }
  // The first pump lets the popup appear and the last one lets the chosen command run, dialogs
  // included. An ASSERT that fails here leaves only this helper, so the calling test carries on.
  void ChooseContext(LONG index, USHORT id) {
    ASSERT_TRUE(PlatCtlToolbarContextMenu(tb, index));
    PlatDriverPump();
    HWND popup = PlatDriverWaitPopup(2000);
    ASSERT_NE(popup, 0u);
    ASSERT_TRUE(PlatDriverChoosePopup(popup, id));
    PlatDriverPump();
  }
  HWND menu = 0;
  HWND tb = 0;
  std::string root, oldDrives, oldCwd;
  bool hadDrives = false;
};

TEST_F(ToolbarTest, BuiltFromTheTemplateWithItsSize) {
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Repair", "Compare", "Move"}));
  EXPECT_EQ(PlatCtlToolbarButtons(tb)[1].bitmapId, 12704u);
  EXPECT_EQ(PlatCtlToolbarMenu(tb), menu);
  // Another thread reads the buttons without the toolbar's thread answering.
  size_t seen = 0;
  // The main thread is blocked in join and cannot handle messages, so a read that had to ask the
  // toolbar's thread would hang here. The join also makes seen complete before it is compared.
  std::thread([&] { seen = PlatCtlToolbarButtons(tb).size(); }).join();
  EXPECT_EQ(seen, 3u);
  LONG cx = 0, cy = 0;
  EXPECT_TRUE(WinSendMsg(tb, UCMENU_QUERYSIZE, MPFROMP(&cx), MPFROMP(&cy)));
  EXPECT_EQ(cx, 3 * UCM_BUTTON_CX);
  EXPECT_EQ(cy, UCM_BUTTON_CY);
}

TEST_F(ToolbarTest, PressesReachTheOwnerUnlessTheButtonIsDisabled) {
  // Menu rules sent to the toolbar act on its buttons.
  EXPECT_TRUE(WinSendMsg(tb, MM_SETITEMATTR, MPFROM2SHORT(1200, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
  EXPECT_FALSE(PlatCtlToolbarButtons(tb)[2].enabled);
  // Pressing the disabled button still returns true, but no notice follows. Of the three presses
  // only 43 and 12810 reach the owner.
  ASSERT_TRUE(PlatCtlToolbarPress(tb, 1200));
  ASSERT_TRUE(PlatCtlToolbarPress(tb, 43));
  // A click on the second button.
  WinPostMsg(menu, WM_BUTTON1DOWN, MPFROM2SHORT(UCM_BUTTON_CX + 5, 5), MPVOID);
  WinPostMsg(menu, WM_BUTTON1UP, MPFROM2SHORT(UCM_BUTTON_CX + 5, 5), MPVOID);
  PlatDriverPump();
  EXPECT_EQ(Codes(kTemplate), (std::vector<USHORT>{UCN_ITEMSELECTED, UCN_ITEMSELECTED}));
  ASSERT_EQ(gCtlCommands.size(), 2u);
  EXPECT_EQ(SHORT1FROMMP(gCtlCommands[0].mp1), 43);
  // The low word of mp2 is the CMDSRC_TOOLBAR that OwnerAnswers puts into the command.
  EXPECT_EQ(SHORT1FROMMP(gCtlCommands[0].mp2), 0xD7C2);
  EXPECT_EQ(SHORT1FROMMP(gCtlCommands[1].mp1), 12810);
}

TEST_F(ToolbarTest, ContextMenuEntriesAreReplacedById) {
  for (ULONG id : {UCM_CTX_DELETE, UCM_CTX_SEPARATOR, UCM_CTX_LOADDEFAULT, UCM_CTX_LOAD, UCM_CTX_SAVE}) {
    UCMCONTEXTITEM e;
    e.ulId = id;
    // The deletion succeeds for all five ids, so a new toolbar already has these entries. Deleting
    // before adding is what keeps the total at six and not eleven.
    EXPECT_TRUE(WinSendMsg(tb, UCMENU_DELCONTEXTITEM, MPFROMLONG(1), MPFROMP(&e)));
    std::string text = id == UCM_CTX_DELETE ? "Delete" : id == UCM_CTX_SEPARATOR ? "--------------------" : "Load Default Toolbar";
    // The string ends with this pass of the loop, yet "Delete" is read back afterwards, so the
    // entry must keep its own copy of the text.
    e.pszText = text.data();
    EXPECT_TRUE(WinSendMsg(tb, UCMENU_ADDCONTEXTITEM, MPFROMLONG(1), MPFROMP(&e)));
  }
  auto items = PlatCtlToolbarContextItems(tb);
  ASSERT_EQ(items.size(), 6u);  // with the toolbar's own Change entry
  // Each entry added again goes to the end, in the order of the calls.
  EXPECT_EQ(items[0].first, UCM_CTX_EDIT);
  EXPECT_EQ(items[1], (std::pair<ULONG, std::string>{UCM_CTX_DELETE, "Delete"}));
  EXPECT_EQ(items[5].first, UCM_CTX_SAVE);
  UCMCONTEXTITEM missing;
  missing.ulId = 999;
  EXPECT_FALSE(WinSendMsg(tb, UCMENU_DELCONTEXTITEM, MPFROMLONG(1), MPFROMP(&missing)));

  // The context menu shows the entries; Delete removes the button under it.
  ASSERT_TRUE(PlatCtlToolbarContextMenu(tb, 1));
  PlatDriverPump();
  HWND popup = PlatDriverWaitPopup(2000);
  ASSERT_NE(popup, 0u);
  EXPECT_EQ(PlatDriverMenuItemText(popup, UCM_CTX_DELETE), "Delete");
  ASSERT_TRUE(PlatDriverChoosePopup(popup, UCM_CTX_DELETE));
  PlatDriverPump();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Repair", "Move"}));

  // Load Default brings the template back and announces every item.
  gCtlNotices.clear();
  ChooseContext(0, UCM_CTX_LOADDEFAULT);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Repair", "Compare", "Move"}));
  std::vector<USHORT> codes = Codes(kTemplate);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), UCN_ITEMLOADED), 3);
}

TEST_F(ToolbarTest, SavedArrangementLoadsBack) {
  // One button removed and one disabled: the file has to keep both the arrangement and the state
  // of the buttons.
  WinSendMsg(tb, MM_DELETEITEM, MPFROM2SHORT(12810, FALSE), MPVOID);
  WinSendMsg(tb, MM_SETITEMATTR, MPFROM2SHORT(1200, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
  ASSERT_EQ(UCMenuSaveTemplate(tb, UCM_DEFAULT_FILE), NO_ERROR);
  struct stat st;
  ASSERT_EQ(::stat((root + "/BRANKTLS.BAR").c_str(), &st), 0);

  // As the program starts: the template file gives the menu.
  ULONG cb = 0;
  auto* tmpl = static_cast<char*>(UCMenuLoadTemplate("BRANKTLS.BAR", &cb));
  ASSERT_NE(tmpl, nullptr);
  EXPECT_GT(cb, 8u);
  // The menu template starts 8 bytes into the block, hence the check that cb is above 8. The block
  // may be freed only after this call has read it.
  HWND again = WinCreateMenu(owner, tmpl + 8);
  UCMenuFree(tmpl);
  ASSERT_NE(again, 0u);
  HWND tb2 = UCMenuCreateFromHMenu(hab, owner, owner, 1, 0, 0, 0, 0, HWND_TOP, kTemplate, again, nullptr);
  ASSERT_NE(tb2, 0u);
  auto buttons = PlatCtlToolbarButtons(tb2);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].label, "Repair");
  EXPECT_EQ(buttons[1].id, 1200);
  EXPECT_FALSE(buttons[1].enabled);
  WinDestroyWindow(tb2);

  // Loading into a running toolbar.
  ChooseContext(0, UCM_CTX_LOADDEFAULT);
  ASSERT_EQ(Labels().size(), 3u);
  ASSERT_EQ(UCMenuLoadFile(tb, "C:\\BRANKTLS.BAR"), NO_ERROR);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Repair", "Move"}));
}

TEST_F(ToolbarTest, SaveFromTheContextMenuAsksForTheFile) {
  // The handler must be registered before the menu entry is chosen, because the dialog opens and
  // is answered inside ChooseContext.
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    EXPECT_EQ(PlatDriverItemText(dlg, DID_FILENAME_ED), "BRANKTLS.BAR");
    PlatDriverPressButton(dlg, DID_OK);
  });
  ChooseContext(0, UCM_CTX_SAVE);
  std::ifstream in(root + "/BRANKTLS.BAR");
  std::string head;
  std::getline(in, head);
  EXPECT_EQ(head, "VELTRANE TOOLBAR 1");
}

TEST_F(ToolbarTest, ChangeItemOffersTheOwnersBitmaps) {
  // Static so that the lambda can fill it without a capture.
  static std::vector<std::string> sOffered;
  PlatDriverExpectDialog(UCM_DLG_ITEM, [](HWND dlg) {
    EXPECT_EQ(PlatDriverItemText(dlg, UCM_DID_LABEL), "Compare");
    HWND list = WinWindowFromID(dlg, UCM_DID_BITMAPS);
    sOffered = PlatCtlListItems(list);
    EXPECT_EQ(PlatCtlListSelection(list), (std::vector<LONG>{4}));  // the button's own bitmap
    // '#' separates the parts of an item text, so it cannot stay in a label: "Comp#are" comes back
    // as "Compare".
    WinSetDlgItemText(dlg, UCM_DID_LABEL, "Comp#are");
    PlatCtlUserSelectItem(list, 9, FALSE);
    // Help only notifies the owner and leaves the dialog open, so OK can still be pressed after
    // it.
    WinSendMsg(WinWindowFromID(dlg, UCM_DID_HELP), BM_CLICK, MPVOID, MPVOID);
    PlatDriverPressButton(dlg, DID_OK);
  });
  ChooseContext(1, UCM_CTX_EDIT);
  ASSERT_EQ(sOffered.size(), 40u);
  EXPECT_EQ(sOffered[0], "12700");
  auto b = PlatCtlToolbarButtons(tb)[1];
  EXPECT_EQ(b.label, "Compare");
  EXPECT_EQ(b.bitmapId, 12709u);
  EXPECT_EQ(Codes(kTemplate), (std::vector<USHORT>{UCN_QRYBITMAPS, UCN_HLP_ITEMDLG}));
}

TEST_F(ToolbarTest, HelpRequestsOfTheLoadDialogAndTheContextMenu) {
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Load Toolbar");
    WinSendMsg(WinWindowFromID(dlg, DID_HELP_PB), BM_CLICK, MPVOID, MPVOID);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  ChooseContext(0, UCM_CTX_LOAD);
  // With no dialog open, a help request to the toolbar itself is reported as one for the context
  // menu.
  WinSendMsg(tb, WM_HELP, MPVOID, MPVOID);
  EXPECT_EQ(Codes(kTemplate), (std::vector<USHORT>{UCN_HLP_LOADDLG, UCN_HLP_CONTEXTMENU}));
  EXPECT_EQ(Labels().size(), 3u);  // cancelled: nothing loaded
}

TEST_F(ToolbarTest, MalformedFilesAreNotTemplates) {
  // One bad line spoils the whole file: in the last body the first item is valid, yet nothing is
  // returned.
  const char* bodies[] = {
      "",                                           // empty
      "SOMETHING ELSE\n43 1 0 #Repair#12735\n",     // another header
      "VELTRANE TOOLBAR 1\n43 1 #Repair#12735\n",   // a field missing
      "VELTRANE TOOLBAR 1\n70000 1 0 #R#1\n",       // id out of range
      "VELTRANE TOOLBAR 1\n43 1 0 x\n4a 1 0 y\n",   // not a number
  };
  int n = 0;
  for (const char* body : bodies) {
    std::string name = "BAD" + std::to_string(n++) + ".BAR";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream(root + "/" + name) << body;
    // Preset to a value other than 0, so that the later check proves the failed load wrote the
    // size.
    ULONG cb = 99;
    EXPECT_EQ(UCMenuLoadTemplate(name.c_str(), &cb), nullptr) << body;
    EXPECT_EQ(cb, 0u);
  }
  std::string longText = "VELTRANE TOOLBAR 1\n43 1 0 " + std::string(300, 'x') + "\n";
  std::ofstream(root + "/LONG.BAR") << longText;
  EXPECT_EQ(UCMenuLoadTemplate("LONG.BAR", nullptr), nullptr);
  EXPECT_EQ(UCMenuLoadTemplate("MISSING.BAR", nullptr), nullptr);
  EXPECT_NE(UCMenuLoadFile(tb, "MISSING.BAR"), NO_ERROR);
  EXPECT_EQ(Labels().size(), 3u);  // a failed load leaves the toolbar
}

}  // namespace

// WS_VISIBLE in the creation style shows the toolbar at once, with its
// buttons already in; without it the toolbar waits to be shown.
TEST_F(ToolbarTest, CreationStyleDecidesWhetherItIsShown) {
  PlatWindowInfo info;
  ASSERT_TRUE(PlatQueryWindowInfo(tb, &info));
  EXPECT_FALSE(info.visible);  // made with style 1
  // Only the WS_VISIBLE bit decides: adding 1 to it changes nothing, and 0 leaves the toolbar
  // hidden. The buttons are there in all three cases.
  for (ULONG style : {WS_VISIBLE, WS_VISIBLE | 1u, 0u}) {
    SCOPED_TRACE(style);
    HWND menu2 = WinLoadMenu(owner, kToolbarModule, kTemplate);
    ASSERT_NE(menu2, 0u);
    // The id differs from that of the toolbar made in SetUp, which still exists under the same
    // owner.
    HWND tb2 = UCMenuCreateFromHMenu(hab, owner, owner, style, 0, 0, 0, 0, HWND_TOP, kTemplate + 1, menu2, nullptr);
    ASSERT_NE(tb2, 0u);
    ASSERT_TRUE(PlatQueryWindowInfo(tb2, &info));
    EXPECT_EQ(info.visible, (style & WS_VISIBLE) != 0);
    EXPECT_EQ(PlatCtlToolbarButtons(tb2).size(), 3u);
    WinDestroyWindow(tb2);
  }
}
