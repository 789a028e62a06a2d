// Help: the answers to the help manager's notifications, a failed
// creation, and the instance following the active window so that the
// extended help shows the panel of the window the user is in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"

namespace {

// Runs the program's help functions against a scripted presentation manager and checks their
// answers, the error globals and the recorded calls to the help manager. The fixture builds a
// frame with a client window, clears the help globals that outlive a test, and undoes this in
// reverse order at the end. One test passes notifications straight to IniProcessHelpMsg. Others
// create the instance through IniInitHelp, open a dialog whose procedure uses the program's own
// start and end routines, and read from the recorded calls which panel was shown.
MRESULT HelpTestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

// A dialog that does what every dialog of the program does at its start
// and end.
MRESULT HelpTestDlg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // FALSE tells the dialog manager that the procedure did not move the focus itself, so the
  // default focus is set.
  if (msg == WM_INITDLG) {
    IniDlgInit(hwnd);
    return MRFROMLONG(FALSE);
  }
  // The button is not looked at: OK, Cancel or another command ends the dialog through
  // IniUtilDismissDlg. Left to WinDefDlgProc, the dialog would be dismissed without the program's
  // own end routine.
  if (msg == WM_COMMAND) {
    IniUtilDismissDlg(hwnd, 1, 0);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class IniHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // Static because the class name globals keep the pointer until TearDown clears them.
    static char title[] = "Veltrane";
    pchIniClass = pchMainClass = title;
    WinRegisterClass(habMain, "HelpTestMain", HelpTestMain, 0, 0);
    // The frame's window id, 2, is also the number of the help panel that the last test expects
    // for the main window.
    hwndFrame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Veltrane", 0, 0, 0, 400, 300, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndMain = WinCreateWindow(hwndFrame, "HelpTestMain", "", 0, 0, 0, 400, 300, hwndFrame, HWND_TOP, FID_CLIENT,
                               nullptr, nullptr);
    // Whatever an earlier test in this process made went with its session.
    fHelpAttempted = FALSE;
    hwndHelpInstance = 0;
    hwndHelpAssoc = 0;
    // With a shown file a report asks the main window for the dump, which
    // these tests leave out.
    static char shown[] = "C:\\SHOWN.INI";
    pchCurrentWindow = shown;
    Reset();
  }
  void TearDown() override {
    // Checked first, so that an expected box or dialog that did not appear fails the test that
    // queued it.
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    // For a test that leaves its instance behind. It has to end while the frame it is associated
    // with still exists.
    if (hwndHelpInstance != 0) IniTerminateHelp(hwndHelpAssoc);
    hwndHelpInstance = hwndHelpAssoc = 0;
    fHelpAttempted = FALSE;
    Reset();
    pchCurrentWindow = nullptr;
    // Destroying the frame destroys its client too, so one call serves both handles.
    WinDestroyWindow(hwndFrame);
    hwndFrame = hwndMain = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
  }
  // Clears what the last report left in the globals, so that the code a test reads next comes from
  // the call under test and not from an earlier one.
  static void Reset() {
    fSysLogErr = 0;
    sErrTraceNext = 0;
    usSysErrorRoutine = 0;
    fContinueError = TRUE;
    IniErrorExit(0, 0);
  }
  // Copies the matching records in the order they were sent, so index 1 is the second message of
  // that kind since the driver started. A vector fetched earlier does not grow with later calls.
  static std::vector<PlatHelpRecord> Calls(ULONG msg) {
    std::vector<PlatHelpRecord> calls;
    for (const PlatHelpRecord& r : PlatDriverHelpCalls()) {
      if (r.msg == msg) calls.push_back(r);
    }
    return calls;
  }
};

TEST_F(IniHelpTest, WithoutAnInstanceNothingIsSent) {
  EXPECT_EQ(IniSendHelpMsg(HM_EXT_HELP), 0);
  IniHelpSetActive(hwndFrame, TRUE, FALSE);
  // The value passed in comes back unchanged when there is no instance to reset.
  EXPECT_EQ(IniHelpResetActive(MRFROMLONG(7)), MRFROMLONG(7));
  EXPECT_TRUE(PlatDriverHelpCalls().empty());
}

TEST_F(IniHelpTest, NotificationsGetTheirAnswers) {
  MRESULT mr = nullptr;
  ASSERT_TRUE(IniProcessHelpMsg(HM_QUERY_KEYS_HELP, MPVOID, MPVOID, &mr));
  EXPECT_EQ(SHORT1FROMMR(mr), 4117);
  EXPECT_FALSE(IniProcessHelpMsg(WM_PAINT, MPVOID, MPVOID, &mr));
  // MPFROM2SHORT puts 1 in the low word and 0x8008 in the high word. The next call differs in the
  // high word alone, so it is the subtopic that decides the answer.
  ASSERT_TRUE(IniProcessHelpMsg(HM_HELPSUBITEM_NOT_FOUND, MPVOID, MPFROM2SHORT(1, 0x8008), &mr));
  EXPECT_EQ(LONGFROMMR(mr), FALSE);
  ASSERT_TRUE(IniProcessHelpMsg(HM_HELPSUBITEM_NOT_FOUND, MPVOID, MPFROM2SHORT(1, 0x8009), &mr));
  EXPECT_EQ(LONGFROMMR(mr), TRUE);
  ASSERT_TRUE(IniProcessHelpMsg(HM_EXT_HELP_UNDEFINED, MPVOID, MPVOID, &mr));
  EXPECT_EQ(LONGFROMMR(mr), TRUE);

  // In these rows TRUE goes with no report and FALSE with a reported code. For example 0x2010 is
  // answered TRUE silently, while its neighbour 0x2011 gives FALSE and code 5108.
  struct Case {
    USHORT error;
    BOOL answer;
    ULONG code;  // reported, 0 none
  } cases[] = {{0x100B, TRUE, 0}, {0x100D, TRUE, 0}, {0x2010, TRUE, 0}, {0x2003, FALSE, 5108},
               {0x2006, FALSE, 5108}, {0x2011, FALSE, 5108}, {0x2007, FALSE, 5107}, {0x2009, FALSE, 5107},
               {0x3000, FALSE, 5106}};
  for (const Case& c : cases) {
    Reset();
    ASSERT_TRUE(IniProcessHelpMsg(HM_ERROR, MPFROMSHORT(c.error), MPVOID, &mr));
    EXPECT_EQ(LONGFROMMR(mr), c.answer) << c.error;
    EXPECT_EQ(fSysLogErr, c.code) << c.error;
    // The help error is kept even for the rows that report nothing.
    EXPECT_EQ(usHelpErr, c.error);
  }
}

TEST_F(IniHelpTest, AFailedCreationIsShownOnceAndNotTriedAgain) {
  PlatDriverSetHelpCreateResult(7);
  PlatDriverExpectMessageBox("The Help Could not be Initialized\nReason = 5101\nHelp Error = 7", MBID_OK);
  // The 7 set as the creation result appears in the box as the help error, while 5101 is both the
  // reason shown and the value returned.
  EXPECT_EQ(IniInitHelp(hwndFrame, habMain, 4000, "Veltrane Help"), 5101u);
  EXPECT_EQ(hwndHelpInstance, 0u);
  EXPECT_TRUE(fHelpAttempted);
  EXPECT_EQ(fSysLogErr, 0u);  // shown, not reported
  // A dialog does not try again.
  PlatDriverSetHelpCreateResult(0);
  PlatDriverExpectDialog(501, [](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
  WinDlgBox(HWND_DESKTOP, hwndMain, HelpTestDlg, RES_PROGRAM, 501, nullptr);
  // Creation would succeed by now, since its result was set back to 0. A zero instance therefore
  // shows that fHelpAttempted kept the dialog from trying.
  EXPECT_EQ(hwndHelpInstance, 0u);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniHelpTest, TheHelpFollowsTheActiveWindowAndShowsItsPanel) {
  ASSERT_EQ(IniInitHelp(hwndFrame, habMain, 4000, "Veltrane Help"), 0u);
  ASSERT_NE(hwndHelpInstance, 0u);
  EXPECT_EQ(hwndHelpAssoc, hwndFrame);
  IniHelpSetActive(hwndFrame, TRUE, FALSE);
  PlatDriverPump();
  IniSendHelpMsg(HM_EXT_HELP);
  ASSERT_EQ(Calls(HM_EXT_HELP).size(), 1u);
  EXPECT_EQ(Calls(HM_EXT_HELP)[0].panel, 2u);  // the main window's panel
  ASSERT_NE(PlatResFindHelpPanel(RES_PROGRAM, 2), nullptr);

  // A dialog makes itself active; its end gives the help back.
  PlatDriverExpectDialog(501, [](HWND dlg) {
    PlatDriverPump();
    IniSendHelpMsg(HM_EXT_HELP);
    PlatDriverPressButton(dlg, DID_OK);
  });
  WinDlgBox(HWND_DESKTOP, hwndMain, HelpTestDlg, RES_PROGRAM, 501, nullptr);
  PlatDriverPump();
  IniSendHelpMsg(HM_EXT_HELP);
  std::vector<PlatHelpRecord> ext = Calls(HM_EXT_HELP);
  // One request from the main window, one inside the dialog and one after it, in that order.
  ASSERT_EQ(ext.size(), 3u);
  EXPECT_EQ(ext[1].panel, 501u);
  EXPECT_NE(PlatResFindHelpPanel(RES_PROGRAM, 501)->title.find("Groups"), std::string::npos);
  std::vector<PlatHelpRecord> active = Calls(HM_SET_ACTIVE_WINDOW);
  ASSERT_GE(active.size(), 3u);
  // The last activation names the owner passed to WinDlgBox, not the frame that was made active at
  // the start.
  EXPECT_EQ(active.back().window, hwndMain);  // the dialog's owner

  // Clears both handles, so TearDown finds no instance left to end.
  EXPECT_EQ(IniTerminateHelp(hwndFrame), 0u);
  EXPECT_EQ(hwndHelpInstance, 0u);
  EXPECT_EQ(hwndHelpAssoc, 0u);
}

}  // namespace
