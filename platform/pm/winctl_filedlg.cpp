// The PM-style file dialog.
#include "platform/pm/winctl_filedlg.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmres.h"
#include "platform/pm/winctl_int.h"

// The drive calls of the control program (platform/dos/dosmisc.h, which
// cannot be included next to the window model's headers while both name
// HMODULE differently).
APIRET DosQueryCurrentDisk(ULONG* pulDrive, ULONG* pulLogical);
APIRET DosQueryCurrentDir(ULONG ulDrive, std::string& dir);

bool PlatFdHasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The path is first joined to a full one by one of three routes, then folded. Rooted names borrow
// the first two characters of base, so base must start with a drive and colon. With base
// "C:\A\B\", "..\X" joins to "C:\A\B\..\X" and folds to "C:\A\X". The result ends in a backslash
// just when it is a root such as "C:\".
std::string PlatFdFullPath(const std::string& pathIn, const std::string& base,
                           const std::function<bool(char drive, std::string& dir)>& currentDirOf) {
  std::string path = pathIn;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string b = base;
  std::replace(b.begin(), b.end(), '/', '\\');
  std::string joined;
  bool hasDrive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (hasDrive) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest[0] == '\\') {
      joined = std::string(1, drive) + ":" + rest;
    } else {
      std::string dir;
      // A name like "C:X" on the drive of base follows base itself, so in the dialog it lands in
      // the directory shown rather than in the drive's current directory.
      bool sameAsBase = b.size() >= 2 && std::toupper(static_cast<unsigned char>(b[0])) == drive;
      if (sameAsBase) {
        dir = b.substr(2);
      } else {
        // currentDirOf gives the directory without a leading backslash, so one is put in front. A
        // root comes back as "" and becomes "\", to which the check below adds nothing.
        if (!currentDirOf || !currentDirOf(drive, dir)) return std::string();
        dir = "\\" + dir;
      }
      if (dir.empty() || dir.back() != '\\') dir += '\\';
      joined = std::string(1, drive) + ":" + dir + rest;
    }
  } else if (!path.empty() && path[0] == '\\') {
    joined = b.substr(0, 2) + path;
  } else {
    std::string dir = b;
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    joined = dir + path;
  }
  // Fold "." and "..": never above the root.
  std::string drive = joined.substr(0, 2);
  // Empty parts are skipped, so doubled and trailing backslashes vanish along with ".".
  // "C:\A\\B\..\F" leaves A and F, giving "C:\A\F"; a ".." with no part left to drop is ignored.
  std::vector<std::string> parts;
  size_t pos = 2;
  while (pos <= joined.size()) {
    size_t next = joined.find('\\', pos);
    if (next == std::string::npos) next = joined.size();
    std::string part = joined.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out = drive + "\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  // A drive taken from base may still be in lower case; callers compare the first letter with
  // upper-case ones.
  drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  out[0] = drive[0];
  return out;
}

namespace {

// The state of one dialog, shared between WinFileDlg, the maps below and the handler at work, so
// it outlives its map entry for as long as one of them holds it.
struct FdState {
  PFILEDLG pfd = nullptr;
  std::string dir;        // "C:\DIR\" with its trailing backslash
  std::string filter;     // the file mask of the list
  std::string original;   // szFullFile as the caller gave it
};

// Guards both maps. A state waits in gFdPending under its FILEDLG, since no window handle exists
// yet, and FdInit moves it to gFdByWindow when WM_INITDLG brings the two together.
std::mutex gFdMutex;
std::map<HWND, std::shared_ptr<FdState>> gFdByWindow;
std::map<PFILEDLG, std::shared_ptr<FdState>> gFdPending;

// Hands out a shared reference and drops the lock on return, so the mutex is not held while a
// handler sends messages that come back through here.
std::shared_ptr<FdState> FdFind(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gFdMutex);
  auto it = gFdByWindow.find(hwnd);
  return it == gFdByWindow.end() ? nullptr : it->second;
}

// drive must be an upper-case letter. 'C' gives n = 3 and tests bit 2 of the map, so a drive that
// is not there is refused before its directory is asked for.
bool CurrentDirOf(char drive, std::string& dir) {
  ULONG cur = 0, map = 0;
  if (DosQueryCurrentDisk(&cur, &map) != NO_ERROR) return false;
  ULONG n = static_cast<ULONG>(drive - 'A' + 1);
  if (n < 1 || n > 26 || !(map & (1u << (n - 1)))) return false;
  return DosQueryCurrentDir(n, dir) == NO_ERROR;
}

std::string ProcessCurrentDir() {
  ULONG cur = 0, map = 0;
  std::string dir;
  if (DosQueryCurrentDisk(&cur, &map) != NO_ERROR || cur < 1 || cur > 26) return "C:\\";
  DosQueryCurrentDir(cur, dir);
  // At the root dir is empty and the result is already "C:\", so no second backslash is added.
  std::string out = std::string(1, static_cast<char>('A' + cur - 1)) + ":\\" + dir;
  if (out.back() != '\\') out += '\\';
  return out;
}

bool IsDirectory(const std::string& path) {
  FILESTATUS3 fs;
  std::string p = path;
  // The query is made on the bare name: "C:\DIR\" is asked as "C:\DIR". A root keeps its
  // backslash, being three characters long, and a lone "C:" gains one.
  if (p.size() > 3 && p.back() == '\\') p.pop_back();
  if (p.size() == 2 && p[1] == ':') p += '\\';
  return DosQueryPathInfo(p.c_str(), &fs) == NO_ERROR && (fs.attrFile & FILE_DIRECTORY);
}

// The directory as the file system spells it (names match without regard
// to case), with its trailing backslash.
std::string CanonicalDir(const std::string& dir) {
  std::string host;
  std::string out = dir;
  // The spelling comes from a round trip to the host path and back. It is taken only if it returns
  // on the same drive letter; otherwise, or if the path does not resolve, the name stays as given.
  if (PlatResolvePath(dir.c_str(), host) == NO_ERROR) {
    std::string drive = PlatHostToDrivePath(host);
    if (drive.size() >= 2 && !dir.empty() && std::toupper(static_cast<unsigned char>(drive[0])) ==
                                                 std::toupper(static_cast<unsigned char>(dir[0]))) {
      out = drive;
    }
  }
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

// Collects all matches before returning, so the search handle is closed before a caller starts
// sending messages for each entry. No match and a failed search both give an empty list.
std::vector<FILEFINDBUF3> FindAll(const std::string& spec, ULONG attr) {
  std::vector<FILEFINDBUF3> out;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 fb;
  ULONG n = 1;
  if (DosFindFirst(spec.c_str(), &h, attr, &fb, &n) != NO_ERROR) return out;
  do {
    out.push_back(fb);
    // The count is both input and output, so it is set back to one entry before each call.
    n = 1;
  } while (DosFindNext(h, &fb, &n) == NO_ERROR);
  DosFindClose(h);
  return out;
}

void SetFullFile(PFILEDLG pfd, const std::string& s) {
  size_t n = std::min(s.size(), static_cast<size_t>(CCHMAXPATH - 1));
  // copy writes no terminating zero, hence the line after it; a longer text is cut to fit.
  s.copy(pfd->szFullFile, n);
  pfd->szFullFile[n] = '\0';
}

void Insert(HWND hwndDlg, ULONG id, const std::string& text) {
  WinSendDlgItemMsg(hwndDlg, id, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(text.c_str()));
}

// Fills the drive box, the directory list and the file list for the
// current directory, and shows the directory as the caller's full name.
void FdRefill(HWND hwnd, FdState& st) {
  WinSendDlgItemMsg(hwnd, DID_DIRECTORY_LB, LM_DELETEALL, MPVOID, MPVOID);
  WinSendDlgItemMsg(hwnd, DID_FILES_LB, LM_DELETEALL, MPVOID, MPVOID);
  // A root is three characters, "C:\", and has no parent to offer, so ".." is left out there.
  bool root = st.dir.size() <= 3;
  for (auto& fb : FindAll(st.dir + "*", FILE_DIRECTORY | MUST_HAVE_DIRECTORY)) {
    if (fb.achName == "." || (fb.achName == ".." && root)) continue;
    Insert(hwnd, DID_DIRECTORY_LB, fb.achName);
  }
  // Hidden and system files stay out of the list because their attribute bits are not asked for.
  for (auto& fb : FindAll(st.dir + st.filter, FILE_READONLY | FILE_ARCHIVED)) {
    if (fb.attrFile & FILE_DIRECTORY) continue;
    // Sent to the dialog window rather than decided here, so the caller's procedure can leave a
    // file out by answering FALSE.
    if (!WinSendMsg(hwnd, FDM_FILTER, MPFROMP(fb.achName.c_str()), MPVOID)) continue;
    Insert(hwnd, DID_FILES_LB, fb.achName);
  }
  // Select the drive of the current directory without re-entering here.
  HWND hwndDrive = WinWindowFromID(hwnd, DID_DRIVE_CB);
  std::vector<std::string> drives = PlatCtlListItems(hwndDrive);
  for (size_t i = 0; i < drives.size(); ++i) {
    if (!drives[i].empty() && std::toupper(static_cast<unsigned char>(drives[i][0])) == st.dir[0]) {
      // Selecting again would bring another CBN_LBSELECT. Should one arrive, WinDefFileDlgProc
      // ignores a drive equal to the first letter of st.dir, which is why st.dir must be set
      // before a refill.
      if (PlatCtlListSelection(hwndDrive) != std::vector<LONG>{static_cast<LONG>(i)}) {
        WinSendMsg(hwndDrive, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPFROMLONG(TRUE));
      }
    }
  }
  WinSetDlgItemText(hwnd, DID_DIRECTORY_TXT, ("Directory: " + st.dir).c_str());
  SetFullFile(st.pfd, st.dir);
}

void FdChangeDir(HWND hwnd, FdState& st, const std::string& dir) {
  std::string d = dir;
  if (d.empty() || d.back() != '\\') d += '\\';
  // The length is checked because the directory has to fit szFullFile whole. A refusal leaves the
  // directory, the lists and the filter as they were.
  if (d.size() > CCHMAXPATH - 1 || !IsDirectory(d)) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return;
  }
  st.dir = CanonicalDir(d);
  FdRefill(hwnd, st);
}

std::string ItemText(HWND hwnd, ULONG id, LONG index) {
  // Zeroed first, so the result is an empty string if the list writes nothing.
  char buf[CCHMAXPATH + 1] = {};
  WinSendDlgItemMsg(hwnd, id, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), sizeof buf), MPFROMP(buf));
  return buf;
}

LONG Selection(HWND hwnd, ULONG id) {
  // The cast to SHORT keeps the sign: LIT_NONE arrives as 0xFFFF and becomes -1, so callers can
  // test for i >= 0.
  return static_cast<SHORT>(SHORT1FROMMR(
      WinSendDlgItemMsg(hwnd, id, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
}

// The OK action, also reached by LN_ENTER in the file list. A mask or a directory just moves the
// lists, and bad input leaves the dialog open; only a name that passes FDM_VALIDATE ends it.
void FdOk(HWND hwnd, FdState& st) {
  char buf[CCHMAXPATH + 1] = {};
  WinQueryDlgItemText(hwnd, DID_FILENAME_ED, sizeof buf, buf);
  std::string text(buf);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (text.empty()) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return;
  }
  std::string full = PlatFdFullPath(text, st.dir, CurrentDirOf);
  if (full.empty()) {
    WinSendMsg(hwnd, FDM_ERROR, MPFROMLONG(static_cast<ULONG>(FDS_ERR_INVALID_DRIVE)), MPVOID);
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return;
  }
  // A mask typed as the name becomes the file list's filter.
  if (PlatFdHasWildcard(text)) {
    // A full path has at least the root's backslash, so the cut is found. In "C:\A\", typing
    // "SUB\*.TXT" gives the directory "C:\A\SUB\" and the filter "*.TXT", which stays in force
    // through later directory changes.
    size_t cut = full.rfind('\\');
    std::string dir = full.substr(0, cut + 1);
    if (dir.size() <= CCHMAXPATH - 1 && (PlatCtlUpper(dir) == PlatCtlUpper(st.dir) || IsDirectory(dir))) {
      st.filter = full.substr(cut + 1);
      st.dir = CanonicalDir(dir);
      FdRefill(hwnd, st);
    } else {
      WinAlarm(HWND_DESKTOP, WA_WARNING);
    }
    return;
  }
  // A directory typed as the name is opened, while the name field is in use.
  if (WinIsWindowVisible(WinWindowFromID(hwnd, DID_FILENAME_ED)) && IsDirectory(full)) {
    FdChangeDir(hwnd, st, full);
    WinSetDlgItemText(hwnd, DID_FILENAME_ED, "");
    return;
  }
  // Tested before validation because SetFullFile would silently cut the name and return a
  // different path.
  if (full.size() > CCHMAXPATH - 1) {
    WinSendMsg(hwnd, FDM_ERROR, MPFROMLONG(static_cast<ULONG>(FDS_ERR_PATH_TOO_LONG)), MPVOID);
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return;
  }
  if (!WinSendMsg(hwnd, FDM_VALIDATE, MPFROMP(full.c_str()), MPFROM2SHORT(0, 0))) return;
  SetFullFile(st.pfd, full);
  // Set before the dismissal: WinFileDlg keeps a non-zero lReturn and restores the old name unless
  // it is DID_OK. A modeless caller reads its answer from these fields.
  st.pfd->lReturn = static_cast<LONG>(DID_OK);
  st.pfd->lSRC = FDS_SUCCESSFUL;
  WinDismissDlg(hwnd, DID_OK);
}

void RegisterTemplate() {
  // The template is added once per process, even if several threads open their first dialog
  // together.
  static std::once_flag once;
  std::call_once(once, [] {
    ResDialog dlg;
    dlg.id = DID_FILE_DIALOG;
    dlg.title = "Open";
    dlg.x = 0;
    dlg.y = 0;
    dlg.cx = 296;
    dlg.cy = 216;
    auto add = [&](PCSZ cls, ULONG id, const std::string& text, LONG x, LONG y, LONG cx, LONG cy, ULONG style) {
      ResControl c;
      c.windowClass = cls;
      c.id = id;
      c.text = text;
      c.x = x;
      c.y = y;
      c.cx = cx;
      c.cy = cy;
      c.style = style | WS_VISIBLE;
      dlg.controls.push_back(c);
    };
    // y counts upward from the bottom edge, so the name field at 184 is near the top and the
    // buttons at 8 form the bottom row.
    add(WC_STATIC, DID_FILENAME_TXT, "Open filename:", 8, 196, 280, 8, SS_TEXT);
    add(WC_ENTRYFIELD, DID_FILENAME_ED, "", 8, 184, 280, 10, ES_MARGIN | WS_TABSTOP);
    add(WC_STATIC, DID_FILTER_TXT, "Type of file:", 8, 170, 136, 8, SS_TEXT);
    // The height of 58 includes the drop-down list: the box spans 110 to 168 and overlaps the
    // directory list, which ends at 140.
    add(WC_COMBOBOX, DID_FILTER_CB, "", 8, 110, 136, 58, CBS_DROPDOWNLIST | WS_TABSTOP);
    add(WC_STATIC, DID_DRIVE_TXT, "Drive:", 152, 170, 136, 8, SS_TEXT);
    add(WC_COMBOBOX, DID_DRIVE_CB, "", 152, 110, 136, 58, CBS_DROPDOWNLIST | WS_TABSTOP);
    add(WC_STATIC, DID_DIRECTORY_TXT, "Directory:", 8, 142, 136, 8, SS_TEXT);
    add(WC_LISTBOX, DID_DIRECTORY_LB, "", 8, 36, 136, 104, LS_HORZSCROLL | WS_TABSTOP);
    add(WC_STATIC, DID_FILES_TXT, "File:", 152, 142, 136, 8, SS_TEXT);
    add(WC_LISTBOX, DID_FILES_LB, "", 152, 36, 136, 104, LS_HORZSCROLL | WS_TABSTOP);
    add(WC_BUTTON, DID_OK, "OK", 8, 8, 50, 16, BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_GROUP);
    add(WC_BUTTON, DID_CANCEL, "Cancel", 64, 8, 50, 16, BS_PUSHBUTTON | WS_TABSTOP);
    add(WC_BUTTON, DID_HELP_PB, "Help", 120, 8, 50, 16, BS_PUSHBUTTON | BS_HELP | WS_TABSTOP);
    PlatResAddDialog(PLAT_FILEDLG_MODULE, dlg);
  });
}

// Sets the dialog up before the caller's procedure sees WM_INITDLG.
void FdInit(HWND hwnd, PFILEDLG pfd) {
  std::shared_ptr<FdState> st;
  {
    std::lock_guard<std::mutex> lock(gFdMutex);
    auto it = gFdPending.find(pfd);
    if (it == gFdPending.end()) return;
    st = it->second;
    // Both map changes are made under one lock and before any message is sent, so the messages
    // caused by the setup below already find their state.
    gFdPending.erase(it);
    gFdByWindow[hwnd] = st;
  }
  WinSetWindowPtr(hwnd, QWL_USER, pfd);
  if (pfd->pszTitle) WinSetWindowText(hwnd, pfd->pszTitle);
  if (pfd->pszOKButton) WinSetDlgItemText(hwnd, DID_OK, pfd->pszOKButton);
  if (pfd->fl & FDS_SAVEAS_DIALOG) WinSetDlgItemText(hwnd, DID_FILENAME_TXT, "Save as filename:");
  if (!(pfd->fl & FDS_HELPBUTTON)) WinShowWindow(WinWindowFromID(hwnd, DID_HELP_PB), FALSE);
  WinSendDlgItemMsg(hwnd, DID_FILENAME_ED, EM_SETTEXTLIMIT, MPFROMSHORT(CCHMAXPATH - 1), MPVOID);

  // Drives from the drive map.
  ULONG cur = 0, map = 0;
  DosQueryCurrentDisk(&cur, &map);
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A:, so a map of 0x0C lists C: and D:. If the query fails the map stays 0
    // and the box stays empty.
    if (map & (1u << i)) Insert(hwnd, DID_DRIVE_CB, std::string(1, static_cast<char>('A' + i)) + ":");
  }
  Insert(hwnd, DID_FILTER_CB, "<All Files>");
  WinSendDlgItemMsg(hwnd, DID_FILTER_CB, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));

  // Where to start: the directory and name of the caller's full name.
  std::string start(pfd->szFullFile);
  std::string base = ProcessCurrentDir();
  std::string dir = base;
  std::string name;
  st->filter = "*";
  if (!start.empty()) {
    std::string full = PlatFdFullPath(start, base, CurrentDirOf);
    if (!full.empty()) {
      if (!PlatFdHasWildcard(full) && IsDirectory(full)) {
        dir = full;
      } else {
        size_t cut = full.rfind('\\');
        std::string d = full.substr(0, cut + 1);
        name = full.substr(cut + 1);
        if (IsDirectory(d)) dir = d;
        if (PlatFdHasWildcard(name)) st->filter = name;
      }
    }
  }
  st->dir = CanonicalDir(dir);
  WinSetDlgItemText(hwnd, DID_FILENAME_ED, name.c_str());
  // This sends FDM_FILTER for each file found, so the caller's procedure sees those messages
  // before its WM_INITDLG.
  FdRefill(hwnd, *st);
  // Centering wins over x and y; with both zero the window stays where it was loaded.
  if (pfd->fl & FDS_CENTER) PlatCenterWindow(hwnd);
  else if (pfd->x || pfd->y) WinSetWindowPos(hwnd, 0, pfd->x, pfd->y, 0, 0, SWP_MOVE);
}

// The window procedure given to WinLoadDlg. WM_INITDLG carries the FILEDLG in mp2; other messages
// find it through the window's state. Messages that come earlier have no state and end in
// WinDefDlgProc.
MRESULT FdFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFILEDLG pfd = nullptr;
  if (msg == WM_INITDLG) {
    pfd = static_cast<PFILEDLG>(PVOIDFROMMP(mp2));
    if (pfd) FdInit(hwnd, pfd);
  } else if (auto st = FdFind(hwnd)) {
    pfd = st->pfd;
  }
  PFNWP proc = pfd && pfd->pfnDlgProc ? pfd->pfnDlgProc : WinDefFileDlgProc;
  MRESULT r = proc(hwnd, msg, mp1, mp2);
  // Removed after the procedure has run, so that a WM_DESTROY handler can still use the state.
  if (msg == WM_DESTROY) {
    std::lock_guard<std::mutex> lock(gFdMutex);
    gFdByWindow.erase(hwnd);
  }
  return r;
}

}  // namespace

MRESULT WinDefFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto st = FdFind(hwnd);
  if (!st) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  switch (msg) {
    case WM_INITDLG:
      return MRFROMLONG(FALSE);
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      USHORT code = SHORT2FROMMP(mp1);
      if (id == DID_DRIVE_CB && code == CBN_LBSELECT) {
        LONG i = Selection(hwnd, DID_DRIVE_CB);
        std::string drive = i >= 0 ? ItemText(hwnd, DID_DRIVE_CB, i) : std::string();
        if (drive.size() >= 2 && std::toupper(static_cast<unsigned char>(drive[0])) != st->dir[0]) {
          std::string cur;
          // Opens the drive's own current directory, such as "D:\WORK", or its root when that
          // directory is not known or no longer there.
          std::string dir = drive.substr(0, 2) + "\\";
          if (CurrentDirOf(static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))), cur) && !cur.empty()) {
            if (IsDirectory(dir + cur)) dir += cur;
          }
          FdChangeDir(hwnd, *st, dir);
        }
        return MRFROMLONG(0);
      }
      if (id == DID_DIRECTORY_LB && code == LN_ENTER) {
        LONG i = Selection(hwnd, DID_DIRECTORY_LB);
        // Choosing ".." needs no special case: from "C:\A\B\" the folding gives "C:\A".
        if (i >= 0) FdChangeDir(hwnd, *st, PlatFdFullPath(ItemText(hwnd, DID_DIRECTORY_LB, i), st->dir, CurrentDirOf));
        return MRFROMLONG(0);
      }
      if (id == DID_FILES_LB && (code == LN_SELECT || code == LN_ENTER)) {
        LONG i = Selection(hwnd, DID_FILES_LB);
        // The name must be in the field before FdOk runs, since FdOk reads its input from there.
        if (i >= 0) WinSetDlgItemText(hwnd, DID_FILENAME_ED, ItemText(hwnd, DID_FILES_LB, i).c_str());
        if (code == LN_ENTER && i >= 0) FdOk(hwnd, *st);
        return MRFROMLONG(0);
      }
      return MRFROMLONG(0);
    }
    case WM_COMMAND: {
      USHORT cmd = SHORT1FROMMP(mp1);
      if (cmd == DID_OK) {
        FdOk(hwnd, *st);
        return MRFROMLONG(0);
      }
      if (cmd == DID_CANCEL) {
        // Restored here as well as in WinFileDlg, because a modeless dialog does not reach the
        // code after WinProcessDlg.
        SetFullFile(st->pfd, st->original);
        st->pfd->lReturn = static_cast<LONG>(DID_CANCEL);
        WinDismissDlg(hwnd, DID_CANCEL);
        return MRFROMLONG(0);
      }
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
    case FDM_VALIDATE: {
      std::string full = PlatCtlTextFromMP(mp1);
      if (full.empty() || full.size() > CCHMAXPATH - 1) return MRFROMLONG(FALSE);
      if (full.find_first_of("<>|\"") != std::string::npos) return MRFROMLONG(FALSE);
      size_t cut = full.rfind('\\');
      std::string dir = cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
      // Only the directory has to exist, not the file, so a new name can be chosen for saving.
      return MRFROMLONG(dir.empty() || IsDirectory(dir) ? TRUE : FALSE);
    }
    case FDM_FILTER:
      return MRFROMLONG(TRUE);
    case FDM_ERROR:
      return MRFROMLONG(0);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
  if (!pfild) return 0;
  if (pfild->cbSize != sizeof(FILEDLG)) {
    pfild->lSRC = FDS_ERR_INVALID_VERSION;
    return 0;
  }
  RegisterTemplate();
  PlatCtlRegisterClasses();
  // Ends the text inside the array before it is read as a string two lines below.
  pfild->szFullFile[CCHMAXPATH - 1] = '\0';
  auto st = std::make_shared<FdState>();
  st->pfd = pfild;
  st->original = pfild->szFullFile;
  // Zero marks "no answer yet"; a result is filled in after the dialog only while it is still
  // zero.
  pfild->lReturn = 0;
  pfild->lSRC = FDS_SUCCESSFUL;
  {
    std::lock_guard<std::mutex> lock(gFdMutex);
    // Must come before WinLoadDlg, which delivers WM_INITDLG while it runs.
    gFdPending[pfild] = st;
  }
  HWND hwnd = WinLoadDlg(hwndParent, hwndOwner, FdFrameProc, PLAT_FILEDLG_MODULE, DID_FILE_DIALOG, pfild);
  {
    std::lock_guard<std::mutex> lock(gFdMutex);
    // Clears up after a load that failed before WM_INITDLG; otherwise FdInit has already taken the
    // entry out.
    gFdPending.erase(pfild);
  }
  if (!hwnd) {
    pfild->lSRC = FDS_ERR_INVALID_DIALOG;
    return 0;
  }
  // The state keeps a plain pointer to the FILEDLG, so a modeless caller must keep it alive until
  // the window is destroyed.
  if (pfild->fl & FDS_MODELESS) return hwnd;
  ULONG result = WinProcessDlg(hwnd);
  // Covers a caller's procedure that dismissed the dialog with a result of its own.
  if (pfild->lReturn == 0) pfild->lReturn = static_cast<LONG>(result);
  if (pfild->lReturn != static_cast<LONG>(DID_OK)) {
    // Anything but OK leaves the caller's name as it was.
    SetFullFile(pfild, st->original);
  }
  WinDestroyWindow(hwnd);
  // The window is gone by now; the value serves just as a non-zero sign that the dialog ran.
  return hwnd;
}

std::string PlatFdCurrentDir(HWND hwndDlg) {
  auto st = FdFind(hwndDlg);
  return st ? st->dir : std::string();
}
