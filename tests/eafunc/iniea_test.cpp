// The EA functions on builder-made trees: the names the choosers and the
// automatic EA file give, Save then Join restoring every attribute byte
// for byte, Copy, Move and Delete, Test with a damaged value, Compare and
// Compare to Save, an existing EA file left alone by a walk that writes
// nothing, and the EA defaults. The test thread is the window thread: it
// answers the worker's requests through the dispatcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "browser/inicomp.h"
#include "browser/inidisp.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "platform/spl/splbackend.h"
#include "tests/support/eabuilder.h"
#include "tests/support/printerbuilder.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::Bytes;

// Drives the EA functions from the file chooser to their result on real files and compares the
// attributes before and after. A test first queues answers for the dialogs and message boxes it
// expects, then calls Run, which starts the function and pumps messages while a worker does the
// job. The worker's requests arrive at EATestMain, which passes them to the dispatcher and records
// what is meant for the main window. Much of the state is global, so SetUp resets it before each
// fixture test and TearDown frees the strings and handles.
constexpr ULONG kWait = 20000;

// First parameters of the WM_COMMAND messages that reached the main window; the View test finds
// the command that opens the file here.
std::vector<MPARAM> vCommands;
// The progress line the worker asks for that makes the user press Escape
// (0: never), and how many were asked.
int iEscapeAtName = 0;
int iNamesShown = 0;
// The two file names of each compare hand-over, copied so that they outlive the message.
std::vector<std::pair<std::string, std::string>> vCompares;

// The worker's requests go through the dispatcher; what it hands on to
// the main window afterwards is recorded.
MRESULT EATestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      vCommands.push_back(mp1);
      return 0;
    case WM_USER + 30:
    case WM_USER + 35: {
      PSZ first = static_cast<PSZ>(PVOIDFROMMP(mp1));
      PSZ second = static_cast<PSZ>(PVOIDFROMMP(mp2));
      // The receiver owns both strings: they are copied first and then freed. A null pointer is
      // recorded as an empty name.
      vCompares.emplace_back(first != nullptr ? first : "", second != nullptr ? second : "");
      IniFree(first);
      IniFree(second);
      return 0;
    }
    case WM_USER + 16: {
      auto* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
      // The count goes up before the comparison, so iEscapeAtName = 2 acts on the second name. The
      // flag is set before the request is passed on, and that name is still completed.
      if (request != nullptr && request->msg == INI_MSG_PROGRESS_LEFT && ++iNamesShown == iEscapeAtName) fESCHit = TRUE;
      return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
    }
    case WM_USER + 27:
    case WM_USER + 29:
    case WM_USER + 31:
    case WM_USER + 32:
    case WM_USER + 33:
      return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Supplies a main window, a drive C: in a temporary directory and helpers that build attributes,
// answer dialogs and run a function. The test thread owns the window, so requests from a worker
// are answered only while that thread pumps messages.
class IniEATest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("eafunc");
    // Temporary EA files are made in the current directory.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    // The user and system profiles are named in drive form, so C: has to be mapped first. Both
    // files are created below, before IniGetUserSystem needs them.
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    fixture::WriteFileBytes(Host("OS2.INI"), fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    fixture::WriteFileBytes(Host("OS2SYS.INI"), fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = kWait;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // The globals keep pointing at this array after SetUp returns, so it is static. TearDown sets
    // those pointers to null and does not free them.
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    hiniVeltrane = HINI_USERPROFILE;
    // The events are created posted, so a wait on one of them passes until somebody resets it.
    for (HEV* phev : {&hevDumpWorking, &hevDoingOutput, &hevPrintLine}) DosCreateEventSem(nullptr, phev, 0, TRUE);
    WinRegisterClass(habMain, "EATestMain", EATestMain, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "EATestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndPost = hwndMain;
    ASSERT_EQ(IniGetUserSystem(), 0u);
    vCommands.clear();
    vCompares.clear();
    // These counters and the flags below live as long as the process; without the reset one test's
    // settings would leak into the next.
    iEscapeAtName = iNamesShown = 0;
    fSysLogErr = 0;
    IniErrorExit(0, 0);
    fSafe = FALSE;
    fMainVisible = FALSE;
    fEAFileBox = fEAFileAsk = fEAOverwrite = fEAKeepTemp = fEAFileNo = fEADefShare = 0;
    fEAFileHid = fEAFileSys = 0;
    fEALogging = 0;
    fEACurrentFile = fEANewFile = FALSE;
    sThreadCount = 0;
    hiniCurrent = 0;
    pchCurrentWindow = nullptr;
    pchEADefDirectory = IniStrDup("C:\\EAS\\", 0);
    std::filesystem::create_directories(Host("EAS"));
  }

  void TearDown() override {
    // A queued answer that was never used means that an expected dialog did not appear, so it
    // fails the test.
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    if (hiniCurrent != 0) {
      // The reverse of what Show does: the flag saved for the shown file is put back before the
      // close, since other files may have been opened since.
      fEANewFile = fEACurrentFile;
      IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    }
    hiniCurrent = 0;
    // Each pointer is cleared after it is freed, so the next test does not free or read the old
    // string.
    for (PSZ* ppsz : {&pchCurrentWindow, &pchEADefDirectory, &pchStartFile, &pchErrorText, &pchEALog}) {
      IniFree(*ppsz);
      *ppsz = nullptr;
    }
    fSysLogErr = 0;
    IniErrorExit(0, 0);
    IniUtilResetPointer();
    WinDestroyWindow(hwndMain);
    hwndMain = hwndPost = 0;
    for (HEV* phev : {&hevDumpWorking, &hevDoingOutput, &hevPrintLine}) {
      DosCloseEventSem(*phev);
      *phev = 0;
    }
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    unsetenv("OS2_DRIVES");
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
  }

  std::string Host(const std::string& name) const {
    std::string path = name;
    // Takes a name without its drive and turns backslashes into slashes: EAS\X.EA becomes EAS/X.EA
    // below the temporary directory. Upper and lower case stay as given.
    std::replace(path.begin(), path.end(), '\\', '/');
    return dir_ + "/" + path;
  }
  void MakeFile(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(Host(name)).parent_path());
    fixture::WriteFileBytes(Host(name), fixture::Bytes{'x'});
  }
  static void SetEA(const std::string& os2Path, const std::string& name, const Bytes& value, BYTE flag = 0) {
    FEA fea;
    fea.fEA = flag;
    fea.szName = name;
    fea.value = value;
    // A failed assertion leaves only this helper; the test itself goes on, which is why the path
    // and name are added to the message.
    ASSERT_EQ(DosSetPathEA(os2Path.c_str(), fea, TRUE), NO_ERROR) << os2Path << " " << name;
  }
  // Every attribute of a file: name -> flag and value.
  static std::map<std::string, std::pair<BYTE, Bytes>> EAs(const std::string& os2Path) {
    FEALIST list;
    EXPECT_EQ(DosQueryAllEAs(os2Path.c_str(), list), NO_ERROR) << os2Path;
    // A map keyed by name makes two files comparable whatever order their attributes are listed
    // in; flags and bytes still have to match exactly.
    std::map<std::string, std::pair<BYTE, Bytes>> out;
    for (const FEA& fea : list) out[fea.szName] = {fea.fEA, fea.value};
    return out;
  }

  // A tree whose files carry attributes of every kind.
  void MakeTree(const std::string& root) {
    // NONE.TXT gets no attributes on purpose, so that walks also meet a file with nothing to save
    // or copy.
    for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) MakeFile(root + "\\" + f);
    std::string r = "C:\\" + root + "\\";
    SetEA(r + "A.TXT", ".LONGNAME", fixture::EAAscii("The first file"));
    SetEA(r + "A.TXT", ".TYPE", fixture::EAMvmt(0, {fixture::EAAscii("Plain Text"), fixture::EAAscii("Memo")}), 0x80);
    SetEA(r + "B.BIN", "BINARY", fixture::EASimple(0xFFFE, Bytes{0, 1, 2, 3, 255}));
    // The value is large and patterned: i * 7 is cut to a byte, so index 37 gives 259 - 256 = 3. A
    // block that was lost or shifted would show up in the comparison.
    Bytes big(60000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    SetEA(r + "B.BIN", ".ICON", fixture::EASimple(0xFFF9, big));
    // A list inside a list, so a function that handles only one level of values would not restore
    // this one.
    SetEA(r + "C.DAT", "NESTED",
          fixture::EAMvmt(0, {fixture::EAAscii("one"),
                              fixture::EAMvmt(0, {fixture::EAAscii("inner"), fixture::EASimple(0xFFFE, Bytes{9})})}));
  }

  static void ExpectFile(const std::string& name) {
    // Only queues the answer; the handler runs later, when the chooser opens. The name is
    // therefore captured by value. Two calls in a row answer the first and the second chooser.
    PlatDriverExpectDialog(DID_FILE_DIALOG, [name](HWND dlg) {
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }
  static void CancelFile() {
    PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  }

  // Runs one function and answers the worker until it has ended.
  static ULONG Run(ULONG function, ULONG scope) {
    ULONG code = IniDoEAFunc(function, scope);
    ULONG waited = 0;
    // Both conditions must clear: no thread counted and no request left in peatRoot. Time is
    // counted only when the pump found nothing to do, so kWait limits idle milliseconds and not a
    // worker that keeps sending requests.
    while ((sThreadCount > 0 || peatRoot != nullptr) && waited < kWait) {
      if (PlatDriverPump() == 0) {
        DosSleep(1);
        ++waited;
      }
    }
    // One more round fetches what was posted just as the worker ended, such as the command or the
    // compare names that the tests look at.
    PlatDriverPump();
    return code;
  }
  // Collects the texts of the boxes shown so far, in order; a test with several boxes sees the
  // earlier ones again.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const PlatMsgBoxRecord& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // Shows a file as the main window does.
  void Show(const std::string& name) {
    pchCurrentWindow = IniStrDup(name.c_str(), 0);
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, FALSE);
    // Opening leaves the kind of file in fEANewFile. It is kept at once, because the next open
    // would overwrite it.
    fEACurrentFile = fEANewFile;
    ASSERT_NE(hiniCurrent, 0u);
  }

  std::string dir_;
  std::string oldCwd_;
};

// ---- Names ---------------------------------------------------------------------------

TEST(IniEANames, AutomaticNamesFollowTheScopeAndTheSource) {
  EXPECT_EQ(IniEAAutoName(1, "C:\\CONFIG.SYS", "D:\\EAS\\"), "D:\\EAS\\FLFIGSYS.EA");
  EXPECT_EQ(IniEAAutoName(3, "C:\\OS2\\BOOK\\", "D:\\EAS\\"), "D:\\EAS\\DIS2BOOK.EA");
  EXPECT_EQ(IniEAAutoName(9, "E:\\", "D:\\EAS\\"), "D:\\EAS\\DRIVEE.EA");
  EXPECT_EQ(IniEAAutoName(2, "C:\\DATA", ""), "PHCDATA.EA");
}

TEST(IniEANames, TheChooserKeepsTheDirectoryOrTheDrive) {
  // What is typed in the chooser is cut to the scope: a file keeps its full name, a directory
  // scope drops all after the last backslash, and a drive scope leaves only the root. The "tmp" in
  // the name need not exist.
  EXPECT_EQ(IniEAChosenName(1, "C:\\DIR\\F.TXT"), "C:\\DIR\\F.TXT");
  EXPECT_EQ(IniEAChosenName(4, "C:\\OS!2_2.0_D\\SUB\\tmp"), "C:\\OS!2_2.0_D\\SUB\\");
  EXPECT_EQ(IniEAChosenName(10, "E:\\DIR\\tmp"), "E:\\");
}

TEST(IniEANames, TestLinesSayWhatTheAttributesAre) {
  EXPECT_EQ(IniEATestLine("C:\\F", nullptr), "C:\\F - Has no Extended Attributes");
  HoldFEA second{};
  second.ValidVal = EA_BAD_LENGTH;
  HoldFEA first{};
  first.ValidVal = EA_VALID;
  // The first entry is valid and the bad one follows it, so the line is right only if the whole
  // list is examined and not just its head.
  first.Next = &second;
  EXPECT_EQ(IniEATestLine("C:\\F", &first), "C:\\F - Has Invalid Extended Attributes - Incorrect Length");
  first.Next = nullptr;
  EXPECT_EQ(IniEATestLine("C:\\F", &first), "C:\\F - Has Valid Extended Attributes");
}

// ---- Save, Join, Copy, Move, Delete ------------------------------------------------

TEST_F(IniEATest, SaveThenJoinRestoresEveryAttributeByteForByte) {
  MakeTree("TREE");
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_SAVE, 6), 0u);
  ASSERT_EQ(fSysLogErr, 0u);
  Bytes saved = fixture::ReadFileBytes(Host("EAS/DICTREE.EA"));
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved[0], 0);  // closed with the EA file's mark
  EXPECT_EQ(saved[1], 0);

  // A copy of the tree without attributes gets them back from the file.
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) MakeFile(std::string("COPY\\") + f);
  // Join takes the attributes from the file that is shown, so the saved file has to be open as an
  // EA file before the function starts.
  Show("C:\\EAS\\DICTREE.EA");
  ASSERT_TRUE(fEACurrentFile);
  // The target differs from the directory that was saved, so the names in the EA file must be
  // carried over to the new place.
  ExpectFile("C:\\COPY\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_JOIN, 6), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) {
    EXPECT_EQ(EAs(std::string("C:\\COPY\\") + f), EAs(std::string("C:\\TREE\\") + f)) << f;
  }
  // The 60000 bytes of data are preceded by two 16-bit words for type and length, which gives
  // 60004.
  EXPECT_EQ(EAs("C:\\COPY\\B.BIN").at(".ICON").second.size(), 60004u);
  // The shown file is open again.
  EXPECT_NE(hiniCurrent, 0u);
  EXPECT_EQ(peatRoot, nullptr);
  EXPECT_EQ(sThreadCount, 0);
}

TEST_F(IniEATest, CopyMakesTheTargetEqualAndMoveTakesThemFromTheSource) {
  MakeTree("TREE");
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) MakeFile(std::string("DEST\\") + f);
  // The matching source file has no attributes, so this one must disappear: Copy replaces the
  // target's attributes and does not merge them.
  SetEA("C:\\DEST\\NONE.TXT", "EXTRA", fixture::EAAscii("goes"));
  ExpectFile("C:\\TREE\\A.TXT");
  ExpectFile("C:\\DEST\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_COPY, 6), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) {
    EXPECT_EQ(EAs(std::string("C:\\DEST\\") + f), EAs(std::string("C:\\TREE\\") + f)) << f;
  }

  // Read before the move, since afterwards the source has nothing left to compare with.
  auto before = EAs("C:\\TREE\\A.TXT");
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT", "NONE.TXT"}) MakeFile(std::string("MOVED\\") + f);
  ExpectFile("C:\\TREE\\A.TXT");
  ExpectFile("C:\\MOVED\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_MOVE, 6), 0u);
  EXPECT_EQ(EAs("C:\\MOVED\\A.TXT"), before);
  EXPECT_TRUE(EAs("C:\\TREE\\A.TXT").empty());
  EXPECT_TRUE(EAs("C:\\TREE\\B.BIN").empty());
}

TEST_F(IniEATest, TheSameSourceAndTargetIsRefused) {
  MakeTree("TREE");
  ExpectFile("C:\\TREE\\A.TXT");
  // The same file in lower case, so the check for equal names must not depend on case.
  ExpectFile("c:\\tree\\a.txt");
  PlatDriverExpectMessageBox("The Input and Output Files cannot be the same", MBID_OK);
  // The refusal still returns 0, so the message box and the empty peatRoot are what show that
  // nothing was started.
  EXPECT_EQ(Run(EA_FUNC_COPY, 6), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"The Input and Output Files cannot be the same"});
  EXPECT_EQ(peatRoot, nullptr);
}

TEST_F(IniEATest, SplitSavesAndDeletesAndDeleteOnlyDeletes) {
  MakeTree("TREE");
  auto a = EAs("C:\\TREE\\A.TXT");
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_SPLIT, 3), 0u);
  // The attributes are gone from the file while the EA file exists, which sets Split apart from
  // the plain Delete below.
  EXPECT_TRUE(EAs("C:\\TREE\\A.TXT").empty());
  EXPECT_TRUE(std::filesystem::exists(Host("EAS/DICTREE.EA")));

  MakeTree("OTHER");
  ExpectFile("C:\\OTHER\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_DELETE, 3), 0u);
  for (const char* f : {"A.TXT", "B.BIN", "C.DAT"}) EXPECT_TRUE(EAs(std::string("C:\\OTHER\\") + f).empty()) << f;
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEATest, AnExistingEAFileStaysWhenTheWalkWritesNothing) {
  std::filesystem::create_directories(Host("EMPTY"));
  // Three bytes that form no profile, so opening the file for output and closing it again would
  // change them visibly.
  fixture::WriteFileBytes(Host("EAS/DICEMPTY.EA"), Bytes{'o', 'l', 'd'});
  // With Auto Overwrite on no question is asked, so the old file survives only because the walk
  // wrote nothing.
  fEAOverwrite = 1;
  ExpectFile("C:\\EMPTY\\tmp");
  ASSERT_EQ(Run(EA_FUNC_SAVE, 3), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("EAS/DICEMPTY.EA")), (Bytes{'o', 'l', 'd'}));

  // Without Auto Overwrite the question comes first; Cancel cancels.
  fEAOverwrite = 0;
  ExpectFile("C:\\EMPTY\\tmp");
  // The directory is still empty, but the question comes before the walk, so one box is expected
  // even though nothing would be written.
  PlatDriverExpectMessageBox("Already Exists", MBID_CANCEL);
  ASSERT_EQ(Run(EA_FUNC_SAVE, 3), 0u);
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("EAS/DICEMPTY.EA")), (Bytes{'o', 'l', 'd'}));
}

TEST_F(IniEATest, EscapeEndsASaveWithTheNamesDoneSoFarInTheMarkedFile) {
  MakeTree("TREE");
  fMainVisible = TRUE;
  fEAFileBox = 1;
  // Escape is raised while the second name is reported. That name is still finished, so the saved
  // file holds two names plus the control record.
  iEscapeAtName = 2;
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_SAVE, 3), 0u);
  fMainVisible = FALSE;
  EXPECT_EQ(iNamesShown, 2);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(peatRoot, nullptr);
  Bytes saved = fixture::ReadFileBytes(Host("EAS/DICTREE.EA"));
  ASSERT_GE(saved.size(), 4u);
  EXPECT_EQ(saved[0], 0);
  Show("C:\\EAS\\DICTREE.EA");
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(hiniCurrent, nullptr, nullptr, &size));
  // The names come as strings one after another, closed by an empty one. The buffer is one byte
  // larger and filled with zeros, so the loop below is sure to meet an end.
  std::vector<char> apps(size + 1, '\0');
  PrfQueryProfileData(hiniCurrent, nullptr, nullptr, apps.data(), &size);
  int count = 0;
  for (const char* app = apps.data(); *app != '\0'; app += std::strlen(app) + 1) ++count;
  EXPECT_EQ(count, 3);  // the control record and the two names done
}

TEST_F(IniEATest, UpdateAndCompareToSaveCheckTheirEAFiles) {
  fixture::WriteFileBytes(Host("PLAIN.INI"), fixture::BuildProfile({{"App", {{"K", fixture::Text("v")}}}}));
  // An ordinary profile can be shown as well; Update has to recognise that it is no EA file and
  // refuse.
  Show("C:\\PLAIN.INI");
  PlatDriverExpectMessageBox("The current file is not an EA file", MBID_OK);
  EXPECT_EQ(Run(EA_FUNC_UPDATE, 0), 0u);
  EXPECT_NE(hiniCurrent, 0u);  // open again

  MakeTree("TREE");
  ExpectFile("C:\\TREE\\A.TXT");
  // The second chooser names the EA file to compare with. It does not exist, and the attempt to
  // open it must not create it, as the check after the run shows.
  ExpectFile("C:\\MISSING.EA");
  PlatDriverExpectMessageBox("cannot be opened as an EA file", MBID_OK);
  EXPECT_EQ(Run(EA_FUNC_COMPSAVE, 3), 0u);
  EXPECT_FALSE(std::filesystem::exists(Host("MISSING.EA")));

  ExpectFile("C:\\TREE\\A.TXT");
  ExpectFile("C:\\PLAIN.INI");
  PlatDriverExpectMessageBox("is not an EA file", MBID_OK);
  EXPECT_EQ(Run(EA_FUNC_COMPSAVE, 3), 0u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"The current file is not an EA file",
                                                  "C:\\MISSING.EA cannot be opened as an EA file",
                                                  "C:\\PLAIN.INI is not an EA file"}));
  // The first byte is still that of an ordinary profile, while a closed EA file starts with 0, so
  // the refused file was not marked as an EA file.
  EXPECT_EQ(fixture::ReadFileBytes(Host("PLAIN.INI"))[0], 0xFF);
}

// ---- Test, Compare, View --------------------------------------------------------------

TEST_F(IniEATest, TestListsEachFileAndMarksADamagedValueInvalid) {
  MakeTree("TREE");
  // A length word that claims more than the value holds.
  SetEA("C:\\TREE\\C.DAT", "BROKEN", Bytes{0xFD, 0xFF, 50, 0, 'a', 'b'});
  std::vector<std::string> lines;
  // The list is read inside the handler because it is gone once the dialog closes. Capturing lines
  // by reference works since Run returns only after the dialog has been answered.
  PlatDriverExpectDialog(INI_DLG_EATEST, [&lines](HWND dlg) {
    HWND list = WinWindowFromID(dlg, INI_EATEST_LIST);
    LONG count = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = 0; i < count; ++i) {
      char text[400] = {};
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
      lines.emplace_back(text);
    }
    PlatDriverPressButton(dlg, DID_OK);
  });
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_TEST, 3), 0u);
  // The order of the files in a directory is not fixed, so the lines are sorted before they are
  // compared.
  std::sort(lines.begin(), lines.end());
  // C.DAT also carries the well-formed NESTED attribute; a single damaged one is enough to mark
  // the whole file invalid.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "C:\\TREE\\A.TXT - Has Valid Extended Attributes",
                       "C:\\TREE\\B.BIN - Has Valid Extended Attributes",
                       "C:\\TREE\\C.DAT - Has Invalid Extended Attributes - Incorrect Length",
                       "C:\\TREE\\NONE.TXT - Has no Extended Attributes"}));
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(sThreadCount, 0);
}

// Over a main window on the screen, the chooser is a window the user can
// work: neither it nor any window it lies in is disabled while it is up.
TEST_F(IniEATest, TheChooserOverAShownMainWindowTakesInput) {
  MakeTree("TREE");
  WinShowWindow(hwndMain, TRUE);
  std::vector<HWND> disabled;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [&disabled](HWND dlg) {
    // Climbs from the chooser through its parents up to the desktop, because a disabled parent
    // would keep input from the chooser even if the chooser itself were enabled.
    for (HWND w = dlg; w != 0 && w != HWND_DESKTOP; w = WinQueryWindow(w, QW_PARENT)) {
      if (!WinIsWindowEnabled(w)) disabled.push_back(w);
    }
    if (!WinIsWindowEnabled(WinWindowFromID(dlg, DID_CANCEL))) disabled.push_back(WinWindowFromID(dlg, DID_CANCEL));
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  ASSERT_EQ(Run(EA_FUNC_TEST, 6), 0u);
  // The text after << is evaluated only when the check fails, so disabled[0] is read only when
  // there is an entry.
  EXPECT_TRUE(disabled.empty()) << disabled.size() << " disabled, the first " << disabled[0];
  EXPECT_TRUE(WinIsWindowEnabled(hwndMain));
}

TEST_F(IniEATest, CompareHandsTwoEAFilesWhoseDifferencesTheCompareFinds) {
  MakeTree("TREE");
  MakeTree("OTHER");
  // Both trees start out equal, so this one changed value is the only difference the compare may
  // report, although the root directories differ.
  SetEA("C:\\OTHER\\A.TXT", ".LONGNAME", fixture::EAAscii("Another name"));
  ExpectFile("C:\\TREE\\A.TXT");
  ExpectFile("C:\\OTHER\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_COMPARE, 3), 0u);
  ASSERT_EQ(vCompares.size(), 1u);
  // Copied into local strings because the request takes pointers to writable text, and these must
  // stay valid while the compare runs.
  std::string first = vCompares[0].first, second = vCompares[0].second;
  CompareRequest request{INI_COMP_LEVEL_VALUE, first.data(), second.data(), 1, 0};
  // No compare window exists here; the run happens on this thread and leaves its lines in pclMain.
  hwndComp = 0;
  IniCompClearList(FALSE);
  ASSERT_EQ(IniCompRun(&request), 0u);
  EXPECT_EQ(request.Kind, 2u);
  std::vector<std::string> lines;
  // The lines are turned into strings before IniCompClearList clears the list they come from.
  for (LONG i = 0; i < sListCurr; ++i) lines.push_back(IniCompLineText(pclMain[i]));
  IniCompClearList(TRUE);
  EXPECT_EQ(lines, std::vector<std::string>{"App/Key C:\\OTHER\\A.TXT/.LONGNAME(01)(Ascii) are Unequal"});
}

TEST_F(IniEATest, ViewOpensTheTemporaryEAFileUnlessThereIsNothingToShow) {
  MakeTree("TREE");
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_VIEW, 1), 0u);
  // View leaves the name of its temporary file here and sends one command to the main window,
  // which is expected to open it.
  ASSERT_NE(pchStartFile, nullptr);
  FILESTATUS3 status;
  EXPECT_EQ(DosQueryPathInfo(pchStartFile, &status), NO_ERROR) << pchStartFile;
  EXPECT_TRUE(fTempFile);
  ASSERT_EQ(vCommands.size(), 1u);
  EXPECT_EQ(SHORT1FROMMP(vCommands[0]), 60);

  fEAFileNo = 1;
  ExpectFile("C:\\TREE\\NONE.TXT");
  PlatDriverExpectMessageBox("There are no EAs to Edit", MBID_OK);
  ASSERT_EQ(Run(EA_FUNC_VIEW, 1), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"There are no EAs to Edit"});
  // Still the one command from the first run, so a file without attributes opens nothing.
  EXPECT_EQ(vCommands.size(), 1u);
}

TEST_F(IniEATest, UpdatePutsTheShownEAFilesAttributesBack) {
  MakeTree("TREE");
  auto a = EAs("C:\\TREE\\A.TXT");
  ExpectFile("C:\\TREE\\A.TXT");
  ASSERT_EQ(Run(EA_FUNC_SAVE, 3), 0u);
  // One attribute is changed and one is added after the save. Update has to undo both, so NEW must
  // be deleted and not just left beside the restored values.
  SetEA("C:\\TREE\\A.TXT", ".LONGNAME", fixture::EAAscii("changed since"));
  SetEA("C:\\TREE\\A.TXT", "NEW", fixture::EAAscii("added since"));
  Show("C:\\EAS\\DICTREE.EA");
  ASSERT_EQ(Run(EA_FUNC_UPDATE, 0), 0u);
  EXPECT_EQ(EAs("C:\\TREE\\A.TXT"), a);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEATest, SafeModeRefusesTheFunctionsThatChangeAttributes) {
  MakeTree("TREE");
  auto a = EAs("C:\\TREE\\A.TXT");
  fSafe = TRUE;
  // No chooser answer is queued for these runs: the refusal has to come before a dialog opens.
  // Each of the six functions beeps once, which the count below checks.
  for (ULONG f : {EA_FUNC_COPY, EA_FUNC_MOVE, EA_FUNC_SPLIT, EA_FUNC_JOIN, EA_FUNC_UPDATE, EA_FUNC_DELETE}) {
    EXPECT_EQ(Run(f, 3), 0u) << f;
  }
  EXPECT_EQ(PlatDriverBeeps().size(), 6u);
  EXPECT_EQ(EAs("C:\\TREE\\A.TXT"), a);
  // Test still runs.
  PlatDriverExpectDialog(INI_DLG_EATEST, [](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
  ExpectFile("C:\\TREE\\A.TXT");
  EXPECT_EQ(Run(EA_FUNC_TEST, 3), 0u);
  fSafe = FALSE;
}

TEST_F(IniEATest, TheTestListIsWrittenWithoutAHeaderAndPrintedWithOne) {
  MakeTree("TREE");
  // The recorder takes the place of a real printer, so the print job can be read back as text.
  PlatSplUseRecorder();
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  // A user at the dialog while it runs on this thread: Write, then Print,
  // then OK.
  std::thread user([] {
    // The dialog runs its own message loop on the test thread, so the clicks have to come from a
    // second thread, which first waits until the dialog is there.
    HWND dlg = PlatDriverWaitDialog(INI_DLG_EATEST, kWait);
    ASSERT_NE(dlg, 0u);
    // Queued before Write is pressed, because that button opens the chooser and the answer has to
    // be ready by then.
    ExpectFile("C:\\LIST.TXT");
    PlatDriverPressButton(dlg, INI_EATEST_WRITE);
    // Writing ends some time after the button press. The counter shows when it is done, so that
    // Print does not start while Write is still busy.
    ASSERT_TRUE(PlatDriverWaitFor([] { return ulEATestEnded.load() >= 1; }, kWait));
    PlatDriverPressButton(dlg, INI_EATEST_PRINT);
    ASSERT_TRUE(PlatDriverWaitFor([] { return ulEATestEnded.load() >= 2; }, kWait));
    PlatDriverPressButton(dlg, DID_OK);
  });
  ExpectFile("C:\\TREE\\A.TXT");
  EXPECT_EQ(Run(EA_FUNC_TEST, 3), 0u);
  // The thread is joined before the files and jobs are examined, so the dialog work has ended by
  // then.
  user.join();
  std::vector<std::string> written;
  {
    std::ifstream in(Host("LIST.TXT"));
    for (std::string line; std::getline(in, line);) written.push_back(line);
  }
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0].find("C:\\TREE\\"), 0u);
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The texts are copied out before the backend is reset, so the checks below no longer need the
  // recorder.
  std::vector<std::string> printed = PlatSplJobTexts(jobs[0]);
  PlatSplSetBackend(nullptr);
  ASSERT_EQ(printed.size(), 5u);
  EXPECT_TRUE(std::regex_match(printed[0], std::regex("EA Test Write Listbox Contents on \\d\\d/\\d\\d/\\d\\d at \\d\\d:\\d\\d")))
      << printed[0];
  // After its header line the printout must match the written file line for line, which proves
  // that both come from the same list.
  EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()), written);
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Defaults -------------------------------------------------------------------------

TEST_F(IniEATest, DefaultsStoreOnlyWhatChangedAndNeverTheLoggingFlag) {
  fEAKeepTemp = 0;
  fEAFileAsk = 0;
  PlatDriverExpectDialog(INI_DLG_EADEFAULTS, [](HWND dlg) {
    PlatDriverClickItem(dlg, INI_EADEF_KEEPTEMP);
    PlatDriverClickItem(dlg, INI_EADEF_LOGGING);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  // The first pass ends with Cancel: the dialog returns 0 and both clicks must be dropped. The
  // second makes the same clicks, ends with OK and returns 1.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniEADefDlgProc, 0, INI_DLG_EADEFAULTS, nullptr), 0u);
  EXPECT_EQ(fEAKeepTemp, 0);
  EXPECT_EQ(fEALogging, 0);

  PlatDriverExpectDialog(INI_DLG_EADEFAULTS, [](HWND dlg) {
    EXPECT_EQ(PlatDriverItemText(dlg, INI_EADEF_LOGFILE), "INIEA.LOG");
    EXPECT_EQ(PlatDriverItemText(dlg, INI_EADEF_DIRECTORY), "C:\\EAS\\");
    PlatDriverClickItem(dlg, INI_EADEF_KEEPTEMP);
    PlatDriverClickItem(dlg, INI_EADEF_LOGGING);
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniEADefDlgProc, 0, INI_DLG_EADEFAULTS, nullptr), 1u);
  EXPECT_EQ(fEAKeepTemp, 1);
  EXPECT_EQ(fEALogging, 1);
  LONG stored = 0;
  // Read back through the option store, so the check covers what OK saved and not only the globals
  // it changed.
  ASSERT_EQ(IniOptnGet(45, &stored, sizeof stored), 0u);
  EXPECT_EQ(stored, 1);
  fEALogging = 0;
}

}  // namespace
