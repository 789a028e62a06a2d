// The size worker. It reads only name lists and size queries through the
// profile interface, so it never holds a value in memory and never looks
// at the file itself. One size run at a time: while it runs the worker
// count keeps the user's commands away, and the request belongs to the
// worker from its start until the window receives WM_USER+8.
#include "browser/inisize.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "browser/inidisp.h"
#include "browser/inigroup.h"
#include "core/inicommn.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniutil.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

namespace {

constexpr ULONG INI_ROUTINE_START = 92;
constexpr ULONG INI_ROUTINE_APP = 93;
constexpr ULONG INI_ROUTINE_THREAD = 109;

// A zero-separated name list. FALSE with *pulCode 703 (size), 702 (read)
// or 1 (memory, reported by the allocator with 605).
BOOL IniCalcNames(HINI hini, PCSZ pszApp, std::vector<std::string>& names, ULONG* pulCode) {
  names.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, nullptr, &size)) {
    *pulCode = 703;
    return FALSE;
  }
  if (size == 0) return TRUE;
  char* buffer = static_cast<char*>(IniMalloc(size, 605));
  if (buffer == nullptr) {
    *pulCode = 1;
    return FALSE;
  }
  ULONG got = size;
  BOOL read = PrfQueryProfileData(hini, pszApp, nullptr, buffer, &got);
  if (read) {
    if (got > size) got = size;
    ULONG pos = 0;
    while (pos < got && buffer[pos] != '\0') {
      const void* end = std::memchr(buffer + pos, '\0', got - pos);
      ULONG len = end != nullptr ? static_cast<ULONG>(static_cast<const char*>(end) - (buffer + pos)) : got - pos;
      names.emplace_back(buffer + pos, len);
      pos += len + 1;
    }
  }
  IniFree(buffer);
  if (!read) *pulCode = 702;
  return read;
}

// A text value of the groups application (up to its first zero).
ULONG IniCalcGroupValue(PCSZ pszKey, std::string& value, ULONG* pulSize) {
  value.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, INI_GROUPS_APP, pszKey, &size)) return 703;
  *pulSize = size;
  if (size == 0) return 0;
  char* buffer = static_cast<char*>(IniMalloc(size, 605));
  if (buffer == nullptr) return 1;
  ULONG got = size;
  BOOL read = PrfQueryProfileData(hiniCurrent, INI_GROUPS_APP, pszKey, buffer, &got);
  if (read) value.assign(buffer, strnlen(buffer, got < size ? got : size));
  IniFree(buffer);
  return read ? 0 : 702;
}

void IniCalcAppend(OPREQUEST* pRequest, const std::string& text) {
  // The subject is cut to the request's text; the names it is built
  // from stay whole for the sizing itself.
  size_t used = std::strlen(pRequest->Text);
  std::snprintf(pRequest->Text + used, sizeof pRequest->Text - used, "%s", text.c_str());
}

// The items of one group (pszGroup) or of all groups (NULL).
ULONG IniCalcGroups(PCSZ pszGroup, ULONG* pulSize) {
  ULONG code = 0;
  std::vector<std::string> keys;
  if (!IniCalcNames(hiniCurrent, INI_GROUPS_APP, keys, &code)) return code;
  // An application in several groups counts once, whatever its numbers.
  std::set<std::string> counted;
  for (const std::string& key : keys) {
    if (key.compare(0, 4, "Item") != 0) continue;
    if (pszGroup != nullptr && !IniGroupIsItemOf(key.c_str(), pszGroup)) continue;
    std::string app;
    ULONG size = 0;
    code = IniCalcGroupValue(key.c_str(), app, &size);
    if (code != 0) return code;
    if (size == 0) return 1;
    if (pszGroup == nullptr && !counted.insert(app).second) continue;
    if (IniCalcAppSize(app.c_str(), pulSize, hiniCurrent) != 0) return 1;
    if (fESCHit) return 0;
  }
  return 0;
}

ULONG IniCalcRun(OPREQUEST* pRequest) {
  pRequest->Text[0] = '\0';
  IniCalcAppend(pRequest, "The Calculated Size for\n");
  // Cleared once for the run, so that an Escape between two applications
  // ends it as well as one during an application.
  fESCHit = FALSE;
  ULONG size = IniCalcStartSize(fFileType);
  ULONG code = 0;
  if (pRequest->Application == 1) {
    PCSZ app = pchAppSelect != nullptr ? pchAppSelect : "";
    IniCalcAppend(pRequest, std::string("The Application ") + app);
    if (app[0] != '\0' && IniCalcAppSize(app, &size, hiniCurrent) != 0) code = 1;
  } else if (pRequest->EntireFile == 1) {
    HINI hini = hiniCurrent;
    if (pRequest->hiniSize == 0) {
      IniCalcAppend(pRequest, "The Entire File");
    } else if (pRequest->hiniSize == HINI_SYSTEMPROFILE) {
      hini = HINI_SYSTEMPROFILE;
      IniCalcAppend(pRequest, "The System INI File");
    } else {
      hini = pRequest->hiniSize;
      IniCalcAppend(pRequest, "The User INI File");
    }
    std::vector<std::string> apps;
    if (!IniCalcNames(hini, nullptr, apps, &code)) {
      // reported below
    } else {
      for (const std::string& app : apps) {
        if (IniCalcAppSize(app.c_str(), &size, hini) != 0) {
          code = 1;
          break;
        }
        if (fESCHit) break;
      }
    }
  } else if (pRequest->AllGroups == 1) {
    IniCalcAppend(pRequest, "All Groups");
    code = IniCalcGroups(nullptr, &size);
  } else {
    char key[32];
    std::snprintf(key, sizeof key, "Group%03ld", static_cast<long>(pRequest->Group));
    std::string name;
    ULONG stored = 0;
    code = pRequest->Group < 0 ? 702 : IniCalcGroupValue(key, name, &stored);
    if (code == 0 && stored == 0) code = 702;  // no such group
    if (code == 0) {
      IniCalcAppend(pRequest, "The Group " + name);
      code = IniCalcGroups(name.c_str(), &size);
    }
  }
  if (code == 0) pRequest->Size = size;
  return code;
}

}  // namespace

ULONG IniCalcAppSize(PCSZ pszApp, ULONG* pulSize, HINI hini) {
  ULONG code = 0;
  std::vector<std::string> keys;
  if (pszApp == nullptr || !IniCalcNames(hini, pszApp, keys, &code) || keys.empty()) {
    if (code > 1) IniErrorExit(code, INI_ROUTINE_APP);
    return code == 0 ? 0 : 1;
  }
  ULONG size = *pulSize + IniCalcAppBytes(static_cast<ULONG>(std::strlen(pszApp)));
  for (const std::string& key : keys) {
    if (fESCHit) break;
    ULONG value = 0;
    if (!IniQueryProfileSize(hini, pszApp, key.c_str(), &value)) {
      code = 703;
      break;
    }
    size += IniCalcKeyBytes(fFileType, static_cast<ULONG>(key.size()), value);
  }
  *pulSize = size;
  IniErrorExit(code, INI_ROUTINE_APP);
  return code == 0 ? 0 : 1;
}

void IniCalcThread(ULONG ulTicket) {
  OPREQUEST* pRequest = static_cast<OPREQUEST*>(IniUtilRedeem(ulTicket));
  HAB hab = 0;
  HMQ hmq = 0;
  BOOL init = IniThreadInit(&hab, &hmq) == 0;
  ULONG result = 1;
  if (init && pRequest != nullptr) result = IniCalcRun(pRequest);
  HWND target = hwndPost != 0 ? hwndPost : hwndMain;
  // The window gives back the box, the pointer and the count when it gets
  // the end; a full queue gets it sent instead, and a window that is gone
  // leaves the worker to give them back itself.
  MPARAM mp1 = MPFROMSHORT(static_cast<USHORT>(result));
  if (!WinPostMsg(target, INI_MSG_SIZERESULT, mp1, MPFROMP(pRequest))) {
    result = 625;
    if (!WinIsWindow(hab, target)) {
      if (pRequest != nullptr && pRequest->hwndWorking != 0) WinDestroyWindow(pRequest->hwndWorking);
      IniFree(pRequest);
      LONG count = sThreadCount.load();
      while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
      }
    } else {
      WinSendMsg(target, INI_MSG_SIZERESULT, MPFROMSHORT(static_cast<USHORT>(result)), MPFROMP(pRequest));
    }
  }
  IniThreadErrorExit(result, INI_ROUTINE_THREAD);
  if (init) IniThreadEnd(hab, hmq);
}

ULONG IniCalcSize(OPREQUEST* pRequest) {
  ULONG code = 0;
  pRequest->hwndWorking = 0;
  if (fOptionDispSize == 1) {
    pRequest->hwndWorking = WinLoadDlg(HWND_DESKTOP, hwndMain, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                                       const_cast<char*>("Calculating Size"));
    if (pRequest->hwndWorking == 0) code = 609;
  }
  if (code == 0 && IniUtilSetWaitPointer() != 0) code = 1;
  if (code == 0) {
    ++sThreadCount;
    ULONG ticket = IniUtilTicket(pRequest);
    TID tid = 0;
    if (DosCreateThread(&tid, IniCalcThread, ticket, CREATE_READY, INI_SIZE_STACK) != NO_ERROR) {
      IniUtilRedeem(ticket);
      --sThreadCount;
      code = 614;
    }
  }
  // A start that failed leaves nothing behind: no box, no wait pointer,
  // no count, so the window goes back to idle at once.
  if (code != 0) {
    if (pRequest->hwndWorking != 0) WinDestroyWindow(pRequest->hwndWorking);
    pRequest->hwndWorking = 0;
    IniUtilResetPointer();
  }
  IniErrorExit(code, INI_ROUTINE_START);
  return code;
}
