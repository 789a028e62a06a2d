// The write of a compare: the list into a text file, and the differences
// from the source or the target into the Write INI file.
//
// Each difference is copied under the names its entry keeps for the side
// it comes from, never under names cut out of a list line, so a long name
// is written whole and a shortened line can never name another entry.
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/inicomp.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

namespace {

constexpr ULONG RTN_WORKER = 11;
constexpr ULONG RTN_APPKEY = 12;

constexpr ULONG ERR_MEMORY = 1002;
constexpr ULONG ERR_READ = 1004;
constexpr ULONG ERR_SEM = 1005;
constexpr ULONG ERR_WRITE = 1007;
constexpr ULONG ERR_LISTFILE = 1011;

// The largest value a profile holds; a longer one is left out.
constexpr ULONG INI_COMP_VALUE_MAX = 65535;

// The first selected line after line `after` (LIT_FIRST: from the top),
// asked of the dialog's list; LIT_NONE when none is.
ULONG IniWriteNextSelected(HEV hev, LONG after, LONG* pSelected) {
  SENDREQUEST request{};
  request.hev = hev;
  request.hwnd = hwndListbox;
  request.msg = LM_QUERYSELECTION;
  request.mp1 = MPFROMSHORT(static_cast<SHORT>(after));
  ULONG code = IniPostCompMsg(&request);
  *pSelected = static_cast<SHORT>(request.result);
  return code == 0 ? 0 : 1;
}

// Whether entry i is written, and from which side.
bool IniWriteWanted(const CompareListEntry& entry, BOOL fSelected, BOOL* pfSource) {
  BOOL fUseSource = cwoMain.FileToUse == INI_CWRT_SOURCE;
  if (fSelected) {
    switch (entry.Type) {
      case INI_COMP_APP_NOT_SOURCE:
      case INI_COMP_KEY_NOT_SOURCE: *pfSource = FALSE; break;
      case INI_COMP_APP_NOT_TARGET:
      case INI_COMP_KEY_NOT_TARGET: *pfSource = TRUE; break;
      default: *pfSource = fUseSource; break;
    }
    return true;
  }
  *pfSource = fUseSource;
  switch (entry.Type) {
    case INI_COMP_APP_NOT_TARGET: return fUseSource && cwoMain.MissingApps;
    case INI_COMP_APP_NOT_SOURCE: return !fUseSource && cwoMain.MissingApps;
    case INI_COMP_KEY_NOT_TARGET: return fUseSource && cwoMain.MissingKeys;
    case INI_COMP_KEY_NOT_SOURCE: return !fUseSource && cwoMain.MissingKeys;
    default: return cwoMain.UnequalValues != 0;
  }
}

ULONG IniWriteListFile() {
  std::FILE* file = PlatFopen(pchCompListFile, "w");
  if (file == nullptr) {
    if (pchErrorText == nullptr && pchCompListFile != nullptr) pchErrorText = IniStrDup(pchCompListFile, 0);
    return ERR_LISTFILE;
  }
  ULONG code = 0;
  for (LONG i = 0; i < sListCurr && !fESCHit; ++i) {
    if (std::fprintf(file, "%s\n", IniCompLineText(pclMain[i]).c_str()) < 0) {
      code = ERR_LISTFILE;
      break;
    }
  }
  if (std::fclose(file) != 0 && code == 0) code = ERR_LISTFILE;
  return code;
}

ULONG IniWriteIniFile(HEV hev) {
  CompareFile source, target;
  source.name = cwoMain.Source;
  target.name = cwoMain.Target;
  ULONG code = 0;
  // The next selected line at or after the current one; the list is
  // asked again only when the write has passed it.
  LONG selected = -2;
  for (LONG i = 0; code == 0 && i < sListCurr && !fESCHit; ++i) {
    BOOL fSelected = FALSE;
    if (cwoMain.SelectedItems) {
      if (selected == -2 || (selected != LIT_NONE && selected < i)) {
        code = IniWriteNextSelected(hev, i == 0 ? LIT_FIRST : i - 1, &selected);
        if (code != 0) break;
      }
      fSelected = selected == i;
    }
    BOOL fSource = TRUE;
    if (!IniWriteWanted(pclMain[i], fSelected, &fSource)) continue;
    CompareFile& side = fSource ? source : target;
    code = IniCompOpenFile(side, fEANewFile);
    if (code == 0 && IniWriteAppKey(cwoMain.hiniWrite, side.hini, i, fSource) != 0) code = 1;
  }
  fEANewFile = cwoMain.fWriteEA;
  if (IniEAClosePrf(cwoMain.hiniWrite, pchCompWriteFile) != 0 && code == 0) code = 1;
  cwoMain.hiniWrite = 0;
  if (IniCompCloseFile(target) != 0 && code == 0) code = 1;
  if (IniCompCloseFile(source) != 0 && code == 0) code = 1;
  fEANewFile = fEACurrentFile;
  return code;
}

// One value into the Write INI file: a value too long for a profile is
// left out; an empty value is written empty.
ULONG IniWriteValue(HINI hiniWrite, HINI hiniFrom, PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>& buffer) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(hiniFrom, pszApp, pszKey, &size)) {
    // A key that has gone since the compare has nothing to write.
    return IniQueryProfileSize(hiniFrom, pszApp, pszKey, &size) ? 0 : ERR_READ;
  }
  if (size > INI_COMP_VALUE_MAX) return 0;
  static const BYTE zero = 0;
  const void* data = &zero;
  if (size > 0) {
    if (buffer.size() < size) buffer.resize(size);
    ULONG read = size;
    if (!PrfQueryProfileData(hiniFrom, pszApp, pszKey, buffer.data(), &read) || read != size) return ERR_READ;
    data = buffer.data();
  }
  if (!IniWriteProfileData(hiniWrite, pszApp, pszKey, data, size) && size != 0) return ERR_WRITE;
  return 0;
}

}  // namespace

ULONG IniWriteAppKey(HINI hiniWrite, HINI hiniFrom, LONG index, BOOL fSource) {
  ULONG code = 0;
  if (index < 0 || index >= sListCurr) return 0;
  const CompareListEntry& entry = pclMain[index];
  PCSZ app = fSource ? entry.SourceApp : entry.TargetApp;
  PCSZ key = fSource ? entry.SourceKey : entry.TargetKey;
  BOOL fKey = entry.Type >= INI_COMP_KEY_NOT_TARGET;
  std::vector<BYTE> buffer;
  if (app == nullptr || (fKey && key == nullptr)) {
    // The side named has no such entry: nothing to copy.
  } else if (fKey) {
    code = IniWriteValue(hiniWrite, hiniFrom, app, key, buffer);
  } else {
    BYTE* keys = nullptr;
    ULONG size = 0;
    if (!IniQueryProfileSize(hiniFrom, app, nullptr, &size)) {
      code = ERR_READ;
    } else if (size > 0) {
      keys = static_cast<BYTE*>(IniMalloc(size, ERR_MEMORY));
      ULONG read = size;
      if (keys == nullptr) {
        code = 1;
      } else if (!PrfQueryProfileData(hiniFrom, app, nullptr, keys, &read)) {
        code = ERR_READ;
      } else {
        const char* p = reinterpret_cast<const char*>(keys);
        ULONG pos = 0;
        while (code == 0 && pos < read && p[pos] != '\0') {
          size_t length = strnlen(p + pos, read - pos);
          if (pos + length >= read) break;  // a list without its zero ends here
          code = IniWriteValue(hiniWrite, hiniFrom, app, p + pos, buffer);
          pos += static_cast<ULONG>(length) + 1;
        }
      }
    }
    IniFree(keys);
  }
  IniErrorExit(code, RTN_APPKEY);
  return code;
}

void IniWriteThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  HEV hev = 0;
  ULONG code = 0;
  if (DosCreateEventSem(nullptr, &hev, 0, TRUE) != NO_ERROR) {
    hev = 0;
    code = ERR_SEM;
  }
  if (code == 0 && IniThreadInit(&hab, &hmq) != 0) code = 1;
  if (code == 0 && cwoMain.WriteListbox && cwoMain.fListChosen) code = IniWriteListFile();
  if (cwoMain.hiniWrite != 0) {
    // Safe Mode writes no profile: the options never open one there, and
    // one that is open is only closed.
    if (code == 0 && !fSafe) {
      code = IniWriteIniFile(hev);
    } else {
      fEANewFile = cwoMain.fWriteEA;
      IniEAClosePrf(cwoMain.hiniWrite, pchCompWriteFile);
      fEANewFile = fEACurrentFile;
      cwoMain.hiniWrite = 0;
    }
  }
  cwoMain.fListChosen = FALSE;
  if (hev != 0 && DosCloseEventSem(hev) != NO_ERROR && code == 0) code = ERR_SEM;
  IniCompPostEnd(code, RTN_WORKER);
  IniThreadEnd(hab, hmq);
}
