// The old program lists of the user profile: the search with its stop
// after ten missing numbers, the removal with the location entry, what the
// Save INI file gets, and the refusal of a key without a value.
#include <filesystem>

#include "repair/inirpprog.h"
#include "tests/repair/repruntest.h"

namespace {

using reptest::IniRepRunTest;

// A test writes OS2.INI as a whole and then drives repair 17 through the base fixture's Run. The
// loaded list and its lines outlive a run, which is why a Report can be followed by a run with
// FALSE that works on the same entries.
class IniRepProgTest : public IniRepRunTest {
 protected:
  // The user profile with program lists of these numbers, each with two
  // keys; locations for those named.
  void WriteUser(const std::vector<int>& numbers, const std::vector<int>& located,
                 std::vector<fixture::AppSpec> more = {}) {
    std::vector<fixture::AppSpec> apps = {{"PM_Colors", {{"Window", fixture::Text("1")}}}};
    for (int n : numbers) {
      apps.push_back({Name(n), {{"Title", fixture::Text("Group " + std::to_string(n))}, {"Items", fixture::Text("3")}}});
    }
    // The location application is written even when located is empty, and its <WP_DESKTOP> key
    // must outlive the removal of the list entries beside it.
    fixture::AppSpec location{"PM_Workplace:Location", {{"<WP_DESKTOP>", fixture::Text("x")}}};
    // A location key is the list's name in angle brackets: 2 gives <PM_ProgramList002> with the
    // value loc2.
    for (int n : located) location.keys.push_back({"<" + Name(n) + ">", fixture::Text("loc" + std::to_string(n))});
    apps.push_back(location);
    for (auto& app : more) apps.push_back(app);
    fixture::WriteFileBytes(Host("OS2.INI"), fixture::BuildProfile(apps));
    // The file was written directly, so the open pair has to be forgotten before the profile calls
    // can see the new content.
    PrfTestForgetPair();
  }
  static std::string Name(int n) {
    char name[40];
    std::snprintf(name, sizeof name, "PM_ProgramList%03d", n);
    return name;
  }
};

TEST_F(IniRepProgTest, TheSearchStopsAfterTenMissingNumbers) {
  // After 3, the list 12 follows eight missing numbers (4 to 11) and is still found, while 14
  // follows ten (4 to 13) and is not. With 11 alone, the numbers 1 to 10 are the ten that end the
  // search.
  struct Case {
    std::vector<int> numbers;
    size_t lines;
  } cases[] = {{{1, 2, 3, 12}, 4}, {{1, 2, 3, 14}, 3}, {{5}, 1}, {{11}, 0}};
  for (const Case& c : cases) {
    WriteUser(c.numbers, {});
    // Without the reset a case could meet the entries of the one before it.
    IniRepResetPMProg();
    if (c.lines == 0) PlatDriverExpectMessageBox("There is nothing to Repair or Display", MBID_OK);
    fixture::Bytes before = fixture::ReadFileBytes(Host("OS2.INI"));
    Run(INI_REP_REPORT, 17);
    EXPECT_EQ(Lines().size(), c.lines) << c.numbers.back();
    EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), before);
  }
  // The last case found nothing, so the container has to be empty and hold no line of the earlier
  // cases.
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  WriteUser({1, 2, 3, 12}, {});
  IniRepResetPMProg();
  Run(INI_REP_REPORT, 17);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_ProgramList001", "PM_ProgramList002", "PM_ProgramList003",
                                               "PM_ProgramList012"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepProgTest, RemovalTakesTheLocationAlongAndSavesBoth) {
  WriteUser({1, 2, 3}, {2});
  Run(INI_REP_REPORT, 17);
  // Ask First: only the second is answered Yes.
  PlatDriverExpectMessageBox("PM_ProgramList001\n\nDo you want it Repaired?", MBID_NO);
  // Part of the text is enough here; the full question was checked with the first box.
  PlatDriverExpectMessageBox("PM_ProgramList002", MBID_YES);
  PlatDriverExpectMessageBox("PM_ProgramList003", MBID_NO);
  Run(INI_REP_ASK, 17, FALSE);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_ProgramList001", "PM_ProgramList002 *** Deleted",
                                               "PM_ProgramList003"}));
  EXPECT_FALSE(HasKey(HINI_USERPROFILE, "PM_ProgramList002", "Title"));
  EXPECT_FALSE(HasKey(HINI_USERPROFILE, "PM_Workplace:Location", "<PM_ProgramList002>"));
  EXPECT_TRUE(HasKey(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>"));
  EXPECT_TRUE(HasKey(HINI_USERPROFILE, "PM_ProgramList001", "Title"));
  bool found = false;
  EXPECT_EQ(SavedValue("PM_ProgramList002", "Title", &found), fixture::Text("Group 2"));
  EXPECT_TRUE(found);
  EXPECT_EQ(SavedValue("PM_ProgramList002", "Items", &found), fixture::Text("3"));
  EXPECT_TRUE(found);
  EXPECT_EQ(SavedValue("PM_Workplace:Location", "<PM_ProgramList002>", &found), fixture::Text("loc2"));
  EXPECT_TRUE(found);
  EXPECT_TRUE(fRepChanged);

  // Do Repair takes the rest; a missing location is no failure and
  // leaves nothing in the Save INI file.
  Run(INI_REP_DO, 17, FALSE);
  // The line of list 2, deleted in the run before, has been dropped and is not repaired again.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_ProgramList001 *** Deleted", "PM_ProgramList003 *** Deleted"}));
  for (int n : {1, 3}) EXPECT_FALSE(HasKey(HINI_USERPROFILE, Name(n).c_str(), nullptr));
  SavedValue("PM_Workplace:Location", "<PM_ProgramList001>", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepProgTest, AnApplicationAlreadyGoneIsNoFailure) {
  WriteUser({1, 2}, {1});
  Run(INI_REP_REPORT, 17);
  // Another program removes the first list meanwhile.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_ProgramList001", nullptr, nullptr, 0));
  // FALSE keeps the entries of the report, so list 1 is still to be removed though the profile no
  // longer has it.
  Run(INI_REP_DO, 17, FALSE);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_ProgramList001 *** Deleted", "PM_ProgramList002 *** Deleted"}));
  // The location entry goes although the application itself was missing.
  EXPECT_FALSE(HasKey(HINI_USERPROFILE, "PM_Workplace:Location", "<PM_ProgramList001>"));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepProgTest, AKeyWithoutValueStopsTheRemovalWhenSaving) {
  fixture::WriteFileBytes(Host("OS2.INI"),
                          fixture::BuildProfile({{"PM_ProgramList001", {{"Title", fixture::Text("G")},
                                                                        {"Empty", fixture::Bytes{}}}},
                                                 {"PM_Workplace:Location", {{"<PM_ProgramList001>", fixture::Text("l")}}}}));
  PrfTestForgetPair();
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  Run(INI_REP_DO, 17);
  EXPECT_EQ(fSysLogErr, 1129u);
  // The values must be saved before anything is deleted, so the failed save leaves the application
  // and its location in place.
  EXPECT_TRUE(HasKey(HINI_USERPROFILE, "PM_ProgramList001", "Title"));
  EXPECT_TRUE(HasKey(HINI_USERPROFILE, "PM_Workplace:Location", "<PM_ProgramList001>"));
  ResetErrors();

  // Without saving, the application goes whole.
  IniRepResetPMProg();
  fRepNoSaveDeleted = 1;
  // An old file would hide whether the second run made one.
  std::filesystem::remove(Host("SAVE.INI"));
  Run(INI_REP_DO, 17);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"PM_ProgramList001 *** Deleted"}));
  EXPECT_FALSE(HasKey(HINI_USERPROFILE, "PM_ProgramList001", nullptr));
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepProgTest, DumpLines) {
  WriteUser({1}, {});
  Run(INI_REP_REPORT, 17);
  char line[360] = {};
  // Index 0 gives the table's header line; the entries start at 1.
  IniRepDumpPmp(line, 0);
  EXPECT_STREQ(line, "PM_Prog Max=200 Count=1");
  IniRepDumpPmp(line, 1);
  std::string entry = line;
  // prrRep is a pointer and can differ between runs, so the text before it and the text after it
  // are searched for separately.
  EXPECT_NE(entry.find("Val=No Rea=0 Del=No AutoRep=Yes prrRep="), std::string::npos) << entry;
  EXPECT_NE(entry.find(" App=PM_ProgramList001 Txt=PM_ProgramList001"), std::string::npos) << entry;
}

}  // namespace
