// The Options dialog (every option written to its setting and read back),
// the About dialog and the logo, and drag and drop onto the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "browser/inidisp.h"
#include "browser/inidlg_opt.h"
#include "browser/inidrag.h"
#include "browser/initools_bar.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"

namespace {

// Ids of the WM_COMMAND messages that reach the test's client window, in order of arrival. The
// tests compare the whole vector, so a repeated or stray command fails as surely as a missing one.
std::vector<USHORT> gCommands;
std::vector<ULONG> gTimers;

// Plays the main window: commands and timers are only recorded, while the two drag messages go to
// the real handlers, whose result is handed back unchanged as the reply.
MRESULT OptTestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      gCommands.push_back(SHORT1FROMMP(mp1));
      return 0;
    case WM_TIMER:
      gTimers.push_back(LONGFROMMP(mp1));
      return 0;
    case DM_DRAGOVER:
      return IniDragOver(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      return IniDragDrop(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Ties one check box to the global it sets and the profile key it is stored under, so a single
// loop can check all three places.
struct Option {
  ULONG item;
  LONG* pGlobal;
  const char* key;
};
// SetUp and TearDown also clear the globals through this table, so an option left out of it would
// be neither tested nor reset between tests. Two entries do more than store a value: 408 refills
// the shown file and 418 makes or destroys the toolbar.
const Option kOptions[] = {
    {402, &fOptionDispInit, "Options Display Initial Logo"},
    {408, &fNameAlpha, "Options Names Alpha"},
    {413, &fOptionBackAsk, "Options Verify Backup Target"},
    {403, &fOptionAskChg, "Options Ask Before Change"},
    {404, &fOptionAskDel, "Options Ask Before Delete"},
    {412, &fOptionDispRep, "Options Show Repair Working"},
    {405, &fOptionDispSize, "Options Show Size Working"},
    {406, &fOptionDispLoad, "Options Show Load Working"},
    {407, &fOptionDispCopy, "Options Show Copy Working"},
    {409, &fOptionDispFind, "Options Show Find Working"},
    {410, &fOptionDispComp, "Options Show Comp Working"},
    {411, &fOptionDispWrite, "Options Show Write Working"},
    {414, &fOptionFastCopy, "Options Fast Copy"},
    {416, &fChgUserSysAsk, "Options Change User/Sys Ask"},
    {418, &fOptToolbar, "Options Toolbar Active"},
    {417, &fForceComspec, "Options Always Use COMSPEC Cmd Processor"},
};

class IniOptionsTest : public ::testing::Test {
 protected:
  // The environment variables and the working directory are set before the driver and the windows
  // start, so both profiles lie on a drive C: that is mapped to this test's own directory. That is
  // why a test can expect every key to be missing at first.
  void SetUp() override {
    dir_ = fixture::MakeTempDir("options");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // Static because pchIniClass and pchMainClass keep pointing at it after SetUp has returned.
    static char title[] = "Veltrane";
    pchIniClass = pchMainClass = title;
    hiniVeltrane = HINI_USERPROFILE;
    fHelpAttempted = TRUE;
    ASSERT_TRUE(PlatCtlRegisterClasses());
    WinRegisterClass(habMain, "OptTestMain", OptTestMain, 0, 0);
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Veltrane", 0, 0, 0, 640, 400, 0, HWND_TOP, 2, nullptr, nullptr);
    WinLoadMenu(hwndFrame, RES_PROGRAM, 2);
    hwndMain = WinCreateWindow(hwndFrame, "OptTestMain", "", WS_VISIBLE, 0, 0, 640, 400, hwndFrame, HWND_TOP,
                               FID_CLIENT, nullptr, nullptr);
    hwndPost = hwndMain;
    for (const Option& o : kOptions) *o.pGlobal = 0;
    // The dialog shows this number when it first opens; the first test expects to read "10".
    sOptionMaxRecall = 10;
    // 200 is a version on which Fast Copy may be switched on; the refusal test changes it to 210
    // for one pass.
    ulOS2Version = 200;
    hiniCurrent = 0;
    sThreadCount = 0;
    gCommands.clear();
    gTimers.clear();
    fIniDiagnosticMode = FALSE;
  }
  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    // The toolbar goes before the frame and the message queue, since a test may end with it still
    // up.
    IniToolDestroyBar();
    for (const Option& o : kOptions) *o.pGlobal = 0;
    // A drop leaves an allocated name here. Freeing it and setting null lets the next test tell
    // whether its own drop set a name.
    IniFree(pchStartFile);
    pchStartFile = nullptr;
    hiniCurrent = 0;
    fIniDiagnosticMode = FALSE;
    fSysLogErr = 0;
    sErrTraceNext = 0;
    IniErrorExit(0, 0);
    WinDestroyWindow(hwndFrame);
    hwndFrame = hwndMain = hwndPost = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
  }

  // The stored 4-byte value of a setting, -1 when it is missing.
  static LONG Stored(PCSZ key) {
    // The size goes in as the room in the buffer and comes back as the bytes read. Anything but 4
    // bytes counts as missing, and -1 keeps a missing key apart from a stored 0.
    LONG value = 0;
    ULONG size = sizeof value;
    if (!PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", key, &value, &size) || size != 4) return -1;
    return value;
  }

  // Runs the Options dialog with the action acting as the user.
  static ULONG RunOptions(const std::function<void(HWND)>& action) {
    // The action must be registered first, because WinDlgBox does not return until the dialog has
    // been dismissed. Each action therefore has to end by pressing a button.
    PlatDriverExpectDialog(INI_DLG_OPTIONS, action);
    return WinDlgBox(HWND_DESKTOP, hwndMain, IniOptionDlgProc, RES_PROGRAM, INI_DLG_OPTIONS, nullptr);
  }
  // BM_QUERYCHECK answers 0 for an unchecked button, so any other state counts as checked.
  static bool Checked(HWND dlg, ULONG item) {
    return SHORT1FROMMR(WinSendDlgItemMsg(dlg, item, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
  }

  std::string dir_;
  std::string oldCwd_;
};

// ---- Options ----------------------------------------------------------------------

TEST_F(IniOptionsTest, EveryOptionIsStoredAndReadBack) {
  ULONG result = RunOptions([](HWND dlg) {
    for (const Option& o : kOptions) {
      EXPECT_FALSE(Checked(dlg, o.item)) << o.key;
      WinSendDlgItemMsg(dlg, o.item, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    }
    EXPECT_EQ(PlatDriverItemText(dlg, INI_OPT_RECALL), "10");
    // Above the upper limit on purpose: 250 is cut to 100, both in the global and in the profile.
    WinSetDlgItemText(dlg, INI_OPT_RECALL, "250");
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(fSysLogErr, 0u);
  for (const Option& o : kOptions) {
    EXPECT_EQ(*o.pGlobal, 1) << o.key;
    EXPECT_EQ(Stored(o.key), 1) << o.key;
  }
  EXPECT_EQ(sOptionMaxRecall, 100);
  EXPECT_EQ(Stored("Options Max Recall"), 100);
  EXPECT_NE(hwndToolbar, 0u);  // switched on: made at once

  // Read back as the next start reads them, and shown by the dialog.
  for (const Option& o : kOptions) *o.pGlobal = Stored(o.key);
  RunOptions([](HWND dlg) {
    for (const Option& o : kOptions) EXPECT_TRUE(Checked(dlg, o.item)) << o.key;
    EXPECT_EQ(PlatDriverItemText(dlg, INI_OPT_RECALL), "100");
    // Off again, toolbar included; an empty number keeps the old one.
    for (const Option& o : kOptions) WinSendDlgItemMsg(dlg, o.item, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    // Below the lower limit: 0 is raised to 1. With 250 becoming 100 in the first run, this pins
    // both ends of the range 1 to 100.
    WinSetDlgItemText(dlg, INI_OPT_RECALL, "0");
    PlatDriverPressButton(dlg, DID_OK);
  });
  // Switching an option off writes a 0 over the stored 1; a removed key would read as -1 here.
  for (const Option& o : kOptions) EXPECT_EQ(Stored(o.key), 0) << o.key;
  EXPECT_EQ(hwndToolbar, 0u);
  EXPECT_EQ(sOptionMaxRecall, 1);  // at least one file is recalled
}

TEST_F(IniOptionsTest, CancelStoresNothingAndUnchangedValuesAreNotWritten) {
  RunOptions([](HWND dlg) {
    WinSendDlgItemMsg(dlg, 404, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(fOptionAskDel, 0);
  EXPECT_EQ(Stored("Options Ask Before Delete"), -1);
  // OK with nothing touched. Every key must still be missing afterwards, which shows that a value
  // is written only when it differs from the global, and that the tick cancelled above was not
  // carried over.
  RunOptions([](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
  for (const Option& o : kOptions) EXPECT_EQ(Stored(o.key), -1) << o.key;
}

TEST_F(IniOptionsTest, SortedNamesRefillTheShownFile) {
  // Gives the dialog a file that counts as shown; SetUp leaves this at 0.
  hiniCurrent = HINI_USERPROFILE;
  RunOptions([](HWND dlg) {
    WinSendDlgItemMsg(dlg, 408, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The refresh command waits in the message queue, so it has to be dispatched before gCommands is
  // looked at.
  PlatDriverPump();
  EXPECT_EQ(gCommands, (std::vector<USHORT>{INI_CMD_REFRESH}));
}

TEST_F(IniOptionsTest, FastCopyIsRefusedAfterVersionTwoPointZero) {
  struct Case {
    ULONG version;
    bool kept;
  } cases[] = {{210, false}, {200, true}};
  for (const Case& c : cases) {
    ulOS2Version = c.version;
    // Only the pass with version 210 expects the message box. The count at the end of the test
    // covers both passes, so a box shown for 200 would make it 2 and fail.
    if (!c.kept)
      PlatDriverExpectMessageBox("Fast Copy is not needed, therefore, is not Valid for this Version of OS/2", MBID_OK);
    // Written by the user thread and read only after join, so it needs no lock.
    bool checked = false;
    // The user clicks from a thread of its own while the dialog runs here.
    std::thread user([&] {
      HWND dlg = PlatDriverWaitDialog(INI_DLG_OPTIONS, 5000);
      ASSERT_NE(dlg, 0u);
      PlatDriverWaitIdle(dlg, 5000);
      // A real click is needed here, unlike the BM_SETCHECK of the other tests, because the
      // refusal answers the user's click. The waits that follow let the box appear and go, and the
      // dialog settle, before the check mark is read.
      PlatDriverClickItem(dlg, INI_OPT_FASTCOPY);
      PlatDriverWaitIdle(dlg, 5000);
      PlatDriverWaitFor([] { return PlatDriverWaitMessageBox("", 0) == 0; }, 5000);
      PlatDriverWaitIdle(dlg, 5000);
      checked = Checked(dlg, INI_OPT_FASTCOPY);
      // Cancel keeps this pass from storing anything that the next one would start with.
      PlatDriverPressButton(dlg, DID_CANCEL);
    });
    WinDlgBox(HWND_DESKTOP, hwndMain, IniOptionDlgProc, RES_PROGRAM, INI_DLG_OPTIONS, nullptr);
    user.join();
    EXPECT_EQ(checked, c.kept) << c.version;
  }
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

// ---- About and the logo -------------------------------------------------------------

TEST_F(IniOptionsTest, AboutShowsTheVersionAndEscapeSwitchesTheDiagnosticMode) {
  // The two boxes match the two Escape keys below: the mode starts as FALSE in SetUp, the first
  // key turns it on and the second turns it off.
  PlatDriverExpectMessageBox("Diagnostic Mode is now Yes", MBID_OK);
  PlatDriverExpectMessageBox("Diagnostic Mode is now No", MBID_OK);
  std::string title;
  bool open = false;
  PlatDriverExpectDialog(INI_DLG_ABOUT, [&](HWND dlg) {
    title = PlatDriverItemText(dlg, INI_ABOUT_TITLE);
    EXPECT_EQ(hwndAboutDlg, dlg);
    WinSendMsg(dlg, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0x0100), MPFROM2SHORT(0, VK_ESC));
    EXPECT_TRUE(fIniDiagnosticMode);
    WinSendMsg(dlg, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY, 0x0100), MPFROM2SHORT(0, VK_ESC));
    EXPECT_FALSE(fIniDiagnosticMode);
    // Read before OK is pressed. Escape normally cancels a dialog, so this shows that the key was
    // used up by the mode switch and left the dialog open.
    open = WinIsWindow(0, dlg);
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniAbtDlgProc, RES_PROGRAM, INI_DLG_ABOUT, nullptr), 1u);
  EXPECT_EQ(title, "Veltrane - V3.3g");
  EXPECT_TRUE(open);
  EXPECT_EQ(hwndAboutDlg, 0u);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 2u);
}

TEST_F(IniOptionsTest, OKOnTheLogoEndsItAsItsTimerWould) {
  static char logo[] = "Veltrane";
  // A creation parameter marks this use of the dialog as the logo; the About test passes null.
  // WinLoadDlg returns at once, so the test can send the button's command itself.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, IniAbtDlgProc, RES_PROGRAM, INI_DLG_ABOUT, logo);
  ASSERT_NE(dlg, 0u);
  WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
  // No messages are pumped before this check, so the timer message with id 1 must reach the main
  // window while the OK command is still being handled.
  EXPECT_EQ(gTimers, (std::vector<ULONG>{1}));
  // OK only notifies the main window and leaves the logo standing, so the test destroys it.
  WinDestroyWindow(dlg);
}

// ---- Drag and drop ---------------------------------------------------------------------

TEST_F(IniOptionsTest, OneDroppedFileBecomesTheStartFile) {
  PlatDropResult r = PlatDriverDropFiles(hwndMain, {{"C:\\D\\", "X.INI"}});
  // The drag-over reply packs two values: the low half says whether a drop is allowed, the high
  // half which operation it would be.
  EXPECT_EQ(SHORT1FROMMR(r.dragOver), DOR_DROP);
  EXPECT_EQ(SHORT2FROMMR(r.dragOver), DO_COPY);
  EXPECT_TRUE(r.dropped);
  ASSERT_NE(pchStartFile, nullptr);
  EXPECT_STREQ(pchStartFile, "C:\\D\\X.INI");
  // The name is set during the drop itself, but the command to open it is queued and arrives only
  // now.
  PlatDriverPump();
  EXPECT_EQ(gCommands, (std::vector<USHORT>{INI_CMD_NEW_FILE}));

  // A source name with a backslash and a container without one still
  // give one backslash between them.
  EXPECT_EQ(IniDragJoin("C:\\D\\", "\\X.INI"), "C:\\D\\X.INI");
  EXPECT_EQ(IniDragJoin("C:\\D", "X.INI"), "C:\\D\\X.INI");
  EXPECT_EQ(IniDragJoin("C:\\", "X.INI"), "C:\\X.INI");
}

TEST_F(IniOptionsTest, TwoFilesOrARunningWorkerAreRefused) {
  PlatDropResult r = PlatDriverDropFiles(hwndMain, {{"C:\\D\\", "A.INI"}, {"C:\\D\\", "B.INI"}});
  EXPECT_EQ(SHORT1FROMMR(r.dragOver), DOR_NEVERDROP);
  // The operation is still reported as a copy; the refusal lies in the low half alone.
  EXPECT_EQ(SHORT2FROMMR(r.dragOver), DO_COPY);
  EXPECT_FALSE(r.dropped);
  EXPECT_EQ(pchStartFile, nullptr);

  // One running worker is enough to refuse even a single file, which would otherwise be accepted.
  sThreadCount = 1;
  r = PlatDriverDropFiles(hwndMain, {{"C:\\D\\", "A.INI"}});
  EXPECT_EQ(SHORT1FROMMR(r.dragOver), DOR_NEVERDROP);
  EXPECT_EQ(pchStartFile, nullptr);
  sThreadCount = 0;

  // A drop that comes anyway with two items takes the first.
  DRAGINFO* info = DrgAllocDraginfo(2);
  info->usOperation = DO_COPY;
  for (ULONG i = 0; i < 2; ++i) {
    DRAGITEM* item = DrgQueryDragitemPtr(info, i);
    item->hstrRMF = DrgAddStrHandle("<DRM_OS2FILE,DRF_UNKNOWN>");
    item->hstrContainerName = DrgAddStrHandle("C:\\D\\");
    item->hstrSourceName = DrgAddStrHandle(i == 0 ? "FIRST.INI" : "SECOND.INI");
  }
  // Sent straight to the window with no DM_DRAGOVER before it, so the refusal of two files seen
  // above never comes into play. The first item gives "C:\D\" plus "FIRST.INI", and the second is
  // ignored without an error being logged.
  WinSendMsg(hwndMain, DM_DROP, MPFROMP(info), MPVOID);
  ASSERT_NE(pchStartFile, nullptr);
  EXPECT_STREQ(pchStartFile, "C:\\D\\FIRST.INI");
  EXPECT_EQ(fSysLogErr, 0u);
}

}  // namespace
