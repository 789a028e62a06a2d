// The file dialog driven headless: files and directories from the drive
// map, a caller's procedure over the default one, directory-only use,
// wildcard names and the name limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/pm/winctl_filedlg.h"
#include "tests/pmctl/ctltest.h"
#include "tests/support/profilebuilder.h"

namespace {

TEST(FileDlgRules, FullPathsAgainstTheDialogsDirectory) {
  // Only drive D has a current directory here. "d:x.ini" therefore becomes D:\DATA\x.ini, while
  // "F:x" gets false and gives an empty path. "e:/Dir/./b.ini" starts at the root, so it resolves
  // although E is unknown too.
  auto dirOf = [](char drive, std::string& dir) {
    if (drive != 'D') return false;
    dir = "DATA";
    return true;
  };
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"OS2.INI", "C:\\OS2\\OS2.INI"},
      {"..\\CONFIG.SYS", "C:\\CONFIG.SYS"},
      {"..\\..\\..\\X", "C:\\X"},           // never above the root
      {"\\TMP\\A.INI", "C:\\TMP\\A.INI"},
      {"e:/Dir/./b.ini", "E:\\Dir\\b.ini"},
      {"d:x.ini", "D:\\DATA\\x.ini"},         // that drive's current directory
      {"c:BOOK", "C:\\OS2\\BOOK"},
      {"BOOK\\", "C:\\OS2\\BOOK"},
      {"F:x", ""},                            // a drive no one knows
  };
  for (const auto& c : cases) EXPECT_EQ(PlatFdFullPath(c.path, "C:\\OS2\\", dirOf), c.want) << c.path;
  EXPECT_TRUE(PlatFdHasWildcard("*.INI"));
  EXPECT_FALSE(PlatFdHasWildcard("OS2.INI"));
}

// Builds a small tree in a temporary directory and maps its halves to drives C and D through
// OS2_DRIVES, so the dialog sees known files instead of the host's.
class FileDlgTest : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    root = fixture::MakeTempDir("filedlg");
    c = root + "/c";
    d = root + "/d";
    // Parents come before children in the list, since mkdir creates only the last part of a path.
    for (const std::string& p : {c, c + "/OS2", c + "/OS2/BOOK", d}) ::mkdir(p.c_str(), 0755);
    for (const std::string& f : {c + "/OS2/OS2.INI", c + "/OS2/OS2SYS.INI", d + "/DATA.INI"}) std::ofstream(f) << "x";
    const char* old = std::getenv("OS2_DRIVES");
    // Remembers whether the variable existed at all, so TearDown can tell an empty value from an
    // unset one. The text is copied because setenv may invalidate the pointer from getenv.
    hadDrives = old != nullptr;
    if (old) oldDrives = old;
    ::setenv("OS2_DRIVES", ("C=" + c + ";D=" + d).c_str(), 1);
    char buf[4096];
    // Kept because one test changes the working directory, which belongs to the whole process. An
    // empty string means that getcwd failed, and TearDown then leaves the directory alone.
    oldCwd = ::getcwd(buf, sizeof buf) ? buf : "";
  }
  void TearDown() override {
    if (!oldCwd.empty() && ::chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
    if (hadDrives) ::setenv("OS2_DRIVES", oldDrives.c_str(), 1);
    else ::unsetenv("OS2_DRIVES");
    CtlTest::TearDown();
  }
  // Compares whole strings, case included, and gives -1 when the text is not in the list.
  static LONG IndexOf(HWND list, const std::string& text) {
    auto items = PlatCtlListItems(list);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == text) return static_cast<LONG>(i);
    }
    return -1;
  }
  std::string root, c, d, oldDrives, oldCwd;
  bool hadDrives = false;
};

TEST_F(FileDlgTest, ListsTheStartDirectoryAndTakesTheChosenFile) {
  FILEDLG fd;
  fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  std::string title = "Select New User INI File";
  fd.pszTitle = title.data();
  std::strcpy(fd.szFullFile, "c:\\os2\\os2.ini");
  // Static because the dialog callback captures nothing; the results are checked after the dialog
  // has closed.
  static std::vector<std::string> sDrives, sDirs, sFiles, sEntry;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Select New User INI File");
    sDrives = PlatCtlListItems(WinWindowFromID(dlg, DID_DRIVE_CB));
    sDirs = PlatCtlListItems(WinWindowFromID(dlg, DID_DIRECTORY_LB));
    sFiles = PlatCtlListItems(WinWindowFromID(dlg, DID_FILES_LB));
    sEntry = {PlatDriverItemText(dlg, DID_FILENAME_ED), PlatFdCurrentDir(dlg)};
    HWND files = WinWindowFromID(dlg, DID_FILES_LB);
    // FALSE stands for a single click: it picks the file without closing the dialog, so OK is
    // still needed.
    PlatCtlUserSelectItem(files, IndexOf(files, "OS2SYS.INI"), FALSE);
    PlatDriverPressButton(dlg, DID_OK);
  });
  // A nonzero result says that the dialog ran; whether the user chose OK or Cancel is found in
  // lReturn.
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd.szFullFile, "C:\\OS2\\OS2SYS.INI");
  // At least two, not exactly two: only the first two entries are compared.
  ASSERT_GE(sDrives.size(), 2u);
  EXPECT_EQ(sDrives[0], "C:");
  EXPECT_EQ(sDrives[1], "D:");
  EXPECT_EQ(sDirs, (std::vector<std::string>{"..", "BOOK"}));
  EXPECT_EQ(sFiles, (std::vector<std::string>{"OS2.INI", "OS2SYS.INI"}));
  // The lower-case start path was split in two. The directory appears as the disk spells it,
  // "C:\OS2\", while the name stays "os2.ini" as the caller wrote it.
  EXPECT_EQ(sEntry, (std::vector<std::string>{"os2.ini", "C:\\OS2\\"}));
}

// A caller's procedure as a directory chooser uses it: the file parts are
// hidden at WM_INITDLG; everything goes on to the default procedure.
MRESULT DirOnlyProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // The caller's record must already hang on QWL_USER when WM_INITDLG arrives, before the
    // default procedure has been called, and must be the one passed in mp2.
    auto* pfd = static_cast<PFILEDLG>(WinQueryWindowPtr(hwnd, QWL_USER));
    EXPECT_EQ(pfd, static_cast<PFILEDLG>(mp2));
    EXPECT_EQ(pfd ? pfd->ulUser : 0u, 2u);
    for (ULONG id : {DID_FILENAME_TXT, DID_FILENAME_ED, DID_FILES_TXT, DID_FILES_LB, DID_FILTER_TXT, DID_FILTER_CB}) {
      EXPECT_TRUE(WinSetWindowPos(WinWindowFromID(hwnd, id), 0, -10, -10, 0, 0, SWP_MOVE | SWP_SIZE | SWP_HIDE));
    }
  }
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(FileDlgTest, DirectoryOnlyKeepsTheNameAndTakesTheDirectory) {
  FILEDLG fd;
  fd.fl = FDS_OPEN_DIALOG | FDS_CENTER;
  fd.pfnDlgProc = DirOnlyProc;
  fd.ulUser = 2;
  // SetUp creates no "tmp"; the name is just carried along and joined to whatever directory is
  // chosen.
  std::strcpy(fd.szFullFile, "C:\\OS2\\tmp");
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    EXPECT_FALSE(WinIsWindowVisible(WinWindowFromID(dlg, DID_FILES_LB)));
    HWND dirs = WinWindowFromID(dlg, DID_DIRECTORY_LB);
    // Opening BOOK moves the dialog to C:\OS2\BOOK\, so OK yields that directory plus "tmp".
    PlatCtlUserSelectItem(dirs, IndexOf(dirs, "BOOK"), TRUE);  // opened with a double click
    PlatDriverPressButton(dlg, DID_OK);
  });
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd.szFullFile, "C:\\OS2\\BOOK\\tmp");
}

// The multiple-file procedure: a wildcard name is joined to the dialog's
// directory and taken as it stands.
MRESULT WildProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) {
    auto* pfd = static_cast<PFILEDLG>(WinQueryWindowPtr(hwnd, QWL_USER));
    char name[CCHMAXPATH];
    WinQueryDlgItemText(hwnd, DID_FILENAME_ED, sizeof name, name);
    // Names without a wildcard fall through to the default procedure. For the others, szFullFile
    // must hold the directory with its closing backslash at this moment: "C:\OS2\" and "*.INI"
    // give "C:\OS2\*.INI".
    if (std::strpbrk(name, "*?")) {
      std::strcat(pfd->szFullFile, name);
      WinSendMsg(hwnd, FDM_VALIDATE, MPFROMP(pfd->szFullFile), MPVOID);
      // The default procedure is bypassed on this path, so the result has to be set here before
      // the dialog is dismissed.
      pfd->lReturn = DID_OK;
      WinDismissDlg(hwnd, TRUE);
      return nullptr;
    }
  }
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(FileDlgTest, EmptyStartOpensTheCurrentDirectoryAndWildcardsJoinIt) {
  // The start name is left empty, so the dialog must translate this host directory back through
  // the drive map to C:\OS2\.
  ASSERT_EQ(::chdir((c + "/OS2").c_str()), 0);
  FILEDLG fd;
  fd.fl = FDS_OPEN_DIALOG;
  fd.pfnDlgProc = WildProc;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    EXPECT_EQ(PlatFdCurrentDir(dlg), "C:\\OS2\\");
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "*.INI");
    PlatDriverPressButton(dlg, DID_OK);
  });
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_OK));
  EXPECT_STREQ(fd.szFullFile, "C:\\OS2\\*.INI");
}

TEST_F(FileDlgTest, CancelAndOverlongNamesLeaveTheCallersName) {
  FILEDLG fd;
  std::strcpy(fd.szFullFile, "C:\\OS2\\OS2.INI");
  PlatDriverClearBeeps();
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    // Without the higher limit the field itself could cut the 300 characters, and the dialog's own
    // check of the name would not be put to the test.
    WinSendDlgItemMsg(dlg, DID_FILENAME_ED, EM_SETTEXTLIMIT, MPFROMSHORT(1000), MPVOID);
    std::string longName(300, 'N');
    WinSetDlgItemText(dlg, DID_FILENAME_ED, longName.c_str());
    PlatDriverPressButton(dlg, DID_OK);      // refused: the dialog stays
    // The refused OK leaves the dialog open, so Cancel is needed for WinFileDlg to return.
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_CANCEL));
  EXPECT_STREQ(fd.szFullFile, "C:\\OS2\\OS2.INI");
  // The list was emptied before the dialog opened, so a beep found here comes from this run.
  EXPECT_FALSE(PlatDriverBeeps().empty());
}

TEST_F(FileDlgTest, AnotherDriveFromTheDriveBox) {
  FILEDLG fd;
  std::strcpy(fd.szFullFile, "C:\\OS2\\OS2.INI");
  static std::vector<std::string> sFiles;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    HWND drives = WinWindowFromID(dlg, DID_DRIVE_CB);
    PlatCtlUserSelectItem(drives, IndexOf(drives, "D:"), FALSE);
    PlatDriverPressButton(dlg, DID_OK);
  });
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_OK));
  // Changing the drive keeps the name: OS2.INI is taken over to D, although only DATA.INI was
  // created there.
  EXPECT_STREQ(fd.szFullFile, "D:\\OS2.INI");
}

TEST_F(FileDlgTest, AWildcardNameFiltersTheFileList) {
  // A third file that the mask must leave out; without it the lists before and after would be
  // equal.
  std::ofstream(c + "/OS2/README.TXT") << "x";
  FILEDLG fd;
  // The closing backslash makes this a directory without a file name, so the first listing is
  // unfiltered.
  std::strcpy(fd.szFullFile, "C:\\OS2\\");
  static std::vector<std::string> sBefore, sAfter;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    sBefore = PlatCtlListItems(WinWindowFromID(dlg, DID_FILES_LB));
    // The mask is in lower case and the files are in upper case, so this also shows that matching
    // ignores case.
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "*.ini");
    // The default procedure takes the mask as the filter and stays.
    WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    // WinSendMsg returns only after the command has been handled, so the list can be read at once.
    sAfter = PlatCtlListItems(WinWindowFromID(dlg, DID_FILES_LB));
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  ASSERT_NE(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lReturn, static_cast<LONG>(DID_CANCEL));
  EXPECT_EQ(sBefore, (std::vector<std::string>{"OS2.INI", "OS2SYS.INI", "README.TXT"}));
  EXPECT_EQ(sAfter, (std::vector<std::string>{"OS2.INI", "OS2SYS.INI"}));
}

TEST_F(FileDlgTest, UnansweredDialogEndsWithTheErrorResult) {
  FILEDLG fd;
  // A size that doesn't match the record makes WinFileDlg fail before a dialog appears, which is
  // why no callback is registered. The result is 0 and the reason is in lSRC.
  fd.cbSize = 12;  // not our record
  EXPECT_EQ(WinFileDlg(HWND_DESKTOP, owner, &fd), 0u);
  EXPECT_EQ(fd.lSRC, FDS_ERR_INVALID_VERSION);
}

}  // namespace
