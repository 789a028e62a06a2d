// The compare engine: the differences between a source and a target
// profile (or two EA files), as entries of the difference list and lines
// of the compare dialog's list.
//
// Both files are read only. Each is closed with its own EA state, so a
// plain file is never marked as an EA file and an EA file keeps its mark;
// a file that another handle of the program still holds (the shown file,
// or the same file on both sides) is closed without marking, since the
// mark belongs to its last close.
#include "browser/inicomp.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

CompareListEntry* pclMain = nullptr;
LONG sListCurr = 0;
LONG sListMax = 0;
HWND hwndListbox = 0;
HWND hwndComp = 0;

namespace {

constexpr ULONG RTN_ADDITEM = 9;
constexpr ULONG RTN_LOADKEYS = 10;
constexpr ULONG RTN_THREAD = 13;
constexpr ULONG RTN_POSTMSG = 14;

constexpr ULONG ERR_MEMORY = 1002;
constexpr ULONG ERR_READ = 1004;
constexpr ULONG ERR_SEM = 1005;
constexpr ULONG ERR_LINE = 1008;
constexpr ULONG ERR_POST = 1012;
constexpr ULONG ERR_APPLIST = 1013;

constexpr LONG INI_COMP_GROW = 100;
constexpr PCSZ szEAControl = "EA Control";

// The semaphore the worker's line requests wait on (one per run).
HEV hevCompLine = 0;

// One side of the compare.
struct CompSide : CompareFile {
  BYTE* apps = nullptr;
  std::vector<std::string_view> appNames;
  ULONG root = 0;
};

// The names of a name list ("a\0b\0\0"), bounded by the bytes read: a list
// without its final zero ends at the buffer's end.
void IniCompSplit(const BYTE* pb, ULONG cb, std::vector<std::string_view>& names) {
  names.clear();
  const char* p = reinterpret_cast<const char*>(pb);
  ULONG pos = 0;
  while (pos < cb && p[pos] != '\0') {
    ULONG start = pos;
    while (pos < cb && p[pos] != '\0') ++pos;
    names.emplace_back(p + start, pos - start);
    ++pos;
  }
}

// A name from a position on: the whole name when it is shorter.
std::string_view IniCompTail(std::string_view name, ULONG root) {
  return root <= name.size() ? name.substr(root) : std::string_view();
}

// An entry and its line; a failure was reported there.
ULONG IniCompAdd(LONG type, PCSZ pszSourceApp, PCSZ pszSourceKey, PCSZ pszTargetApp, PCSZ pszTargetKey) {
  return IniCompAddItem(type, pszSourceApp, pszSourceKey, pszTargetApp, pszTargetKey) == 0 ? 0 : 1;
}

bool IniCompIsControlKey(std::string_view key) { return key.find(szEAControl) != std::string_view::npos; }

PSZ IniCompDup(std::string_view text) {
  PSZ copy = static_cast<PSZ>(IniMalloc(text.size() + 1, ERR_MEMORY));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void IniCompFreeEntry(CompareListEntry& entry) {
  IniFree(entry.SourceApp);
  IniFree(entry.SourceKey);
  IniFree(entry.TargetApp);
  IniFree(entry.TargetKey);
  entry.SourceApp = entry.SourceKey = entry.TargetApp = entry.TargetKey = nullptr;
}

// Reads the application list of a side; an empty file has none.
ULONG IniCompReadApps(CompSide& side) {
  ULONG size = 0;
  if (!IniQueryProfileSize(side.hini, nullptr, nullptr, &size)) return ERR_READ;
  if (size == 0) return 0;
  side.apps = static_cast<BYTE*>(IniMalloc(size, ERR_MEMORY));
  if (side.apps == nullptr) return 1;
  ULONG read = size;
  if (!PrfQueryProfileData(side.hini, nullptr, nullptr, side.apps, &read)) return ERR_APPLIST;
  IniCompSplit(side.apps, read, side.appNames);
  return 0;
}

// The root length of an EA file: the length of the root name its control
// record names, 0 without one.
ULONG IniCompRootLength(CompSide& side, ULONG* pCode) {
  ULONG size = 0;
  if (!IniQueryProfileSize(side.hini, szEAControl, "Name", &size)) {
    *pCode = ERR_READ;
    return 0;
  }
  return size > 0 ? size - 1 : 0;
}

// A value with its true size, read into a buffer that grows as needed.
ULONG IniCompReadValue(HINI hini, PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>& buffer, ULONG* pSize) {
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, pszKey, &size)) return ERR_READ;
  *pSize = size;
  if (size == 0) return 0;
  if (buffer.size() < size) buffer.resize(size);
  ULONG read = size;
  if (!PrfQueryProfileData(hini, pszApp, pszKey, buffer.data(), &read) || read != size) return ERR_READ;
  return 0;
}

// Compares the keys of one matched application pair.
ULONG IniCompKeys(CompareRequest* pRequest, CompSide& source, CompSide& target, const std::string& srcApp,
                  const std::string& tgtApp) {
  BOOL fEA = pRequest->Kind == 2;
  BYTE* srcKeys = nullptr;
  BYTE* tgtKeys = nullptr;
  ULONG code = 0;
  ULONG cbSrc = IniCompLoadKeys(source.hini, srcApp.c_str(), nullptr, &srcKeys);
  ULONG cbTgt = cbSrc == 0 ? 0 : IniCompLoadKeys(target.hini, tgtApp.c_str(), nullptr, &tgtKeys);
  if (cbSrc == 0 || cbTgt == 0) code = 1;

  std::vector<std::string_view> srcNames, tgtNames;
  if (code == 0) {
    IniCompSplit(srcKeys, cbSrc, srcNames);
    IniCompSplit(tgtKeys, cbTgt, tgtNames);
  }
  std::unordered_map<std::string_view, size_t> tgtIndex;
  tgtIndex.reserve(tgtNames.size());
  for (size_t i = 0; i < tgtNames.size(); ++i) tgtIndex.emplace(tgtNames[i], i);
  std::vector<char> matched(tgtNames.size(), 0);
  std::vector<BYTE> srcValue, tgtValue;
  std::string key;

  for (size_t i = 0; code == 0 && i < srcNames.size(); ++i) {
    if (fEA && IniCompIsControlKey(srcNames[i])) continue;
    if (fESCHit) break;
    key.assign(srcNames[i]);
    auto found = tgtIndex.find(srcNames[i]);
    if (found == tgtIndex.end()) {
      code = IniCompAdd(INI_COMP_KEY_NOT_TARGET, srcApp.c_str(), key.c_str(), tgtApp.c_str(), nullptr);
      continue;
    }
    matched[found->second] = 1;
    if (pRequest->Level != INI_COMP_LEVEL_VALUE) continue;
    ULONG cbSrcValue = 0, cbTgtValue = 0;
    code = IniCompReadValue(source.hini, srcApp.c_str(), key.c_str(), srcValue, &cbSrcValue);
    if (code == 0) code = IniCompReadValue(target.hini, tgtApp.c_str(), key.c_str(), tgtValue, &cbTgtValue);
    if (code != 0) break;
    if (cbSrcValue != cbTgtValue || (cbSrcValue != 0 && std::memcmp(srcValue.data(), tgtValue.data(), cbSrcValue) != 0)) {
      code = IniCompAdd(INI_COMP_UNEQUAL, srcApp.c_str(), key.c_str(), tgtApp.c_str(), key.c_str());
    }
  }
  for (size_t i = 0; code == 0 && i < tgtNames.size(); ++i) {
    if (matched[i] != 0 || (fEA && IniCompIsControlKey(tgtNames[i]))) continue;
    if (fESCHit) break;
    key.assign(tgtNames[i]);
    code = IniCompAdd(INI_COMP_KEY_NOT_SOURCE, srcApp.c_str(), nullptr, tgtApp.c_str(), key.c_str());
  }
  IniFree(srcKeys);
  IniFree(tgtKeys);
  return code;
}

// Steps after both files are open: read, match, list.
ULONG IniCompFiles(CompareRequest* pRequest, CompSide& source, CompSide& target) {
  BOOL fEA = pRequest->Kind == 2;
  ULONG code = IniCompReadApps(source);
  if (code == 0) code = IniCompReadApps(target);
  if (code == 0 && fEA) {
    // Each side's names are matched after that side's own root, so two
    // EA files made from different roots compare by their relative names.
    source.root = IniCompRootLength(source, &code);
    if (code == 0) target.root = IniCompRootLength(target, &code);
  }
  if (code != 0) return code;

  std::unordered_map<std::string_view, size_t> tgtIndex;
  tgtIndex.reserve(target.appNames.size());
  for (size_t i = 0; i < target.appNames.size(); ++i) {
    if (fEA && target.appNames[i] == szEAControl) continue;
    tgtIndex.emplace(IniCompTail(target.appNames[i], target.root), i);
  }
  std::vector<char> matched(target.appNames.size(), 0);
  std::string srcApp, tgtApp;

  for (size_t i = 0; code == 0 && i < source.appNames.size(); ++i) {
    if (fEA && source.appNames[i] == szEAControl) continue;
    if (fESCHit) return 0;
    srcApp.assign(source.appNames[i]);
    auto found = tgtIndex.find(IniCompTail(source.appNames[i], source.root));
    if (found == tgtIndex.end()) {
      code = IniCompAdd(INI_COMP_APP_NOT_TARGET, srcApp.c_str(), nullptr, nullptr, nullptr);
      continue;
    }
    matched[found->second] = 1;
    if (pRequest->Level == INI_COMP_LEVEL_APP) continue;
    tgtApp.assign(target.appNames[found->second]);
    code = IniCompKeys(pRequest, source, target, srcApp, tgtApp);
  }
  for (size_t i = 0; code == 0 && i < target.appNames.size(); ++i) {
    if (matched[i] != 0 || (fEA && target.appNames[i] == szEAControl)) continue;
    if (fESCHit) return 0;
    tgtApp.assign(target.appNames[i]);
    code = IniCompAdd(INI_COMP_APP_NOT_SOURCE, nullptr, nullptr, tgtApp.c_str(), nullptr);
  }
  return code;
}

}  // namespace

// ---- The difference list ---------------------------------------------------------------

std::string IniCompLineText(const CompareListEntry& entry) {
  PCSZ app = entry.Type == INI_COMP_APP_NOT_TARGET ? entry.SourceApp : entry.TargetApp;
  PCSZ key = entry.Type == INI_COMP_KEY_NOT_SOURCE ? entry.TargetKey : entry.SourceKey;
  std::string line;
  switch (entry.Type) {
    case INI_COMP_APP_NOT_TARGET:
    case INI_COMP_APP_NOT_SOURCE:
      line = "App ";
      line += app != nullptr ? app : "";
      line += entry.Type == INI_COMP_APP_NOT_TARGET ? " is Not in the Target File" : " is Not in the Source File";
      break;
    default:
      line = "App/Key ";
      line += app != nullptr ? app : "";
      line += "/";
      line += key != nullptr ? key : "";
      if (entry.Type == INI_COMP_UNEQUAL) {
        line += " are Unequal";
      } else {
        line += entry.Type == INI_COMP_KEY_NOT_TARGET ? " is Not in the Target File" : " is Not in the Source File";
      }
      break;
  }
  return line;
}

void IniCompClearList(BOOL fFree) {
  for (LONG i = 0; i < sListCurr; ++i) IniCompFreeEntry(pclMain[i]);
  sListCurr = 0;
  if (fFree) {
    IniFree(pclMain);
    pclMain = nullptr;
    sListMax = 0;
  }
}

// ---- The engine ------------------------------------------------------------------------

ULONG IniCompAddItem(LONG type, PCSZ pszSourceApp, PCSZ pszSourceKey, PCSZ pszTargetApp, PCSZ pszTargetKey) {
  ULONG code = 0;
  if (sListCurr >= sListMax) {
    LONG newMax = sListMax + INI_COMP_GROW;
    void* grown = IniRealloc(pclMain, sizeof(CompareListEntry) * static_cast<size_t>(newMax), ERR_MEMORY);
    if (grown == nullptr) return 1;
    pclMain = static_cast<CompareListEntry*>(grown);
    sListMax = newMax;
  }
  CompareListEntry& entry = pclMain[sListCurr];
  std::memset(&entry, 0, sizeof entry);
  entry.Index = sListCurr;
  entry.Type = type;
  auto keep = [&code](PSZ* pField, PCSZ psz) {
    if (psz == nullptr || code != 0) return;
    *pField = IniCompDup(psz);
    if (*pField == nullptr) code = 1;
  };
  keep(&entry.SourceApp, pszSourceApp);
  keep(&entry.SourceKey, pszSourceKey);
  keep(&entry.TargetApp, pszTargetApp);
  keep(&entry.TargetKey, pszTargetKey);
  if (code != 0) {
    IniCompFreeEntry(entry);
    return code;
  }
  PCSZ app = type == INI_COMP_APP_NOT_TARGET ? pszSourceApp : pszTargetApp;
  PCSZ key = type == INI_COMP_KEY_NOT_SOURCE ? pszTargetKey : pszSourceKey;
  entry.AppLength = app != nullptr ? static_cast<ULONG>(std::strlen(app)) : 0;
  if (type == INI_COMP_APP_NOT_TARGET || type == INI_COMP_APP_NOT_SOURCE) {
    entry.AppOffset = 4;
  } else {
    entry.AppOffset = 8;
    entry.KeyOffset = 8 + entry.AppLength + 1;
    entry.KeyLength = key != nullptr ? static_cast<ULONG>(std::strlen(key)) : 0;
  }
  ++sListCurr;

  if (hwndComp != 0 && hwndListbox != 0) {
    // The list shows what its fetch buffer can carry; the entry keeps the
    // names whole.
    std::string line = IniCompLineText(entry);
    if (line.size() > INI_COMP_LINE_MAX) line.resize(INI_COMP_LINE_MAX);
    SENDREQUEST request{};
    request.hev = hevCompLine;
    request.hwnd = hwndListbox;
    request.msg = LM_INSERTITEM;
    request.mp1 = MPFROMSHORT(static_cast<USHORT>(LIT_END));
    request.mp2 = MPFROMP(line.data());
    code = hevCompLine == 0 ? ERR_SEM : IniPostCompMsg(&request);
    if (code == 0) {
      SHORT answer = static_cast<SHORT>(request.result);
      if (answer == LIT_MEMERROR || answer == LIT_ERROR) code = ERR_LINE;
    }
  }
  IniErrorExit(code, RTN_ADDITEM);
  return code;
}

ULONG IniCompLoadKeys(HINI hini, PCSZ pszApp, PCSZ pszKey, BYTE** ppBuffer) {
  *ppBuffer = nullptr;
  ULONG code = 0;
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, pszKey, &size)) {
    code = ERR_READ;
  } else if (size == 0) {
    *ppBuffer = static_cast<BYTE*>(IniCalloc(1, 1, ERR_MEMORY));
    if (*ppBuffer == nullptr) code = 1;
    size = 1;
  } else {
    *ppBuffer = static_cast<BYTE*>(IniMalloc(size, ERR_MEMORY));
    if (*ppBuffer == nullptr) {
      code = 1;
    } else {
      ULONG read = size;
      if (!PrfQueryProfileData(hini, pszApp, pszKey, *ppBuffer, &read)) code = ERR_READ;
      size = read;
    }
  }
  IniErrorExit(code, RTN_LOADKEYS);
  if (code != 0) {
    IniFree(*ppBuffer);
    *ppBuffer = nullptr;
    return 0;
  }
  return size;
}

ULONG IniCompOpenFile(CompareFile& file, BOOL fEAHint) {
  if (file.open) return 0;
  file.hini = IniEAOpenPrf(file.name, fEAHint);
  if (file.hini == 0) {
    if (fSysLogErr != 0) return 1;
    if (pchErrorText == nullptr && file.name != nullptr) pchErrorText = IniStrDup(file.name, 0);
    return ERR_READ;
  }
  file.open = true;
  file.fEA = fEANewFile;
  // The main window's handle still holds the file it shows.
  file.keepMark = hiniCurrent != 0 && pchCurrentWindow != nullptr && file.name != nullptr &&
                  PlatPathsEqual(file.name, pchCurrentWindow);
  return 0;
}

ULONG IniCompCloseFile(CompareFile& file) {
  if (!file.open) return 0;
  file.open = false;
  fEANewFile = file.fEA;
  return IniEAClosePrf(file.hini, file.keepMark ? nullptr : file.name) == 0 ? 0 : 1;
}

ULONG IniPostCompMsg(SENDREQUEST* pRequest) {
  return IniPostRequest(hwndComp, INI_MSG_COMP_REQUEST, pRequest, ERR_SEM, ERR_POST, RTN_POSTMSG);
}

ULONG IniCompRun(CompareRequest* pRequest) {
  CompSide source, target;
  source.name = pRequest->Source;
  target.name = pRequest->Target;
  pRequest->Incompatible = 0;
  ULONG code = 0;
  if (hwndComp != 0 && DosCreateEventSem(nullptr, &hevCompLine, 0, TRUE) != NO_ERROR) {
    hevCompLine = 0;
    code = ERR_SEM;
  }
  if (code == 0) code = IniCompOpenFile(source, fEACurrentFile);
  if (code == 0) code = IniCompOpenFile(target, fEACurrentFile);
  if (code == 0) {
    if (source.fEA != target.fEA) {
      pRequest->Incompatible = 1;
    } else {
      pRequest->Kind = source.fEA ? 2 : 1;
      code = IniCompFiles(pRequest, source, target);
    }
  }
  // Both handles on one file: only the last close marks it.
  if (source.open && target.open && PlatPathsEqual(source.name, target.name)) target.keepMark = true;
  ULONG closed = IniCompCloseFile(target);
  if (IniCompCloseFile(source) != 0) closed = 1;
  if (code == 0) code = closed;
  fEANewFile = fEACurrentFile;
  IniFree(source.apps);
  IniFree(target.apps);
  if (hevCompLine != 0) {
    DosCloseEventSem(hevCompLine);
    hevCompLine = 0;
  }
  return code;
}

CompareRequest* pcrCompare = nullptr;

ULONG IniCompPostEnd(ULONG code, ULONG routine) {
  MPARAM mp1 = MPFROMLONG(code & 0xFFFF);
  if (!WinPostMsg(hwndComp, INI_MSG_COMP_ENDED, mp1, MPVOID)) {
    if (code == 0) code = ERR_POST;
    WinSendMsg(hwndComp, INI_MSG_COMP_ENDED, MPFROMLONG(code & 0xFFFF), MPVOID);
  }
  return IniThreadErrorExit(code, routine);
}

void IniCompThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  // The dialog cleared the Escape flag before it started the thread; an
  // Escape pressed since then still counts.
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0) code = pcrCompare != nullptr ? IniCompRun(pcrCompare) : 1;
  IniCompPostEnd(code, RTN_THREAD);
  IniThreadEnd(hab, hmq);
}
