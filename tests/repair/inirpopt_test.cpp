// The repair options dialog: what it shows, what OK writes (only what
// changed) and which changes force the repair window to be filled anew,
// the choice of the repair log file, and a failed settings write ending
// it and the repair dialog that ran it.
#include <fstream>

#include "platform/pm/winctl_filedlg.h"
#include "tests/repair/reptest.h"

namespace {

using reptest::IniRepTest;

// Each test runs the options dialog with an action prepared beforehand, which works the controls
// and ends the dialog with OK or Cancel. Afterwards the settings in the globals, the entries in
// the user profile and fRepForceReset are compared. That flag is raised by a change that matters
// and stays up, so a test clears it before the run it wants to judge. The last test opens the
// dialog from the repair dialog instead, to follow a failed write through both.
class IniRepOptionsTest : public IniRepTest {
 protected:
  // Runs the dialog; action runs once it is up and ends it.
  ULONG Run(const std::function<void(HWND)>& action) {
    // WinDlgBox returns only when the dialog has ended, so the action that ends it must be queued
    // first.
    PlatDriverExpectDialog(INI_DLG_REPOPTIONS, action);
    return WinDlgBox(HWND_DESKTOP, hwndMain, IniRepOptionDlgProc, 0, INI_DLG_REPOPTIONS, nullptr);
  }
  static BOOL Stored(PCSZ key) {
    ULONG size = 0;
    // The size query succeeds when the key exists; the size itself does not matter.
    return PrfQueryProfileSize(HINI_USERPROFILE, "Veltrane", key, &size);
  }
  static LONG StoredValue(PCSZ key) {
    // Starting at -1 lets a stored 0 be told from a value that was not read.
    LONG value = -1;
    ULONG size = sizeof value;
    PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", key, &value, &size);
    return value;
  }
  static void ExpectFile(const std::string& name) {
    // The name is captured by copy, because the lambda runs after this function has returned.
    PlatDriverExpectDialog(DID_FILE_DIALOG, [name](HWND dlg) {
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }
  static void Click(HWND dlg, ULONG id) {
    PlatDriverClickItem(dlg, id);
    // The queue is emptied so that the dialog has dealt with the click before the action looks at
    // it or presses a button.
    while (PlatDriverPump() != 0) {
    }
  }
};

TEST_F(IniRepOptionsTest, ShowsTheSettingsAndOkWithoutChangesWritesNothing) {
  // The dialog reads these globals as it comes up, so they are set before the run.
  fRepOptCdrom = 2;
  fRepOptNwork = 1;
  fRepLog = 1;
  fRepForceReset = FALSE;
  ULONG result = Run([](HWND dlg) {
    // The value 2 checks button 2004; the button beside it, 2003, stands for 1, as the next test
    // shows.
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2004)), 1);
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2003)), 0);
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2016)), 1);
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2029)), 1);
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2015)), 1);
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2002)), 0);
    EXPECT_EQ(PlatDriverItemText(dlg, 2021), "INIREP.LOG");
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  EXPECT_FALSE(fRepForceReset);
  // OK leaves out even the settings that differ from their defaults, as they did not change in the
  // dialog.
  EXPECT_FALSE(Stored("Repair Option CDROM"));
  EXPECT_FALSE(Stored("Repair Option Log"));
}

TEST_F(IniRepOptionsTest, AClassChangeForcesAReloadAndASwitchOnlyWritesItself) {
  fRepForceReset = FALSE;
  EXPECT_EQ(Run([](HWND dlg) {
              Click(dlg, 2022);  // Ask Before Change Handles off
              PlatDriverPressButton(dlg, DID_OK);
            }),
            1u);
  EXPECT_EQ(fRepHanAsk, 0);
  EXPECT_EQ(StoredValue("Repair Option Handle Ask"), 0);
  // Whether to ask about handles has no effect on the lines shown, so no reload is called for.
  EXPECT_FALSE(fRepForceReset);

  EXPECT_EQ(Run([](HWND dlg) {
              Click(dlg, 2003);  // CD-ROM: Ignore
              PlatDriverPressButton(dlg, DID_OK);
            }),
            1u);
  EXPECT_EQ(fRepOptCdrom, 1);
  EXPECT_EQ(StoredValue("Repair Option CDROM"), 1);
  EXPECT_TRUE(fRepForceReset);

  // Bypass Known Errors changes verdicts too.
  fRepForceReset = FALSE;
  Run([](HWND dlg) {
    Click(dlg, 2019);
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(fRepKnown, 0);
  EXPECT_TRUE(fRepForceReset);

  // Cancel changes nothing.
  fRepForceReset = FALSE;
  EXPECT_EQ(Run([](HWND dlg) {
              Click(dlg, 2005);
              PlatDriverPressButton(dlg, DID_CANCEL);
            }),
            0u);
  // The 1 is left from the run before; the click on 2005 was dropped with the dialog.
  EXPECT_EQ(fRepOptCdrom, 1);
  EXPECT_FALSE(fRepForceReset);
}

TEST_F(IniRepOptionsTest, ANewLogFileIsKeptAlsoAfterCancelAndKeepsItsLines) {
  {
    std::ofstream(Host("OLD.LOG")) << "earlier run\n";
  }
  // Button 2020 opens the file dialog from within the options dialog, so its answer is queued
  // before either is up.
  ExpectFile("C:\\OLD.LOG");
  Run([](HWND dlg) {
    Click(dlg, 2020);
    EXPECT_EQ(PlatDriverItemText(dlg, 2021), "C:\\OLD.LOG");
    EXPECT_EQ(PlatCtlButtonCheck(WinWindowFromID(dlg, 2020)), 0);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  // The log file takes effect, and is stored, as soon as it is chosen; the later Cancel does not
  // take it back.
  ASSERT_NE(pchRepLog, nullptr);
  EXPECT_STREQ(pchRepLog, "C:\\OLD.LOG");
  char stored[INI_OPTN_TEXT] = {};
  IniOptnGet(67, stored, sizeof stored);
  EXPECT_STREQ(stored, "C:\\OLD.LOG");
  std::ifstream in(Host("OLD.LOG"));
  std::string line;
  std::getline(in, line);
  // The first line is still there, so choosing an existing file does not empty it.
  EXPECT_EQ(line, "earlier run");
}

TEST_F(IniRepOptionsTest, TheSameLogInAnotherCaseChangesNothing) {
  {
    std::ofstream(Host("A.LOG")) << "";
  }
  pchRepLog = IniStrDup("C:\\A.LOG", 0);
  ExpectFile("c:\\a.log");
  Run([](HWND dlg) {
    Click(dlg, 2020);
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The names are compared without regard to case, so the old spelling stays and nothing is
  // stored.
  EXPECT_STREQ(pchRepLog, "C:\\A.LOG");
  EXPECT_FALSE(Stored("Repair Logging"));
}

TEST_F(IniRepOptionsTest, AFailedWriteEndsItAndTheRepairDialogReports206) {
  HWND rep = WinLoadDlg(HWND_DESKTOP, hwndMain, IniRepDlgProc, 0, INI_DLG_REPAIR, nullptr);
  ASSERT_NE(rep, 0u);
  WinShowWindow(rep, TRUE);
  PlatDriverExpectDialog(INI_DLG_REPOPTIONS, [](HWND dlg) {
    Click(dlg, 2012);
    // Writes start to fail only now, with the dialog up and a setting changed, so that the failure
    // falls on what OK writes.
    PrfTestFailWrites(1);
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The failures are reported; the dump that offers is declined.
  for (int i = 0; i < 4; ++i) {
    PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  }
  PlatDriverClickItem(rep, 1715);
  // The repair dialog closes by itself after the failure, and hwndRep turning 0 is the sign of it.
  EXPECT_TRUE(PumpUntil([] { return hwndRep == 0; }));
  PrfTestFailWrites(0);
  EXPECT_EQ(IniErrorLastCode(), 206u);
  // The window may already be gone, so it is destroyed only if it still exists.
  if (WinIsWindow(habMain, rep)) WinDestroyWindow(rep);
  // The errors were provoked on purpose and are cleared so that they do not count after this test.
  ResetErrors();
}

}  // namespace
