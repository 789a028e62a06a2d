// The desktop menu's dialogs: Desktop Defaults, the Supplemental Backup
// Files list and the WPS Registered Class List.
//
// Desktop Defaults writes nothing before OK, except the test that a
// chosen command file can be written, whose file is removed again when it
// did not exist before.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/inicond.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "desktop/inidesk.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "platform/wps/wps.h"

namespace {

constexpr ULONG INI_ID_DESKDEF = 124;
constexpr ULONG INI_ID_SUPFILE = 188;
constexpr ULONG INI_ID_ADDFILE = 196;
constexpr ULONG INI_ID_CLASSLIST = 238;

constexpr ULONG INI_MSG_CLASSFILL = WM_USER + 76;
constexpr ULONG INI_STR_SUPLIST = 95;

void Warn(HWND owner, const std::string& text) {
  WinMessageBox(HWND_DESKTOP, owner, text.c_str(), pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

bool AskYes(HWND owner, const std::string& text) {
  return WinMessageBox(HWND_DESKTOP, owner, text.c_str(), pchIniClass, 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) ==
         MBID_YES;
}

bool Checked(HWND hwnd, ULONG id) {
  return LONGFROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

void Check(HWND hwnd, ULONG id, bool on) {
  WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(on ? 1 : 0), MPVOID);
}

std::string ItemText(HWND hwnd, ULONG id) {
  LONG n = WinQueryDlgItemTextLength(hwnd, id);
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  WinQueryDlgItemText(hwnd, id, static_cast<LONG>(text.size()), text.data());
  text.resize(std::strlen(text.c_str()));
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void WaitPointerMessages(ULONG msg, MRESULT& result, bool& handled) {
  handled = false;
  if (hptrWait == 0 || hptrCurr != hptrWait) return;
  if (msg == WM_CONTROLPOINTER) {
    result = reinterpret_cast<MRESULT>(hptrWait.load());
    handled = true;
  } else if (msg == WM_MOUSEMOVE) {
    WinSetPointer(HWND_DESKTOP, hptrWait);
    result = MRFROMLONG(TRUE);
    handled = true;
  }
}

// ---- Desktop Defaults --------------------------------------------------------------

struct DeskPath {
  ULONG chooser;  // the "Select New" check box
  ULONG text;     // the text that shows the name
  ULONG setting;
  PSZ* global;
};

const DeskPath kDeskDir = {3502, 3503, 59, &pchDeskDefDirectory};
const DeskPath kDeskFiles[] = {
    {3504, 3505, 60, &pchDeskDefBack},     {3506, 3507, 61, &pchDeskDefRestore},
    {3515, 3516, 98, &pchDeskDefBackSup},  {3517, 3518, 99, &pchDeskDefRestoreSup},
    {3520, 3521, 103, &pchDeskDefBackUsr}, {3522, 3523, 104, &pchDeskDefRestoreUsr},
};

struct DeskCheck {
  ULONG id;
  ULONG setting;
  LONG* global;
};
const DeskCheck kDeskChecks[] = {
    {3508, 84, &fDeskSysAttr},  {3509, 89, &fResetAttrAsk},  {3510, 90, &fResetIniAsk}, {3511, 91, &fBuildResAsk},
    {3512, 92, &fResIDAsk},     {3513, 96, &fDeskAutoRest},  {3514, 97, &fDeskAutoSup}, {3519, 102, &fDeskAllPath},
    {3526, 112, &fDeskNameBackup}, {3527, 114, &fDeskMakeBackup},
};

constexpr ULONG INI_DESK_GENS = 3501;
constexpr ULONG INI_OPTN_DESK_MAXGEN = 58;
constexpr ULONG INI_OPTN_DESK_SYSASK = 85;

void DeskDefFail(HWND hwnd, ULONG code) {
  if (code != 0 && code != 1) IniErrorExit(code, INI_ID_DESKDEF);
  IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_DESKDEF);
}

// With "Change All Paths" marked, a chosen name's drive and directory
// become the backup directory and move every named command file there.
void ChangeAllPaths(HWND hwnd, const std::string& chosen) {
  if (!Checked(hwnd, 3519)) return;
  size_t cut = chosen.find_last_of('\\');
  if (chosen.size() < 3 || chosen[1] != ':' || cut == std::string::npos || cut < 2) return;
  std::string dir = chosen.substr(0, cut + 1);
  WinSetDlgItemText(hwnd, kDeskDir.text, dir.c_str());
  for (const DeskPath& p : kDeskFiles) {
    std::string name = ItemText(hwnd, p.text);
    if (name.empty()) continue;
    size_t at = name.find_last_of("\\:");
    std::string base = at == std::string::npos ? name : name.substr(at + 1);
    WinSetDlgItemText(hwnd, p.text, (dir + base).c_str());
  }
}

void ChooseDirectory(HWND hwnd) {
  std::string given = ItemText(hwnd, kDeskDir.text);
  PSZ chosen = nullptr;
  ULONG rc = IniEAGetNorFile(3, 2, &chosen, hwnd, given.empty() ? nullptr : given.c_str());
  if (rc != 0) {
    DeskDefFail(hwnd, rc);
    return;
  }
  if (chosen == nullptr) return;
  std::string dir = chosen;
  IniFree(chosen);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  WinSetDlgItemText(hwnd, kDeskDir.text, dir.c_str());
  ChangeAllPaths(hwnd, dir);
}

void ChooseFile(HWND hwnd, const DeskPath& p) {
  std::string current = ItemText(hwnd, p.text);
  char path[CCHMAXPATH] = "";
  if (current.empty()) {
    std::string dir = ItemText(hwnd, kDeskDir.text);
    if (!dir.empty()) std::snprintf(path, sizeof path, "%s*.cmd", dir.c_str());
  } else {
    std::snprintf(path, sizeof path, "%s", current.c_str());
  }
  LONG got = IniDlgGetFile(hwnd, path, p.setting);
  if (got == -1) {
    DeskDefFail(hwnd, 1);
    return;
  }
  std::string name = path;
  if (got != 0 || SameNoCase(name, current)) return;
  if (name.size() < 4 || !SameNoCase(name.substr(name.size() - 4), ".cmd")) {
    Warn(hwnd, name + " is Invalid, the Extension must be CMD");
    return;
  }
  // The file must be writable; a test file that was not there goes again.
  FILESTATUS3 st;
  bool existed = DosQueryPathInfo(name.c_str(), &st) == NO_ERROR;
  std::FILE* f = PlatFopen(name.c_str(), "a");
  if (f == nullptr) {
    Warn(hwnd, name + " - cannot be opened as an Output file");
    return;
  }
  std::fclose(f);
  if (!existed && DosDelete(name.c_str()) != NO_ERROR) {
    DeskDefFail(hwnd, 1413);
    return;
  }
  WinSetDlgItemText(hwnd, p.text, name.c_str());
  ChangeAllPaths(hwnd, name);
}

// 0 stored; otherwise the dialog has failed.
ULONG DeskDefStore(HWND hwnd) {
  std::string gens = ItemText(hwnd, INI_DESK_GENS);
  LONG n = std::atol(gens.c_str());
  if (n < 0) n = 0;  // a negative or unreadable count keeps no generations
  if (n > 100) n = 100;
  if (n != sDeskMaxGen) {
    if (IniOptnPut(INI_OPTN_DESK_MAXGEN, &n) != 0) return 1;
    sDeskMaxGen = n;
  }
  for (const DeskCheck& c : kDeskChecks) {
    LONG on = Checked(hwnd, c.id) ? 1 : 0;
    if (on == *c.global) continue;
    if (c.id == 3508 && fDeskSysAsk != 1) {
      LONG asked = 1;
      if (IniOptnPut(INI_OPTN_DESK_SYSASK, &asked) != 0) return 1;
      fDeskSysAsk = 1;
    }
    if (IniOptnPut(c.setting, &on) != 0) return 1;
    *c.global = on;
  }
  std::vector<const DeskPath*> paths = {&kDeskDir};
  for (const DeskPath& p : kDeskFiles) paths.push_back(&p);
  for (const DeskPath* p : paths) {
    std::string text = ItemText(hwnd, p->text);
    PSZ old = *p->global;
    if (old != nullptr && SameNoCase(old, text)) continue;
    if (text.empty()) {
      // A missing key counts as deleted.
      char key[INI_OPTN_TEXT];
      if (!IniOptnKeyText(p->setting, key, sizeof key)) return 1445;
      if (IniOptnDeleteAdd(key, nullptr) != 0) return 1;
    } else if (IniOptnPut(p->setting, text.c_str()) != 0) {
      return 1;
    }
    PSZ copy = nullptr;
    if (!text.empty()) {
      copy = IniStrDup(text.c_str(), 1404);
      if (copy == nullptr) return 1404;
    }
    IniFree(old);
    *p->global = copy;
  }
  return 0;
}

// ---- Supplemental Backup Files -----------------------------------------------------

constexpr ULONG INI_SUP_LIST = 10102;

struct SUPDATA {
  LONG lStored;  // entries found in the settings when the dialog opened, plus one
  BOOL fChanged;
  PSZ pszLast;   // the name Add chose last
};

const char* const kSupDefaults[] = {"?:\\CONFIG.SYS", "?:\\AUTOEXEC.BAT", "STARTUP.CMD", "WIN.INI",
                                    "SYSTEM.INI",     "MSD.INI",          "SETUP.INI",   "MOUSE.INI",
                                    "ATM.INI",        "CONTROL.INI",      "PROGMAN.INI"};

char UserDrive() {
  PCSZ user = prfproMain.pszUserName;
  return user != nullptr && user[0] != 0 && user[1] == ':' ? static_cast<char>(std::toupper(user[0])) : 'C';
}

bool FileExists(const std::string& path) {
  FILESTATUS3 st;
  return DosQueryPathInfo(path.c_str(), &st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
}

std::string SupKey(PCSZ base, LONG k) {
  char key[INI_OPTN_TEXT + 8];
  std::snprintf(key, sizeof key, "%s%03ld", base, static_cast<long>(k));
  return key;
}

// A name as the list keeps it: made absolute, so that the backup knows
// its drive.
std::string Absolute(const std::string& name) {
  std::string full;
  if (DosQueryPathFullName(name.c_str(), full) == NO_ERROR && !full.empty()) return full;
  return name;
}

// 0, or 1414 when the search failed otherwise than by not finding it.
ULONG FillDefaults(HWND hwnd, SUPDATA* pd) {
  std::string dpathText;
  PCSZ dpath = DosScanEnv("DPATH", dpathText) == NO_ERROR ? dpathText.c_str() : nullptr;
  for (const char* def : kSupDefaults) {
    std::string name = def;
    if (name[0] == '?') {
      name[0] = UserDrive();
      if (!FileExists(name)) continue;
    } else {
      if (dpath == nullptr) continue;
      std::string found;
      std::string list = dpath;
      size_t start = 0;
      while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        if (dir.back() != '\\') dir += '\\';
        if (FileExists(dir + name)) {
          found = dir + name;
          break;
        }
      }
      if (found.empty()) continue;
      name = found;
    }
    if (IniDeskAddFile(WinWindowFromID(hwnd, INI_SUP_LIST), name.c_str()) != 0) return 1446;
    pd->fChanged = TRUE;
  }
  return 0;
}

ULONG SupInit(HWND hwnd, SUPDATA* pd) {
  char base[INI_OPTN_TEXT] = "";
  if (IniLoadString(INI_STR_SUPLIST, base, sizeof base) == 0) return 1445;
  HWND list = WinWindowFromID(hwnd, INI_SUP_LIST);
  LONG k = 1;
  for (;; ++k) {
    char value[INI_OPTN_TEXT + 8];
    std::snprintf(value, sizeof value, "%s", SupKey(base, k).c_str());
    if (IniOptnGet(0, value, sizeof value) != 0) return 1;
    if (value[0] == 0) break;
    LONG at = LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(value)));
    if (at < 0) return 1446;
  }
  pd->lStored = k;
  if (k == 1) return FillDefaults(hwnd, pd);
  return 0;
}

void SupAdd(HWND hwnd, SUPDATA* pd) {
  char path[CCHMAXPATH] = "";
  if (pd->pszLast != nullptr) std::snprintf(path, sizeof path, "%s", pd->pszLast);
  LONG got = IniDlgGetMultFile(hwnd, path, INI_STR_SUPLIST);
  if (got == -1) {
    IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
    return;
  }
  if (got != 0) return;
  IniFree(pd->pszLast);
  pd->pszLast = IniStrDup(path, 1404);
  std::string name = std::strpbrk(path, "*?") != nullptr ? std::string(path) : Absolute(path);
  if (IniDeskAddFile(WinWindowFromID(hwnd, INI_SUP_LIST), name.c_str()) != 0) {
    IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
    return;
  }
  pd->fChanged = TRUE;
}

void SupDelete(HWND hwnd, SUPDATA* pd) {
  LONG sel = LONGFROMMR(WinSendDlgItemMsg(hwnd, INI_SUP_LIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
  if (sel < 0) return;
  WinSendDlgItemMsg(hwnd, INI_SUP_LIST, LM_DELETEITEM, MPFROMSHORT(static_cast<USHORT>(sel)), MPVOID);
  pd->fChanged = TRUE;
}

// The DOS programs' AUTOEXEC files: every "DOS_AUTOEXEC" setting of the
// program objects, each name bounded by its value.
ULONG SupAddDos(HWND hwnd, SUPDATA* pd) {
  HWND box = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                        const_cast<PSZ>("Adding DOS Autoexec Files"));
  if (box == 0) return 1409;
  HWND list = WinWindowFromID(hwnd, INI_SUP_LIST);
  char autoexec[] = "C:\\AUTOEXEC.BAT";
  autoexec[0] = UserDrive();
  ULONG rc = IniDeskAddFile(list, autoexec);
  ULONG size = 0;
  std::vector<char> keys;
  if (rc == 0 && PrfQueryProfileSize(hiniUser, "PM_Abstract:Objects", nullptr, &size) && size > 0) {
    keys.resize(size);
    if (!PrfQueryProfileData(hiniUser, "PM_Abstract:Objects", nullptr, keys.data(), &size)) rc = 1403;
    keys.resize(size);
  }
  static const char kTag[] = "DOS_AUTOEXEC";
  for (size_t at = 0; rc == 0 && at < keys.size();) {
    size_t end = at;
    while (end < keys.size() && keys[end] != 0) ++end;
    std::string key(keys.data() + at, end - at);
    at = end + 1;
    if (key.empty()) break;
    ULONG vsize = 0;
    if (!PrfQueryProfileSize(hiniUser, "PM_Abstract:Objects", key.c_str(), &vsize)) {
      rc = 1402;
      break;
    }
    if (vsize <= 15) continue;
    std::vector<char> value(vsize);
    if (!PrfQueryProfileData(hiniUser, "PM_Abstract:Objects", key.c_str(), value.data(), &vsize)) {
      rc = 1403;
      break;
    }
    value.resize(vsize);
    for (size_t i = 0; i + 15 < value.size(); ++i) {
      if (std::memcmp(value.data() + i, kTag, sizeof kTag - 1) != 0) continue;
      size_t name = i + 13;
      size_t stop = name;
      while (stop < value.size() && value[stop] != 0) ++stop;
      if (stop == value.size() || stop == name) continue;  // unterminated or empty: not a name
      std::string file(value.data() + name, stop - name);
      if (IniDeskAddFile(list, file.c_str()) != 0) {
        rc = 1446;
        break;
      }
    }
  }
  pd->fChanged = TRUE;
  WinDestroyWindow(box);
  return rc;
}

void SupAddMult(HWND hwnd, SUPDATA* pd) {
  if (!AskYes(hwnd,
              "You must first entry the Path to be used for the search. You can enter more than one Path separated "
              "by a semicolon. If you do not entry anything, the DPATH Environment Variable from the CONFIG.SYS will "
              "be used.\n\nYou will then be asked for the root Filename.  Wildcard characters are allowed, but no "
              "Path information is valid.\n\nDo you want to continue?"))
    return;
  char search[INI_STRING_MAX + 1] = "";
  if (IniDlgGetString(hwnd, 0, search, sizeof search, "Search Path") != 0) return;
  std::string paths = search;
  if (paths.empty()) {
    if (DosScanEnv("DPATH", paths) != NO_ERROR || paths.empty()) return;
  }
  char root[INI_STRING_MAX + 1] = "";
  if (IniDlgGetString(hwnd, 0, root, sizeof root, "Starting Filename") != 0) return;
  HWND list = WinWindowFromID(hwnd, INI_SUP_LIST);
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    std::string dir = paths.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    if (dir.back() != '\\') dir += '\\';
    std::string spec = dir + root;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &hdir, FILE_READONLY | FILE_ARCHIVED, &buf, &count);
    while (rc == NO_ERROR) {
      if (IniDeskAddFile(list, Absolute(dir + buf.achName).c_str()) != 0) {
        DosFindClose(hdir);
        IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
        return;
      }
      pd->fChanged = TRUE;
      count = 1;
      rc = DosFindNext(hdir, &buf, &count);
    }
    DosFindClose(hdir);
    switch (rc) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case 11:  // bad format
      case ERROR_INVALID_DRIVE:
      case ERROR_NO_MORE_FILES:
      case ERROR_NOT_READY:
      case 53:  // bad network path
      case 67:  // bad network name
        break;
      default:
        aprDosErr = rc;
        IniFree(pchErrorText);
        pchErrorText = IniStrDup(spec.c_str(), 1404);
        IniErrorExit(1447, INI_ID_SUPFILE);
        IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
        return;
    }
  }
}

// 1 stored; 0xFFFF failed.
ULONG SupStore(HWND hwnd, SUPDATA* pd) {
  if (!pd->fChanged) return 1;
  char base[INI_OPTN_TEXT] = "";
  if (IniLoadString(INI_STR_SUPLIST, base, sizeof base) == 0) {
    IniErrorExit(1445, INI_ID_SUPFILE);
    return 0xFFFF;
  }
  HWND list = WinWindowFromID(hwnd, INI_SUP_LIST);
  LONG n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  // The new list first, from 001 on; only then the old keys past its end,
  // so that a failed write never leaves a shorter list behind.
  for (LONG i = 0; i < n; ++i) {
    char text[INI_OPTN_TEXT] = "";
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
    if (IniOptnDeleteAdd(SupKey(base, i + 1).c_str(), text) != 0) return 0xFFFF;
  }
  for (LONG k = n + 1; k < pd->lStored; ++k) {
    if (IniOptnDeleteAdd(SupKey(base, k).c_str(), nullptr) != 0) return 0xFFFF;
  }
  if (AskYes(hwnd,
             "You have changed the files that will be included in the Supplemental Backup. The Supplemental Backup "
             "and Restore CMD files should be rebuilt.\n\nWould you like them rebuilt now?")) {
    if (IniDeskBuildSupBackCmd() == -1) return 0xFFFF;
    if (IniDeskBuildSupRestoreCmd() == -1) return 0xFFFF;
  }
  return 1;
}

}  // namespace

ULONG IniDeskAddFile(HWND hwndList, PCSZ pszFile) {
  LONG n = LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
  for (LONG i = 0; i < n; ++i) {
    char text[INI_OPTN_TEXT] = "";
    WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof text), MPFROMP(text));
    if (SameNoCase(text, pszFile)) return 0;
  }
  LONG at = LONGFROMMR(WinSendMsg(hwndList, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(pszFile)));
  if (at < 0) {
    IniErrorExit(1446, INI_ID_ADDFILE);
    return 1446;
  }
  return 0;
}

MRESULT IniDeskDefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT handled;
  bool done;
  WaitPointerMessages(msg, handled, done);
  if (done) return handled;
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      WinSendDlgItemMsg(hwnd, INI_DESK_GENS, EM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
      WinSetDlgItemText(hwnd, INI_DESK_GENS, std::to_string(sDeskMaxGen).c_str());
      for (const DeskCheck& c : kDeskChecks) Check(hwnd, c.id, *c.global == 1);
      WinSetDlgItemText(hwnd, kDeskDir.text, pchDeskDefDirectory ? pchDeskDefDirectory : "");
      for (const DeskPath& p : kDeskFiles) WinSetDlgItemText(hwnd, p.text, *p.global ? *p.global : "");
      return MRFROMLONG(FALSE);
    }
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      if (SHORT2FROMMP(mp1) != BN_CLICKED) break;
      if (id == kDeskDir.chooser) {
        Check(hwnd, id, false);
        ChooseDirectory(hwnd);
        return 0;
      }
      for (const DeskPath& p : kDeskFiles) {
        if (id == p.chooser) {
          Check(hwnd, id, false);
          ChooseFile(hwnd, p);
          return 0;
        }
      }
      break;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
          ULONG rc = DeskDefStore(hwnd);
          if (rc != 0) DeskDefFail(hwnd, rc);
          else IniUtilDismissDlg(hwnd, 1, INI_ID_DESKDEF);
          return 0;
        }
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 0, INI_ID_DESKDEF);
          return 0;
        case 3524:
          WinSetDlgItemText(hwnd, 3521, "");
          return 0;
        case 3525:
          WinSetDlgItemText(hwnd, 3523, "");
          return 0;
      }
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT IniSupFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT handled;
  bool done;
  WaitPointerMessages(msg, handled, done);
  if (done) return handled;
  auto* pd = static_cast<SUPDATA*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      pd = static_cast<SUPDATA*>(IniCalloc(1, sizeof(SUPDATA), 1404));
      if (pd == nullptr) {
        IniErrorExit(1404, INI_ID_SUPFILE);
        IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
        return MRFROMLONG(FALSE);
      }
      WinSetWindowPtr(hwnd, QWL_USER, pd);
      ULONG rc = SupInit(hwnd, pd);
      if (rc != 0) {
        if (rc != 1) IniErrorExit(rc, INI_ID_SUPFILE);
        IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
      }
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
      if (pd == nullptr) break;
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          IniUtilDismissDlg(hwnd, SupStore(hwnd, pd), INI_ID_SUPFILE);
          return 0;
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 2, INI_ID_SUPFILE);
          return 0;
        case 10103:
          SupAdd(hwnd, pd);
          return 0;
        case 10104:
          SupDelete(hwnd, pd);
          return 0;
        case 10105: {
          ULONG rc = SupAddDos(hwnd, pd);
          if (rc != 0) {
            IniErrorExit(rc, INI_ID_SUPFILE);
            IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_SUPFILE);
          }
          return 0;
        }
        case 10106:
          SupAddMult(hwnd, pd);
          return 0;
      }
      return 0;
    case WM_DESTROY:
      if (pd != nullptr) {
        IniFree(pd->pszLast);
        IniFree(pd);
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
      }
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- WPS Registered Class List -----------------------------------------------------

namespace {

constexpr ULONG INI_CLASS_LIST = 12602;
constexpr ULONG INI_CLASS_DEREGISTER = 12603;

void ClassFill(HWND hwnd) {
  WinSendDlgItemMsg(hwnd, INI_CLASS_LIST, LM_DELETEALL, MPVOID, MPVOID);
  for (ULONG mode = 1;; mode = 2) {
    char name[INI_OPTN_TEXT] = "";
    if (IniReturnClassName(name, sizeof name, mode) != 0) {
      IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_CLASSLIST);
      return;
    }
    if (name[0] == 0) break;
    LONG at = LONGFROMMR(
        WinSendDlgItemMsg(hwnd, INI_CLASS_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(name)));
    if (at < 0) {
      IniErrorExit(212, INI_ID_CLASSLIST);
      IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_CLASSLIST);
      return;
    }
  }
  WinSendDlgItemMsg(hwnd, INI_CLASS_LIST, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
}

void ClassDeregister(HWND hwnd) {
  LONG sel = LONGFROMMR(WinSendDlgItemMsg(hwnd, INI_CLASS_LIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
  if (sel < 0) return;
  // Deregistering changes the system profile: refused in Safe Mode.
  if (fSafe) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  char name[INI_OPTN_TEXT] = "";
  WinSendDlgItemMsg(hwnd, INI_CLASS_LIST, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(sel), sizeof name),
                    MPFROMP(name));
  std::string ask = std::string("You are about to Deregister Class ") + name +
                    ", if you Deregister a Critical Class it is possible the WPS will terminate and you will not be "
                    "able to Boot\n\nDo You Still Want to Do This?";
  if (!AskYes(hwnd, ask)) return;
  if (WinDeregisterObjectClass(name)) {
    WinPostMsg(hwnd, INI_MSG_CLASSFILL, MPVOID, MPVOID);
    return;
  }
  ERRORID err = IniReturnPMErr();
  char text[INI_OPTN_TEXT + 80];
  std::snprintf(text, sizeof text, "Deregistration of %s Failed, Error = %X/%X", name,
                static_cast<unsigned>(err & 0xFFFF), static_cast<unsigned>((err >> 16) & 0xFFFF));
  Warn(hwnd, text);
}

}  // namespace

MRESULT IniClassListDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT handled;
  bool done;
  WaitPointerMessages(msg, handled, done);
  if (done) return handled;
  switch (msg) {
    case WM_INITDLG:
      IniDlgInit(hwnd);
      WinPostMsg(hwnd, INI_MSG_CLASSFILL, MPVOID, MPVOID);
      return MRFROMLONG(FALSE);
    case INI_MSG_CLASSFILL:
      ClassFill(hwnd);
      return 0;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case INI_CLASS_DEREGISTER:
          ClassDeregister(hwnd);
          return 0;
        case DID_OK:
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 1, INI_ID_CLASSLIST);
          return 0;
      }
      return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
