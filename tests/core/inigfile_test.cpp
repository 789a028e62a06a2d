// The progress box, the common dialog start, the file dialogs and the
// string dialog, answered by the headless driver.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/inigfile.h"
#include "core/inihelp.h"
#include "platform/dos/dossem.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"
#include "tests/core/coretest.h"

// The tables of the two dialogs, taken in directly as the other core tests
// take theirs.
#include "resources/dlg_progress.cpp"
#include "resources/dlg_string.cpp"

namespace {

using coretest::IniCoreTest;

// Gives an empty string when the directory cannot be read; TearDown then leaves the current
// directory as it is.
std::string Cwd() {
  std::vector<char> buf(4096);
  return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

// Adds to the core fixture what the dialogs need: the string dialog's mutex, an owner window and a
// drive C: with three files in C:\DATA. The current directory and OS2_DRIVES belong to the whole
// process, so they are saved in SetUp and put back in TearDown.
class IniDialogTest : public IniCoreTest {
 protected:
  void SetUp() override {
    // Has to come first: the directory, the anchor block and the message queue used below are made
    // there.
    IniCoreTest::SetUp();
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE), NO_ERROR);
    owner_ = MakeRecorder(HWND_DESKTOP);
    oldCwd_ = Cwd();
    const char* drives = std::getenv("OS2_DRIVES");
    // Kept apart from the value, so that a variable that was not set is removed again rather than
    // left behind empty.
    hadDrives_ = drives != nullptr;
    if (hadDrives_) oldDrives_ = drives;
    std::filesystem::create_directories(dir_ + "/c/DATA");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a dialog lists them.
    for (const char* name : {"A.INI", "B.INI", "NOTES.TXT"}) std::ofstream(dir_ + "/c/DATA/" + name) << "x";
    ::setenv("OS2_DRIVES", ("C=" + dir_ + "/c").c_str(), 1);
    ASSERT_EQ(::chdir((dir_ + "/c").c_str()), 0);
    fESCHit = FALSE;
    // Each test starts as a program that has not made its help instance
    // (an earlier test's dump dialog may have made one).
    fHelpAttempted = FALSE;
    hwndHelpInstance = 0;
    hwndHelpAssoc = 0;
  }
  void TearDown() override {
    // The boxes go before the base TearDown, which destroys their owner and then the message
    // queue.
    for (HWND box : boxes_) WinDestroyWindow(box);
    DosCloseMutexSem(hmtxStringDialog);
    hmtxStringDialog = 0;
    fESCHit = FALSE;
    // A test that stopped early may have left the wait pointer on.
    IniUtilResetPointer();
    if (!oldCwd_.empty()) (void)!::chdir(oldCwd_.c_str());
    if (hadDrives_) {
      ::setenv("OS2_DRIVES", oldDrives_.c_str(), 1);
    } else {
      ::unsetenv("OS2_DRIVES");
    }
    IniCoreTest::TearDown();
  }

  // Loads the box without running a modal loop, so the test goes on while it is open. The text
  // travels as the dialog's create parameter and becomes the upper line. The box is noted for
  // TearDown.
  HWND LoadProgress(PCSZ text) {
    HWND box = WinLoadDlg(HWND_DESKTOP, owner_, IniUtilMiscDlgProc, RES_PROGRAM, INI_DLG_PROGRESS,
                          const_cast<char*>(text));
    if (box != 0) boxes_.push_back(box);
    return box;
  }

  HWND owner_ = 0;
  std::vector<HWND> boxes_;
  std::string oldCwd_;
  std::string oldDrives_;
  bool hadDrives_ = false;
};

// ---- Progress box ----------------------------------------------------------------------

TEST_F(IniDialogTest, ProgressBoxLinesFollowTheirMessages) {
  // Set beforehand, so that FALSE after the load can only come from the box itself.
  fESCHit = TRUE;
  HWND box = LoadProgress("Loading Listbox");
  ASSERT_NE(box, 0u);
  EXPECT_FALSE(fESCHit);  // a new box clears the flag
  EXPECT_TRUE(WinIsWindowVisible(box));
  EXPECT_EQ(PlatDriverItemText(box, INI_PROGRESS_UPPER), "Loading Listbox");

  // The three messages go to three different lines: 44 to the lower left, 45 to the lower centre,
  // 46 to the upper one, where it replaces the text given at the start.
  WinSendMsg(box, WM_USER + 44, MPFROMP("App 1 of 3"), MPVOID);
  WinSendMsg(box, WM_USER + 45, MPFROMP("Sorting Entries"), MPVOID);
  WinSendMsg(box, WM_USER + 46, MPFROMP("Calculating Size"), MPVOID);
  EXPECT_EQ(PlatDriverItemText(box, INI_PROGRESS_LOWER_LEFT), "App 1 of 3");
  EXPECT_EQ(PlatDriverItemText(box, INI_PROGRESS_LOWER_CENTRE), "Sorting Entries");
  EXPECT_EQ(PlatDriverItemText(box, INI_PROGRESS_UPPER), "Calculating Size");

  // 703 and 704 are the same line, one left-aligned and one centred.
  HWND left = WinWindowFromID(box, INI_PROGRESS_LOWER_LEFT);
  HWND centre = WinWindowFromID(box, INI_PROGRESS_LOWER_CENTRE);
  SWP a, b;
  ASSERT_TRUE(WinQueryWindowPos(left, &a));
  ASSERT_TRUE(WinQueryWindowPos(centre, &b));
  EXPECT_EQ(a.y, b.y);
  // DT_LEFT has neither of the masked bits, so left alignment shows as both being absent.
  EXPECT_EQ(WinQueryWindowULong(left, QWL_STYLE) & (DT_CENTER | DT_RIGHT), DT_LEFT);
  EXPECT_EQ(WinQueryWindowULong(centre, QWL_STYLE) & (DT_CENTER | DT_RIGHT), DT_CENTER);
  EXPECT_EQ(fSysLogErr, 0u);
}

// The main window's side of a worker's requests.
MRESULT RequestAnswerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 16) {
    IniAnswerRequest(mp1, 111, 106);
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(IniDialogTest, WorkerChangesTheLinesThroughItsRequests) {
  WinRegisterClass(habMain, "GfileTestAnswer", RequestAnswerProc, 0, 0);
  // The worker's request arrives at hwndPost, so this window has to exist before the thread
  // starts.
  hwndPost = WinCreateWindow(HWND_OBJECT, "GfileTestAnswer", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 3, nullptr, nullptr);
  windows_.push_back(hwndPost);
  HWND box = LoadProgress("Repairing");
  ASSERT_NE(box, 0u);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    HAB hab = 0;
    HMQ hmq = 0;
    EXPECT_EQ(IniThreadInit(&hab, &hmq), 0u);
    // Lives on the worker's stack together with its semaphore, so the call must be finished with
    // both before the semaphore is closed.
    SENDREQUEST request{};
    EXPECT_EQ(DosCreateEventSem(nullptr, &request.hev, 0, TRUE), NO_ERROR);
    request.hwnd = box;
    request.msg = WM_USER + 45;
    request.mp1 = MPFROMP("Sorting Entries");
    EXPECT_EQ(IniPostListboxMsg(&request), 0u);
    DosCloseEventSem(request.hev);
    IniThreadEnd(hab, hmq);
    // Set last, after the thread has given up its queue, so the main thread keeps pumping until
    // then.
    done = true;
  });
  // The main thread has to pump while it waits: the request is answered by a window of this
  // thread, and a plain join would leave both threads waiting for each other.
  EXPECT_TRUE(PlatDriverWaitFor([&] {
    PlatDriverPump();
    return done.load();
  }, 10000));
  worker.join();
  EXPECT_EQ(PlatDriverItemText(box, INI_PROGRESS_LOWER_CENTRE), "Sorting Entries");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDialogTest, EscapeSetsTheFlagAndHidesTheBox) {
  HWND box = LoadProgress("Doing Desktop Backup");
  ASSERT_NE(box, 0u);
  // A key release is not a press.
  WinPostMsg(box, WM_CHAR, MPFROM2SHORT(KC_VIRTUALKEY | KC_KEYUP, 0), MPFROM2SHORT(0, VK_ESC));
  PlatDriverPump();
  EXPECT_FALSE(fESCHit);
  EXPECT_TRUE(WinIsWindowVisible(box));

  PlatDriverPressEscape(box);
  PlatDriverPump();
  EXPECT_TRUE(fESCHit);
  // The box is hidden, not destroyed: its handle stays valid and TearDown still destroys it.
  EXPECT_FALSE(WinIsWindowVisible(box));

  // The worker's flag stays until the next box opens.
  HWND next = LoadProgress("Calculating Size");
  ASSERT_NE(next, 0u);
  EXPECT_FALSE(fESCHit);
}

TEST_F(IniDialogTest, ProgressBoxKeepsTheWaitPointerWhileItIsCurrent) {
  HWND box = LoadProgress("Working");
  ASSERT_NE(box, 0u);
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  // The pointer offered in the message comes back unchanged while no wait pointer is set;
  // afterwards the box answers with hptrWait instead.
  MPARAM offered = reinterpret_cast<MPARAM>(arrow);
  EXPECT_EQ(reinterpret_cast<HPOINTER>(WinSendMsg(box, WM_CONTROLPOINTER, MPFROMSHORT(702), offered)), arrow);

  ASSERT_EQ(IniUtilSetWaitPointer(), 0u);
  EXPECT_EQ(reinterpret_cast<HPOINTER>(WinSendMsg(box, WM_CONTROLPOINTER, MPFROMSHORT(702), offered)),
            hptrWait.load());
  // The messages above were sent straight to the box. A mouse move and a pump take the whole way
  // through to the pointer the driver shows.
  PlatDriverMouseMove(box, 5, 5);
  PlatDriverPump();
  EXPECT_EQ(PlatDriverPointer(), SPTR_WAIT);

  ASSERT_EQ(IniUtilResetPointer(), 0u);
  PlatDriverMouseMove(box, 6, 6);
  PlatDriverPump();
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(IniDialogTest, ProgressBoxIsNeverTheToolsFirstDialog) {
  // The tools state is set before the load, because a first dialog would be recorded while it
  // starts.
  fToolsSpecial = TRUE;
  sToolsMode = 1;
  HWND box = LoadProgress("Working");
  ASSERT_NE(box, 0u);
  EXPECT_EQ(hwndToolsInitial, 0u);
}

// ---- Common dialog start ------------------------------------------------------------

TEST_F(IniDialogTest, FirstDialogInToolsModeIsRecorded) {
  HWND first = MakeRecorder(HWND_DESKTOP);
  HWND second = MakeRecorder(HWND_DESKTOP);
  // Called before tools mode is on: the window is not recorded, but the attempt at help is made
  // all the same. The fixture cleared fHelpAttempted, so TRUE comes from this call.
  IniDlgInit(first);
  EXPECT_EQ(hwndToolsInitial, 0u);  // not in tools mode
  EXPECT_TRUE(fHelpAttempted);      // help is tried once, by the first dialog
  fToolsSpecial = TRUE;
  IniDlgInit(first);
  // The second window must not replace the first one recorded.
  IniDlgInit(second);
  EXPECT_EQ(hwndToolsInitial, first);
}

// ---- File dialogs -----------------------------------------------------------------

TEST_F(IniDialogTest, FileDialogOkGivesTheFullNameCancelLeavesTheBuffer) {
  char path[CCHMAXPATH] = "data\\a.ini";
  std::string title, startDir, startName;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    startDir = PlatFdCurrentDir(dlg);
    startName = PlatDriverItemText(dlg, DID_FILENAME_ED);
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "b.ini");
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The number 23 selects the title text. The result is 0 for OK, 1 for Cancel and -1 for a
  // failure.
  EXPECT_EQ(IniDlgGetFile(owner_, path, 23), 0);
  EXPECT_EQ(title, "Select Compare Write INI File");
  EXPECT_EQ(startDir, "C:\\DATA\\");
  EXPECT_EQ(startName, "a.ini");
  EXPECT_STREQ(path, "C:\\DATA\\b.ini");

  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    // A name that must not reach the caller: after Cancel the path still holds b.ini.
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "A.INI");
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(IniDlgGetFile(owner_, path, 23), 1);
  EXPECT_STREQ(path, "C:\\DATA\\b.ini");
  EXPECT_EQ(fSysLogErr, 0u);  // Cancel is never reported
}

TEST_F(IniDialogTest, FileDialogWithAnEmptyPathOpensAtTheCurrentDirectory) {
  // Moves away from C:\, where the fixture left the process, so that the start directory shows the
  // current one is used and not the root.
  ASSERT_EQ(::chdir((dir_ + "/c/DATA").c_str()), 0);
  char path[CCHMAXPATH] = "";
  std::string startDir;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [&](HWND dlg) {
    startDir = PlatFdCurrentDir(dlg);
    HWND files = WinWindowFromID(dlg, DID_FILES_LB);
    // The double click alone closes the dialog with the file's name; no button is pressed.
    PlatCtlUserSelectItem(files, 0, TRUE);  // double click on the first file
  });
  EXPECT_EQ(IniDlgGetFile(owner_, path, 23), 0);
  EXPECT_EQ(startDir, "C:\\DATA\\");
  EXPECT_STREQ(path, "C:\\DATA\\A.INI");
}

TEST_F(IniDialogTest, FileDialogsWithoutATitleTextFailWith501) {
  char path[CCHMAXPATH] = "C:\\DATA\\A.INI";
  // The failure goes through the error exit, which shows the dump dialog. Cancel there leaves the
  // code 501 in place for the checks below.
  CancelDumps(1);
  EXPECT_EQ(IniDlgGetFile(owner_, path, 9999), -1);
  EXPECT_EQ(fSysLogErr, 501u);
  // File dialogs report as routine 40, the string dialog as 41.
  EXPECT_EQ(usSysErrorRoutine, 40u);
  EXPECT_STREQ(path, "C:\\DATA\\A.INI");
  EXPECT_EQ(PlatDriverUnanswered(), 0u);  // no file dialog was shown
}

TEST_F(IniDialogTest, MultipleFileDialogTakesAWildcardNameInItsDirectory) {
  char path[CCHMAXPATH] = "C:\\DATA\\A.INI";
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "*.INI");
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The pattern is joined to the dialog's directory and returned, instead of being used to filter
  // the list.
  EXPECT_EQ(IniDlgGetMultFile(owner_, path, 23), 0);
  EXPECT_STREQ(path, "C:\\DATA\\*.INI");

  // A plain name is the standard dialog's business.
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "NOTES.TXT");
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(IniDlgGetMultFile(owner_, path, 23), 0);
  EXPECT_STREQ(path, "C:\\DATA\\NOTES.TXT");

  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    // A pattern given with Cancel is dropped like a plain name, and the path keeps the previous
    // choice.
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "?.INI");
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(IniDlgGetMultFile(owner_, path, 23), 1);
  EXPECT_STREQ(path, "C:\\DATA\\NOTES.TXT");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDialogTest, WildcardNameLongerThanTheBufferIsRefusedNotCut) {
  // A directory of 255 characters with its backslash: "*.I" still fits
  // the caller's 260, "*.INI" does not.
  std::string host = dir_ + "/c";
  std::string drive = "C:\\";
  // Builds the host path and the drive path side by side: 3 + 4 * (62 + 1) = 255 characters. With
  // "*.I" and the zero that makes 259, with "*.INI" and the zero 261, against a buffer of 260.
  for (int i = 0; i < 4; ++i) {
    std::string part(62, static_cast<char>('k' + i));
    host += "/" + part;
    drive += part + "\\";
  }
  ASSERT_EQ(drive.size(), 255u);
  std::filesystem::create_directories(host);
  char path[CCHMAXPATH];
  std::strcpy(path, drive.c_str());
  std::string after;
  // Leaves only the beeps of this dialog in the list, so exactly one warning can be expected.
  PlatDriverClearBeeps();
  PlatDriverExpectDialog(DID_FILE_DIALOG, [&](HWND dlg) {
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "*.INI");
    // Sent rather than pressed: the command is fully handled when the call returns, so the next
    // line can ask the dialog for its directory and the second name can be tried in the same
    // dialog.
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    after = PlatFdCurrentDir(dlg);  // still open
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "*.I");
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(IniDlgGetMultFile(owner_, path, 23), 0);
  EXPECT_EQ(after, drive);
  EXPECT_EQ(PlatDriverBeeps(), std::vector<ULONG>{WA_WARNING});
  EXPECT_EQ(std::string(path), drive + "*.I");
}

// ---- String dialog --------------------------------------------------------------------

TEST_F(IniDialogTest, StringDialogTitleLimitAndTheLastPositionZero) {
  char buffer[16];
  // Fills the buffer with a marker, so that a write past the given length of 10 would show.
  std::memset(buffer, 'X', sizeof buffer);
  std::strcpy(buffer, "abc");
  std::string title, start;
  ULONG limit = 0;
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    start = PlatDriverItemText(dlg, INI_STRING_ENTRY);
    limit = PlatCtlEntryLimit(WinWindowFromID(dlg, INI_STRING_ENTRY));
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "0123456789AB");
    PlatDriverPressButton(dlg, DID_OK);
  });
  // With setting 0 and no title text the dialog starts from the buffer and uses its general title.
  // Twelve characters are entered; the result is cut to "012345678", with the zero at index 9.
  EXPECT_EQ(IniDlgGetString(owner_, 0, buffer, 10, nullptr), 0);
  EXPECT_EQ(title, "Enter Character Input");
  EXPECT_EQ(start, "abc");
  EXPECT_EQ(limit, 10u);
  EXPECT_STREQ(buffer, "012345678");  // at most 9 characters and the zero
  EXPECT_EQ(buffer[10], 'X');         // nothing beyond the length is touched
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDialogTest, StringDialogEnterInTheFieldIsOkAndCancelKeepsTheBuffer) {
  char buffer[40] = "01";
  PlatDriverExpectDialog(INI_DLG_STRING, [](HWND dlg) {
    HWND entry = WinWindowFromID(dlg, INI_STRING_ENTRY);
    WinSetFocus(HWND_DESKTOP, entry);
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "03");
    PlatDriverPressEnter(entry);
  });
  // Length 3 leaves room for two digits and the zero, though the buffer itself is larger.
  EXPECT_EQ(IniDlgGetString(owner_, 0, buffer, 3, "Backup Generation to Use"), 0);
  EXPECT_STREQ(buffer, "03");
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 0u);

  std::string title;
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "07");
    // Escape in the entry field counts as Cancel: the result is 1 and "07" is discarded.
    PlatDriverPressEscape(WinWindowFromID(dlg, INI_STRING_ENTRY));
  });
  EXPECT_EQ(IniDlgGetString(owner_, 0, buffer, 3, "Backup Generation to Use"), 1);
  EXPECT_EQ(title, "Enter Backup Generation to Use");
  EXPECT_STREQ(buffer, "03");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniDialogTest, StringDialogStartsWithTheSettingAndDoesNotWriteItBack) {
  ASSERT_EQ(IniOptnPut(12, "C:\\TARGET"), 0u);
  // This text must not appear: with a setting number the dialog starts from the stored setting,
  // and the title comes from the setting as well.
  char buffer[INI_STRING_MAX] = "ignored";
  std::string title, start;
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    start = PlatDriverItemText(dlg, INI_STRING_ENTRY);
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "D:\\ELSEWHERE");
    PlatDriverPressButton(dlg, DID_OK);
  });
  EXPECT_EQ(IniDlgGetString(owner_, 12, buffer, sizeof buffer, nullptr), 0);
  EXPECT_EQ(title, "Enter Copy/Move Target");
  EXPECT_EQ(start, "C:\\TARGET");
  EXPECT_STREQ(buffer, "D:\\ELSEWHERE");
  char stored[INI_STRING_MAX] = {};
  // The new text went only to the buffer. A caller that wants the setting changed has to store it
  // itself.
  ASSERT_EQ(IniOptnGet(12, stored, sizeof stored), 0u);
  EXPECT_STREQ(stored, "C:\\TARGET");

  // A value setting starts with its number.
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    start = PlatDriverItemText(dlg, INI_STRING_ENTRY);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(IniDlgGetString(owner_, 57, buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(start, "10");
}

TEST_F(IniDialogTest, StringDialogWithoutATitleTextFailsWith501) {
  char buffer[20] = "kept";
  CancelDumps(1);
  // Here the error code itself is returned, unlike the -1 of the file dialogs.
  EXPECT_EQ(IniDlgGetString(owner_, 9999, buffer, sizeof buffer, nullptr), 501);
  EXPECT_EQ(fSysLogErr, 501u);
  EXPECT_EQ(usSysErrorRoutine, 41u);
  EXPECT_STREQ(buffer, "kept");
  // The mutex was given back: the next dialog runs.
  PlatDriverExpectDialog(INI_DLG_STRING, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  EXPECT_EQ(IniDlgGetString(owner_, 0, buffer, sizeof buffer, nullptr), 1);
}

TEST_F(IniDialogTest, SecondThreadWaitsForTheFirstStringDialog) {
  // Atomic because both threads use these values while both are running.
  std::atomic<bool> firstAnswered{false};
  std::atomic<bool> secondSawFirstAnswered{false};
  // Starts at a value other than 0 and 1, so a call that never finished cannot pass for OK or
  // Cancel.
  std::atomic<LONG> secondResult{-99};
  char second[10] = "";
  std::thread other;
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    // Started from inside the first dialog's handler, so the first call is certain to be in its
    // dialog when the second one begins.
    other = std::thread([&] {
      HAB hab = WinInitialize(0);
      // Each thread that shows a dialog needs a message queue of its own.
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      secondResult = IniDlgGetString(HWND_DESKTOP, 0, second, sizeof second, "Second");
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    // Time for the other thread to show its dialog, were it not held back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    firstAnswered = true;
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "one");
    PlatDriverPressButton(dlg, DID_OK);
  });
  PlatDriverExpectDialog(INI_DLG_STRING, [&](HWND dlg) {
    // Read when the second dialog appears: it is true only if that dialog waited until the first
    // was being answered.
    secondSawFirstAnswered = firstAnswered.load();
    EXPECT_EQ(PlatDriverWindowText(dlg), "Enter Second");
    WinSetDlgItemText(dlg, INI_STRING_ENTRY, "two");
    PlatDriverPressButton(dlg, DID_OK);
  });
  char first[10] = "";
  EXPECT_EQ(IniDlgGetString(owner_, 0, first, sizeof first, "First"), 0);
  // If the first dialog never ran there is no thread, and joining would throw.
  ASSERT_TRUE(other.joinable());
  // The buffer of the second call is not atomic; it may be read only once that thread has ended.
  other.join();
  EXPECT_STREQ(first, "one");
  EXPECT_EQ(secondResult, 0);
  EXPECT_STREQ(second, "two");
  EXPECT_TRUE(secondSawFirstAnswered);
}

}  // namespace
