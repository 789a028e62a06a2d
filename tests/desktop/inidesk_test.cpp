// The desktop backup command files: their lines, the desktop folder
// lookup through the file-handle table, refused names, and a generated
// file run by the command processor stand-in.
#include <zip.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/iniprf.h"
#include "core/iniglob.h"
#include "browser/inimenu.h"
#include "desktop/inidesk.h"
#include "platform/cmd/cmdtest.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/prf/prftest.h"
#include "platform/wps/wps.h"
#include "platform/wps/wpstest.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"
#include "core/inigfile.h"
#include "tests/core/coretest.h"
#include "tests/support/desktopbuilder.h"

namespace {

// Splits the raw bytes of a file at its line feeds. Binary mode keeps a stray carriage return
// visible in the line. A last line without a line feed gets a mark, so "A\nB" gives "A" and "B<no
// line feed>" and a file cut short cannot equal the expected rows. An empty file, or one that
// cannot be opened, gives no lines.
std::vector<std::string> ReadLines(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Returns the whole file as raw bytes. A file that is not there gives an empty string, so a
// comparison with expected contents fails instead of throwing.
std::string cmdtestRead(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(DeskBackLines, RowsInTheirOrderForThreeGenerations) {
  DESKBACKNAMES n;
  n.dir = "C:\\BACK\\";
  n.zip = "C:\\BIN\\ZIP.EXE";
  n.attrib = "C:\\OS2\\ATTRIB.EXE";
  n.user = "C:\\OS2\\OS2.INI";
  n.sys = "C:\\OS2\\OS2SYS.INI";
  n.desk = "C:\\DESKTOP";
  n.sup = "C:\\BACK\\SUPBACK.CMD";
  n.usr = "C:\\MINE.CMD";
  // The rotation goes from the oldest generation down: 03 is erased, 02 becomes 03, then 01
  // becomes 02. In the other order a RENAME would meet a name still in use. The labels let a
  // generation that does not exist be skipped. The profiles and the desktop tree are first packed
  // into SYSBIN01 and SYSBDR01, and these two then go into SYSBCK01 and are erased.
  std::vector<std::string> want = {
      "IF NOT EXIST \"C:\\BACK\\SYSBCK03.ZIP\" GOTO NO03",
      "ERASE \"C:\\BACK\\SYSBCK03.ZIP\"",
      ":NO03",
      "IF NOT EXIST \"C:\\BACK\\SYSBCK02.ZIP\" GOTO NO02",
      "RENAME \"C:\\BACK\\SYSBCK02.ZIP\" SYSBCK03.ZIP",
      ":NO02",
      "IF NOT EXIST \"C:\\BACK\\SYSBCK01.ZIP\" GOTO NO01",
      "RENAME \"C:\\BACK\\SYSBCK01.ZIP\" SYSBCK02.ZIP",
      ":NO01",
      "\"C:\\OS2\\ATTRIB.EXE\" -S -H \"C:\\OS2\\OS2.INI\"",
      "\"C:\\OS2\\ATTRIB.EXE\" -S -H \"C:\\OS2\\OS2SYS.INI\"",
      "IF EXIST \"C:\\BACK\\SYSBIN01.ZIP\" ERASE \"C:\\BACK\\SYSBIN01.ZIP\"",
      "IF EXIST \"C:\\BACK\\SYSBDR01.ZIP\" ERASE \"C:\\BACK\\SYSBDR01.ZIP\"",
      "\"C:\\BIN\\ZIP.EXE\" \"C:\\BACK\\SYSBIN01\" \"C:\\OS2\\OS2.INI\"",
      "\"C:\\BIN\\ZIP.EXE\" \"C:\\BACK\\SYSBIN01\" \"C:\\OS2\\OS2SYS.INI\"",
      "\"C:\\BIN\\ZIP.EXE\" -r -S \"C:\\BACK\\SYSBDR01\" \"C:\\DESKTOP\"",
      "\"C:\\BIN\\ZIP.EXE\" \"C:\\BACK\\SYSBCK01\" \"C:\\BACK\\SYSBIN01.ZIP\"",
      "\"C:\\BIN\\ZIP.EXE\" \"C:\\BACK\\SYSBCK01\" \"C:\\BACK\\SYSBDR01.ZIP\"",
      "ERASE \"C:\\BACK\\SYSBIN01.ZIP\"",
      "ERASE \"C:\\BACK\\SYSBDR01.ZIP\"",
      "\"C:\\OS2\\ATTRIB.EXE\" +S \"C:\\OS2\\OS2.INI\"",
      "\"C:\\OS2\\ATTRIB.EXE\" +S \"C:\\OS2\\OS2SYS.INI\"",
      "IF EXIST \"C:\\BACK\\SUPBACK.CMD\" CALL \"C:\\BACK\\SUPBACK.CMD\"",
      "IF EXIST \"C:\\MINE.CMD\" CALL \"C:\\MINE.CMD\"",
  };
  // Three generations take 9 rotation rows, then come 11 fixed rows, 2 rows that set +S again and
  // 2 CALL rows, 24 in all.
  EXPECT_EQ(IniDeskBackLines(n, 3, TRUE), want);

  n.sup.clear();
  n.usr.clear();
  std::vector<std::string> none = IniDeskBackLines(n, 0, FALSE);
  // Zero generations drop the 9 rotation rows, FALSE drops the 2 rows with +S, and the cleared
  // names drop both CALL rows: 24 - 9 - 2 - 2 = 11. What was row 9 is now the first.
  ASSERT_EQ(none.size(), 11u);  // rows 1 to 11 only
  EXPECT_EQ(none[0], want[9]);
  std::vector<std::string> one = IniDeskBackLines(n, 1, FALSE);
  // With a single generation, 01 is itself the oldest, so it is erased and there is no RENAME row.
  EXPECT_EQ(one[1], "ERASE \"C:\\BACK\\SYSBCK01.ZIP\"");
  EXPECT_EQ(one[2], ":NO01");
  // Generation numbers have at least two digits and grow when needed, so the step from 99 to 100
  // mixes both widths in one row.
  std::vector<std::string> hundred = IniDeskBackLines(n, 100, FALSE);
  EXPECT_EQ(hundred[0], "IF NOT EXIST \"C:\\BACK\\SYSBCK100.ZIP\" GOTO NO100");
  EXPECT_EQ(hundred[4], "RENAME \"C:\\BACK\\SYSBCK99.ZIP\" SYSBCK100.ZIP");
}

TEST(DeskCmdName, PercentIsDoubledAndActiveCharactersRefused) {
  std::string out;
  EXPECT_TRUE(IniDeskCmdName("C:\\100% SURE\\", out));
  // In a command file a single percent sign starts a parameter or variable, so it must be written
  // twice to stand for itself. The command processor turns it back into one when it runs the row.
  EXPECT_EQ(out, "C:\\100%% SURE\\");
  // Each of these names holds just one refused character in an otherwise plain path, so a failure
  // names the character that slipped through. The names go between quotes in the rows, and a quote
  // inside one would end it early.
  for (const char* bad : {"C:\\A\"B", "C:\\A&B", "C:\\A<B", "C:\\A>B", "C:\\A|B", "C:\\A^B", "C:\\A\tB"})
    EXPECT_FALSE(IniDeskCmdName(bad, out)) << bad;
}

// Gives each test two drives that are really host directories, a desktop written into the current
// profiles, and the settings the builders read. The name settings point at arrays in this object,
// so a test changes a name by copying over the array and no test may free them. The derived
// fixtures add to this in layers, each calling its base SetUp first and its base TearDown last.
class IniDeskTest : public coretest::IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    std::filesystem::create_directories(dir_ + "/c/BACK");
    std::filesystem::create_directories(dir_ + "/c/OS2");
    std::filesystem::create_directories(dir_ + "/d");
    ::setenv("OS2_DRIVES", ("C=" + dir_ + "/c;D=" + dir_ + "/d").c_str(), 1);
    ::setenv("OS2_PATH", PlatHostToDrivePath(PlatCmdStandInDir()).c_str(), 1);
    // Short plain texts stand for the two profiles here, because the backup only copies their
    // bytes and the tests compare these words afterwards. Tests that need real profiles replace
    // them through LivePairOnC.
    std::ofstream(dir_ + "/c/OS2/OS2.INI") << "user";
    std::ofstream(dir_ + "/c/OS2/OS2SYS.INI") << "system";
    std::ofstream(dir_ + "/c/CONFIG.SYS") << "config";
    std::ofstream(dir_ + "/d/X.TXT") << "on d";
    fixture::DesktopSpec spec;
    spec.cRoot = dir_ + "/c";
    std::string error;
    ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
    // This has to come after WriteDesktop: SetUp makes no DESKTOP directory itself, and an
    // ofstream does not create one.
    std::ofstream(dir_ + "/c/DESKTOP/Object.TXT") << "object";
    ulOS2Version = 245;
    // With this flag set the first-time question is not asked, and fDeskSysAttr adds the +S rows.
    // Two generations then make a backup file of 6 + 11 + 2 = 19 rows, the count the tests rely
    // on.
    fDeskSysAsk = 1;
    fDeskSysAttr = 1;
    fDeskAutoSup = 0;
    sDeskMaxGen = 2;
    pchDeskDefDirectory = dirText_;
    pchDeskDefBack = backText_;
    pchDeskDefBackSup = supText_;
    pchDeskDefBackUsr = nullptr;
    prfproMain.pszUserName = userText_;
    prfproMain.pszSysName = sysText_;
  }
  void TearDown() override {
    // These pointers lead into arrays that end with this object, so they are cleared before
    // another test could follow them.
    pchDeskDefDirectory = pchDeskDefBack = pchDeskDefBackSup = pchDeskDefBackUsr = nullptr;
    prfproMain.pszUserName = prfproMain.pszSysName = nullptr;
    ::unsetenv("OS2_PATH");
    ::unsetenv("OS2_DRIVES");
    IniCoreTest::TearDown();
  }
  std::string C(const std::string& rel) const { return dir_ + "/c/" + rel; }
  std::string StandIn(const char* name) const { return PlatHostToDrivePath(PlatCmdStandInDir() + "/" + name); }
  void AddSupplemental(int k, const char* spec) {
    char key[40];
    // The number is padded to three digits, so 1 gives a key ending in 001. The rest of the key
    // must match letter for letter what the code under test looks up, its spelling included.
    std::snprintf(key, sizeof key, "Supplemetal Backup%03d", k);
    ASSERT_EQ(IniOptnDeleteAdd(key, spec), 0u);
  }

  // These are arrays and not literals because tests write other names over them with strcpy. A new
  // name must fit in 32 bytes with its terminator; the longest one used, C:\100% BACK\SYSBACK.CMD,
  // takes 24 characters.
  char dirText_[32] = "C:\\BACK";  // without its backslash: one is added
  char backText_[32] = "C:\\BACK\\SYSBACK.CMD";
  char supText_[32] = "C:\\BACK\\SUPBACK.CMD";
  char userText_[32] = "C:\\OS2\\OS2.INI";
  char sysText_[32] = "C:\\OS2\\OS2SYS.INI";
};

TEST_F(IniDeskTest, TheDesktopFolderIsFoundThroughTheHandleTable) {
  PSZ desk = IniDeskGetDeskDir();
  ASSERT_NE(desk, nullptr);
  EXPECT_STREQ(desk, "C:\\DESKTOP");
  // The caller owns the returned string and frees it, also when it is empty. A desktop that cannot
  // be found gives an empty string and not a null pointer, as the two cases below show.
  IniFree(desk);
  // A location that names no file handle counts as missing.
  ULONG abstract = 0x20005;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", &abstract, 4));
  desk = IniDeskGetDeskDir();
  ASSERT_NE(desk, nullptr);
  EXPECT_STREQ(desk, "");
  IniFree(desk);
  // Writing a null value deletes the key, so this is the case of no location entry at all, unlike
  // the entry with an unusable handle before it.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", nullptr, 0));
  desk = IniDeskGetDeskDir();
  ASSERT_NE(desk, nullptr);
  EXPECT_STREQ(desk, "");
  IniFree(desk);
}

TEST_F(IniDeskTest, TheBackupFileIsWrittenAndRunsToTheArchives) {
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  std::vector<std::string> lines = ReadLines(C("BACK/SYSBACK.CMD"));
  std::string zip = StandIn("ZIP.EXE"), attrib = StandIn("ATTRIB.EXE");
  // Two generations give 6 rotation rows, followed by the 11 fixed ones and the 2 with +S. That
  // puts the first ATTRIB row at index 6 and the row that packs the desktop at index 12.
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], "IF NOT EXIST \"C:\\BACK\\SYSBCK02.ZIP\" GOTO NO02");
  EXPECT_EQ(lines[6], "\"" + attrib + "\" -S -H \"C:\\OS2\\OS2.INI\"");
  EXPECT_EQ(lines[12], "\"" + zip + "\" -r -S \"C:\\BACK\\SYSBDR01\" \"C:\\DESKTOP\"");
  EXPECT_EQ(lines[18], "\"" + attrib + "\" +S \"C:\\OS2\\OS2SYS.INI\"");
  // No file with this temporary ending may stay beside the finished command file.
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSBACK.CMD.$$$")));

  // Run twice, as two backups: the rotation keeps two generations.
  for (int run = 0; run < 2; ++run) {
    // The outer quotes belong to the /C switch and the inner pair to the file name, so the name is
    // still quoted when the command processor reads it.
    PlatCmdResult r = PlatCmdTestRun("/C \"\"C:\\BACK\\SYSBACK.CMD\"\"");
    ASSERT_EQ(r.exit, 0) << r.err << r.out;
  }
  // The case of the ending tells who made the name: the RENAME row writes .ZIP, while the zip
  // program completes a bare name with .zip, as in the archive opened next.
  EXPECT_TRUE(std::filesystem::exists(C("BACK/SYSBCK02.ZIP")));  // the first run's archive, renamed
  int err = 0;
  zip_t* za = zip_open(C("BACK/SYSBCK01.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  std::set<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
    names.insert(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
  zip_discard(za);
  // The two inner archives are stored with their directory but without a drive. The restore file
  // unpacks them with -j, which drops that directory and puts them into the current one.
  EXPECT_EQ(names, (std::set<std::string>{"BACK/SYSBIN01.zip", "BACK/SYSBDR01.zip"}));
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSBIN01.ZIP")));
}

TEST_F(IniDeskTest, MissingProgramsDesktopOrNamesStopWithTheirMessage) {
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", nullptr, 0));
  PlatDriverExpectMessageBox("The Desktop information could not be found in the INI File", MBID_OK);
  EXPECT_EQ(IniDeskBuildBackCmd(), 1);
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSBACK.CMD")));

  std::filesystem::create_directories(dir_ + "/empty");
  ::setenv("OS2_PATH", PlatHostToDrivePath(dir_ + "/empty").c_str(), 1);
  // The desktop entry is still deleted at this point, yet the ZIP message appears, so the programs
  // are looked for before the desktop. Each build stops at its first problem, which gives two
  // boxes for two builds.
  PlatDriverExpectMessageBox("The ZIP.EXE File could not be found", MBID_OK);
  EXPECT_EQ(IniDeskBuildBackCmd(), 1);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 2u);
}

TEST_F(IniDeskTest, NamesArePercentDoubledOrRefused) {
  std::filesystem::create_directories(C("100% BACK"));
  std::strcpy(dirText_, "C:\\100% BACK\\");
  std::strcpy(backText_, "C:\\100% BACK\\SYSBACK.CMD");
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  std::vector<std::string> lines = ReadLines(C("100% BACK/SYSBACK.CMD"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "IF NOT EXIST \"C:\\100%% BACK\\SYSBCK02.ZIP\" GOTO NO02");

  // An ampersand is legal in a file name but separates commands, so the build is refused. Only the
  // directory has it; the command file's own name is good, which shows that the directory is
  // checked too. The message names the path as it was given.
  std::strcpy(dirText_, "C:\\R&D\\");
  std::strcpy(backText_, "C:\\BACK\\OTHER.CMD");
  PlatDriverExpectMessageBox("C:\\R&D\\", MBID_OK);
  EXPECT_EQ(IniDeskBuildBackCmd(), 1);
  EXPECT_FALSE(std::filesystem::exists(C("BACK/OTHER.CMD")));
}

TEST_F(IniDeskTest, ACommandFileNeverTakesTheNameOfALiveProfile) {
  // The name differs from the live user profile only in case, so the comparison must ignore case.
  // The contents checked at the end show that the profile was not overwritten.
  std::strcpy(backText_, "c:\\os2\\os2.ini");
  PlatDriverExpectMessageBox("is a current INI File", MBID_OK);
  EXPECT_EQ(IniDeskBuildBackCmd(), 1);
  EXPECT_EQ(cmdtestRead(C("OS2/OS2.INI")), "user");
}

TEST_F(IniDeskTest, TheFirstTimeQuestionAndItsCancel) {
  fDeskSysAsk = 0;
  PlatDriverExpectMessageBox("This is the first time you have created a Backup CMD File", MBID_CANCEL);
  EXPECT_EQ(IniDeskBuildBackCmd(), 1);
  // Even a cancelled question counts as asked, so the flag is set although no file was written.
  EXPECT_EQ(fDeskSysAsk, 1);
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSBACK.CMD")));
  // Asked once only: the next build writes at once; No left out the +S rows.
  fDeskSysAsk = 0;
  PlatDriverExpectMessageBox("This is the first time", MBID_NO);
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  // Answering No leaves out the two rows with +S, so 19 rows become 17.
  EXPECT_EQ(ReadLines(C("BACK/SYSBACK.CMD")).size(), 17u);
  // Below 2.1 the desktop's handles are in the one set of that version.
  ulOS2Version = 200;
  ::setenv("OS2_VERSION", "20.00", 1);
  fixture::DesktopSpec spec;
  // The desktop is written again in the older form, with a single handle set, so that the lookup
  // for the lower version number finds it.
  spec.twoSets = false;
  std::string error;
  ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
  ::unsetenv("OS2_VERSION");
  // The option goes back on, so the absence of the +S rows can only come from the version and not
  // from the answer No given before.
  fDeskSysAttr = 1;
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  EXPECT_EQ(ReadLines(C("BACK/SYSBACK.CMD")).size(), 17u);  // no +S rows below 2.1
}

TEST_F(IniDeskTest, TheSupplementalFileGroupsEntriesByDriveAndRunsBack) {
  // An empty list stops the build with a message, so this check must come before the first entry
  // is added.
  PlatDriverExpectMessageBox("There are no Supplemental Files Defined.", MBID_OK);
  EXPECT_EQ(IniDeskBuildSupBackCmd(), 1);

  AddSupplemental(1, "C:\\CONFIG.SYS");
  AddSupplemental(2, "C:\\NOSUCH.TXT");
  AddSupplemental(3, "C:\\OS2\\*.INI");
  AddSupplemental(4, "D:\\X.TXT");
  // The four entries give three packing rows: the file that does not exist is left out, while the
  // wildcard stays as written for the zip program to expand. Each drive has its own work archive,
  // named with its letter, so C and D stay apart until both are packed into SUPBCK01 and erased.
  ASSERT_EQ(IniDeskBuildSupBackCmd(), 0);
  std::string zip = StandIn("ZIP.EXE");
  std::vector<std::string> want = {
      "IF NOT EXIST \"C:\\BACK\\SUPBCK02.ZIP\" GOTO NO02",
      "ERASE \"C:\\BACK\\SUPBCK02.ZIP\"",
      ":NO02",
      "IF NOT EXIST \"C:\\BACK\\SUPBCK01.ZIP\" GOTO NO01",
      "RENAME \"C:\\BACK\\SUPBCK01.ZIP\" SUPBCK02.ZIP",
      ":NO01",
      "\"" + zip + "\" \"C:\\BACK\\SUPBACKC\" \"C:\\CONFIG.SYS\"",
      "\"" + zip + "\" \"C:\\BACK\\SUPBACKC\" \"C:\\OS2\\*.INI\"",
      "\"" + zip + "\" \"C:\\BACK\\SUPBACKD\" \"D:\\X.TXT\"",
      "\"" + zip + "\" \"C:\\BACK\\SUPBCK01\" \"C:\\BACK\\SUPBACKC.ZIP\"",
      "ERASE \"C:\\BACK\\SUPBACKC.ZIP\"",
      "\"" + zip + "\" \"C:\\BACK\\SUPBCK01\" \"C:\\BACK\\SUPBACKD.ZIP\"",
      "ERASE \"C:\\BACK\\SUPBACKD.ZIP\"",
  };
  EXPECT_EQ(ReadLines(C("BACK/SUPBACK.CMD")), want);
  PlatCmdResult r = PlatCmdTestRun("/C \"\"C:\\BACK\\SUPBACK.CMD\"\"");
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_TRUE(std::filesystem::exists(C("BACK/SUPBCK01.zip")));  // ".zip" added to the bare name
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SUPBACKC.ZIP")));

  // The desktop backup CALLs it when asked to.
  fDeskAutoSup = 1;
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  // The CALL row comes last, after the desktop backup has done its work, and is guarded by IF
  // EXIST so that it does nothing when the supplemental file is gone.
  EXPECT_EQ(ReadLines(C("BACK/SYSBACK.CMD")).back(),
            "IF EXIST \"C:\\BACK\\SUPBACK.CMD\" CALL \"C:\\BACK\\SUPBACK.CMD\"");
}

TEST(DeskRestoreLines, RowsInTheirOrderWithCopiesAndBothCalls) {
  DESKRESTNAMES n;
  n.dir = "C:\\BACK\\";
  n.unzip = "C:\\BIN\\UNZIP.EXE";
  n.clean = "C:\\BIN\\QUENDRIL.EXE";
  n.attrib = "C:\\OS2\\ATTRIB.EXE";
  n.user = "C:\\OS2\\OS2.INI";
  n.sys = "C:\\OS2\\OS2SYS.INI";
  n.desk = "C:\\DESKTOP";
  n.sup = "C:\\BACK\\SUPRESTR.CMD";
  n.usr = "C:\\MINE.CMD";
  std::vector<std::string> lines = IniDeskRestoreLines(n, TRUE);
  // The sum follows the blocks of the file in their order and comes to 81. The first 15 rows are
  // the heading, of which only two are checked here, and the other 66 are compared one by one
  // below.
  ASSERT_EQ(lines.size(), 15u + 1 + 1 + 1 + 5 + 1 + 1 + 1 + 7 + 3 + 9 + 2 + 8 + 2 + 6 + 2 + 2 + 2 + 6 + 6);
  EXPECT_EQ(lines[0], "@ECHO OFF");
  // The dot on both sides keeps the comparison valid when no parameter is given, since an empty %1
  // would otherwise leave nothing before the equals signs.
  EXPECT_EQ(lines[9], "IF NOT .%1 == . GOTO HAVEPARM");
  std::vector<std::string> after(lines.begin() + 15, lines.end());
  // When the archive is not found the rows loop through PAUSE and GOTO and never reach PASTPARM,
  // so none of the later ERASE rows can run without an archive to restore from. Further down, the
  // live profiles are copied to their .PRV names before they are erased and unpacked again.
  std::vector<std::string> want = {
      "IF EXIST \"C:\\BACK\\SYSBCK01.ZIP\" GOTO PASTPARM",
      ":NOTFNDN",
      "ECHO    C:\\BACK\\SYSBCK01.ZIP - File Not Found",
      "ECHO    Generation 01 cannot be found, you must try again with a",
      "ECHO       different generation.",
      "PAUSE",
      "GOTO NOTFNDN",
      ":HAVEPARM",
      "IF EXIST \"C:\\BACK\\SYSBCK%1.ZIP\" GOTO PASTPARM",
      ":NOTFNDY",
      "ECHO    C:\\BACK\\SYSBCK%1.ZIP - File Not Found",
      "ECHO    Generation %1 cannot be found, you must try again with a",
      "ECHO       different generation.",
      "ECHO    The generation number must be 2 characters, so generation 1",
      "ECHO       must be entered as 01.",
      "PAUSE",
      "GOTO NOTFNDY",
      ":PASTPARM",
      "CD C:\\",
      "C:",
      "\"C:\\BIN\\QUENDRIL.EXE\" -i\"C:\\DESKTOP\"",
      "IF NOT ERRORLEVEL 1 GOTO CLNGOOD",
      "ECHO    The Quendril run was not successful, therefore the restore",
      "ECHO       cannot continue.",
      "ECHO    Check the error message, fix the problem and retry the",
      "ECHO       Restore unless you are sure everything is okay.",
      "ECHO    If you want to continue, hit Enter, if you want to terminate",
      "ECHO       Hit Ctrl-Break",
      "PAUSE",
      ":CLNGOOD",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2.INI\"",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2SYS.INI\"",
      "IF NOT EXIST \"C:\\OS2\\OS2.PRV\" GOTO NOPOS2",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2.PRV\"",
      ":NOPOS2",
      "COPY \"C:\\OS2\\OS2.INI\" \"C:\\OS2\\OS2.PRV\"",
      "IF NOT EXIST \"C:\\OS2\\OS2SYS.PRV\" GOTO NOPSYS",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2SYS.PRV\"",
      ":NOPSYS",
      "COPY \"C:\\OS2\\OS2SYS.INI\" \"C:\\OS2\\OS2SYS.PRV\"",
      "ERASE \"C:\\OS2\\OS2.INI\"",
      "ERASE \"C:\\OS2\\OS2SYS.INI\"",
      "IF .%1 == . GOTO NOPARM",
      "\"C:\\BIN\\UNZIP.EXE\" -j \"C:\\BACK\\SYSBCK%1\"",
      "GOTO AFTER",
      ":NOPARM",
      "\"C:\\BIN\\UNZIP.EXE\" -j \"C:\\BACK\\SYSBCK01\"",
      ":AFTER",
      "\"C:\\BIN\\UNZIP.EXE\" -o SYSBIN01 -d C:\\",
      "\"C:\\BIN\\UNZIP.EXE\" -o SYSBDR01 -d C:\\",
      "ERASE SYSBIN01.ZIP",
      "ERASE SYSBDR01.ZIP",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2.INI\"",
      "\"C:\\OS2\\ATTRIB.EXE\" -R -S -H \"C:\\OS2\\OS2SYS.INI\"",
      "IF NOT .%1 == . GOTO HAVEGEN",
      "IF EXIST \"C:\\BACK\\SUPRESTR.CMD\" CALL \"C:\\BACK\\SUPRESTR.CMD\" 01",
      "GOTO PASTSUP",
      ":HAVEGEN",
      "IF EXIST \"C:\\BACK\\SUPRESTR.CMD\" CALL \"C:\\BACK\\SUPRESTR.CMD\" %1",
      ":PASTSUP",
      "IF NOT .%1 == . GOTO HAVEGENA",
      "IF EXIST \"C:\\MINE.CMD\" CALL \"C:\\MINE.CMD\" 01",
      "GOTO PASTUSR",
      ":HAVEGENA",
      "IF EXIST \"C:\\MINE.CMD\" CALL \"C:\\MINE.CMD\" %1",
      ":PASTUSR",
  };
  EXPECT_EQ(after, want);
  // Without the copies the file is 8 rows shorter, which matches the two blocks of four that clear
  // the attributes of an old .PRV file and copy a profile over it.
  EXPECT_EQ(IniDeskRestoreLines(n, FALSE).size(), lines.size() - 8);
}

TEST(DeskRestoreLines, PrvNamesAndTheSupplementalFile) {
  EXPECT_EQ(IniDeskPrvName("C:\\OS2\\OS2.INI"), "C:\\OS2\\OS2.PRV");
  // Only a dot in the last part of the path starts an extension. The dot in the directory OS2.D
  // does not count, so .PRV is added to USERINI instead of cutting the path. With several dots in
  // the name the last one decides, as the next case shows.
  EXPECT_EQ(IniDeskPrvName("C:\\OS2.D\\USERINI"), "C:\\OS2.D\\USERINI.PRV");
  EXPECT_EQ(IniDeskPrvName("C:\\A\\B.C.INI"), "C:\\A\\B.C.PRV");
  std::vector<std::string> lines = IniDeskSupRestoreLines("C:\\BACK\\", "C:\\BIN\\UNZIP.EXE", {"C:\\", "D:\\"});
  // Seven heading rows, 18 for the parameter and archive checks, 6 that unpack the outer archive,
  // and 2 for each of the two drives. The tail compared below is the last 6 + 4 of them.
  ASSERT_EQ(lines.size(), 7u + 18u + 6u + 4u);
  EXPECT_EQ(lines[1], "IF NOT .%1 == . GOTO HAVEPARM");
  EXPECT_EQ(lines[7], "IF EXIST \"C:\\BACK\\SUPBCK01.ZIP\" GOTO PASTPARM");
  std::vector<std::string> tail(lines.end() - 10, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "IF .%1 == . GOTO NOPARM", "\"C:\\BIN\\UNZIP.EXE\" -j \"C:\\BACK\\SUPBCK%1\"", "GOTO AFTER",
                      ":NOPARM", "\"C:\\BIN\\UNZIP.EXE\" -j \"C:\\BACK\\SUPBCK01\"", ":AFTER",
                      "\"C:\\BIN\\UNZIP.EXE\" -o SUPBACKC -d C:\\", "ERASE \"SUPBACKC.ZIP\"",
                      "\"C:\\BIN\\UNZIP.EXE\" -o SUPBACKD -d D:\\", "ERASE \"SUPBACKD.ZIP\""}));
}

// Adds what building and running a restore file needs: its names, and a second program directory
// on OS2_PATH, because the first one has no QUENDRIL.EXE. The note before a restore build is off
// unless a test turns it on.
class IniDeskRestoreTest : public IniDeskTest {
 protected:
  void SetUp() override {
    IniDeskTest::SetUp();
    ::setenv("OS2_PATH",
             (PlatHostToDrivePath(PlatCmdStandInDir()) + ";" + PlatHostToDrivePath(PlatCmdTestProgramDir())).c_str(), 1);
    pchDeskDefRestore = restText_;
    pchDeskDefRestoreSup = supRestText_;
    pchDeskDefRestoreUsr = nullptr;
    fBuildResAsk = 0;
    fDeskMakeBackup = 1;
  }
  void TearDown() override {
    // Like the backup names, these point into this object and must be cleared before it goes away.
    pchDeskDefRestore = pchDeskDefRestoreSup = nullptr;
    IniDeskTest::TearDown();
  }
  char restText_[32] = "C:\\BACK\\SYSRESTR.CMD";
  char supRestText_[32] = "C:\\BACK\\SUPRESTR.CMD";
};

TEST_F(IniDeskRestoreTest, ABackupComesBackThroughTheGeneratedRestoreFile) {
  FEA longName;
  longName.szName = ".LONGNAME";
  // The length field of 7 matches the seven letters that follow. The attribute sits on the folder
  // itself and not on a file in it, so getting it back shows that the archive also holds the
  // attributes of directories.
  longName.value = {0xFD, 0xFF, 7, 0, 'D', 'e', 's', 'k', 't', 'o', 'p'};
  ASSERT_EQ(DosSetPathEA("C:\\DESKTOP", longName, TRUE), NO_ERROR);
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\SYSBACK.CMD\"\"").exit, 0);
  ASSERT_EQ(IniDeskBuildRestoreCmd(0), 0);
  // The damage comes after both command files are built and the archive exists. Afterwards "user"
  // in the profile proves the restore, and "damaged" in OS2.PRV proves that the old contents were
  // saved first.
  std::ofstream(C("OS2/OS2.INI")) << "damaged";
  std::filesystem::remove(C("DESKTOP/Object.TXT"));
  FEA gone;
  gone.szName = ".LONGNAME";  // an EA the cleaner or a crash took from the desktop folder
  // Setting an attribute with an empty value removes it.
  ASSERT_EQ(DosSetPathEA("C:\\DESKTOP", gone, TRUE), NO_ERROR);
  std::string log = dir_ + "/cleaner.log";

  // A one-digit generation: the file says so until the keys run out, and
  // nothing is erased.
  PlatCmdResult r = PlatCmdTestRun("/C \"\"C:\\BACK\\SYSRESTR.CMD\" 1\"", {}, {{"OS2_CMD_KEYS", "xyz"}});
  EXPECT_EQ(r.exit, 255);
  // The parameter goes into the archive name just as it was typed, so 1 looks for SYSBCK1.ZIP and
  // not for SYSBCK01.ZIP.
  EXPECT_NE(r.out.find("   C:\\BACK\\SYSBCK1.ZIP - File Not Found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("must be entered as 01."), std::string::npos) << r.out;
  EXPECT_EQ(cmdtestRead(C("OS2/OS2.INI")), "damaged");

  // Without a parameter the file falls back to generation 01. The keys answer its PAUSE rows, and
  // the log records the arguments the cleaner was started with.
  r = PlatCmdTestRun("/C \"\"C:\\BACK\\SYSRESTR.CMD\"\"", {}, {{"OS2_CMD_KEYS", "xx"}, {"OS2_QUENDRIL_LOG", log}});
  EXPECT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(cmdtestRead(C("OS2/OS2.INI")), "user");
  EXPECT_EQ(cmdtestRead(C("OS2/OS2.PRV")), "damaged");
  EXPECT_EQ(cmdtestRead(C("DESKTOP/Object.TXT")), "object");
  FEALIST eas;
  ASSERT_EQ(DosQueryPathEAs("C:\\DESKTOP", {".LONGNAME"}, eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  EXPECT_FALSE(eas[0].value.empty());  // back from the archive
  // The row puts the path in quotes after -i, and the program receives it without them. A single
  // line also shows that the cleaner ran once, and not in the first attempt.
  EXPECT_EQ(cmdtestRead(log), "-iC:\\DESKTOP\n");
  EXPECT_FALSE(std::filesystem::exists(C("SYSBIN01.zip")));
}

TEST_F(IniDeskRestoreTest, ProfilesOffTheDesktopDriveTheNoteAndMissingPrograms) {
  // The generated rows unpack both archives to the root of the desktop's drive, and the stored
  // names carry no drive. A profile on D: would therefore come back on C:, so the build is
  // refused, even in the quiet form.
  std::strcpy(userText_, "D:\\OS2.INI");
  PlatDriverExpectMessageBox("is not on the drive of the Desktop", MBID_OK);
  EXPECT_EQ(IniDeskBuildRestoreCmd(1), 1);
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSRESTR.CMD")));
  std::strcpy(userText_, "C:\\OS2\\OS2.INI");

  fBuildResAsk = 1;
  PlatDriverExpectMessageBox("Note Note Note", MBID_NO);
  // Saying No to the note still returns 0, so a result of 0 does not promise that a file was
  // written; the caller has to look for it.
  EXPECT_EQ(IniDeskBuildRestoreCmd(0), 0);
  EXPECT_FALSE(std::filesystem::exists(C("BACK/SYSRESTR.CMD")));
  EXPECT_EQ(IniDeskBuildRestoreCmd(1), 0);  // quiet: no note
  EXPECT_TRUE(std::filesystem::exists(C("BACK/SYSRESTR.CMD")));
  // The two boxes are the refusal for the drive and the note. The quiet build added none.
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 2u);

  ::setenv("OS2_PATH", PlatHostToDrivePath(PlatCmdStandInDir()).c_str(), 1);
  PlatDriverExpectMessageBox("The QUENDRIL.EXE File could not be found", MBID_OK);
  EXPECT_EQ(IniDeskBuildRestoreCmd(1), 1);
}

TEST_F(IniDeskRestoreTest, TheSupplementalRestoreCoversEveryListedDrive) {
  AddSupplemental(1, "C:\\CONFIG.SYS");
  AddSupplemental(2, "D:\\X.TXT");
  // This entry matches nothing and D: is listed twice, yet the restore must still bring back the
  // file from D:.
  AddSupplemental(3, "D:\\GONE\\*.TXT");
  ASSERT_EQ(IniDeskBuildSupBackCmd(), 0);
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\SUPBACK.CMD\"\"").exit, 0);
  std::filesystem::remove(C("CONFIG.SYS"));
  std::filesystem::remove(dir_ + "/d/X.TXT");
  ASSERT_EQ(IniDeskBuildSupRestoreCmd(), 0);
  // No keys are supplied, so a run that stopped at a PAUSE would not end with 0. The restore must
  // go straight through when its archive is there.
  PlatCmdResult r = PlatCmdTestRun("/C \"\"C:\\BACK\\SUPRESTR.CMD\" 01\"", {}, {{"OS2_CMD_KEYS", ""}});
  EXPECT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_EQ(cmdtestRead(C("CONFIG.SYS")), "config");
  EXPECT_EQ(cmdtestRead(dir_ + "/d/X.TXT"), "on d");
}


// ---- The desktop menu's actions ---------------------------------------------------

class IniDeskActTest : public IniDeskRestoreTest {
 protected:
  void SetUp() override {
    IniDeskRestoreTest::SetUp();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    // Temporary command files go into the current directory.
    ASSERT_EQ(chdir((dir_ + "/c").c_str()), 0);
    fDeskNameBackup = 0;
    fDeskAutoRest = 0;
    fResIDAsk = fResetAttrAsk = fResetIniAsk = 0;
    fHelpAttempted = TRUE;
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE), NO_ERROR);
  }
  void TearDown() override {
    DosCloseMutexSem(hmtxStringDialog);
    hmtxStringDialog = 0;
    IniDeskSetSessionStart(0);
    // The test directory is left before the base fixture does its own clean-up. An empty oldCwd_
    // means the old directory could not be read, and then there is none to go back to.
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    ::unsetenv("OS2_QUENDRIL_LOG");
    IniDeskRestoreTest::TearDown();
  }
  // Queues one answer for the string dialog, to be used when the dialog opens later. The text is
  // copied into the handler for that reason, but title is only a pointer, so the caller's string
  // must still exist at that time. Several calls are answered in the order they were queued.
  static void AnswerString(const std::string& text, ULONG button = DID_OK, std::string* title = nullptr) {
    PlatDriverExpectDialog(301, [text, button, title](HWND d) {
      if (title != nullptr) *title = PlatDriverWindowText(d);
      WinSetDlgItemText(d, 302, text.c_str());
      PlatDriverPressButton(d, button);
    });
  }
  static std::vector<std::string> ListLines(HWND d, ULONG id) {
    std::vector<std::string> lines;
    // The count is asked once before the loop, so the list must not change while it is read. Texts
    // are cut to the 400 bytes of the buffer.
    LONG n = LONGFROMMR(WinSendDlgItemMsg(d, id, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = 0; i < n; ++i) {
      char text[400] = "";
      WinSendDlgItemMsg(d, id, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
      lines.push_back(text);
    }
    return lines;
  }
  // The ".COMMENTS" attributes of a file: their values.
  static std::vector<std::vector<BYTE>> Comments(const std::string& os2Path) {
    FEALIST all;
    std::vector<std::vector<BYTE>> out;
    // A failed query gives the same empty result as a file without a description, so an empty
    // result alone does not prove that the file exists.
    if (DosQueryAllEAs(os2Path.c_str(), all) != NO_ERROR) return out;
    for (const FEA& f : all) {
      // Every match is collected and not just the first, so a description added beside an old one
      // instead of replacing it would show up.
      if (f.szName == ".COMMENTS") out.push_back(f.value);
    }
    return out;
  }
  static std::vector<BYTE> CommentValue(const std::string& text) {
    // The length counts the terminator: "Weekly" has 6 letters, so the length is 7 and the whole
    // value takes 4 + 6 + 1 = 11 bytes. Only the low byte of the length is filled in, which limits
    // this helper to texts of at most 254 characters.
    std::string bytes = std::string("\xFD\xFF") + static_cast<char>(text.size() + 1) + '\0' + text + '\0';
    std::vector<BYTE> v(bytes.begin(), bytes.end());
    return v;
  }
  // The live pair becomes C:\OS2\OS2.INI and C:\OS2\OS2SYS.INI, real
  // profiles holding the desktop, as the restores expect.
  void LivePairOnC() {
    // The files SetUp wrote hold plain words and are no profiles, so they are removed and
    // PrfOpenProfile starts new ones under the same names.
    std::filesystem::remove(C("OS2/OS2.INI"));
    std::filesystem::remove(C("OS2/OS2SYS.INI"));
    HINI user = PrfOpenProfile(habMain, userText_);
    HINI sys = PrfOpenProfile(habMain, sysText_);
    ASSERT_NE(user, 0u);
    ASSERT_NE(sys, 0u);
    fixture::DesktopSpec spec;
    spec.cRoot = dir_ + "/c";
    std::string error;
    ASSERT_TRUE(fixture::WriteDesktop(user, sys, spec, &error)) << error;
    // The size of 7 includes the terminator, so the value can be read back as a C string. This key
    // tells the restores whether the old or the new profile is in use.
    ASSERT_TRUE(PrfWriteProfileData(user, "Mine", "Key", "before", 7));
    PrfCloseProfile(user);
    PrfCloseProfile(sys);
    PRFPROFILE pair{0, userText_, 0, sysText_};
    // Both handles are closed first. From here on HINI_USERPROFILE and HINI_SYSTEMPROFILE mean the
    // files on drive C, and the backup packs the same files that the tests change.
    ASSERT_TRUE(PrfReset(habMain, &pair));
  }
  std::string oldCwd_;
};

TEST_F(IniDeskActTest, ABackupWithItsDescriptionAndTheDescriptionsDialog) {
  fDeskNameBackup = 1;
  FEA other;
  other.szName = "OTHER";
  other.value = {0xFE, 0xFF, 1, 0, 'x'};
  std::string title;
  AnswerString("Weekly", DID_OK, &title);
  ASSERT_EQ(IniDeskDoBackup(), 0u);
  EXPECT_EQ(title, "Enter Desktop Backup Generation Description");
  // The description must be on the archive as soon as IniDeskDoBackup returns, so with
  // descriptions on it waits for the command file to end before it asks.
  ASSERT_EQ(Comments("C:\\BACK\\SYSBCK01.ZIP"), (std::vector<std::vector<BYTE>>{CommentValue("Weekly")}));
  EXPECT_EQ(CommentValue("Weekly").size(), std::string("Weekly").size() + 5);
  ASSERT_EQ(DosSetPathEA("C:\\BACK\\SYSBCK01.ZIP", other, TRUE), NO_ERROR);

  // The second backup: its description cancelled, the first generation
  // keeps its text across the rotation.
  AnswerString("", DID_CANCEL);
  ASSERT_EQ(IniDeskDoBackup(), 0u);
  EXPECT_TRUE(Comments("C:\\BACK\\SYSBCK01.ZIP").empty());
  // A description is an attribute of the archive file, so it moves with the RENAME row from
  // generation 1 to 2 and nothing has to be copied.
  EXPECT_EQ(Comments("C:\\BACK\\SYSBCK02.ZIP"), (std::vector<std::vector<BYTE>>{CommentValue("Weekly")}));

  // An empty answer is the dated text; a replaced description leaves the
  // other attributes alone.
  IniDeskSetSessionStart(IniDeskSessionNow() - 30);  // the session began a minute ago
  AnswerString("Old");
  ASSERT_EQ(IniAddBackupName(3402), 0u);
  ASSERT_EQ(DosSetPathEA("C:\\BACK\\SYSBCK01.ZIP", other, TRUE), NO_ERROR);
  AnswerString("");
  ASSERT_EQ(IniAddBackupName(3402), 0u);
  auto now = Comments("C:\\BACK\\SYSBCK01.ZIP");
  ASSERT_EQ(now.size(), 1u);
  // Skips the four bytes of type and length and drops the terminator at the end. The date and time
  // change with each run, so only the beginning and the length of the text are compared.
  std::string text(now[0].begin() + 4, now[0].end() - 1);
  EXPECT_EQ(text.rfind("Backup Created on ", 0), 0u) << text;
  EXPECT_EQ(text.size(), std::string("Backup Created on MM/DD/YY at HH:MM").size());
  FEALIST kept;
  ASSERT_EQ(DosQueryPathEAs("C:\\BACK\\SYSBCK01.ZIP", {"OTHER"}, kept), NO_ERROR);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].value, other.value);

  // Three generations listed with their descriptions; OK on the second
  // line gives generation 2.
  sDeskMaxGen = 3;
  std::filesystem::copy_file(C("BACK/SYSBCK02.ZIP"), C("BACK/SYSBCK03.ZIP"));
  ASSERT_EQ(DosSetPathEA("C:\\BACK\\SYSBCK03.ZIP", [] {
              FEA f;
              f.szName = ".COMMENTS";
              f.value = {0xFD, 0xFF, 200, 0, 'L', 'o', 'n', 'g'};  // a length past the value: bounded
              return f;
            }(), TRUE), NO_ERROR);
  std::vector<std::string> lines;
  PlatDriverExpectDialog(INI_DLG_BACKDESC, [&](HWND d) {
    lines = ListLines(d, INI_DESC_LIST);
    // List positions start at 0 and generations at 1, so selecting position 1 chooses generation 2
    // here.
    WinSendDlgItemMsg(d, INI_DESC_LIST, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    PlatDriverPressButton(d, DID_OK);
  });
  ULONG kind = 3402;
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &kind), 1u);
  // The same variable carries the backup type in and the chosen generation out, so it must be set
  // to the type again before the next use. Cancel leaves it as it was.
  EXPECT_EQ(kind, 2u);
  EXPECT_EQ(lines[0].rfind("Generation 1 - Backup Created on ", 0), 0u);
  EXPECT_EQ(lines[1], "Generation 2 - Weekly");
  EXPECT_EQ(lines[2], "Generation 3 - Long");
  // With generation 1 gone, no line for it.
  ASSERT_EQ(DosDelete("C:\\BACK\\SYSBCK01.ZIP"), NO_ERROR);
  PlatDriverExpectDialog(INI_DLG_BACKDESC, [&](HWND d) {
    lines = ListLines(d, INI_DESC_LIST);
    PlatDriverPressButton(d, DID_CANCEL);
  });
  kind = 3402;
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &kind), 2u);
  EXPECT_EQ(kind, 3402u);
  // Position 0 now stands for generation 2, so a position cannot simply be turned into a
  // generation by adding one.
  EXPECT_EQ(lines, (std::vector<std::string>{"Generation 2 - Weekly", "Generation 3 - Long"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDeskActTest, TheDescriptionsDialogsOwnMessages) {
  struct Case {
    ULONG kind;
    LONG generations;
    const char* message;
  } cases[] = {
      {3402, 0, "Maximum Generations is Zero"},
      {3407, 2, "Invalid Backup Type Passed to Dialog"},
      {3408, 2, "One of the Required Direcories or Filenames are Missing"},
  };
  // In these cases the dialog ends before it can be used: no handler for it is queued, only the
  // message box, and the result is 0, unlike the 1 of OK and the 2 of Cancel.
  for (const auto& c : cases) {
    sDeskMaxGen = c.generations;
    PlatDriverExpectMessageBox(c.message, MBID_OK);
    ULONG kind = c.kind;
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &kind), 0u) << c.message;
  }
  // No generation at all: an empty list, and OK gives generation 1.
  sDeskMaxGen = 2;
  PlatDriverExpectDialog(INI_DLG_BACKDESC, [](HWND d) { PlatDriverPressButton(d, DID_OK); });
  ULONG kind = 3412;
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &kind), 1u);
  // The list has no line to take a number from, so OK falls back to 1, and the caller has to check
  // that this archive exists.
  EXPECT_EQ(kind, 1u);
  // The portable kind lists the files of its own directory and root.
  char portDir[] = "C:\\BACK\\", portRoot[] = "PORT";
  pchPortDefDirectory = portDir;
  pchPortDefBack = portRoot;
  // Two generations are allowed but only the second has a file, so the list has one line, and OK
  // takes it without a selection. A file without a description is still listed, with a text that
  // says so.
  sPortMaxGen = 2;
  std::ofstream(C("BACK/PORT02.WPS")) << "portable";
  std::vector<std::string> lines;
  PlatDriverExpectDialog(INI_DLG_BACKDESC, [&](HWND d) {
    lines = ListLines(d, INI_DESC_LIST);
    PlatDriverPressButton(d, DID_OK);
  });
  kind = 3408;
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &kind), 1u);
  EXPECT_EQ(kind, 2u);
  EXPECT_EQ(lines, (std::vector<std::string>{"Generation 2 - has no Description information"}));
  // The two names point at arrays of this test, so they are cleared before the test ends.
  pchPortDefDirectory = pchPortDefBack = nullptr;
  // The generation choice with descriptions on: nothing there, so the
  // chosen generation does not exist.
  fDeskNameBackup = 1;
  PlatDriverExpectDialog(INI_DLG_BACKDESC, [](HWND d) { PlatDriverPressButton(d, DID_OK); });
  PlatDriverExpectMessageBox("C:\\BACK\\SYSBCK01.ZIP - Does not exist.", MBID_NO);
  PSZ out = nullptr;
  // The result is 0 although no generation was chosen, so only the pointer tells: it stays null
  // when the user gives up. The last argument selects what comes back, the full path of the
  // archive for 1 and the two digits for 3.
  EXPECT_EQ(IniDeskGetGen(1, &out, 1), 0u);
  EXPECT_EQ(out, nullptr);
  sDeskMaxGen = 0;
  PlatDriverExpectMessageBox("Maximum Generations is Zero", MBID_OK);
  EXPECT_EQ(IniDeskGetGen(1, &out, 1), 0u);
  EXPECT_EQ(out, nullptr);
}

TEST_F(IniDeskActTest, NoDescriptionWithoutAWaitedSessionThatWroteTheArchive) {
  fDeskNameBackup = 1;
  std::ofstream(C("BACK/SYSBCK01.ZIP")) << "old";
  // No session: nothing asked, nothing written.
  EXPECT_EQ(IniAddBackupName(3402), 0u);
  EXPECT_TRUE(Comments("C:\\BACK\\SYSBCK01.ZIP").empty());
  // A session that did not write generation 01 (a failed backup) gives
  // it no text.
  std::filesystem::last_write_time(C("BACK/SYSBCK01.ZIP"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // The archive is two hours old and the session begins now, so the archive cannot come from it.
  // This is how a failed backup is kept from giving an older archive a new description.
  IniDeskSetSessionStart(IniDeskSessionNow());
  EXPECT_EQ(IniAddBackupName(3402), 0u);
  EXPECT_TRUE(Comments("C:\\BACK\\SYSBCK01.ZIP").empty());
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  // Descriptions off: the backup does not wait and writes none.
  fDeskNameBackup = 0;
  std::filesystem::remove(C("BACK/SYSBCK01.ZIP"));
  ASSERT_EQ(IniDeskDoBackup(), 0u);
  // IniDeskDoBackup may return here while the command file is still running, so the test waits for
  // its result. The finished archive alone is not enough: SYSBDR01 is packed into it and erased
  // afterwards, so its absence shows that the packing is over.
  EXPECT_TRUE(PlatDriverWaitFor([&] { return std::filesystem::exists(C("BACK/SYSBCK01.zip")) &&
                                             !std::filesystem::exists(C("BACK/SYSBDR01.ZIP")); },
                                60000));
  EXPECT_TRUE(Comments("C:\\BACK\\SYSBCK01.ZIP").empty());
}

TEST_F(IniDeskActTest, TheGenerationAnswerIsCheckedAndItsArchiveMustExist) {
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\SYSBACK.CMD\"\"").exit, 0);
  std::filesystem::create_directories(C("BACK/x"));
  std::ofstream(C("BACK/SUPBCK01.ZIP")) << "sup";
  std::string title;
  // The answers and boxes are queued in the order the loop will ask for them: letters, an empty
  // answer, a generation without an archive, then a good one. Each Yes brings the string dialog
  // back.
  AnswerString("x1", DID_OK, &title);
  PlatDriverExpectMessageBox("x1 - is an invalid response.\n\nDo you want to try again?", MBID_YES);
  AnswerString("");
  PlatDriverExpectMessageBox(" - is an invalid response.", MBID_YES);
  AnswerString("5");
  // The single digit 5 is padded to 05 before the archive is looked for, and in the same way 1
  // finds SYSBCK01.
  PlatDriverExpectMessageBox("C:\\BACK\\SYSBCK05.ZIP - Does not exist.\n\nDo you want to try again?", MBID_YES);
  AnswerString("1");
  PSZ out = nullptr;
  ASSERT_EQ(IniDeskGetGen(1, &out, 1), 0u);
  EXPECT_EQ(title, "Enter Backup Generation to Use");
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "C:\\BACK\\SYSBCK01.ZIP");
  IniFree(out);
  AnswerString("1");
  ASSERT_EQ(IniDeskGetGen(1, &out, 3), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "01");
  IniFree(out);
  AnswerString("x");
  PlatDriverExpectMessageBox("x - is an invalid response.", MBID_NO);
  EXPECT_EQ(IniDeskGetGen(1, &out, 1), 0u);
  EXPECT_EQ(out, nullptr);
  AnswerString("1", DID_CANCEL);
  // Cancel ends the question at once, without a message, even though the field holds a good
  // number.
  EXPECT_EQ(IniDeskGetGen(1, &out, 1), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDeskActTest, RestoreDesktopIDGivesTheFolderItsIdBack) {
  HOBJECT folder = WinQueryObject("C:\\DESKTOP");
  ASSERT_NE(folder, 0u);
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", nullptr, 0));
  PlatDriverExpectMessageBox("The Desktop information could not be found in the INI File", MBID_OK);
  EXPECT_EQ(IniDeskRestoreID(), 0u);
  // The lookup by ID goes through the location entry, so with the entry deleted it finds nothing,
  // although the folder still exists.
  EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 0u);

  ULONG handle = folder;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", &handle, 4));
  fResIDAsk = 1;
  PlatDriverExpectMessageBox("You are about to reset the ID of your Desktop.", MBID_NO);
  // No returns 0 like a success, so here too the result does not say whether something was
  // changed.
  EXPECT_EQ(IniDeskRestoreID(), 0u);
  PlatDriverExpectMessageBox("You are about to reset the ID of your Desktop.", MBID_YES);
  PlatDriverExpectMessageBox("The Desktop ID Restore was Successful", MBID_OK);
  EXPECT_EQ(IniDeskRestoreID(), 0u);
  EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), WinQueryObject("C:\\DESKTOP"));
  fResIDAsk = 0;

  PrfTestFailWrites(1);
  EXPECT_EQ(IniDeskRestoreID(), 1411u);
  PrfTestFailWrites(0);
  // The recorded error is cleared so that the second failure is reported as a new one and the two
  // codes can be told apart.
  fSysLogErr = 0;
  IniErrorExit(0, 0);
  // The entry still holds a handle but the folder is no longer at its path, which is a different
  // failure from a missing entry and has its own code.
  std::filesystem::rename(C("DESKTOP"), C("GONE"));
  EXPECT_EQ(IniDeskRestoreID(), 1410u);
}

TEST_F(IniDeskActTest, TheDirectoryRestoreBringsBackTheDesktopAndResetsIt) {
  FEA longName;
  longName.szName = ".LONGNAME";
  longName.value = {0xFD, 0xFF, 7, 0, 'D', 'e', 's', 'k', 't', 'o', 'p'};
  LivePairOnC();
  ASSERT_EQ(DosSetPathEA("C:\\DESKTOP\\Object.TXT", longName, TRUE), NO_ERROR);
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\SYSBACK.CMD\"\"").exit, 0);
  std::filesystem::remove(C("DESKTOP/Object.TXT"));
  std::string log = dir_ + "/cleaner.log";
  ::setenv("OS2_QUENDRIL_LOG", log.c_str(), 1);
  PlatWpsClearEvents();
  // The counter runs on over the whole program, so the test keeps the starting value and later
  // looks for exactly one more.
  ULONG resets = PrfTestDesktopResets();

  fResetAttrAsk = 1;
  PlatDriverExpectMessageBox("You are about to reset your Desktop Directory.", MBID_NO);
  // A refused restore must leave everything alone. The string dialog gets no answer until the
  // second call, which shows that the question comes before the choice of a generation.
  EXPECT_EQ(IniDeskResetAttr(), 0u);
  PlatDriverExpectMessageBox("You are about to reset your Desktop Directory.", MBID_YES);
  AnswerString("1");
  ASSERT_EQ(IniDeskResetAttr(), 0u) << fSysLogErr << " " << usSysErrorRoutine << " " << aprSysDosErr;
  // The object was deleted after the backup, so it can only have come from the archive, and its
  // attribute with it.
  EXPECT_EQ(cmdtestRead(C("DESKTOP/Object.TXT")), "object");
  FEALIST eas;
  ASSERT_EQ(DosQueryPathEAs("C:\\DESKTOP\\Object.TXT", {".LONGNAME"}, eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  EXPECT_EQ(eas[0].value, longName.value);
  EXPECT_EQ(cmdtestRead(log), "-iC:\\DESKTOP\n");
  for (const auto& e : std::filesystem::directory_iterator(C("")))
    EXPECT_NE(e.path().extension().string(), ".CMD") << e.path();  // the temporary file is gone
  EXPECT_FALSE(std::filesystem::exists(C("SYSBIN01.zip")));
  EXPECT_FALSE(std::filesystem::exists(C("SYSBDR01.zip")));
  EXPECT_EQ(PrfTestDesktopResets(), resets + 1);
  EXPECT_EQ(PlatWpsEvents().size(), 1u);

  // Without the cleaner nothing runs.
  ::setenv("OS2_PATH", PlatHostToDrivePath(PlatCmdStandInDir()).c_str(), 1);
  fResetAttrAsk = 0;
  AnswerString("1");
  PlatDriverExpectMessageBox("The QUENDRIL.EXE File could not be found", MBID_OK);
  EXPECT_EQ(IniDeskResetAttr(), 0u);
  // The count has not moved since the restore that worked: when the cleaner cannot be found, the
  // desktop is neither cleaned nor reset.
  EXPECT_EQ(PrfTestDesktopResets(), resets + 1);
  // Without the desktop entry neither.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", nullptr, 0));
  PlatDriverExpectMessageBox("The Desktop, <WP_DESKTOP>, Could not be found.", MBID_OK);
  EXPECT_EQ(IniDeskResetAttr(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}


// The profile switch copies through the copy tool's dialog, which polls
// on a timer.
class IniDeskIniTest : public IniDeskActTest {
 protected:
  void SetUp() override {
    // The driver options must be in place before the base SetUp runs. The copy dialog only moves
    // on when its timer fires, so the clock has to advance by itself, and the limit ends a dialog
    // that never closes.
    driverOptions_.autoAdvanceClock = true;
    driverOptions_.modalLimitMs = 20000;
    IniDeskActTest::SetUp();
    // The switch replaces the names it holds.
    prfproMain.pszUserName = IniStrDup(userText_, 1);
    prfproMain.pszSysName = IniStrDup(sysText_, 1);
  }
  void TearDown() override {
    IniFree(prfproMain.pszUserName);
    IniFree(prfproMain.pszSysName);
    // The base TearDown must not see the freed names, nor may the pointers keep leading to them.
    prfproMain.pszUserName = prfproMain.pszSysName = nullptr;
    IniDeskActTest::TearDown();
  }
};

TEST_F(IniDeskIniTest, TheIniRestoreGivesBackTheBackedUpPairAndSwitchesBack) {
  LivePairOnC();
  const char* path = std::getenv("PATH");
  // The value is copied at once because the setenv that follows may make the pointer from getenv
  // invalid. PATH is put back at the end of the test.
  std::string oldPath = path != nullptr ? path : "";
  ::setenv("PATH", VELTRANE_BIN_DIR, 1);  // the copy tool
  fOptionFastCopy = 0;
  fOptionDispCopy = 1;
  fChgUserSysAsk = 0;
  usMaxPath = CCHMAXPATH;
  ASSERT_EQ(IniDeskBuildBackCmd(), 0);
  // Both profiles are read before the backup runs and before the key is changed, so these bytes
  // are what the restore has to give back.
  std::string user = cmdtestRead(C("OS2/OS2.INI")), sys = cmdtestRead(C("OS2/OS2SYS.INI"));
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\SYSBACK.CMD\"\"").exit, 0);
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Mine", "Key", "after", 6));
  // The change must have reached the file; otherwise the comparison after the restore would hold
  // even if nothing had been restored.
  ASSERT_NE(cmdtestRead(C("OS2/OS2.INI")), user);
  PlatWpsClearEvents();

  fResetIniAsk = 1;
  PlatDriverExpectMessageBox("You are about to restore your Desktop INI Files.", MBID_YES);
  AnswerString("1");
  // The live profiles cannot be replaced while they are in use. The system is therefore switched
  // to temporary copies, the archive is unpacked over the real names, and then the system is
  // switched back, which gives the two restarts checked below.
  ASSERT_EQ(IniDeskResetIni(), 0u) << fSysLogErr << " " << usSysErrorRoutine;
  EXPECT_EQ(cmdtestRead(C("OS2/OS2.INI")), user);
  EXPECT_EQ(cmdtestRead(C("OS2/OS2SYS.INI")), sys);
  EXPECT_STREQ(prfproMain.pszUserName, "C:\\OS2\\OS2.INI");
  EXPECT_STREQ(prfproMain.pszSysName, "C:\\OS2\\OS2SYS.INI");
  char value[16] = "";
  ULONG size = sizeof value;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Mine", "Key", value, &size));
  EXPECT_STREQ(value, "before");
  // Two restarts: onto the temporary copies, then onto the restored files.
  auto events = PlatWpsEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].user, "C:\\OS2\\OS2.INI");
  EXPECT_EQ(events[1].user, "C:\\OS2\\OS2.INI");
  EXPECT_EQ(events[1].state, "ok");
  for (const auto& e : std::filesystem::directory_iterator(C(""))) {
    std::string ext = e.path().extension().string();
    EXPECT_TRUE(ext != ".INI" && ext != ".CMD") << e.path();  // no temporary copy or command file left
  }

  // An archive without the system profile: the live pair stays as it was,
  // and the user is told.
  std::filesystem::create_directories(C("BACK/X"));
  // This builds by hand an archive shaped like a real backup, with an inner SYSBIN01 packed into
  // SYSBCK02, but with only the user profile inside.
  std::ofstream(C("BACK/X/MAKE.CMD")) << "\"" << StandIn("ZIP.EXE") << "\" \"C:\\BACK\\X\\SYSBIN01\" \"C:\\OS2\\OS2.INI\"\n"
                                      << "\"" << StandIn("ZIP.EXE") << "\" \"C:\\BACK\\SYSBCK02\" \"C:\\BACK\\X\\SYSBIN01.ZIP\"\n";
  ASSERT_EQ(PlatCmdTestRun("/C \"\"C:\\BACK\\X\\MAKE.CMD\"\"").exit, 0);
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Mine", "Key", "later", 6));
  fResetIniAsk = 0;
  AnswerString("2");
  PlatDriverExpectMessageBox("The Restore of the Desktop INI Files did not take place.", MBID_OK);
  ASSERT_EQ(IniDeskResetIni(), 0u) << fSysLogErr << " " << usSysErrorRoutine;
  // The copies hold what the pair held (packed by the copy).
  EXPECT_STREQ(prfproMain.pszUserName, "C:\\OS2\\OS2.INI");
  EXPECT_STREQ(prfproMain.pszSysName, "C:\\OS2\\OS2SYS.INI");
  size = sizeof value;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Mine", "Key", value, &size));
  // "later" was written after both backups, so it can only come from the live pair; neither the
  // old value nor a half restored pair has taken its place.
  EXPECT_STREQ(value, "later");
  PSZ desk = IniDeskGetDeskDir();  // the system profile's handles are there
  ASSERT_NE(desk, nullptr);
  EXPECT_STREQ(desk, "C:\\DESKTOP");
  IniFree(desk);
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}


// ---- The desktop menu's dialogs ---------------------------------------------------

bool Checked(HWND d, ULONG id) { return LONGFROMMR(WinSendDlgItemMsg(d, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0; }

// The dialogs free and replace the stored names, so this fixture swaps the arrays of its bases for
// heap copies and frees what is there at the end. The helpers answer the file dialog and read a
// stored setting, so that a test can compare the screen, the variables and the stored values.
class IniDeskDlgTest : public IniDeskActTest {
 protected:
  void SetUp() override {
    IniDeskActTest::SetUp();
    // The dialog replaces the names it stores.
    for (PSZ* g : {&pchDeskDefDirectory, &pchDeskDefBack, &pchDeskDefRestore, &pchDeskDefBackSup,
                   &pchDeskDefRestoreSup})
      *g = IniStrDup(*g, 1);
    pchDeskDefBackUsr = IniStrDup("C:\\MINE.CMD", 1);
    hiniSystem = HINI_SYSTEMPROFILE;
    hiniUser = HINI_USERPROFILE;
  }
  void TearDown() override {
    for (PSZ* g : {&pchDeskDefDirectory, &pchDeskDefBack, &pchDeskDefRestore, &pchDeskDefBackSup,
                   &pchDeskDefRestoreSup, &pchDeskDefBackUsr, &pchDeskDefRestoreUsr}) {
      // All seven names are freed, also the user restore name that SetUp leaves null, because a
      // dialog may have stored one in the meantime. Clearing them stops the base fixtures from
      // seeing freed memory.
      IniFree(*g);
      *g = nullptr;
    }
    ::unsetenv("DPATH");
    IniDeskActTest::TearDown();
  }
  static void ChooseFile(HWND dlg, ULONG chooser, const std::string& name) {
    PlatDriverExpectDialog(DID_FILE_DIALOG, [name](HWND fd) {
      WinSetDlgItemText(fd, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(fd, DID_OK);
    });
    // The answer is queued before the click, since the click is what opens the file dialog. The
    // name is copied into the handler because it is used later; the pump lets the outer dialog
    // take over the chosen file.
    PlatDriverClickItem(dlg, chooser);
    PlatDriverPump();
  }
  static std::string Setting(ULONG id) {
    char text[INI_OPTN_TEXT] = "";
    IniOptnGet(id, text, sizeof text);
    return text;
  }
};

TEST_F(IniDeskDlgTest, DesktopDefaultsStoreOnOkOnly) {
  std::filesystem::create_directories(dir_ + "/d/SAVE");
  fDeskAllPath = 0;
  // Cancel stores nothing, whatever was changed.
  PlatDriverExpectDialog(INI_DLG_DESKDEFAULTS, [](HWND d) {
    WinSetDlgItemText(d, 3501, "7");
    PlatDriverClickItem(d, 3526);
    PlatDriverPump();
    PlatDriverPressButton(d, DID_CANCEL);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniDeskDefDlgProc, 0, INI_DLG_DESKDEFAULTS, nullptr), 0u);
  EXPECT_EQ(sDeskMaxGen, 2);
  EXPECT_EQ(fDeskNameBackup, 0);

  std::map<ULONG, std::string> shown;
  PlatDriverExpectDialog(INI_DLG_DESKDEFAULTS, [&](HWND d) {
    EXPECT_EQ(PlatDriverItemText(d, 3501), "2");
    EXPECT_EQ(PlatDriverItemText(d, 3505), "C:\\BACK\\SYSBACK.CMD");
    // The value typed is above the limit, and OK stores 100 instead of refusing it; the variable
    // and the stored setting are both checked for that.
    WinSetDlgItemText(d, 3501, "250");
    PlatDriverClickItem(d, 3526);
    PlatDriverClickItem(d, 3519);  // Change All Paths
    PlatDriverPump();
    // A name that is not a command file keeps the old one.
    PlatDriverExpectMessageBox("BACKUP.TXT is Invalid, the Extension must be CMD", MBID_OK);
    ChooseFile(d, 3504, "D:\\SAVE\\BACKUP.TXT");
    EXPECT_EQ(PlatDriverItemText(d, 3505), "C:\\BACK\\SYSBACK.CMD");
    ChooseFile(d, 3504, "D:\\SAVE\\NEW.CMD");
    // The fields are read before the user backup file is cleared, so 3521 still shows MINE.CMD
    // with its new path while the stored name is null at the end. Changing all paths keeps each
    // file name and replaces only its directory, and a field that was empty stays empty.
    for (ULONG id : {3503u, 3505u, 3507u, 3516u, 3518u, 3521u, 3523u}) shown[id] = PlatDriverItemText(d, id);
    EXPECT_FALSE(Checked(d, 3504));  // the chooser's mark is taken off again
    PlatDriverPressButton(d, 3524);  // no user backup file
    PlatDriverPressButton(d, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniDeskDefDlgProc, 0, INI_DLG_DESKDEFAULTS, nullptr), 1u) << fSysLogErr << " " << usSysErrorRoutine << " " << aprSysDosErr;
  EXPECT_EQ(shown[3503], "D:\\SAVE\\");
  EXPECT_EQ(shown[3505], "D:\\SAVE\\NEW.CMD");
  EXPECT_EQ(shown[3507], "D:\\SAVE\\SYSRESTR.CMD");
  EXPECT_EQ(shown[3516], "D:\\SAVE\\SUPBACK.CMD");
  EXPECT_EQ(shown[3518], "D:\\SAVE\\SUPRESTR.CMD");
  EXPECT_EQ(shown[3521], "D:\\SAVE\\MINE.CMD");
  EXPECT_EQ(shown[3523], "");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/d/SAVE/NEW.CMD"));  // the write test left nothing
  EXPECT_EQ(sDeskMaxGen, 100);
  LONG stored = 0;
  // The generation count is stored as a binary LONG, while the names below are stored as text and
  // read through Setting.
  ASSERT_EQ(IniOptnGet(58, &stored, sizeof stored), 0u);
  EXPECT_EQ(stored, 100);
  EXPECT_EQ(fDeskNameBackup, 1);
  EXPECT_EQ(fDeskAllPath, 1);
  EXPECT_STREQ(pchDeskDefDirectory, "D:\\SAVE\\");
  EXPECT_EQ(Setting(59), "D:\\SAVE\\");
  EXPECT_EQ(Setting(60), "D:\\SAVE\\NEW.CMD");
  EXPECT_EQ(pchDeskDefBackUsr, nullptr);
  EXPECT_EQ(Setting(103), "");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDeskDlgTest, TheClassListDeregistersAndRefreshes) {
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable",
                                  fixture::ClassTableBytes({"WPProgram", "WPObject", "WPFolder", "WPDesktop"}).data(),
                                  static_cast<ULONG>(fixture::ClassTableBytes({"WPProgram", "WPObject", "WPFolder",
                                                                               "WPDesktop"}).size())));
  std::vector<std::string> first, after, failed;
  PlatDriverExpectDialog(INI_DLG_CLASSLIST, [&](HWND d) {
    PlatDriverPump();
    first = ListLines(d, 12602);
    // The list is sorted, unlike the class table, so WPProgram is first in the table but last in
    // the list, at position 3.
    WinSendDlgItemMsg(d, 12602, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
    PlatDriverExpectMessageBox("You are about to Deregister Class WPProgram,", MBID_NO);
    PlatDriverPressButton(d, 12603);
    PlatDriverPump();
    // No leaves the list at its four lines. The same class is then removed with Yes, so the two
    // answers are the only difference.
    EXPECT_EQ(ListLines(d, 12602).size(), 4u);
    PlatDriverExpectMessageBox("You are about to Deregister Class WPProgram,", MBID_YES);
    PlatDriverPressButton(d, 12603);
    PlatDriverPump();
    PlatDriverPump();
    after = ListLines(d, 12602);
    // Gone behind the list's back: the failure names the error.
    ASSERT_TRUE(WinDeregisterObjectClass("WPDesktop"));
    WinSendDlgItemMsg(d, 12602, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    PlatDriverExpectMessageBox("You are about to Deregister Class WPDesktop,", MBID_YES);
    PlatDriverExpectMessageBox("Deregistration of WPDesktop Failed, Error = 1701/8", MBID_OK);
    PlatDriverPressButton(d, 12603);
    PlatDriverPump();
    // Safe Mode writes nothing: refused with the error beep, no question.
    fSafe = TRUE;
    PlatDriverClearBeeps();
    WinSendDlgItemMsg(d, 12602, LM_SELECTITEM, MPFROMSHORT(1), MPFROMSHORT(TRUE));
    PlatDriverPressButton(d, 12603);
    PlatDriverPump();
    EXPECT_EQ(PlatDriverBeeps(), (std::vector<ULONG>{WA_ERROR}));
    // The switch is turned off again inside the handler, so that closing the dialog and the rest
    // of the test run as usual.
    fSafe = FALSE;
    PlatDriverPressButton(d, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniClassListDlgProc, 0, INI_DLG_CLASSLIST, nullptr), 1u);
  EXPECT_EQ(first, (std::vector<std::string>{"WPDesktop", "WPFolder", "WPObject", "WPProgram"}));
  EXPECT_EQ(after, (std::vector<std::string>{"WPDesktop", "WPFolder", "WPObject"}));
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", &size));
  std::vector<BYTE> table(size);
  ASSERT_TRUE(PrfQueryProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", table.data(), &size));
  // What is left keeps the order of the table and not that of the list: WPObject still comes
  // before WPFolder.
  EXPECT_EQ(table, fixture::ClassTableBytes({"WPObject", "WPFolder"}));
  EXPECT_EQ(WinCreateObject("WPProgram", "X", "", "C:\\DESKTOP", 0), 0u);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniDeskDlgTest, TheSupplementalListDefaultsAddDosAndItsStore) {
  std::filesystem::create_directories(C("DOS"));
  std::ofstream(C("DOS/WIN.INI")) << "win";
  ::setenv("DPATH", "C:\\NONE;C:\\DOS", 1);
  // A DOS program with its AUTOEXEC, one whose name runs off its value.
  std::string obj = std::string("xxxxDOS_AUTOEXEC\0C:\\VDM\\AUTOEXEC.X\0yyyy", 39);
  // The 28 bytes end right after the T of CUT, so the path has no terminator inside the value. It
  // must be left out of the list, not read on past the end.
  std::string cut = std::string("xxxxxxxxxDOS_AUTOEXEC\0C:\\CUT", 28);
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", "1", obj.data(), static_cast<ULONG>(obj.size())));
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", "2", cut.data(), static_cast<ULONG>(cut.size())));
  std::vector<std::string> opened, dos;
  PlatDriverExpectDialog(INI_DLG_SUPFILES, [&](HWND d) {
    opened = ListLines(d, 10102);
    PlatDriverPressButton(d, 10105);
    PlatDriverPump();
    dos = ListLines(d, 10102);
    // Saying No skips only the rebuilding of the command files; the changed list itself is stored,
    // as the keys read below show.
    PlatDriverExpectMessageBox("You have changed the files that will be included in the Supplemental Backup.", MBID_NO);
    PlatDriverPressButton(d, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniSupFileDlgProc, 0, INI_DLG_SUPFILES, nullptr), 1u);
  EXPECT_EQ(opened, (std::vector<std::string>{"C:\\CONFIG.SYS", "C:\\DOS\\WIN.INI"}));
  EXPECT_EQ(dos, (std::vector<std::string>{"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS", "C:\\DOS\\WIN.INI",
                                           "C:\\VDM\\AUTOEXEC.X"}));
  auto key = [](int k) {
    char name[INI_OPTN_TEXT];
    std::snprintf(name, sizeof name, "Supplemetal Backup%03d", k);
    // With number 0 the buffer holds the key name going in and the value coming out, so it must
    // have room for the longer of the two. A key that does not exist gives an empty text.
    IniOptnGet(0, name, sizeof name);
    return std::string(name);
  };
  EXPECT_EQ(key(1), "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(key(4), "C:\\VDM\\AUTOEXEC.X");
  EXPECT_EQ(key(5), "");

  // Delete the first, then OK: the list is written again without gaps and
  // the rebuild runs on Yes.
  PlatDriverExpectDialog(INI_DLG_SUPFILES, [&](HWND d) {
    EXPECT_EQ(ListLines(d, 10102).size(), 4u);
    WinSendDlgItemMsg(d, 10102, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    PlatDriverPressButton(d, 10104);
    PlatDriverPump();
    PlatDriverExpectMessageBox("Would you like them rebuilt now?", MBID_YES);
    PlatDriverPressButton(d, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniSupFileDlgProc, 0, INI_DLG_SUPFILES, nullptr), 1u);
  EXPECT_EQ(key(1), "C:\\CONFIG.SYS");
  EXPECT_EQ(key(3), "C:\\VDM\\AUTOEXEC.X");
  // Three entries are left and the numbers move up, so the old fourth key has to be deleted;
  // otherwise the last file would be listed twice.
  EXPECT_EQ(key(4), "");
  EXPECT_TRUE(std::filesystem::exists(C("BACK/SUPBACK.CMD")));
  EXPECT_TRUE(std::filesystem::exists(C("BACK/SUPRESTR.CMD")));
  // Cancel stores nothing.
  PlatDriverExpectDialog(INI_DLG_SUPFILES, [&](HWND d) {
    WinSendDlgItemMsg(d, 10102, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
    PlatDriverPressButton(d, 10104);
    PlatDriverPump();
    PlatDriverPressButton(d, DID_CANCEL);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniSupFileDlgProc, 0, INI_DLG_SUPFILES, nullptr), 2u);
  // The first line was deleted in the dialog but is still stored, so changes stay in the list box
  // until OK.
  EXPECT_EQ(key(1), "C:\\CONFIG.SYS");
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}


TEST_F(IniDeskDlgTest, AddMultFindsAlongItsPathsAndAddKeepsAWildcard) {
  std::filesystem::create_directories(C("DOS"));
  std::ofstream(C("DOS/WIN.INI")) << "win";
  std::ofstream(C("DOS/A.INI")) << "a";
  std::ofstream(C("DOS/B.TXT")) << "b";
  AddSupplemental(1, "C:\\CONFIG.SYS");
  std::vector<std::string> lines;
  PlatDriverExpectDialog(INI_DLG_SUPFILES, [&](HWND d) {
    // The queue gives the order of the steps: a notice, the search path, then the pattern. Path
    // parts are separated by semicolons, and a directory that does not exist is passed over.
    PlatDriverExpectMessageBox("You must first entry the Path to be used for the search.", MBID_YES);
    AnswerString("C:\\NONE;C:\\DOS");
    AnswerString("*.INI");
    PlatDriverPressButton(d, 10106);
    PlatDriverPump();
    PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND fd) {
      WinSetDlgItemText(fd, DID_FILENAME_ED, "C:\\OS2\\*.INI");
      PlatDriverPressButton(fd, DID_OK);
    });
    PlatDriverPressButton(d, 10103);
    PlatDriverPump();
    lines = ListLines(d, 10102);
    PlatDriverPressButton(d, DID_CANCEL);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, IniSupFileDlgProc, 0, INI_DLG_SUPFILES, nullptr), 2u);
  // The search with its pattern lists each match by name and leaves out B.TXT. The wildcard chosen
  // in the file dialog stays one entry, so files that match later are also backed up. New lines
  // are sorted in among the old ones.
  EXPECT_EQ(lines, (std::vector<std::string>{"C:\\CONFIG.SYS", "C:\\DOS\\A.INI", "C:\\DOS\\WIN.INI", "C:\\OS2\\*.INI"}));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}

}  // namespace
