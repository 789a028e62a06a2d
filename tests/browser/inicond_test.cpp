// Profile switching, the desktop reset, the class list and condense, on
// builder-made pairs with the real copy tool (and a stand-in that exits
// with a chosen code). The test thread is the window thread; the copy
// dialog's poll runs on the virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/inicond.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "platform/wps/wpstest.h"
#include "tests/support/desktopbuilder.h"
#include "tests/support/apptest.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Bytes;
using fixture::Text;

// Takes WM_COMMAND and everything from WM_USER up with a result of 0, so whatever the code under
// test sends or posts to hwndMain or hwndPost is accepted without further effect. Lower messages
// get the default handling a plain window needs for its creation and destruction.
MRESULT MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= WM_USER || msg == WM_COMMAND) return 0;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Gives each test a directory of its own whose c subdirectory serves as drive C:, so "C:\\OS2.INI"
// in a call and Host("OS2.INI") on the host name the same file. The code under test works on
// globals, so SetUp puts them into a known state and TearDown clears what could reach the next
// test in the process.
class IniCondTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("cond");
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/tool");
    char cwd[4096];
    // If getcwd fails, oldCwd_ stays empty and TearDown leaves out the way back.
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    // Temporary names and the tool's log go into the current directory.
    EXPECT_EQ(chdir((dir_ + "/c").c_str()), 0);
    const char* path = std::getenv("PATH");
    // The value is copied before setenv below replaces PATH, because the pointer from getenv need
    // not stay valid after that. A PATH that was not set is kept as an empty string.
    oldPath_ = path != nullptr ? path : "";
    // PATH is replaced, not extended, so the copy tool can be found in the build's own directory
    // and nowhere else. UseStandIn and the missing-tool case replace it again later.
    setenv("PATH", VELTRANE_BIN_DIR, 1);
    setenv("OS2_DRIVES", ("C=" + dir_ + "/c").c_str(), 1);
    setenv("OS2_VERSION", "20.00", 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    WriteProfile("OS2.INI", {{"PM_Colors", {{"Window", Text("255 255 255")}, {"Menu", Text("0 0 0")}}},
                             {"PM_Fonts", {{"Menu", Text("Helv")}}}});
    WriteProfile("OS2SYS.INI",
                 {{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}},
                  {"PM_Objects", {{"ClassTable", fixture::ClassTableBytes({"WPObject", "WPFolder", "WPProgram"})}}}});
    // Comes after the environment and both files are in place and before IniGetUserSystem looks up
    // the pair, so a pair used by an earlier test does not carry over.
    PrfTestForgetPair();
    PrfTestFailWrites(0);
    PlatWpsClearEvents();

    PlatDriverOptions options;
    options.autoAdvanceClock = true;
    options.modalLimitMs = 20000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // Static because the two globals keep the pointer after SetUp returns. TearDown just clears
    // them; unlike pchErrorText this storage must not go to IniFree.
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    // Created in the posted state, so a wait on it returns at once instead of blocking the test
    // thread.
    DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE);
    WinRegisterClass(habMain, "CondTestMain", MainProc, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "CondTestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndPost = hwndMain;
    ResetErrors();
    // A fatal failure here makes the framework skip the test body but still run TearDown, which
    // therefore has to cope with a setup that stopped at this point.
    ASSERT_EQ(IniGetUserSystem(), 0u);
    fOptionFastCopy = 0;
    fOptionDispCopy = 1;
    fChgUserSysAsk = 0;
    // The condensing tests depend on 1. With 2 the same call answers that no condense is needed,
    // which LayoutTwoNeedsNoCondenseButStillResets uses.
    fFileType = 1;
    fSafe = FALSE;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
    hiniSystem = HINI_SYSTEMPROFILE;
  }

  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    // The shown file is closed while the window, the queue and the anchor block still exist; these
    // then go in the reverse order of their creation.
    CloseShown();
    IniFree(pchErrorText);
    pchErrorText = nullptr;
    ResetErrors();
    IniUtilResetPointer();
    WinDestroyWindow(hwndMain);
    hwndMain = hwndPost = 0;
    DosCloseEventSem(hevDumpWorking);
    hevDumpWorking = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    PrfTestForgetPair();
    setenv("PATH", oldPath_.c_str(), 1);
    // Without this the next SetUp would record this test's temporary directory as the one to
    // return to.
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
    unsetenv("OS2_VERSION");
    fSafe = FALSE;
  }

  static void ResetErrors() {
    idPMTest = 0;
    // The qualified name is needed: a plain ResetErrors() would find this method again and recurse
    // without end.
    apptest::ResetErrors();
  }

  std::string Host(const std::string& name) const { return dir_ + "/c/" + name; }
  void WriteProfile(const std::string& name, const std::vector<AppSpec>& apps) const {
    // Builds the file image from the list and writes it straight to the host path, so the starting
    // contents do not depend on the profile calls being tested.
    fixture::WriteFileBytes(Host(name), fixture::BuildProfile(apps));
  }

  // Gives the entries as text, one line each in the form "Fresh:K=v". Condensing rewrites the
  // bytes of a file but must keep this text, so tests compare it before and after; where nothing
  // at all may change they compare the raw bytes instead.
  static std::string Contents(PCSZ pszName) { return apptest::ProfileLines(pszName); }

  // Leaves dead bytes in a profile file, so that condensing has something
  // to take out.
  void AddWaste(const std::string& name) {
    HINI hini = PrfOpenProfile(habMain, ("C:\\" + name).c_str());
    // An ASSERT in a helper leaves just the helper; the calling test records the failure and goes
    // on.
    ASSERT_NE(hini, 0);
    std::string big(3000, 'x');
    ASSERT_TRUE(PrfWriteProfileString(hini, "Waste", "A", big.c_str()));
    ASSERT_TRUE(PrfWriteProfileString(hini, "Waste", "B", "kept"));
    // A goes from 3000 characters to 5 after B has been written behind it. The check that follows
    // confirms that this left dead bytes, without which a later Packed test would prove nothing.
    ASSERT_TRUE(PrfWriteProfileString(hini, "Waste", "A", "short"));
    EXPECT_GT(PrfTestWaste(hini), 0u);
    PrfCloseProfile(hini);
  }

  // Whether a file is packed as an independent reader of the layout sees
  // it: the header's size field is the file's size and no byte is dead.
  bool Packed(const std::string& name) const {
    Bytes b = fixture::ReadFileBytes(Host(name));
    // The length test has to come first, since Get32 reads four bytes at offset 8 and a shorter
    // file would not hold them.
    if (b.size() < 20 || fixture::Get32(b, 8) != b.size()) return false;
    HINI hini = PrfOpenProfile(habMain, ("C:\\" + name).c_str());
    ULONG waste = PrfTestWaste(hini);
    // The open can answer with the fixed user or system handle when the name belongs to the
    // current pair. Those handles stay in use for the rest of the test, so only a handle opened
    // privately is closed.
    if (hini != HINI_USERPROFILE && hini != HINI_SYSTEMPROFILE) PrfCloseProfile(hini);
    return waste == 0;
  }

  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/c")) {
      std::string n = e.path().filename().string();
      // Matches names such as T1226001.INI: a T, seven more characters and the extension, 12 in
      // all. Testing the length first keeps substr(8) within the string.
      if (n.size() == 12 && n[0] == 'T' && n.substr(8) == ".INI") names.push_back(n);
    }
    return names;
  }

  void Show(PCSZ pszName) {
    CloseShown();
    // pchCurrentWindow owns this copy, and CloseShown frees it. Anything shown before has been
    // closed by then, so neither its handle nor its name leaks.
    pchCurrentWindow = IniStrDup(pszName, 0);
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, FALSE);
    fEACurrentFile = fEANewFile;
    ASSERT_NE(hiniCurrent, 0);
  }
  void CloseShown() {
    // The close needs the name as well as the handle, so it runs before the name is freed.
    // Clearing both afterwards lets a second call, such as the one from TearDown, skip the close.
    if (hiniCurrent != 0) IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    hiniCurrent = 0;
    IniFree(pchCurrentWindow);
    pchCurrentWindow = nullptr;
  }

  // A stand-in tool that exits with a code without copying anything.
  void UseStandIn(int code) {
    std::string tool = dir_ + "/tool/tambril";
    // The temporary stream is closed at the end of this statement, so the script is complete and
    // no longer open for writing when it is started. It needs nothing from PATH itself: the shell
    // is named by its full path and exit is built into it.
    std::ofstream(tool) << "#!/bin/sh\nexit " << code << "\n";
    chmod(tool.c_str(), 0755);
    setenv("PATH", (dir_ + "/tool").c_str(), 1);
  }

  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const PlatMsgBoxRecord& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // A null name becomes an empty string, because building a std::string from a null pointer is
  // undefined.
  static std::string UserName() { return prfproMain.pszUserName != nullptr ? prfproMain.pszUserName : ""; }
  static std::string SystemName() { return prfproMain.pszSysName != nullptr ? prfproMain.pszSysName : ""; }

  std::string dir_, oldCwd_, oldPath_;
};

// An expected box is matched by part of its text, so these fragments are enough even where the
// full message is longer.
constexpr const char* kNote = "NOTE NOTE NOTE";
constexpr const char* kDone = "The INI File Operations are complete.";

// ---- Condense ------------------------------------------------------------------

TEST_F(IniCondTest, AnOrdinaryShownFileIsPackedInPlaceWithoutQuestions) {
  WriteProfile("DATA.INI", {{"App", {{"K1", Text("one")}, {"K2", Text("two")}}}});
  AddWaste("DATA.INI");
  std::string before = Contents("C:\\DATA.INI");
  Show("C:\\DATA.INI");
  // Read after Show, so only resets made by the condense itself count against it.
  ULONG resets = PrfTestDesktopResets();
  // 45 condenses the shown file. DATA.INI belongs to neither side of the pair, so there is no
  // question, no closing message and no desktop reset.
  ASSERT_EQ(IniCondenseFile(45, 1, 1, 1), 0u);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(PrfTestDesktopResets(), resets);
  EXPECT_EQ(Contents("C:\\DATA.INI"), before);
  EXPECT_TRUE(Packed("DATA.INI"));
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_NE(hiniCurrent, 0);  // shown again
  // The condense has to leave the display option as SetUp set it.
  EXPECT_EQ(fOptionDispCopy, 1);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, TheShownUserProfileIsCondensedAsTheUserProfile) {
  AddWaste("OS2.INI");
  std::string before = Contents("C:\\OS2.INI");
  Show("C:\\OS2.INI");
  // The rest of the test rests on this: opening the user profile by name gives the fixed user
  // handle and not a private one.
  ASSERT_EQ(hiniCurrent, HINI_USERPROFILE);
  PlatDriverExpectMessageBox(kNote, MBID_OK);
  PlatDriverExpectMessageBox(kDone, MBID_OK);
  ASSERT_EQ(IniCondenseFile(45, 1, 1, 1), 0u);
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_EQ(Contents("C:\\OS2.INI"), before);
  EXPECT_TRUE(Packed("OS2.INI"));
  EXPECT_TRUE(Temporaries().empty());
  // Over to the copy and back.
  std::vector<WPSRESETEVENT> events = PlatWpsEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].user, "C:\\OS2.INI");
  EXPECT_EQ(events[1].user, "C:\\OS2.INI");
  EXPECT_EQ(hiniCurrent, HINI_USERPROFILE);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, BothProfilesAreCondensed) {
  AddWaste("OS2.INI");
  AddWaste("OS2SYS.INI");
  // Taken after the waste was added, so the Waste entries belong to what must survive.
  std::string user = Contents("C:\\OS2.INI"), system = Contents("C:\\OS2SYS.INI");
  PlatDriverExpectMessageBox(kNote, MBID_OK);
  PlatDriverExpectMessageBox(kDone, MBID_OK);
  ASSERT_EQ(IniCondenseFile(48, 1, 1, 1), 0u);
  EXPECT_EQ(Contents("C:\\OS2.INI"), user);
  EXPECT_EQ(Contents("C:\\OS2SYS.INI"), system);
  EXPECT_TRUE(Packed("OS2.INI"));
  EXPECT_TRUE(Packed("OS2SYS.INI"));
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_EQ(SystemName(), "C:\\OS2SYS.INI");
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, DecliningTheQuestionChangesNothing) {
  // Raw bytes are compared here, so even a repack that kept the entries would be noticed.
  Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  PlatDriverExpectMessageBox(kNote, MBID_CANCEL);
  // Declining is not an error, hence the return of 0.
  EXPECT_EQ(IniCondenseFile(47, 1, 1, 1), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
  EXPECT_TRUE(PlatWpsEvents().empty());
}

TEST_F(IniCondTest, ACopyThatDoesNotCompleteLeavesTheOriginals) {
  AddWaste("OS2.INI");
  Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  struct Case {
    const char* what;
    int code;  // -1: no tool at all
    const char* message;
  };
  // Both cases run against the one set of bytes read above, so damage done by the first would show
  // in the second too. Exit code 119 has to come out as its own message and not as a general
  // failure.
  for (const Case& k : {Case{"exit 119", 119, "At least one Key Value was not copied or moved because it exceeded 64k"},
                        Case{"missing tool", -1, "The TAMBRIL.EXE file could not be found"}}) {
    SCOPED_TRACE(k.what);
    if (k.code < 0) {
      // The directory is not created, so the lookup of the tool finds nothing.
      setenv("PATH", (dir_ + "/nothing").c_str(), 1);
    } else {
      UseStandIn(k.code);
    }
    PlatDriverExpectMessageBox(kNote, MBID_OK);
    PlatDriverExpectMessageBox(k.message, MBID_OK);
    EXPECT_EQ(IniCondenseFile(47, 1, 1, 1), 0u);
    EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
    EXPECT_EQ(UserName(), "C:\\OS2.INI");
    // No event means the failed copy was noticed before the pair was switched, so the desktop
    // never ran on an incomplete file.
    EXPECT_TRUE(PlatWpsEvents().empty());
    EXPECT_TRUE(Temporaries().empty());
  }
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, LayoutTwoNeedsNoCondenseButStillResets) {
  fFileType = 2;
  PlatDriverExpectMessageBox("Condense is NOT NEEDED!", MBID_OK);
  EXPECT_EQ(IniCondenseFile(47, 1, 1, 1), 0u);
  EXPECT_TRUE(PlatWpsEvents().empty());
  // With 0 and 2 as the middle arguments the call is a plain reset over to copies and back, which
  // gives two events. Layout 2 stops the condense above but not this.
  EXPECT_EQ(IniCondenseFile(48, 0, 2, 1), 0u);
  EXPECT_EQ(PlatWpsEvents().size(), 2u);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, NonWritableProfilesAreMadeWritable) {
  std::string user = Contents("C:\\OS2.INI"), system = Contents("C:\\OS2SYS.INI");
  for (const char* name : {"C:\\OS2.INI", "C:\\OS2SYS.INI"}) {
    FILESTATUS3 fs;
    fs.attrFile = FILE_READONLY | FILE_SYSTEM | FILE_HIDDEN;
    ASSERT_EQ(DosSetPathInfo(name, &fs, 0), NO_ERROR);
  }
  ASSERT_EQ(IniCondenseFile(48, 0, 2, 1), 0u);
  for (const char* name : {"C:\\OS2.INI", "C:\\OS2SYS.INI"}) {
    FILESTATUS3 fs;
    ASSERT_EQ(DosQueryPathInfo(name, &fs), NO_ERROR);
    // The three attributes are tested together, so a file left hidden or system fails just as a
    // read-only one does.
    EXPECT_EQ(fs.attrFile & (FILE_READONLY | FILE_SYSTEM | FILE_HIDDEN), 0u) << name;
  }
  EXPECT_EQ(Contents("C:\\OS2.INI"), user);
  EXPECT_EQ(Contents("C:\\OS2SYS.INI"), system);
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_TRUE(Temporaries().empty());
  // A write through the user handle shows that the profile in use can really be written, beyond
  // what the attributes say.
  EXPECT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "New", "K", "v"));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, TheWritePathsFixOfferResetsTheProfilesAndTheWriteGoesThrough) {
  // SetUp does not touch this flag, so a value left by an earlier test is cleared here.
  fAlreadyDone = FALSE;
  PlatDriverExpectMessageBox("cannot be written to", MBID_YES);
  // Just one write is made to fail. The first attempt meets it and brings up the offer; after the
  // reset the repeated write succeeds, so the call returns TRUE and After:K=v is in the file.
  PrfTestFailWrites(1);
  EXPECT_TRUE(IniWriteProfileData(HINI_USERPROFILE, "After", "K", "v", 2));
  EXPECT_EQ(PlatWpsEvents().size(), 2u);  // over to the copies and back
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_NE(Contents("C:\\OS2.INI").find("After:K=v"), std::string::npos);
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, SwitchOverOntoCopiesAndBack) {
  std::string user = Contents("C:\\OS2.INI"), system = Contents("C:\\OS2SYS.INI");
  // The bytes are kept in memory because the first call below removes both files.
  Bytes userBytes = fixture::ReadFileBytes(Host("OS2.INI"));
  Bytes systemBytes = fixture::ReadFileBytes(Host("OS2SYS.INI"));
  // With 3 the switch is done in halves chosen by the last argument: 1 moves onto the copies and
  // stays there, 2 comes back to the original names and removes the copies.
  ASSERT_EQ(IniCondenseFile(48, 0, 3, 1), 0u);
  EXPECT_FALSE(std::filesystem::exists(Host("OS2.INI")));
  EXPECT_FALSE(std::filesystem::exists(Host("OS2SYS.INI")));
  EXPECT_EQ(Temporaries().size(), 2u);
  EXPECT_NE(UserName(), "C:\\OS2.INI");
  EXPECT_EQ(Contents(prfproMain.pszUserName), user);
  EXPECT_EQ(Contents(prfproMain.pszSysName), system);

  // The restore puts files back; the second call switches onto them.
  fixture::WriteFileBytes(Host("OS2.INI"), userBytes);
  fixture::WriteFileBytes(Host("OS2SYS.INI"), systemBytes);
  ASSERT_EQ(IniCondenseFile(48, 0, 3, 2), 0u);
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_EQ(SystemName(), "C:\\OS2SYS.INI");
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCondTest, SafeModeCondensesNothing) {
  fSafe = TRUE;
  // Goes through the profile calls directly, so it works in Safe Mode too and gives the condense
  // something it would otherwise take out.
  AddWaste("OS2.INI");
  Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  EXPECT_EQ(IniCondenseFile(47, 1, 1, 1), 0u);
  EXPECT_EQ(IniCondenseFile(48, 0, 2, 1), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
  EXPECT_TRUE(PlatWpsEvents().empty());
  EXPECT_TRUE(Messages().empty());
}

// ---- Switching --------------------------------------------------------------------

TEST_F(IniCondTest, ASwitchIsRefusedForTheCurrentFilesAndForNonProfiles) {
  fixture::WriteFileBytes(Host("JUNK.INI"), {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    ULONG mode;
    const char* name;
    const char* message;
  };
  // The first two names differ from the current ones in letter case and are offered for the
  // opposite side, so the comparison must ignore case and cover both files of the pair. The
  // message repeats the name as it was typed.
  for (const Case& k : {Case{1, "c:\\os2sys.ini", "c:\\os2sys.ini - is the same as the current User or System INI File"},
                        Case{2, "C:\\os2.INI", "C:\\os2.INI - is the same as the current User or System INI File"},
                        Case{1, "C:\\JUNK.INI", "C:\\JUNK.INI - cannot be opened as an INI file"},
                        Case{2, "C:\\MISSING.INI", "C:\\MISSING.INI - cannot be opened as an INI file"}}) {
    SCOPED_TRACE(k.name);
    PlatDriverExpectMessageBox(k.message, MBID_OK);
    // Mode 1 changes the user profile, given third; mode 2 changes the system profile, given
    // second. The side that is not changed gets a null pointer.
    EXPECT_EQ(IniChangeUserSystem(k.mode, k.mode == 2 ? k.name : nullptr, k.mode == 1 ? k.name : nullptr, 1), 0u);
    EXPECT_EQ(Messages().back(), k.message);
    EXPECT_EQ(UserName(), "C:\\OS2.INI");
    EXPECT_EQ(SystemName(), "C:\\OS2SYS.INI");
  }
  // Trying to open a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(Host("MISSING.INI")));
  EXPECT_TRUE(PlatWpsEvents().empty());
}

TEST_F(IniCondTest, ASwitchChangesThePairAndReopensTheShownFile) {
  WriteProfile("NEWUSER.INI", {{"Fresh", {{"K", Text("v")}}}});
  WriteProfile("DATA.INI", {{"App", {{"K", Text("v")}}}});
  Show("C:\\DATA.INI");
  fChgUserSysAsk = 1;
  EXPECT_EQ(IniChangeUserSystem(1, nullptr, "C:\\NEWUSER.INI", 1), 0u);  // names given: no question
  EXPECT_EQ(UserName(), "C:\\NEWUSER.INI");
  EXPECT_NE(hiniCurrent, 0);
  EXPECT_EQ(Contents("C:\\NEWUSER.INI"), "Fresh:K=v\n");
  char value[8] = {};
  // Reading through the fixed handle shows that it now serves the new file.
  PrfQueryProfileString(HINI_USERPROFILE, "Fresh", "K", "", value, sizeof value);
  EXPECT_STREQ(value, "v");
  ASSERT_EQ(PlatWpsEvents().size(), 1u);
  EXPECT_EQ(std::string(std::getenv("USER_INI")), Host("NEWUSER.INI"));  // programs started now see it
}

TEST_F(IniCondTest, ARefusedResetIsShownWithItsReason) {
  WriteProfile("ONE.INI", {});
  // Both sides onto one file: the system refuses the pair.
  PlatDriverExpectMessageBox("The INI File Switch Failed because - Could Not Open INI File", MBID_OK);
  // Mode 3 changes both sides at once. The refusal still returns 0; the user learns of it from the
  // box.
  EXPECT_EQ(IniChangeUserSystem(3, "C:\\ONE.INI", "C:\\ONE.INI", 0), 0u);
  EXPECT_EQ(UserName(), "C:\\OS2.INI");
  EXPECT_TRUE(PlatWpsEvents().empty());
}

TEST_F(IniCondTest, TheDesktopResetRestartsOnTheSamePair) {
  std::filesystem::create_directories(Host("DESKTOP"));
  std::string error;
  fixture::DesktopSpec spec;
  spec.twoSets = false;
  ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
  // Read after the desktop has been written, so any difference found later comes from the reset.
  Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  Bytes system = fixture::ReadFileBytes(Host("OS2SYS.INI"));
  WriteProfile("DATA.INI", {{"App", {{"K", Text("v")}}}});
  Show("C:\\DATA.INI");
  ASSERT_EQ(IniResetDesk(), 0u);
  std::vector<WPSRESETEVENT> events = PlatWpsEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].samePair);
  EXPECT_EQ(events[0].state, "ok");
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2SYS.INI")), system);
  EXPECT_NE(hiniCurrent, 0);

  // A pair whose file went away cannot be re-applied.
  std::filesystem::remove(Host("OS2SYS.INI"));
  PrfTestForgetPair();
  fSysLogErr = 99;  // a pending error: the report joins its trace
  EXPECT_EQ(IniResetDesk(), 712u);
  ResetErrors();
}

// ---- Class list ---------------------------------------------------------------------

TEST_F(IniCondTest, TheClassListReadsTheTableWithBounds) {
  char name[64];
  // A last argument of 1 starts the walk and gives the first class, 2 gives the next. An empty
  // name with a return of 0 marks the end.
  ASSERT_EQ(IniReturnClassName(name, sizeof name, 1), 0u);
  std::vector<std::string> names;
  while (name[0] != '\0') {
    names.push_back(name);
    ASSERT_EQ(IniReturnClassName(name, sizeof name, 2), 0u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"WPObject", "WPFolder", "WPProgram"}));
  EXPECT_EQ(IniReturnClassName(name, sizeof name, 2), 0u);  // past the end: empty again
  EXPECT_STREQ(name, "");

  // A damaged record ends the list where it stands.
  Bytes table = fixture::ClassTableBytes({"WPObject", "WPFolder"});
  // Offset 8 + 17 = 25 touches the second record alone, so WPObject can still be read before the
  // damage is met.
  fixture::Put32(table, 8 + 17, 0);  // the second record's length
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", table.data(),
                                  static_cast<ULONG>(table.size())));
  ASSERT_EQ(IniReturnClassName(name, sizeof name, 1), 0u);
  EXPECT_STREQ(name, "WPObject");
  fSysLogErr = 99;  // a pending error: the report joins its trace
  // The damage is reported once with 710 and an empty name; the call after it returns 0, as at a
  // normal end.
  EXPECT_EQ(IniReturnClassName(name, sizeof name, 2), 710u);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(IniReturnClassName(name, sizeof name, 2), 0u);
  ResetErrors();

  // No table: no classes.
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", nullptr, 0));
  ASSERT_EQ(IniReturnClassName(name, sizeof name, 1), 0u);
  EXPECT_STREQ(name, "");
}

}  // namespace
