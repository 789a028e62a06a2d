// The repairs of the shown file: keys naming paths, drives and programs
// that cannot be found, and keys with zero-length values. A file of the
// test's own is shown, its applications listed in an Applications list
// that the window thread serves, and whole runs of the worker are made.
#include <filesystem>

#include "browser/inibox.h"
#include "browser/inipos.h"
#include "repair/inirpnam.h"
#include "tests/repair/repruntest.h"

namespace {

using reptest::IniRepRunTest;

// A test writes a profile of its own with Show, puts chosen applications in the list box, and
// starts a repair through Run with a mode and a type: 19 for path names, 20 for zero-length
// values, 1 for both. It then compares the lines of the repair window, the bytes or keys of
// TEST.INI, the save file and the number of message boxes. The fixture and the worker share
// globals such as hwndAppListbox, hwndPost, sAppCount and hiniCurrent, so Show has to come before
// Run. Passing FALSE to Run keeps the lines and tables of the run before, which several tests
// build on.
std::atomic<bool> fEscapeOnList{false};

// The main window's side of the list requests; it can press Escape as
// the first application is fetched.
MRESULT ListServer(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The Escape flag goes up before the answer is given, so the worker finds it set once it has its
  // first application.
  if (msg == WM_USER + 16) {
    if (fEscapeOnList) fESCHit = TRUE;
    IniAnswerRequest(mp1, 615, 96);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class IniRepFileTest : public IniRepRunTest {
 protected:
  void SetUp() override {
    // dir_ and Host are inherited, so the base set-up has to come before the lines that use them.
    IniRepRunTest::SetUp();
    // With this directory in place the key C:\OS2 names something that exists, so it must give no
    // line.
    std::filesystem::create_directories(Host("OS2"));
    // Drive C leads to the directory c below dir_, while R is removable with no directory behind
    // it. That makes R:\FOO a path on a drive that is not ready rather than a missing file.
    setenv("OS2_DRIVES", ("C=" + dir_ + "/c;R=,removable").c_str(), 1);
    WinRegisterClass(habMain, "RepTestLists", ListServer, 0, 0);
    // List requests go to hwndPost, so it must be a window of the class that ListServer handles.
    hwndPost = WinCreateWindow(HWND_DESKTOP, "RepTestLists", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 3, nullptr, nullptr);
    hwndAppListbox = WinCreateWindow(HWND_DESKTOP, WC_LISTBOX, "", 0, 0, 0, 100, 100, 0, HWND_TOP, 4, nullptr, nullptr);
    // The flag outlives a test, so it is lowered here, or one Escape test would break off the runs
    // of the next.
    fEscapeOnList = false;
  }
  void TearDown() override {
    WinDestroyWindow(hwndAppListbox);
    WinDestroyWindow(hwndPost);
    // The globals must not keep handles of destroyed windows; hwndPost goes back to the main
    // window.
    hwndAppListbox = 0;
    hwndPost = hwndMain;
    sAppCount = 0;
    IniRepRunTest::TearDown();
  }

  // Shows a file of these applications; the list names those listed.
  void Show(const std::vector<fixture::AppSpec>& apps, const std::vector<std::string>& listed) {
    // The host file and C:\TEST.INI are the same file, seen through the drive mapping, so tests
    // can compare its raw bytes while the profile is open.
    fixture::WriteFileBytes(Host("TEST.INI"), fixture::BuildProfile(apps));
    hiniCurrent = PrfOpenProfile(habMain, "C:\\TEST.INI");
    ASSERT_NE(hiniCurrent, 0u);
    // An application that is in the file but not in this list is not looked at, which the tests
    // use to show that its keys survive.
    for (const std::string& name : listed) {
      WinSendMsg(hwndAppListbox, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(name.c_str()));
    }
    // The count has to agree with the items just inserted.
    sAppCount = static_cast<LONG>(listed.size());
  }
};

const char kMissing[] = "C:\\NOSUCH\\A.EXE";

// The keys of MyApp are one case each: a missing path as key name, one as value, a plain word, a
// drive not ready, a path that exists, and a missing path whose value is empty. Hidden has a
// missing path too, for tests that leave it off the list.
std::vector<fixture::AppSpec> PathFile() {
  return {{"MyApp",
           {{kMissing, fixture::Text("x")},
            {"path", fixture::Text(kMissing)},
            {"word", fixture::Text("plain")},
            {"R:\\FOO", fixture::Text("x")},
            {"C:\\OS2", fixture::Text("x")},
            {"C:\\NOSUCH\\E.EXE", fixture::Bytes{}}}},
          {"Hidden", {{"C:\\NOSUCH\\B.EXE", fixture::Text("x")}}}};
}

// Six keys give four lines, in file order; "word" and C:\OS2 give none. The space at the end of
// each line matters, since the deletion mark is appended right after it.
const std::vector<std::string> kPathLines = {
    "MyApp/C:\\NOSUCH\\A.EXE - Invalid - Key Name *** Path or File Not Found ",
    "MyApp/path - Invalid - Key Value *** Path or File Not Found ",
    "MyApp/R:\\FOO - Invalid - Not Expected ***Is on Drive that is Not Ready ",
    "MyApp/C:\\NOSUCH\\E.EXE - Invalid - Key Name *** Path or File Not Found ",
};

TEST_F(IniRepFileTest, PathNamesAreJudgedInTheListedApplicationsAndReportOnlyChangesNothing) {
  Show(PathFile(), {"MyApp"});
  fixture::Bytes before = fixture::ReadFileBytes(Host("TEST.INI"));
  Run(INI_REP_REPORT, 19);
  EXPECT_EQ(Lines(), kPathLines);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("TEST.INI")), before);
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));
  EXPECT_FALSE(fRepChanged);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepFileTest, DoRepairSavesEachValueAndDeletesTheKeyOfItsClass) {
  Show(PathFile(), {"MyApp"});
  fRepOptNrdy = 2;  // a drive that is not ready is only reported
  Run(INI_REP_DO, 19);
  std::vector<std::string> expected = kPathLines;
  // Index 2 is the line for drive R, whose class was set to report, so it gets no mark.
  for (size_t i : {0u, 1u, 3u}) expected[i] += "*** Deleted";
  EXPECT_EQ(Lines(), expected);
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", kMissing));
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", "path"));
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", "C:\\NOSUCH\\E.EXE"));
  EXPECT_TRUE(HasKey(hiniCurrent, "MyApp", "R:\\FOO"));
  EXPECT_TRUE(HasKey(hiniCurrent, "MyApp", "word"));
  EXPECT_TRUE(HasKey(hiniCurrent, "Hidden", "C:\\NOSUCH\\B.EXE"));
  bool found = false;
  EXPECT_EQ(SavedValue("MyApp", "path", &found), fixture::Text(kMissing));
  EXPECT_TRUE(found);
  // An empty value is saved as well; found tells it from a key that was never saved.
  EXPECT_EQ(SavedValue("MyApp", "C:\\NOSUCH\\E.EXE", &found), fixture::Bytes{});
  EXPECT_TRUE(found);
  // found is still true from the call above, so the check passes only if SavedValue clears it for
  // a key that is not there.
  SavedValue("MyApp", "R:\\FOO", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(fRepChanged);
  EXPECT_EQ(fSysLogErr, 0u);

  // The next pass over the standing lines removes those of deleted keys.
  Run(INI_REP_DO, 19, FALSE);
  // The line for drive R stays because its key was not deleted.
  EXPECT_EQ(Lines(), (std::vector<std::string>{kPathLines[2]}));
}

TEST_F(IniRepFileTest, WithNoSaveSetNoSaveFileIsOpened) {
  Show(PathFile(), {"MyApp"});
  // The setting turns off the saving, not the deletion: the key must still go.
  fRepNoSaveDeleted = 1;
  Run(INI_REP_DO, 19);
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", kMissing));
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));
}

TEST_F(IniRepFileTest, PlainWordsGiveTheNothingToRepairNotice) {
  Show({{"MyApp", {{"word", fixture::Text("plain")}, {"other", fixture::Text("1")}}}}, {"MyApp"});
  // The answer is queued before the run, because the box comes up while the run is under way.
  PlatDriverExpectMessageBox("There is nothing to Repair or Display", MBID_OK);
  Run(INI_REP_REPORT, 19);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_TRUE(IniRepHaveNames());  // collected once, even when empty
  PlatDriverExpectMessageBox("There is nothing to Repair or Display", MBID_OK);
  // Type 20 collects a table of its own, finds no empty value and gives a second notice, so the
  // count of boxes goes from 1 to 2.
  Run(INI_REP_REPORT, 20);
  EXPECT_EQ(Boxes(), 2u);
}

TEST_F(IniRepFileTest, EscapeWhileCollectingFreesTheTableWithoutANotice) {
  Show(PathFile(), {"MyApp", "Hidden"});
  fEscapeOnList = true;
  Run(INI_REP_REPORT, 19);
  // After Escape there is no table at all, unlike a finished collection that found nothing.
  EXPECT_FALSE(IniRepHaveNames());
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Boxes(), 0u);
  // fEscapeOnList is still set, so the zero-length collection is broken off in the same way.
  Run(INI_REP_REPORT, 20);
  EXPECT_FALSE(IniRepHaveZeroLen());
  EXPECT_EQ(Boxes(), 0u);
}

// K1 holds a single zero byte, so its length is 1 and it must not be taken for empty. Z in Hidden
// is empty but its application is left off the list.
std::vector<fixture::AppSpec> ZeroFile() {
  return {{"MyApp", {{"K0", fixture::Bytes{}}, {"K1", fixture::Bytes{0}}, {"K2", fixture::Text("x")}}},
          {"Two", {{"Z1", fixture::Bytes{}}, {"Z2", fixture::Bytes{}}}},
          {"Hidden", {{"Z", fixture::Bytes{}}}}};
}

TEST_F(IniRepFileTest, ZeroLengthValuesAreListedAndDeletedWithoutSaving) {
  Show(ZeroFile(), {"MyApp", "Two"});
  fixture::Bytes before = fixture::ReadFileBytes(Host("TEST.INI"));
  Run(INI_REP_REPORT, 20);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"MyApp/K0 - Invalid - Has a Zero Length Key Value",
                                               "Two/Z1 - Invalid - Has a Zero Length Key Value",
                                               "Two/Z2 - Invalid - Has a Zero Length Key Value"}));
  EXPECT_EQ(fixture::ReadFileBytes(Host("TEST.INI")), before);
  // FALSE keeps the reported lines, and the deletion marks are added to them.
  Run(INI_REP_DO, 20, FALSE);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"MyApp/K0 - Invalid - Has a Zero Length Key Value *** Deleted",
                                               "Two/Z1 - Invalid - Has a Zero Length Key Value *** Deleted",
                                               "Two/Z2 - Invalid - Has a Zero Length Key Value *** Deleted"}));
  EXPECT_NE(fixture::ReadFileBytes(Host("TEST.INI")), before);
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", "K0"));
  EXPECT_TRUE(HasKey(hiniCurrent, "MyApp", "K1"));
  EXPECT_TRUE(HasKey(hiniCurrent, "Hidden", "Z"));
  // No save file appears although this test does not set fRepNoSaveDeleted.
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));
  EXPECT_TRUE(fRepChanged);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepFileTest, AskFirstNoThenCancelDeletesNothingAndAsksNoMore) {
  Show(ZeroFile(), {"MyApp", "Two"});
  PlatDriverExpectMessageBox("MyApp/K0 - Invalid - Has a Zero Length Key Value\n\nDo you want it Repaired?", MBID_NO);
  // No passes over K0 and the asking goes on; Cancel at Z1 ends it, so Z2, the third candidate,
  // never brings up a box.
  PlatDriverExpectMessageBox("Two/Z1", MBID_CANCEL);
  Run(INI_REP_ASK, 20);
  EXPECT_EQ(Boxes(), 2u);
  EXPECT_TRUE(HasKey(hiniCurrent, "MyApp", "K0"));
  EXPECT_TRUE(HasKey(hiniCurrent, "Two", "Z1"));
  EXPECT_TRUE(HasKey(hiniCurrent, "Two", "Z2"));
  EXPECT_FALSE(fRepChanged);
}

// Type 1 runs both passes; a deletion by either drops the other table,
// whose standing lines stay as text, tied to no entry.
TEST_F(IniRepFileTest, BothFileRepairsRunAndADeletionDetachesTheOtherTablesLines) {
  // The first key is a missing path with an empty value, so both passes list it; K0 concerns the
  // zero-length pass alone. That gives three lines from two keys.
  Show({{"MyApp", {{kMissing, fixture::Bytes{}}, {"K0", fixture::Bytes{}}}}}, {"MyApp"});
  Run(INI_REP_REPORT, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"MyApp/C:\\NOSUCH\\A.EXE - Invalid - Key Name *** Path or File Not Found ",
                                               "MyApp/C:\\NOSUCH\\A.EXE - Invalid - Has a Zero Length Key Value",
                                               "MyApp/K0 - Invalid - Has a Zero Length Key Value"}));
  Run(INI_REP_DO, 1, FALSE);
  // The path-name deletion dropped the zero-length table: its pass had
  // nothing to walk, and its lines no longer name an entry.
  std::vector<std::string> lines = Lines();
  // The lines are indexed below, so a wrong count must end the test here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "MyApp/C:\\NOSUCH\\A.EXE - Invalid - Key Name *** Path or File Not Found *** Deleted");
  EXPECT_EQ(lines[2], "MyApp/K0 - Invalid - Has a Zero Length Key Value");
  EXPECT_FALSE(IniRepHaveZeroLen());
  auto records = PlatCtlCnrRecords(hwndRepListBox);
  for (size_t i : {1u, 2u}) EXPECT_EQ(reinterpret_cast<PREPRECORD>(records[i].record)->pEntry, nullptr);
  EXPECT_TRUE(HasKey(hiniCurrent, "MyApp", "K0"));
  bool found = false;
  // The path-name pass saves the value before deleting even when it is empty.
  EXPECT_EQ(SavedValue("MyApp", kMissing, &found), fixture::Bytes{});
  EXPECT_TRUE(found);

  // A new run collects the zero-length table again and deletes K0, which
  // in turn drops the path-name table.
  Run(INI_REP_DO, 1);
  // The run starts with fresh lines, and the missing path is already deleted, so K0 alone is left
  // to list.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"MyApp/K0 - Invalid - Has a Zero Length Key Value *** Deleted"}));
  EXPECT_FALSE(HasKey(hiniCurrent, "MyApp", "K0"));
  EXPECT_FALSE(IniRepHaveNames());
}

// A long application name is looked up whole; only its line is cut.
TEST_F(IniRepFileTest, ALongApplicationNameIsLookedUpWholeAndItsLineCut) {
  std::string app(400, 'A');
  Show({{app, {{kMissing, fixture::Text("x")}, {"K0", fixture::Bytes{}}}}}, {app});
  Run(INI_REP_DO, 19);
  // The 400 letters fill the line, which is cut to 359 characters before the mark is added. The
  // path-name mark has no leading space, as an uncut line ends in one; here that space was cut
  // off.
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string(359, 'A') + "*** Deleted"});
  EXPECT_FALSE(HasKey(hiniCurrent, app.c_str(), kMissing));
  Run(INI_REP_DO, 20);
  // The zero-length mark brings its own space, so it shows even after the cut.
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string(359, 'A') + " *** Deleted"});
  EXPECT_FALSE(HasKey(hiniCurrent, app.c_str(), "K0"));
  bool found = false;
  // The save file holds the value under all 400 letters, not the cut name.
  EXPECT_EQ(SavedValue(app.c_str(), kMissing, &found), fixture::Text("x"));
  EXPECT_TRUE(found);
}

TEST_F(IniRepFileTest, DumpLinesShowTheTableAndEachEntry) {
  Show(ZeroFile(), {"MyApp"});
  Run(INI_REP_REPORT, 20);
  char line[360] = "untouched";
  // Number 0 gives the table's summary, and number n gives entry n-1, so 1 yields Seq=0/1. Count
  // is 1 because Two and Hidden are not listed.
  IniRepDumpZer(line, 0);
  EXPECT_STREQ(line, "Zer Max=200 Count=1");
  IniRepDumpZer(line, 1);
  std::string entry = line;
  // The entry is checked in pieces, leaving out what follows Loc= and prrRep=.
  EXPECT_EQ(entry.rfind("Zer Seq=0/1 Loc=", 0), 0u) << entry;
  EXPECT_NE(entry.find(" Val=No Rea=24 Del=No AutoRep=No prrRep="), std::string::npos) << entry;
  EXPECT_NE(entry.find(" App=MyApp Key=K0 Txt=MyApp/K0 - Invalid"), std::string::npos) << entry;
  std::snprintf(line, sizeof line, "untouched");
  // A number past the last entry must leave the caller's buffer as it was.
  IniRepDumpZer(line, 2);
  EXPECT_STREQ(line, "untouched");
  // No path-name run was made in this test, so that table reports zero for both figures.
  IniRepDumpNme(line, 0);
  EXPECT_STREQ(line, "Nme Max=0 Count=0");
}

}  // namespace
