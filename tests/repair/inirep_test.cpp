// The repair dialog and its worker, driven as a user drives them: the
// dialog is loaded on the test thread, which serves it and the worker's
// requests while it waits for what it checks. A repair kind of the test's
// own stands for the old program lists: three keys of the user profile.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/spl/splbackend.h"
#include "tests/repair/reptest.h"
#include "tests/support/printerbuilder.h"

namespace {

using reptest::IniRepTest;

// ---- The test's repair kind ------------------------------------------------------------

struct TestEntry {
  // TestPass hands out the addresses of these first four fields, so the vector must not be resized
  // while a run can still use them.
  ULONG Del = 0;
  LONG AutoRep = 3;
  PREPRECORD prrRep = nullptr;
  // TestReset releases this with IniFree, so a text stored here has to come from the matching
  // allocator, as pfnText's IniStrDup does.
  PSZ Txt = nullptr;
  std::string key;
};
// Null means that nothing is collected: TestFill then builds the table and TestHave answers FALSE.
std::vector<TestEntry>* pTestTable = nullptr;
// Set by the test thread and polled by the worker inside TestFill, hence atomic. fInFill goes the
// other way and tells the test that the worker has reached the wait.
std::atomic<bool> fBlockFill{false};
std::atomic<bool> fInFill{false};
// Counts only the fills that get past the check for an existing table, so a run that reuses the
// table leaves it unchanged.
int iFills = 0;

ULONG TestFill(BOOL) {
  if (pTestTable != nullptr) return 0;
  ++iFills;
  // Waits for Escape where a test asks for it, as a long fill would.
  fInFill = true;
  while (fBlockFill && !fESCHit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // An escaped fill also returns 0. What sets it apart is that pTestTable stays null, so no
  // half-built table is left behind.
  if (fESCHit) return 0;
  // Made at its full size at once, so the entries keep their addresses until TestReset.
  pTestTable = new std::vector<TestEntry>(3);
  const char* keys[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) (*pTestTable)[i].key = keys[i];
  return 0;
}
BOOL TestHave() { return pTestTable != nullptr; }
// Drops only the links to the records. The entries, their texts and their Del marks stay, so the
// table can be listed again without another fill.
void TestClear() {
  if (pTestTable != nullptr) {
    for (TestEntry& e : *pTestTable) e.prrRep = nullptr;
  }
}
// The texts go before the vector, because TestEntry has no destructor to free them. The null check
// allows a second call, as when TearDown follows a run that left no table.
void TestReset() {
  if (pTestTable == nullptr) return;
  for (TestEntry& e : *pTestTable) IniFree(e.Txt);
  delete pTestTable;
  pTestTable = nullptr;
}
// Uses pTestTable without a check, so the table must exist by now; TestHave is the question to ask
// first.
ULONG TestPass(REPREQUEST* pRequest) {
  REPPASS pass;
  pass.ulKind = INI_REP_PMPROG;
  pass.ulCount = static_cast<ULONG>(pTestTable->size());
  pass.ulRoutine = 138;
  // The callbacks capture nothing, which lets them convert to plain function pointers; they reach
  // the table through the global and ignore the PVOID.
  pass.pfnFields = [](PVOID, ULONG i) {
    TestEntry& e = (*pTestTable)[i];
    REPFIELDS f;
    f.pEntry = &e;
    f.pDel = &e.Del;
    f.pAutoRep = &e.AutoRep;
    f.pprrRep = &e.prrRep;
    f.ppTxt = &e.Txt;
    return f;
  };
  // Returns a fresh copy, since the joined string dies with the statement. Key "B" gives "PM_Old
  // B", the line the tests look for.
  pass.pfnText = [](PVOID, ULONG i) { return IniStrDup(("PM_Old " + (*pTestTable)[i].key).c_str(), 0); };
  pass.pfnRepair = [](PVOID, ULONG i, REPREQUEST* r) -> ULONG {
    const std::string& key = (*pTestTable)[i].key;
    char value[64] = {};
    ULONG length = sizeof value;
    // length goes in as the size of the buffer and comes back as the size of the data, so the save
    // copy gets just the stored bytes.
    PrfQueryProfileData(HINI_USERPROFILE, "PM_Old", key.c_str(), value, &length);
    // The original is saved before the key is deleted. If the save fails, the return of 1 comes
    // before the delete and the value is still in the profile.
    if (r->hiniSave != 0 && !IniWriteProfileData(r->hiniSave, "PM_Old", key.c_str(), value, length)) return 1;
    // A null value of length 0 removes the key, which Value() then reports as "(none)".
    return IniWriteProfileData(HINI_USERPROFILE, "PM_Old", key.c_str(), nullptr, 0) ? 0 : 1;
  };
  return IniRepRunPass(pRequest, pass);
}

class IniRepDialogTest : public IniRepTest {
 protected:
  void SetUp() override {
    IniRepTest::SetUp();
    // Three different values, so the text alone shows which key was kept, saved or deleted.
    fixture::WriteFileBytes(Host("OS2.INI"), fixture::BuildProfile({{"PM_Old",
                                                                       {{"A", fixture::Text("one")},
                                                                        {"B", fixture::Text("two")},
                                                                        {"C", fixture::Text("three")}}}}));
    PrfTestForgetPair();
    std::filesystem::create_directories(Host("OS2"));
    // C:\OS2 was created just above and C:\GONE is not, which gives the handle types one path that
    // exists and one that is missing.
    WriteSystem(fixture::HandleTableOf({"C:\\OS2", "C:\\GONE"}));
    // Takes over the table slot behind list entry 17, so the tests that choose 17 and execute run
    // the functions above.
    rkRepKinds[INI_REP_PMPROG] = {"Test", TestFill, TestHave, TestPass, nullptr, TestClear, TestReset};
    // These are globals that outlive a test, so each test starts them afresh.
    iFills = 0;
    fBlockFill = false;
    fInFill = false;
  }
  // The window goes before the table its lines were made from. A dialog that has already closed
  // itself is skipped by the WinIsWindow check.
  void TearDown() override {
    if (dlg_ != 0 && WinIsWindow(habMain, dlg_)) WinDestroyWindow(dlg_);
    TestReset();
    IniRepTest::TearDown();
  }

  // A failed ASSERT here leaves only Open, not the test that called it.
  void Open() {
    dlg_ = WinLoadDlg(HWND_DESKTOP, hwndMain, IniRepDlgProc, 0, INI_DLG_REPAIR, nullptr);
    ASSERT_NE(dlg_, 0u);
    WinShowWindow(dlg_, TRUE);
    Settle();
  }
  // Repeats until a pump call reports no more work, so that posted messages have taken effect
  // before a test looks at the controls.
  static void Settle() {
    while (PlatDriverPump() != 0) {
    }
  }
  // The ids as the tests use them: 1705 Report Only, 1706 Ask First, 1707 Do Repair, 1713 Do
  // Selected, 1712 Execute, 1702 Write, 1703 Print and 1 Exit.
  void Click(ULONG id) {
    ASSERT_TRUE(PlatDriverClickItem(dlg_, id)) << id;
    Settle();
  }
  // type is the index in the list and also the number of the repair: after entry 17 has run,
  // fRepairCtr is 17.
  void ChooseType(LONG type) {
    ASSERT_TRUE(PlatCtlUserSelectItem(WinWindowFromID(dlg_, 1714), type, FALSE));
    Settle();
  }
  // Any message box the run will raise must be expected before this call. The second Settle
  // handles what the worker posted before it ended.
  void Execute() {
    Click(1712);
    EXPECT_TRUE(PumpUntil([] { return !fRepWorking; }));
    Settle();
  }
  USHORT Checked(ULONG id) const { return PlatCtlButtonCheck(WinWindowFromID(dlg_, id)); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& r : PlatCtlCnrRecords(WinWindowFromID(dlg_, 1704))) lines.push_back(r.text);
    return lines;
  }
  // Opens the profile by name with a handle of its own, apart from the dialog's. The "(none)"
  // keeps a missing key distinct from an empty value.
  static std::string Value(const std::string& file, const std::string& key) {
    HINI hini = PrfOpenProfile(habMain, file.c_str());
    char value[64] = {};
    ULONG length = sizeof value;
    BOOL found = PrfQueryProfileData(hini, "PM_Old", key.c_str(), value, &length);
    PrfCloseProfile(hini);
    return found ? std::string(value) : std::string("(none)");
  }
  // Replaces the global string, freeing the former one; the new one must be allocated, since the
  // next call frees it in turn.
  void SetSaveFile(const std::string& name) {
    IniFree(pchRepSaveFile);
    pchRepSaveFile = IniStrDup(name.c_str(), 0);
  }

  // Zero until Open. It keeps the old handle when the dialog closes itself, so compare hwndRep,
  // not this, to learn whether it is still open.
  HWND dlg_ = 0;
};

TEST_F(IniRepDialogTest, OpensWithItsTypesReportOnlyAndTheStoredFiles) {
  IniOptnPut(28, "C:\\SAVE.INI");
  IniOptnPut(29, "C:\\REPAIR.LST");
  Open();
  std::vector<std::string> types = PlatCtlListItems(WinWindowFromID(dlg_, 1714));
  // Indexes 0 to 20, which makes 20 the last type a test can choose.
  ASSERT_EQ(types.size(), 21u);
  EXPECT_EQ(types[0], "Do All WPS, PM and File Handle Repairs");
  EXPECT_EQ(PlatCtlListSelection(WinWindowFromID(dlg_, 1714)), (std::vector<LONG>{0}));
  EXPECT_EQ(Checked(1705), 1);
  EXPECT_EQ(Checked(1707), 0);
  EXPECT_EQ(PlatDriverItemText(dlg_, 1708), "C:\\SAVE.INI");
  EXPECT_EQ(PlatDriverItemText(dlg_, 1709), "C:\\REPAIR.LST");
  EXPECT_EQ(fRepairNew, 0u);
  EXPECT_EQ(fRepairCurr, INI_REP_NONE);
}

TEST_F(IniRepDialogTest, AFileSpecificTypeNeedsAShownFile) {
  Open();
  // pchCurrentWindow is not set in this test, so no file is shown. The refusal has to come before
  // a worker is started, hence the thread count of 0.
  for (LONG type : {1, 19, 20}) {
    ChooseType(type);
    PlatDriverExpectMessageBox("This is a File Specific Repair", MBID_OK);
    Click(1712);
    EXPECT_FALSE(fRepWorking);
    EXPECT_EQ(sThreadCount, 0);
  }
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 3u);
}

TEST_F(IniRepDialogTest, SafeModeKeepsReportOnlyAlsoAfterASelection) {
  fSafe = TRUE;
  Open();
  ChooseType(17);
  PlatDriverExpectMessageBox("Report Only is the only valid selection when in Safe Mode", MBID_OK);
  Click(1706);
  EXPECT_EQ(Checked(1705), 1);
  EXPECT_EQ(Checked(1706), 0);
  Execute();
  ASSERT_EQ(Lines().size(), 3u);
  auto records = PlatCtlCnrRecords(WinWindowFromID(dlg_, 1704));
  // Outside Safe Mode, selecting a line moves the mode from Report Only to Do Selected; here the
  // selection must leave the mode alone.
  PlatCtlUserSelectRecord(WinWindowFromID(dlg_, 1704), records[1].record, TRUE);
  Settle();
  EXPECT_EQ(Checked(1713), 0);
  EXPECT_EQ(Checked(1705), 1);
  // Execute runs Report Only whatever is checked: nothing is changed.
  Execute();
  EXPECT_EQ(Value(Host("OS2.INI"), "B"), "two");
  // The one box is from the refused click on Ask First; neither run adds another.
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniRepDialogTest, AskFirstRepairsWhatIsAnsweredYesAndSavesItsOriginal) {
  SetSaveFile("C:\\SAVE.INI");
  Open();
  ChooseType(17);
  Execute();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_Old A", "PM_Old B", "PM_Old C"}));
  EXPECT_EQ(fRepairCtr, 17u);
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));  // Report Only needs none

  Click(1706);
  EXPECT_EQ(Checked(1706), 1);
  // One answer of each kind: No keeps A, Yes saves and deletes B, and Cancel leaves C with its
  // line unmarked.
  PlatDriverExpectMessageBox("PM_Old A\n\nDo you want it Repaired?", MBID_NO);
  PlatDriverExpectMessageBox("PM_Old B", MBID_YES);
  PlatDriverExpectMessageBox("PM_Old C", MBID_CANCEL);
  Execute();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_Old A", "PM_Old B *** Deleted", "PM_Old C"}));
  EXPECT_EQ(iFills, 1);  // the second run walked the table of the first
  EXPECT_EQ(Value(Host("OS2.INI"), "B"), "(none)");
  EXPECT_EQ(Value(Host("OS2.INI"), "A"), "one");
  // The value deleted from OS2.INI has to turn up unchanged in the save file.
  EXPECT_EQ(Value(Host("SAVE.INI"), "B"), "two");
  EXPECT_TRUE(fRepChanged);
  EXPECT_EQ(sThreadCount, 0);

  // Exit after a change with no shown file posts no refresh.
  Click(1);
  EXPECT_TRUE(reptest::Commands().empty());
}

TEST_F(IniRepDialogTest, ARepairNeedsASaveFileThatIsNoProfileBeingRepaired) {
  Open();
  ChooseType(17);
  Click(1707);
  PlatDriverExpectMessageBox("You must specify a Save INI file for this type of Check", MBID_OK);
  Click(1712);
  // Lower case on purpose: the check must see that this is the user profile OS2.INI whatever the
  // case of the name.
  SetSaveFile("C:\\os2.ini");
  PlatDriverExpectMessageBox("cannot be the Save INI File", MBID_OK);
  Click(1712);
  EXPECT_FALSE(fRepWorking);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 2u);
  EXPECT_EQ(Value(Host("OS2.INI"), "A"), "one");
}

TEST_F(IniRepDialogTest, WriteWithNoLinesWritesNothingAndWithLinesOneLineEach) {
  IniFree(pchRepListFile);
  pchRepListFile = IniStrDup("C:\\REPAIR.LST", 0);
  Open();
  PlatDriverExpectMessageBox("There is nothing to Write", MBID_OK);
  Click(1702);
  EXPECT_FALSE(std::filesystem::exists(Host("REPAIR.LST")));
  ChooseType(17);
  Execute();
  Click(1702);
  std::ifstream in(Host("REPAIR.LST"));
  std::string header, line;
  std::getline(in, header);
  // rfind with position 0 tests for a prefix only, because the rest of the header changes from run
  // to run.
  EXPECT_EQ(header.rfind("Repair Listbox Contents on ", 0), 0u);
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"PM_Old A", "PM_Old B", "PM_Old C"}));
}

TEST_F(IniRepDialogTest, DisplayOnlyLinesCannotBeSelectedAndReportOnlyBecomesDoSelected) {
  fixture::Bytes object = fixture::ObjectBytes("WPProgram", "Editor", "");
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", "1", object.data(),
                                  static_cast<ULONG>(object.size())));
  Open();
  ChooseType(16);  // display only
  Execute();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"Object Editor (Class WPProgram) (ID 1)"}));
  auto records = PlatCtlCnrRecords(WinWindowFromID(dlg_, 1704));
  // Empties the list of beeps, so the single WA_ERROR checked below can only come from the
  // selection.
  PlatDriverClearBeeps();
  PlatCtlUserSelectRecord(WinWindowFromID(dlg_, 1704), records[0].record, TRUE);
  Settle();
  EXPECT_EQ(PlatCtlCnrRecords(WinWindowFromID(dlg_, 1704))[0].emphasis & CRA_SELECTED, 0u);
  EXPECT_EQ(PlatDriverBeeps(), (std::vector<ULONG>{WA_ERROR}));

  ChooseType(17);
  Execute();
  // Read again because the second run made new lines; the record pointers fetched before it must
  // not be used.
  records = PlatCtlCnrRecords(WinWindowFromID(dlg_, 1704));
  PlatCtlUserSelectRecord(WinWindowFromID(dlg_, 1704), records[2].record, TRUE);
  Settle();
  EXPECT_EQ(Checked(1713), 1);
  EXPECT_EQ(idRepModeChecked, INI_REP_SELECTED);
  SetSaveFile("C:\\SAVE.INI");
  Execute();
  // Only the third line was selected, so A and B keep their text and their keys.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_Old A", "PM_Old B", "PM_Old C *** Deleted"}));
  EXPECT_EQ(Value(Host("SAVE.INI"), "C"), "three");
}

TEST_F(IniRepDialogTest, TheModeRulesRefuseWithTheirNotices) {
  Open();
  ChooseType(8);
  PlatDriverExpectMessageBox("You cannot make changes to an Item Display", MBID_OK);
  Click(1707);
  EXPECT_EQ(Checked(1705), 1);
  ChooseType(15);
  PlatDriverExpectMessageBox("Invalid Objects cannot be automatically identified", MBID_OK);
  Click(1707);
  EXPECT_EQ(Checked(1705), 1);
  // Nothing has been executed in this test, so there are no lines of type 15 that Do Selected
  // could work on.
  PlatDriverExpectMessageBox("The Repair Type has changed", MBID_OK);
  Click(1713);
  EXPECT_EQ(Checked(1705), 1);
  // Do Repair checked and then type 15 chosen falls back to Report Only.
  ChooseType(17);
  Click(1707);
  EXPECT_EQ(Checked(1707), 1);
  ChooseType(15);
  EXPECT_EQ(Checked(1705), 1);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 3u);
}

TEST_F(IniRepDialogTest, ThePairPartnerKeepsTheLines) {
  Open();
  ChooseType(8);
  Execute();
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[0], "Drive - C:");
  // Cutting at " is " leaves out the handle number, which this test does not depend on.
  EXPECT_EQ(Lines()[2].substr(Lines()[2].find(" is ")), " is C:\\GONE - Invalid - Path or File Not Found ");
  ChooseType(6);
  // Choosing 6 after a run of 8 takes over the shown lines as its own, which is why Do Selected is
  // accepted here.
  EXPECT_EQ(fRepairCurr, 6u);
  Click(1713);
  EXPECT_EQ(Checked(1713), 1);  // accepted: the lines belong to the pair
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 0u);
}

TEST_F(IniRepDialogTest, AnEmptyRunSaysThereIsNothingToRepair) {
  // The fill still builds its table; only the answer of pfnHave changes, and the run must go by
  // that answer.
  rkRepKinds[INI_REP_PMPROG].pfnHave = [] { return FALSE; };
  Open();
  ChooseType(17);
  PlatDriverExpectMessageBox("There is nothing to Repair or Display", MBID_OK);
  Execute();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniRepDialogTest, EscapeDuringARunReleasesEverythingAndCloses) {
  // Set before Execute, so the worker is certain to be held in TestFill until Escape sets fESCHit.
  fBlockFill = true;
  Open();
  ChooseType(17);
  Click(1712);
  ASSERT_TRUE(fRepWorking);
  EXPECT_EQ(sThreadCount, 1);
  EXPECT_NE(hwndDisplay, 0u);
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), hptrWait.load());
  PlatDriverExpectMessageBox("You cannot enter a new command", MBID_OK);
  // Without this wait, Escape could arrive before the worker enters the fill, and a different path
  // would be tested.
  ASSERT_TRUE(PumpUntil([] { return fInFill.load(); }));
  EXPECT_TRUE(PlatDriverPressEscape(dlg_));
  EXPECT_TRUE(PumpUntil([] { return !fRepWorking; }));
  Settle();
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(hwndDisplay, 0u);
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), hptrOld.load());
  EXPECT_EQ(hwndRep, 0u);  // the dialog closed
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(pTestTable, nullptr);
}

TEST_F(IniRepDialogTest, PrintPutsTheHeaderAndTheLinesOnTheDefaultPrinter) {
  PlatSplUseRecorder();
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  Open();
  PlatDriverExpectMessageBox("There is nothing to Print", MBID_OK);
  Click(1703);
  ChooseType(17);
  Execute();
  Click(1703);
  EXPECT_TRUE(PumpUntil([] { return !fRepWorking; }));
  Settle();
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto texts = PlatSplJobTexts(jobs[0]);
  // The header and one text for each of the three keys.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rfind("Repair Window Contents on ", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
            (std::vector<std::string>{"PM_Old A", "PM_Old B", "PM_Old C"}));
  EXPECT_TRUE(jobs[0].ended);
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(hwndRep, dlg_);  // the dialog stays open
  // The recorder is set for the whole process, so it is taken out again before the next test.
  PlatSplSetBackend(nullptr);
}

TEST_F(IniRepDialogTest, PrintWithoutAPrinterEndsQuietly) {
  PlatSplUseRecorder();
  ASSERT_TRUE(fixture::SetDefaultPrinter(""));
  Open();
  ChooseType(17);
  Execute();
  PlatDriverExpectMessageBox("The Default Printer could not be found.", MBID_OK);
  Click(1703);
  EXPECT_TRUE(PumpUntil([] { return !fRepWorking; }));
  Settle();
  EXPECT_TRUE(PlatSplRecordedJobs().empty());
  EXPECT_EQ(hwndRep, dlg_);
  // A missing printer is told to the user by the box alone and is not counted as an error.
  EXPECT_EQ(fSysLogErr, 0u);
  PlatSplSetBackend(nullptr);
}

TEST_F(IniRepDialogTest, ExitAfterAChangeRefreshesTheShownFileAndCancelDoesNot) {
  // A shown file is the condition for the refresh. The Ask First test exits after a change without
  // one, and no command is posted.
  pchCurrentWindow = IniStrDup("C:\\OS2.INI", 0);
  for (ULONG close : {1u, 2u}) {
    reptest::Commands().clear();
    Open();
    // Set by hand in place of a real repair, since only the way of closing matters here.
    fRepChanged = TRUE;
    if (close == 1) {
      Click(1);
    } else {
      PlatDriverPressEscape(dlg_);
      Settle();
    }
    EXPECT_EQ(hwndRep, 0u);
    if (close == 1) {
      ASSERT_EQ(reptest::Commands().size(), 1u);
      EXPECT_EQ(SHORT1FROMMP(reptest::Commands()[0]), 61);
    } else {
      EXPECT_TRUE(reptest::Commands().empty());
    }
    // Open overwrites dlg_, and TearDown knows only the last handle, so the first dialog is
    // destroyed here.
    WinDestroyWindow(dlg_);
    dlg_ = 0;
  }
}

}  // namespace

namespace {

// The WPS entries through the dialog: the invalid ones shown, then
// repaired over the shown lines with the key saved first.
TEST_F(IniRepDialogTest, WPSEntriesShownAndThenRepairedOverTheShownLines) {
  fixture::Bytes icon(8, 1);
  // No PM_Abstract:Objects entry is written for 63, so this icon belongs to an object that is not
  // known.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Icons", "63", icon.data(), 8));
  SetSaveFile("C:\\SAVE.INI");
  Open();
  ChooseType(12);
  Execute();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"Starting PM_Abstract:Icons", "   63 is ? - Invalid - Is an Unknown Object"}));
  // Types 12 and 10 form a pair like 8 and 6: the repair works over the lines the display has
  // listed.
  ChooseType(10);
  Click(1707);
  Execute();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting PM_Abstract:Icons",
                                               "   63 is ? - Invalid - Is an Unknown Object *** Deleted"}));
  ULONG size = 0;
  // The size query fails once the key is gone, so no buffer is needed to prove the delete.
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Icons", "63", &size));
  HINI save = PrfOpenProfile(habMain, "C:\\SAVE.INI");
  ASSERT_NE(save, 0u);
  EXPECT_TRUE(PrfQueryProfileSize(save, "PM_Abstract:Icons", "63", &size));
  EXPECT_EQ(size, 8u);
  PrfCloseProfile(save);
  EXPECT_TRUE(fRepChanged);
}

}  // namespace
