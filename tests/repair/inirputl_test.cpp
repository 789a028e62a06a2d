// The repair model: option classes and reason texts, the dump lines of the
// request, and the line functions and the common pass run from a worker
// thread against a real container, with a stand-in dialog that performs
// the worker's requests as the repair dialog does.
#include <filesystem>
#include <thread>

#include "tests/repair/reptest.h"

namespace {

using IniRepModelTest = reptest::IniRepWorkerTest;

TEST(IniRepReasons, OptionClassesAndTexts) {
  // Four classes of reasons take their option from these globals, for example 13 from fRepOptFlop
  // and 36 from fRepOptNwork. The values 1 and 2 differ from 3, the result for the other reasons,
  // so a reason in no class stands out.
  fRepOptFlop = 1;
  fRepOptNrdy = 2;
  fRepOptNwork = 1;
  fRepOptCdrom = 2;
  struct Case {
    ULONG reason;
    LONG option;
    const char* text;
  } cases[] = {
      {0, 3, "Reason Unknown "},
      {27, 3, "Reason Unknown "},
      {15, 3, "Is on a Tape Drive "},
      {13, 1, "Is on Removable Media "},
      {21, 2, "Is on an Access Denied Drive "},
      {22, 2, "Is on an Access Denied Drive "},
      {28, 2, "Is on Drive that is Not Ready "},
      {29, 2, "Is on Drive that is Not Ready "},
      {30, 2, "Is on a CD-ROM Drive "},
      {36, 1, "Is on a Network Entry "},
      {24, 3, "Has a Zero Length Key Value"},
      {40, 3, "Invalid Root NODE "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniRepAutoRepair(c.reason), c.option) << c.reason;
    EXPECT_STREQ(IniRepErrorReason(c.reason), c.text) << c.reason;
  }
  // The options are global: without this the later tests would run with 1 and 2.
  for (LONG* option : {&fRepOptFlop, &fRepOptNrdy, &fRepOptNwork, &fRepOptCdrom}) *option = 3;
}

TEST(IniRepTypes, FamiliesAndPairs) {
  int display = 0;
  for (ULONG type = 0; type < INI_REP_TYPES; ++type) display += IniRepDisplayOnly(type) ? 1 : 0;
  EXPECT_EQ(display, 10);
  EXPECT_TRUE(IniRepDisplayOnly(16));
  EXPECT_FALSE(IniRepDisplayOnly(15));
  // The partner is looked up per type: 8 leads down to 6 and 15 up to 16, while 0 has none.
  EXPECT_EQ(IniRepPairPartner(8), 6u);
  EXPECT_EQ(IniRepPairPartner(15), 16u);
  EXPECT_EQ(IniRepPairPartner(0), INI_REP_NONE);
  EXPECT_TRUE(IniRepFileSpecific(20));
  EXPECT_FALSE(IniRepFileSpecific(2));
  EXPECT_STREQ(pchRepairType[20], "Look For Zero Length Key Values");
}

TEST(IniRepDump, RequestLines) {
  reMain = {};
  reMain.Type = INI_REP_REPORT;
  reMain.Repair = 6;
  reMain.LoadNeeded = TRUE;
  // The text shows that an index past the second line leaves the buffer alone.
  char line[360] = "unchanged";
  IniRepDumpGen(line, 2);
  EXPECT_STREQ(line, "unchanged");
  IniRepDumpGen(line, 0);
  EXPECT_STREQ(line, "GenRep Type=1705 Repair=6 hiniSave=0 LoadNeeded=Yes OnlySel=No");
  // A type number prints as Yes or No here: 1 gives Yes, 21 gives No.
  fRepairCurr = 1;
  fRepairNew = 21;
  fRepairCtr = 1;
  fHandleAsked = TRUE;
  fObjectAsked = FALSE;
  hwndRep = 0x10;
  hwndDisplay = 0;
  IniRepDumpGen(line, 1);
  EXPECT_STREQ(line, "GenRep hwndRep=10 hwndDisp=0 RepCur=Yes RepNew=No RepCtr=Yes HanAsked=Yes ObjAsked=No");
  // The request, the windows and the flags are shared globals and go back to their idle values for
  // the tests that follow.
  reMain = {};
  hwndRep = 0;
  fRepairCurr = fRepairNew = fRepairCtr = INI_REP_NONE;
  fHandleAsked = FALSE;
}

TEST_F(IniRepModelTest, LinesAreCountedAndKeepTheirOwnText) {
  // Lines are inserted from the worker, as the repair passes do. A failed ASSERT ends just this
  // lambda; the checks behind OnWorker still run.
  OnWorker([] {
    char first[] = "first";
    PREPRECORD one = IniRepInsertRecord(first, nullptr, 5, 0);
    ASSERT_NE(one, nullptr);
    std::strcpy(first, "gone!");  // the line holds its own copy
    PREPRECORD two = IniRepInsertRecord("second", nullptr, 5, 1);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->LineKind, 5u);
    EXPECT_EQ(two->Index, 1u);
    // The counter follows inserts and deletes: 2 here and 1 after the delete below.
    EXPECT_EQ(sRepListCurr, 2);
    char changed[] = "second *** Deleted";
    EXPECT_EQ(IniRepReplaceRecord(changed, two), 0u);
    EXPECT_EQ(IniRepReplaceRecord(changed, nullptr), 0u);  // an entry without a line
    EXPECT_EQ(IniRepDeleteRecord(one), 0u);
    EXPECT_EQ(sRepListCurr, 1);
  });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"second *** Deleted"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

// A kind of the test's own: three entries, the second of them ignored.
struct TestEntry {
  // The pass reads and writes these fields through the pointers that pfnFields hands out. Txt
  // takes the string made by pfnText, and the test that owns the entries frees it.
  ULONG Del = 0;
  LONG AutoRep = 3;
  PREPRECORD prrRep = nullptr;
  PSZ Txt = nullptr;
  std::string name;
  int repaired = 0;
};

REPPASS TestPass(std::vector<TestEntry>& entries) {
  REPPASS pass;
  pass.ulKind = INI_REP_ZEROLEN;
  pass.ulCount = static_cast<ULONG>(entries.size());
  pass.ulRoutine = 76;
  // The pass holds a bare pointer to the vector, so the vector must outlive the pass and must not
  // grow while it runs.
  pass.pContext = &entries;
  // The lambdas capture nothing and find their entry through the context pointer.
  pass.pfnFields = [](PVOID ctx, ULONG i) {
    TestEntry& e = (*static_cast<std::vector<TestEntry>*>(ctx))[i];
    REPFIELDS f;
    f.pEntry = &e;
    f.pDel = &e.Del;
    f.pAutoRep = &e.AutoRep;
    f.pprrRep = &e.prrRep;
    f.ppTxt = &e.Txt;
    return f;
  };
  pass.pfnText = [](PVOID ctx, ULONG i) {
    return IniStrDup(("Entry " + (*static_cast<std::vector<TestEntry>*>(ctx))[i].name).c_str(), 0);
  };
  // Counts the calls and returns 0, success, after which the pass marks the line.
  pass.pfnRepair = [](PVOID ctx, ULONG i, REPREQUEST*) -> ULONG {
    ++(*static_cast<std::vector<TestEntry>*>(ctx))[i].repaired;
    return 0;
  };
  return pass;
}

TEST_F(IniRepModelTest, AskFirstTakesNoCancelAndYes) {
  std::vector<TestEntry> entries(4);
  entries[0].name = "A";
  entries[1].name = "B";
  entries[1].AutoRep = 1;  // ignored: never shown
  entries[2].name = "C";
  entries[3].name = "D";
  REPREQUEST request{};
  request.Type = INI_REP_REPORT;
  request.Repair = 20;
  request.LoadNeeded = TRUE;
  OnWorker([&] { EXPECT_EQ(IniRepRunPass(&request, TestPass(entries)), 0u); });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Entry A", "Entry C", "Entry D"}));

  // The lines stand; Yes for A, No for C ... then Cancel stops the asking.
  request.Type = INI_REP_ASK;
  // FALSE keeps the entries and lines of the report; the questions then follow in entry order
  // without B.
  request.LoadNeeded = FALSE;
  PlatDriverExpectMessageBox("Entry A\n\nDo you want it Repaired?", MBID_YES);
  PlatDriverExpectMessageBox("Entry C", MBID_NO);
  PlatDriverExpectMessageBox("Entry D", MBID_NO);
  OnWorker([&] { EXPECT_EQ(IniRepRunPass(&request, TestPass(entries)), 0u); });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Entry A *** Deleted", "Entry C", "Entry D"}));
  EXPECT_EQ(entries[0].repaired, 1);
  EXPECT_EQ(entries[2].repaired, 0);
  EXPECT_TRUE(fRepChanged);

  // C was refused, not repaired, so it is asked again.
  PlatDriverExpectMessageBox("Entry C", MBID_CANCEL);
  OnWorker([&] { EXPECT_EQ(IniRepRunPass(&request, TestPass(entries)), 0u); });
  // A was deleted in the run before: its line goes; D is not asked.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Entry C", "Entry D"}));
  EXPECT_EQ(sRepListCurr, 2);
  EXPECT_EQ(entries[3].repaired, 0);
  auto boxes = PlatDriverMessageBoxes();
  // Three questions in the first Ask First run and one in the second.
  ASSERT_EQ(boxes.size(), 4u);
  for (TestEntry& e : entries) IniFree(e.Txt);
}

TEST_F(IniRepModelTest, DoSelectedRepairsOnlyTheSelectedLines) {
  std::vector<TestEntry> entries(3);
  entries[0].name = "A";
  entries[1].name = "B";
  entries[2].name = "C";
  REPREQUEST request{};
  request.Type = INI_REP_REPORT;
  request.Repair = 20;
  request.LoadNeeded = TRUE;
  OnWorker([&] { EXPECT_EQ(IniRepRunPass(&request, TestPass(entries)), 0u); });
  // prrRep is set by the Report Only run, so that run has to come first.
  WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&entries[1].prrRep->recc), MPFROM2SHORT(TRUE, CRA_SELECTED));
  request.Type = INI_REP_SELECTED;
  request.LoadNeeded = FALSE;
  OnWorker([&] { EXPECT_EQ(IniRepRunPass(&request, TestPass(entries)), 0u); });
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Entry A", "Entry B *** Deleted", "Entry C"}));
  // The sum is 1 and B has the marked line, so the single repair was B's.
  EXPECT_EQ(entries[0].repaired + entries[1].repaired + entries[2].repaired, 1);
  for (TestEntry& e : entries) IniFree(e.Txt);
}

}  // namespace
