// The main window as the start-up makes it, run headless on the test
// thread, with a file the test builds shown in it: the fixture of the
// tests that change or search the shown file through the command table.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inicmd.h"
#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/iniwind.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pm.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"

// Builds the program's globals, semaphores and main window by hand on the test thread, and takes
// them down in TearDown. A test calls Show to put a profile on screen, then drives the window with
// SelectApp, SelectKey and Command. Those end in Settle, which pumps messages until sThreadCount
// is zero, because the workers need this thread to serve their messages. Answers to dialogs have
// to be queued before the command that opens them. Most state is global, so a field that a test
// changes has to be reset here.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("browser");
    std::filesystem::create_directories(dir_ + "/OS2");
    // Drive C is the temporary directory, so C:\T.INI and dir_/T.INI name the same file.
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2\\OS2SYS.INI", 1);
    unsetenv("VELTRANE");
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    pchIniClass = IniStrDup("Veltrane", 0);
    pchMainClass = IniStrDup("Veltrane", 0);
    hiniVeltrane = HINI_USERPROFILE;
    ASSERT_EQ(IniGetUserSystem(), 0u);
    usMaxPath = 260;
    // The event semaphores start posted, which stands for no output and no fill in progress.
    for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking, &hevDoingOutput})
      ASSERT_EQ(DosCreateEventSem(nullptr, phev, 0, TRUE), 0u);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE), NO_ERROR);
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", "-1"));
    LONG logo = 1;
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Display Initial Logo", &logo, 4));
    sOptionMaxRecall = 10;
    sWindXCoord = sWindYCoord = sWindXSize = sWindYSize = 0;
    fOptionAskChg = fOptionAskDel = 0;
    fOptionDispLoad = fOptionDispFind = 0;
    fNameAlpha = 0;
    fSafe = FALSE;
    fESCHit = FALSE;
    fSelectKeyItem = TRUE;

    pchCurrentWindow = IniStrDup(prfproMain.pszUserName, 0);
    ASSERT_TRUE(WinRegisterClass(habMain, pchMainClass, IniMainWndProc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ICON |
                  FCF_ACCELTABLE;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, pchMainClass, "", 0, 0, 2, &client);
    ASSERT_NE(frame, 0u);
    hwndPost = client;
    // The timer message is sent by hand, so the start-up step behind it runs now instead of after
    // a delay.
    WinSendMsg(client, WM_TIMER, MPFROMLONG(1), MPVOID);
    Settle();
  }

  void TearDown() override {
    Settle();
    PrfTestFailWrites(0);
    fSafe = FALSE;
    // fIniUpdate marks a value edit not yet written back; clearing it drops what a test left
    // behind.
    fIniUpdate = FALSE;
    if (hiniCurrent != 0) {
      fEACurrentFile = FALSE;
      fEANewFile = FALSE;
      IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    }
    if (hwndFrame != 0) WinDestroyWindow(hwndFrame);
    IniPosForget();
    IniMenuForget();
    IniDispForget();
    IniBoxForget();
    // The loop goes over the addresses of the globals, so each is freed and nulled, and the next
    // test finds no dangling pointer.
    for (PSZ* owned : {&pchCurrentWindow, &pchStartFile, &pchIniClass, &pchMainClass, &pchMLEAppSelect,
                       &pchMLEKeySelect}) {
      IniFree(*owned);
      *owned = nullptr;
    }
    hiniCurrent = 0;
    hwndFrame = hwndMain = hwndPost = 0;
    fMainVisible = FALSE;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
    fTempCurFile = FALSE;
    sThreadCount = 0;
    fSysLogErr = 0;
    for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking, &hevDoingOutput}) {
      DosCloseEventSem(*phev);
      *phev = 0;
    }
    DosCloseMutexSem(hmtxStringDialog);
    hmtxStringDialog = 0;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    hmqMain = 0;
    habMain = 0;
    PlatDriverStop();
  }

  // Pumps until a round handles nothing; the cap of 100 rounds ends it even if messages keep
  // posting new ones.
  static void Pump() {
    for (int i = 0; i < 100 && PlatDriverPump() > 0; ++i) {
    }
  }

  // Counts just the 5 ms waits, so the default allows 1000 rounds and the time spent in Pump comes
  // on top. The predicate is tried once more after the last wait.
  static bool PumpUntil(const std::function<bool()>& pred, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 5) {
      Pump();
      if (pred()) return true;
      // The predicate never holds, so this waits the full 5 ms.
      PlatDriverWaitFor([] { return false; }, 5);
    }
    return pred();
  }

  // Pumps until the workers started meanwhile have ended.
  static void Settle() {
    Pump();
    PumpUntil([] { return sThreadCount == 0; });
    // Handles what the workers posted just before they ended.
    Pump();
  }

  // Writes the profile T.INI and shows it, as New File does.
  void Show(const std::vector<fixture::AppSpec>& apps) {
    path_ = dir_ + "/T.INI";
    fixture::WriteFileBytes(path_, fixture::BuildProfile(apps));
    pchStartFile = IniStrDup("C:\\T.INI", 0);
    // The command takes the file name from pchStartFile, so that is set first.
    Command(INI_CMD_NEW_FILE, CMDSRC_OTHER);
    Settle();
    ASSERT_STREQ(pchCurrentWindow, "C:\\T.INI");
  }

  // Looks for an exact match and gives its index from 0, or -1 if the list lacks the text.
  static LONG IndexOf(HWND list, const std::string& text) {
    auto items = PlatCtlListItems(list);
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<LONG>(it - items.begin());
  }

  // Selects as the user does, and waits for the fills it starts.
  static void SelectApp(const std::string& app) {
    LONG index = IndexOf(hwndAppListbox, app);
    ASSERT_GE(index, 0) << app;
    // Picking the entry that is already selected would start no fill, so it is skipped.
    if (index != sOldAppSelect) {
      ASSERT_TRUE(PlatCtlUserSelectItem(hwndAppListbox, index, FALSE));
    }
    // The selection has to be handled before Settle; until then no worker is counted and Settle
    // could return too early.
    ASSERT_TRUE(PumpUntil([&] { return sOldAppSelect == index; }));
    Settle();
  }
  static void SelectKey(const std::string& app, const std::string& key) {
    // The Keys list depends on the application, so that is selected and filled first.
    SelectApp(app);
    LONG index = IndexOf(hwndKeyListbox, key);
    ASSERT_GE(index, 0) << key;
    if (index != sOldKeySelect) {
      ASSERT_TRUE(PlatCtlUserSelectItem(hwndKeyListbox, index, FALSE));
    }
    ASSERT_TRUE(PumpUntil([&] { return sOldKeySelect == index; }));
    Settle();
  }

  // Sends a command and waits for the workers it started.
  static void Command(USHORT id, USHORT source = CMDSRC_MENU) {
    // WinSendMsg returns after the window has handled the command, so any worker it started is
    // already counted when Settle looks.
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(source, FALSE));
    Settle();
  }

  // Answers the next string dialog with a text (OK) or cancels it; the
  // text it offered goes to *pPreset.
  static void AnswerString(const std::string& text, bool ok = true, std::string* pPreset = nullptr) {
    // The lambda copies the text, but pPreset is kept as a pointer and has to outlive the dialog.
    PlatDriverExpectDialog(INI_DLG_STRING, [=](HWND dlg) {
      if (pPreset != nullptr) *pPreset = PlatDriverItemText(dlg, INI_STRING_ENTRY);
      WinSetDlgItemText(dlg, INI_STRING_ENTRY, text.c_str());
      PlatDriverPressButton(dlg, ok ? DID_OK : DID_CANCEL);
    });
  }

  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  static fixture::Bytes Value(PCSZ app, PCSZ key) {
    ULONG size = 0;
    // The two marker bytes tell a missing key from an empty value, which comes back as an empty
    // vector.
    if (!PrfQueryProfileSize(hiniCurrent, app, key, &size)) return {0xDE, 0xAD};
    fixture::Bytes value(size);
    if (size > 0) PrfQueryProfileData(hiniCurrent, app, key, value.data(), &size);
    return value;
  }
  static bool HasKey(PCSZ app, PCSZ key) {
    ULONG size = 0;
    return PrfQueryProfileSize(hiniCurrent, app, key, &size);
  }
  static bool HasApp(PCSZ app) {
    ULONG size = 0;
    // With a null key the size is that of the application's list of key names, so zero means there
    // is no such application.
    return PrfQueryProfileSize(hiniCurrent, app, nullptr, &size) && size != 0;
  }
  fixture::Bytes FileBytes() const { return fixture::ReadFileBytes(path_); }

  std::string dir_;
  std::string path_;
};
