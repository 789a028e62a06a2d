// The compare: the engine's lines on builder-made pairs at each level,
// EA files of different roots, the EA state each file keeps, and the
// compare dialog run on the test thread while a second thread acts as the
// user: compare again, a new target, the write of the differences and of
// the list, and Escape during a long compare.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/inicomp.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "platform/spl/splbackend.h"
#include "tests/support/printerbuilder.h"
#include "tests/support/apptest.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Bytes;
using fixture::Text;

// Upper limit in milliseconds for the driver's modal loops and for the waits below. They poll and
// return as soon as their condition holds, so a large value costs time only when a test fails.
constexpr ULONG kWait = 20000;

// Procedure of the hidden main window. Messages from WM_USER up are answered with 0 here, so
// private messages posted to hwndMain or hwndPost end quietly instead of reaching the default
// procedure.
MRESULT CompTestMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= WM_USER) return 0;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Builds the program's global state afresh for each test: a drive C: in a temporary directory, a
// message queue, the main window and the option flags. The test thread plays the main thread, so
// its id goes to ulMainThread and dialogs must run on it.
class IniCompTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("compare");
    // Maps drive C: to the temporary directory, so "C:\\A.INI" in a request and Host("A.INI") on
    // the host name the same file.
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    Write("OS2.INI", {{"PM_Colors", {{"Window", Text("255 255 255")}}}});
    Write("OS2SYS.INI", {{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}}});
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = kWait;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // Static because the two global class pointers go on using the array after SetUp has returned;
    // TearDown sets both to null.
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    // The last argument creates each semaphore already posted, so a thread that waits on one
    // before anybody has reset it goes straight on instead of blocking.
    for (HEV* phev : {&hevDumpWorking, &hevDoingOutput, &hevPrintLine}) DosCreateEventSem(nullptr, phev, 0, TRUE);
    WinRegisterClass(habMain, "CompTestMain", CompTestMain, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "CompTestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndPost = hwndMain;
    // The user and system profiles written above must be in place by now. A fatal failure here
    // skips the test body, while TearDown still runs.
    ASSERT_EQ(IniGetUserSystem(), 0u);
    apptest::ResetErrors();
    fSafe = FALSE;
    fOptionDispComp = 0;
    fOptionDispWrite = 0;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
    fESCHit = FALSE;
    // The tests that end a dialog expect this count back at 0, so it has to start there, whatever
    // an earlier test left.
    sThreadCount = 0;
    hiniCurrent = 0;
    hwndComp = 0;
  }

  void TearDown() override {
    // Checked before the driver is stopped, so that a script leaving something unanswered fails
    // its own test.
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    // The engine tests leave their lines in pclMain, because Compare clears the list before a run
    // and not after it.
    IniCompClearList(TRUE);
    // These names outlive a dialog, and the write dialog offers the last list file again. Freeing
    // and clearing them keeps one test's choice out of the next.
    for (PSZ* ppsz : {&pchTargetComp, &pchCompWriteFile, &pchCompListFile, &pchErrorText}) {
      IniFree(*ppsz);
      *ppsz = nullptr;
    }
    apptest::ResetErrors();
    fSafe = FALSE;
    IniUtilResetPointer();
    // Taken down in reverse order of creation: the window needs its queue, and the queue needs the
    // anchor block.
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
  }

  // Host path of a file that the program knows as C:\name.
  std::string Host(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::vector<AppSpec>& apps) const {
    fixture::WriteFileBytes(Host(name), fixture::BuildProfile(apps));
  }
  // An EA file as the EA functions leave it: a control record naming its
  // root, closed with the header mark.
  void WriteEA(const std::string& name, const std::string& root, std::vector<AppSpec> apps) const {
    Bytes type = {4, 0, 0, 0};
    // The control record goes in front of the given applications, so it is the first one in the
    // file.
    apps.insert(apps.begin(), AppSpec{"EA Control", {{"Type", type}, {"Name", Text(root)}}});
    Bytes bytes = fixture::BuildProfile(apps);
    // Done on the finished bytes, since the builder writes a plain profile signature. These two
    // zeros are the mark that the EA tests look for again after a compare.
    bytes[0] = bytes[1] = 0;
    fixture::WriteFileBytes(Host(name), bytes);
  }
  // One file's entry in an EA file: the application is the full path of the file, with a control
  // key and a text key. The text is stored without a closing zero, so its size is exactly its
  // characters.
  static AppSpec EAEntry(const std::string& name, const std::string& text) {
    Bytes control = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFD, 0xFF};
    return {name, {{".LONGNAME(0)(EA Control)", control}, {".LONGNAME(01)(Ascii)", Text(text, false)}}};
  }

  // What a profile holds: "app:key=value" lines in the file's order.
  static std::string Contents(PCSZ pszName) {
    HINI hini = PrfOpenProfile(habMain, pszName);
    // Returned as text, so that a failed comparison shows the reason instead of an empty string,
    // which would look like a profile without entries.
    if (hini == 0) return "(no profile)";
    std::string out;
    char apps[8192] = {};
    ULONG size = sizeof apps;
    // With a null application the call returns the application names, each closed by a zero and
    // the list closed by an empty name. The loop steps by strlen + 1 and stops at that empty name;
    // the key loop below works the same way.
    PrfQueryProfileData(hini, nullptr, nullptr, apps, &size);
    for (char* app = apps; *app != '\0'; app += std::strlen(app) + 1) {
      char keys[8192] = {};
      ULONG cb = sizeof keys;
      PrfQueryProfileData(hini, app, nullptr, keys, &cb);
      for (char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
        char value[256] = {};
        // On return this holds the number of bytes read. Values are taken by that length and not
        // as C strings, so "abc" stored without a zero reads correctly.
        ULONG length = sizeof value - 1;
        PrfQueryProfileData(hini, app, key, value, &length);
        if (length > 0 && value[length - 1] == '\0') --length;  // texts keep their zero
        out += std::string(app) + ":" + key + "=" + std::string(value, length) + "\n";
      }
    }
    PrfCloseProfile(hini);
    return out;
  }

  // The engine alone, without a dialog: the lines it finds.
  static std::vector<std::string> Compare(const std::string& source, const std::string& target, ULONG level,
                                          CompareRequest* pOut = nullptr) {
    // Writable copies, because the request holds plain char pointers. They end with this function,
    // which is why the pointers handed out through pOut are cleared.
    std::string src = source, tgt = target;
    // Kind starts as 1 and Incompatible as 0. A pair of EA files turns Kind into 2, and a mixed
    // pair sets Incompatible.
    CompareRequest request{level, src.data(), tgt.data(), 1, 0};
    hwndComp = 0;
    // Several tests call Compare repeatedly; without this the lines of the previous run would
    // still be in the list.
    IniCompClearList(FALSE);
    // The return value is 0 for an incompatible pair too. That refusal shows in the Incompatible
    // field, so callers have to look there.
    EXPECT_EQ(IniCompRun(&request), 0u);
    if (pOut != nullptr) {
      *pOut = request;
      pOut->Source = pOut->Target = nullptr;
    }
    return Lines();
  }
  // Reads the engine's global list, so it has to be called before the list is cleared or another
  // compare runs.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (LONG i = 0; i < sListCurr; ++i) lines.push_back(IniCompLineText(pclMain[i]));
    return lines;
  }

  // The pair most tests compare.
  void WritePair() {
    // Inside Common, k1 is in A alone, k3 in B alone, k2 and e differ in size, and s is equal. App
    // and app differ in case alone and count as two names. This gives 4 lines at application
    // level, 6 at key level and 8 at value level.
    Write("A.INI", {{"Common", {{"k1", Text("v")}, {"k2", Text("abc", false)}, {"e", {}}, {"s", Text("same")}}},
                    {"OnlyA", {{"x", Text("1")}}},
                    {"App", {{"k", Text("1")}}}});
    Write("B.INI", {{"Common", {{"k2", Text("abcd", false)}, {"e", {0}}, {"s", Text("same")}, {"k3", Text("n")}}},
                    {"OnlyB", {{"y", Text("2")}, {"z", Text("3")}}},
                    {"app", {{"k", Text("1")}}}});
  }

  // ---- The dialog -----------------------------------------------------------------

  // Runs dialog 1501 on the test thread while the script acts as the user
  // on a thread of its own; the dialog's result.
  static ULONG RunDialog(CompareRequest* pRequest, const std::function<void(HWND)>& script) {
    // The thread must start before WinDlgBox, which does not return until the dialog ends. The
    // script is captured by reference, which holds because the join comes before the return.
    std::thread user([&script] {
      HWND dlg = PlatDriverWaitDialog(INI_DLG_COMPARE_FILES, kWait);
      EXPECT_NE(dlg, 0u);
      if (dlg != 0) script(dlg);
    });
    ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, IniCompDlgProc, 0, INI_DLG_COMPARE_FILES, pRequest);
    user.join();
    return result;
  }
  // Waits until n workers of the dialog have ended.
  static bool WaitEnded(ULONG n) {
    // The scripts count from the start of the dialog: its first compare is 1, and the next
    // compare, write or print is 2. The test is "at least n", since a poll may look late.
    return PlatDriverWaitFor([n] { return ulCompEnded.load() >= n; }, kWait);
  }
  // Reads what the list box shows, as opposed to Lines, which reads the engine's list. An item is
  // cut at 399 characters, enough for the short names in the dialog tests.
  static std::vector<std::string> ListLines(HWND dlg) {
    HWND list = WinWindowFromID(dlg, INI_COMP_LIST);
    LONG count = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    std::vector<std::string> lines;
    for (LONG i = 0; i < count; ++i) {
      char text[400] = {};
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
      lines.emplace_back(text);
    }
    return lines;
  }
  // Registers the answer to the next file dialog, so it has to come before the action that opens
  // it. The name is captured by value because the answer runs after this function has returned.
  static void ExpectFile(const std::string& name) {
    PlatDriverExpectDialog(DID_FILE_DIALOG, [name](HWND dlg) {
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }
  static bool Checked(HWND dlg, ULONG id) {
    return LONGFROMMR(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
  }
  // Clicks a check box or radio button and waits until it shows checked.
  static void Click(HWND dlg, ULONG id) {
    // Meant for an item that is still unchecked: the wait ends when the item shows checked, so a
    // click that turned it off would run into the limit.
    EXPECT_TRUE(PlatDriverClickItem(dlg, id));
    EXPECT_TRUE(PlatDriverWaitFor([dlg, id] { return Checked(dlg, id); }, kWait)) << id;
  }
  // In dialog 1601: chooses a file with one of the two Select check boxes.
  static void Choose(HWND wrt, ULONG idBox, ULONG idName, const std::string& name) {
    ExpectFile(name);
    EXPECT_TRUE(PlatDriverClickItem(wrt, idBox));
    // Waits for the name field, which shows that the file was accepted. A file that the dialog
    // refuses does not get there, so tests of refusals click the box themselves.
    EXPECT_TRUE(PlatDriverWaitFor([=] { return PlatDriverItemText(wrt, idName) == name; }, kWait));
  }
  // Texts of the message boxes the driver has recorded so far.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const PlatMsgBoxRecord& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  std::string dir_;
};

// ---- The engine ---------------------------------------------------------------------

TEST_F(IniCompTest, EachLevelGivesItsLinesInTheSourceOrder) {
  WritePair();
  // Missing applications of the source come first, then those of the target. OnlyB has two keys
  // but gives one line, since the keys of a missing application are not listed.
  std::vector<std::string> apps = {"App OnlyA is Not in the Target File", "App App is Not in the Target File",
                                   "App OnlyB is Not in the Source File", "App app is Not in the Source File"};
  struct Case {
    ULONG level;
    std::vector<std::string> common;
  } cases[] = {
      {INI_COMP_LEVEL_APP, {}},
      {INI_COMP_LEVEL_KEY,
       {"App/Key Common/k1 is Not in the Target File", "App/Key Common/k3 is Not in the Source File"}},
      // "abc" against "abcd" and an empty value against a single zero byte
      // differ: values compare by their true sizes.
      {INI_COMP_LEVEL_VALUE,
       {"App/Key Common/k1 is Not in the Target File", "App/Key Common/k2 are Unequal", "App/Key Common/e are Unequal",
        "App/Key Common/k3 is Not in the Source File"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = c.common;
    // Common is the first application in both files, so its key lines stand before the application
    // lines.
    expected.insert(expected.end(), apps.begin(), apps.end());
    CompareRequest request{};
    EXPECT_EQ(Compare("C:\\A.INI", "C:\\B.INI", c.level, &request), expected) << c.level;
    EXPECT_EQ(request.Kind, 1u);
    EXPECT_EQ(request.Incompatible, 0u);
  }
}

// The second name is spelled in lower case but leads to the same file. The bytes are compared
// afterwards because opening one file as both source and target must not change it.
TEST_F(IniCompTest, AFileComparedWithItselfGivesNoLinesAndStaysAsItWas) {
  WritePair();
  Bytes before = fixture::ReadFileBytes(Host("A.INI"));
  EXPECT_TRUE(Compare("C:\\A.INI", "c:\\a.ini", INI_COMP_LEVEL_VALUE).empty());
  EXPECT_EQ(fixture::ReadFileBytes(Host("A.INI")), before);
}

TEST_F(IniCompTest, EntriesPlaceTheirNamesInTheLineAndKeepThemWhole) {
  std::string longApp(400, 'L');
  Write("A.INI", {{"Common", {{"key", Text("1")}}}, {longApp, {{"k", Text("1")}}}});
  Write("B.INI", {{"Common", {{"key", Text("2")}}}});
  Compare("C:\\A.INI", "C:\\B.INI", INI_COMP_LEVEL_VALUE);
  // Fatal on purpose: the entries 0 and 1 are read below and must exist.
  ASSERT_EQ(sListCurr, 2);
  const CompareListEntry& unequal = pclMain[0];
  std::string line = IniCompLineText(unequal);
  EXPECT_EQ(unequal.Type, INI_COMP_UNEQUAL);
  // "App/Key " has 8 characters, so the application starts at 8. The key follows after the 6 of
  // "Common" and the slash, at 15.
  EXPECT_EQ(unequal.AppOffset, 8u);
  EXPECT_EQ(unequal.KeyOffset, 8u + 6 + 1);
  EXPECT_EQ(line.substr(unequal.AppOffset, unequal.AppLength), "Common");
  EXPECT_EQ(line.substr(unequal.KeyOffset, unequal.KeyLength), "key");
  const CompareListEntry& missing = pclMain[1];
  EXPECT_EQ(missing.Type, INI_COMP_APP_NOT_TARGET);
  // "App " has 4 characters. The 400 characters of the name must all arrive, both in the length
  // and in the stored name.
  EXPECT_EQ(missing.AppOffset, 4u);
  EXPECT_EQ(missing.AppLength, 400u);
  EXPECT_EQ(std::string(missing.SourceApp), longApp);
  // The application exists in the source alone, so there is no target name to hold.
  EXPECT_EQ(missing.TargetApp, nullptr);
}

TEST_F(IniCompTest, AnEAFileAndAnINIFileAreIncompatibleAndNeitherIsMarked) {
  WritePair();
  WriteEA("X.EA", "C:\\DIR", {EAEntry("C:\\DIR\\F.TXT", "a")});
  Bytes ini = fixture::ReadFileBytes(Host("A.INI"));
  Bytes ea = fixture::ReadFileBytes(Host("X.EA"));
  // Both orders are run, so each file is once the source and once the target.
  for (auto pair : {std::pair<std::string, std::string>{"C:\\A.INI", "C:\\X.EA"}, {"C:\\X.EA", "C:\\A.INI"}}) {
    CompareRequest request{};
    EXPECT_TRUE(Compare(pair.first, pair.second, INI_COMP_LEVEL_VALUE, &request).empty());
    EXPECT_EQ(request.Incompatible, 1u);
    // The plain file keeps its signature; the EA file keeps its mark.
    EXPECT_EQ(fixture::ReadFileBytes(Host("A.INI")), ini) << pair.first;
    EXPECT_EQ(fixture::ReadFileBytes(Host("X.EA")), ea) << pair.first;
  }
}

TEST_F(IniCompTest, EAFilesOfDifferentRootsCompareByTheirRelativeNames) {
  // The roots differ in length, so a compare of full names would find no match at all. Without the
  // roots, F.TXT and G.TXT pair up; F.TXT is equal, and "g" against "G" differs.
  WriteEA("ONE.EA", "C:\\DIR", {EAEntry("C:\\DIR\\F.TXT", "a"), EAEntry("C:\\DIR\\G.TXT", "g")});
  WriteEA("TWO.EA", "C:\\OTHERDIR", {EAEntry("C:\\OTHERDIR\\F.TXT", "a"), EAEntry("C:\\OTHERDIR\\G.TXT", "G")});
  CompareRequest request{};
  std::vector<std::string> lines = Compare("C:\\ONE.EA", "C:\\TWO.EA", INI_COMP_LEVEL_VALUE, &request);
  EXPECT_EQ(request.Kind, 2u);
  // Only the value that differs; the control records never show.
  EXPECT_EQ(lines, std::vector<std::string>{"App/Key C:\\OTHERDIR\\G.TXT/.LONGNAME(01)(Ascii) are Unequal"});
  ASSERT_EQ(sListCurr, 1);
  // The entry keeps the full name of each side, because the same item has a different application
  // name in each file. The line above shows the target's name.
  EXPECT_STREQ(pclMain[0].SourceApp, "C:\\DIR\\G.TXT");
  EXPECT_STREQ(pclMain[0].TargetApp, "C:\\OTHERDIR\\G.TXT");
  // Both stay marked EA files.
  for (const char* name : {"ONE.EA", "TWO.EA"}) {
    Bytes bytes = fixture::ReadFileBytes(Host(name));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0);
  }
  EXPECT_TRUE(Compare("C:\\ONE.EA", "C:\\ONE.EA", INI_COMP_LEVEL_VALUE).empty());
}

// ---- Source and target ----------------------------------------------------------------

TEST_F(IniCompTest, ATargetMustExistAndOpenAsAProfile) {
  WritePair();
  std::ofstream(Host("JUNK.TXT")) << "no profile at all\n";
  char buffer[360] = {};
  ExpectFile("C:\\NOPE.INI");
  PlatDriverExpectMessageBox("Does Not Exist", MBID_OK);
  // 1 means the choice was refused and 0 that it was taken. The buffer is examined only after the
  // accepted choice.
  EXPECT_EQ(IniCompTarget(hwndMain, 22, buffer), 1);
  ExpectFile("C:\\JUNK.TXT");
  PlatDriverExpectMessageBox("cannot be opened", MBID_OK);
  EXPECT_EQ(IniCompTarget(hwndMain, 22, buffer), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "C:\\NOPE.INI - Does Not Exist and Cannot be a Compare Source or Target",
                            "C:\\JUNK.TXT - cannot be opened as an INI file"}));
  // PrfOpenProfile creates a file that is missing, so the existence check has to come before the
  // open, or a mistyped name would leave an empty profile behind.
  EXPECT_FALSE(std::filesystem::exists(Host("NOPE.INI")));
  ExpectFile("C:\\B.INI");
  EXPECT_EQ(IniCompTarget(hwndMain, 22, buffer), 0);
  EXPECT_STREQ(buffer, "C:\\B.INI");
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- The dialog ------------------------------------------------------------------------

TEST_F(IniCompTest, TheDialogComparesAgainAtANewLevelAndAgainstANewTarget) {
  WritePair();
  Write("C.INI", {{"Common", {{"k1", Text("v")}}}});
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  // 81 is the key level, as the checked button and the 6 lines below show. The other dialog tests
  // pass 80 for applications and 82 for values.
  CompareRequest request{81, source, target, 1, 0};
  ULONG result = RunDialog(&request, [this](HWND dlg) {
    // A worker thread does the compare, so the list is complete only after the worker has ended.
    // Each later step waits for its own worker in the same way.
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_TRUE(Checked(dlg, INI_COMP_LEVEL_KEY));
    EXPECT_EQ(PlatDriverItemText(dlg, INI_COMP_SOURCE), "C:\\A.INI");
    EXPECT_EQ(PlatDriverItemText(dlg, INI_COMP_TARGET), "C:\\B.INI");
    EXPECT_EQ(ListLines(dlg).size(), 6u);

    // Choosing another level starts a new compare by itself; no further button is pressed.
    EXPECT_TRUE(PlatDriverClickItem(dlg, INI_COMP_LEVEL_APP));
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{
                                  "App OnlyA is Not in the Target File", "App App is Not in the Target File",
                                  "App OnlyB is Not in the Source File", "App app is Not in the Source File"}));
    EXPECT_EQ(sListCurr, 4);

    // C.INI has Common and nothing else. The level stays at applications, so the missing k2, e and
    // s give no lines.
    ExpectFile("C:\\C.INI");
    EXPECT_TRUE(PlatDriverPressButton(dlg, INI_COMP_NEWTARGET));
    ASSERT_TRUE(WaitEnded(3));
    EXPECT_EQ(PlatDriverItemText(dlg, INI_COMP_TARGET), "C:\\C.INI");
    EXPECT_EQ(ListLines(dlg), (std::vector<std::string>{"App OnlyA is Not in the Target File",
                                                        "App App is Not in the Target File"}));
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(result, 1u);
  // The level chosen in the dialog is written back into the caller's request.
  EXPECT_EQ(request.Level, INI_COMP_LEVEL_APP);
  EXPECT_EQ(pclMain, nullptr);
  EXPECT_EQ(sListCurr, 0);
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCompTest, WriteWithTargetAndMissingApplicationsWritesTheTargetsOwnApplications) {
  WritePair();
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{82, source, target, 1, 0};
  RunDialog(&request, [](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND wrt = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, kWait);
    ASSERT_NE(wrt, 0u);
    // The source is the file to use until the user picks the target.
    EXPECT_TRUE(Checked(wrt, INI_CWRT_SOURCE));
    Choose(wrt, INI_CWRT_NEWINI, INI_CWRT_INIFILE, "C:\\DIFF.INI");
    Click(wrt, INI_CWRT_TARGET);
    // With the target as the file to use, the missing applications are those the source lacks:
    // OnlyB and app, with all their keys. OnlyA and App stay out, and so does k3, because missing
    // keys were not asked for.
    Click(wrt, INI_CWRT_MISSAPPS);
    PlatDriverPressButton(wrt, DID_OK);
    // The write runs on a worker too, and the file is examined after the dialog, so the script
    // waits for the second end before it presses OK.
    ASSERT_TRUE(WaitEnded(2));
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(Contents("C:\\DIFF.INI"), "OnlyB:y=2\nOnlyB:z=3\napp:k=1\n");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCompTest, SelectedItemsWriteALineFromItsOwnSideAndUnequalValuesFromTheFileToUse) {
  WritePair();
  // The write file exists already, and its old entry must survive: differences are added to it.
  Write("DIFF.INI", {{"Old", {{"o", Text("kept")}}}});
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{82, source, target, 1, 0};
  RunDialog(&request, [](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    // Line 3 is "App/Key Common/k3 is Not in the Source File".
    HWND list = WinWindowFromID(dlg, INI_COMP_LIST);
    // List positions start at 0. At value level the order is k1, k2, e, k3, so k1 stays unselected
    // and must be absent from the result.
    WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND wrt = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, kWait);
    ASSERT_NE(wrt, 0u);
    Choose(wrt, INI_CWRT_NEWINI, INI_CWRT_INIFILE, "C:\\DIFF.INI");
    Click(wrt, INI_CWRT_SELECTED);
    Click(wrt, INI_CWRT_UNEQUAL);
    PlatDriverPressButton(wrt, DID_OK);
    ASSERT_TRUE(WaitEnded(2));
    PlatDriverPressButton(dlg, DID_OK);
  });
  // k3 from the target although the source is the file to use; the
  // unequal values from the source, the empty one written empty.
  EXPECT_EQ(Contents("C:\\DIFF.INI"), "Old:o=kept\nCommon:k2=abc\nCommon:e=\nCommon:k3=n\n");
}

TEST_F(IniCompTest, TheListFileIsReplacedOnlyWhenTheWriteStarts) {
  WritePair();
  std::ofstream(Host("LIST.TXT")) << "old contents\n";
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{80, source, target, 1, 0};
  RunDialog(&request, [this](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    // Chosen and cancelled: the file is as it was.
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND wrt = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, kWait);
    ASSERT_NE(wrt, 0u);
    Choose(wrt, INI_CWRT_NEWLIST, INI_CWRT_LISTFILE, "C:\\LIST.TXT");
    PlatDriverPressButton(wrt, DID_CANCEL);
    // The next write dialog has the same id, so the first must be gone before the button is
    // pressed again.
    EXPECT_TRUE(PlatDriverWaitModalEnd(wrt, kWait));
    std::ifstream in(Host("LIST.TXT"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "old contents\n");

    // Write Listbox Contents with the remembered file.
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND again = 0;
    // Compares handles as well, so that the cancelled dialog cannot be taken for the new one. The
    // short inner wait lets the outer loop poll.
    ASSERT_TRUE(PlatDriverWaitFor([&again, wrt] {
      again = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, 10);
      return again != 0 && again != wrt;
    }, kWait));
    // Cancel drops the write but not the choice of file.
    EXPECT_EQ(PlatDriverItemText(again, INI_CWRT_LISTFILE), "C:\\LIST.TXT");
    Click(again, INI_CWRT_LISTBOX);
    PlatDriverPressButton(again, DID_OK);
    ASSERT_TRUE(WaitEnded(2));
    PlatDriverPressButton(dlg, DID_OK);
  });
  std::ifstream in(Host("LIST.TXT"));
  std::stringstream text;
  text << in.rdbuf();
  // One line each, no header.
  EXPECT_EQ(text.str(),
            "App OnlyA is Not in the Target File\nApp App is Not in the Target File\n"
            "App OnlyB is Not in the Source File\nApp app is Not in the Source File\n");
}

TEST_F(IniCompTest, WriteOptionsRefuseWhatCannotBeWritten) {
  WritePair();
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{80, source, target, 1, 0};
  // The four answers are registered in the order in which the script causes the boxes.
  PlatDriverExpectMessageBox("You Must Select a Write Listbox File", MBID_OK);
  PlatDriverExpectMessageBox("You Must Select a Write INI File", MBID_OK);
  PlatDriverExpectMessageBox("Cannot be the Write INI File", MBID_OK);
  PlatDriverExpectMessageBox("Cannot be the Write INI File", MBID_OK);
  RunDialog(&request, [this](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND wrt = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, kWait);
    ASSERT_NE(wrt, 0u);
    Click(wrt, INI_CWRT_LISTBOX);
    PlatDriverPressButton(wrt, DID_OK);
    // A refusal leaves the dialog open, so there is no end to wait for. The growing number of
    // message boxes tells the script that it can go on.
    ASSERT_TRUE(PlatDriverWaitFor([] { return PlatDriverMessageBoxes().size() >= 1; }, kWait));
    Click(wrt, INI_CWRT_MISSKEYS);
    // Set directly, because Click waits for a checked state and here the box must be cleared.
    // Otherwise the missing list file would be refused again before the INI file is looked at.
    WinSendDlgItemMsg(wrt, INI_CWRT_LISTBOX, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    PlatDriverPressButton(wrt, DID_OK);
    ASSERT_TRUE(PlatDriverWaitFor([] { return PlatDriverMessageBoxes().size() >= 2; }, kWait));
    // Neither a compared file nor a live profile takes the differences.
    ExpectFile("c:\\b.ini");
    EXPECT_TRUE(PlatDriverClickItem(wrt, INI_CWRT_NEWINI));
    ASSERT_TRUE(PlatDriverWaitFor([] { return PlatDriverMessageBoxes().size() >= 3; }, kWait));
    ExpectFile("C:\\OS2.INI");
    EXPECT_TRUE(PlatDriverClickItem(wrt, INI_CWRT_NEWINI));
    ASSERT_TRUE(PlatDriverWaitFor([] { return PlatDriverMessageBoxes().size() >= 4; }, kWait));
    // A refused choice leaves no name behind that a later OK could use.
    EXPECT_EQ(PlatDriverItemText(wrt, INI_CWRT_INIFILE), "");
    PlatDriverPressButton(wrt, DID_CANCEL);
    EXPECT_TRUE(PlatDriverWaitModalEnd(wrt, kWait));
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Contents("C:\\B.INI").find("OnlyA"), std::string::npos);
}

TEST_F(IniCompTest, SafeModeOffersOnlyTheListFile) {
  WritePair();
  // Set after SetUp, which turns it off, and before the dialog opens. TearDown turns it off again.
  fSafe = TRUE;
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{80, source, target, 1, 0};
  RunDialog(&request, [](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    PlatDriverPressButton(dlg, INI_COMP_WRITE);
    HWND wrt = PlatDriverWaitDialog(INI_DLG_COMPARE_WRITE, kWait);
    ASSERT_NE(wrt, 0u);
    // These are the controls that lead to writing a profile. The list goes to a text file, so its
    // file choice stays enabled.
    for (ULONG id : {INI_CWRT_NEWINI, INI_CWRT_MISSAPPS, INI_CWRT_MISSKEYS, INI_CWRT_UNEQUAL, INI_CWRT_SELECTED}) {
      EXPECT_FALSE(WinIsWindowEnabled(WinWindowFromID(wrt, id))) << id;
    }
    EXPECT_TRUE(WinIsWindowEnabled(WinWindowFromID(wrt, INI_CWRT_NEWLIST)));
    PlatDriverPressButton(wrt, DID_CANCEL);
    EXPECT_TRUE(PlatDriverWaitModalEnd(wrt, kWait));
    PlatDriverPressButton(dlg, DID_OK);
  });
}

// A plain TEST, since the header is built from its arguments alone and needs no window or profile.
// The year is cut to two digits and each field is filled with a zero: 2007 gives 07, 9:05 gives
// 09:05.
TEST(IniCompPrintHeader, NamesTheListAndTheTime) {
  EXPECT_EQ(IniCompPrintHeader(1, 2, 2007, 9, 5), "Compare Write Listbox Contents on 01/02/07 at 09:05");
  EXPECT_EQ(IniCompPrintHeader(12, 31, 1999, 23, 59), "Compare Write Listbox Contents on 12/31/99 at 23:59");
}

TEST_F(IniCompTest, PrintPutsTheDatedHeaderAndTheListOnThePrinter) {
  WritePair();
  // Must come before the print, so that the job lands in the recorder, where its texts can be read
  // back.
  PlatSplUseRecorder();
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{80, source, target, 1, 0};
  RunDialog(&request, [](HWND dlg) {
    ASSERT_TRUE(WaitEnded(1));
    PlatDriverPressButton(dlg, INI_COMP_PRINT);
    ASSERT_TRUE(WaitEnded(2));
    PlatDriverPressButton(dlg, DID_OK);
  });
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  std::vector<std::string> printed = PlatSplJobTexts(jobs[0]);
  PlatSplSetBackend(nullptr);
  // One header and the 4 application lines.
  ASSERT_EQ(printed.size(), 5u);
  // The header carries the current time, so its form is checked here and not its value.
  EXPECT_TRUE(std::regex_match(
      printed[0], std::regex("Compare Write Listbox Contents on \\d\\d/\\d\\d/\\d\\d at \\d\\d:\\d\\d")))
      << printed[0];
  EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()),
            (std::vector<std::string>{"App OnlyA is Not in the Target File", "App App is Not in the Target File",
                                      "App OnlyB is Not in the Source File", "App app is Not in the Source File"}));
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCompTest, AnEAFileAgainstAnINIFileIsRefusedAndEndsTheDialog) {
  WritePair();
  WriteEA("X.EA", "C:\\DIR", {EAEntry("C:\\DIR\\F.TXT", "a")});
  char source[] = "C:\\A.INI";
  char target[] = "C:\\X.EA";
  CompareRequest request{82, source, target, 1, 0};
  PlatDriverExpectMessageBox("You cannot Compare an EA file with an INI File", MBID_OK);
  // The dialog needs no user: it may end before anyone could look at it.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniCompDlgProc, 0, INI_DLG_COMPARE_FILES, &request), 1u);
  // The first worker finds the mismatch, and no second one is started after the refusal.
  EXPECT_EQ(ulCompEnded.load(), 1u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"You cannot Compare an EA file with an INI File"});
  EXPECT_EQ(sThreadCount, 0);
}

TEST_F(IniCompTest, EscapeDuringALongCompareEndsTheDialogWithEverythingGivenBack) {
  std::vector<AppSpec> a, b;
  // Long enough that the Escape comes while it runs: every value differs.
  for (int i = 0; i < 1500; ++i) {
    AppSpec x{"App" + std::to_string(i), {}}, y{"App" + std::to_string(i), {}};
    // 1500 applications with 20 keys each make 30000 unequal values, while the names match on both
    // sides.
    for (int k = 0; k < 20; ++k) {
      x.keys.push_back({"k" + std::to_string(k), Text("1")});
      y.keys.push_back({"k" + std::to_string(k), Text("2")});
    }
    a.push_back(x);
    b.push_back(y);
  }
  Write("A.INI", a);
  Write("B.INI", b);
  // Turns on the compare display, so that the Escape also has to take that window down;
  // hwndCompDisplay is checked for 0 below.
  fOptionDispComp = 1;
  char source[] = "C:\\A.INI";
  char target[] = "C:\\B.INI";
  CompareRequest request{82, source, target, 1, 0};
  ULONG result = RunDialog(&request, [](HWND dlg) {
    // A first line in the list proves that the compare is under way. An Escape sent earlier might
    // come before the worker has begun.
    EXPECT_TRUE(PlatDriverWaitFor([] { return sListCurr > 0; }, kWait));
    PlatDriverPressEscape(dlg);
  });
  EXPECT_EQ(result, 1u);
  // At most one worker was started. Whether it has been counted when the dialog ends is left open,
  // but sThreadCount must be back at 0.
  EXPECT_LE(ulCompEnded.load(), 1u);
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_EQ(hwndCompDisplay, 0u);
  // The wait pointer shown during a compare must not outlast one that is broken off.
  EXPECT_NE(PlatDriverPointer(), SPTR_WAIT);
  EXPECT_EQ(pclMain, nullptr);
  EXPECT_EQ(fSysLogErr, 0u);
}

}  // namespace
