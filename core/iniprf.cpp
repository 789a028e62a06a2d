// Profile access of the main program: the open that maps the live pair to
// its fixed handles, the close, the live pair's names, the one write path,
// and the write-back of an edited value.
#include "core/iniprf.h"

#include <cstdio>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>

#include "core/inicommn.h"
#include "core/inicond.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniutil.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

std::atomic<BOOL> fAlreadyDone{FALSE};
std::atomic<BOOL> fIniDiagnosticMode{FALSE};
FILE* pfRepLog = nullptr;
FILE* pfEALog = nullptr;
FILE* pfWPSLog = nullptr;
BOOL fIniUpdate = FALSE;
PSZ pchMLEAppSelect = nullptr;
PSZ pchMLEKeySelect = nullptr;
PSZ pchMLEBuffer = nullptr;
ULONG ulMLEBufferLength = 0;
std::atomic<LONG> sIniNoFixOffer{0};

namespace {

// The longest error line a log takes; details are added only below it.
constexpr size_t INI_LOG_LINE_MAX = 360;
// A failed value is dumped with this many of its first bytes at most.
constexpr ULONG INI_LOG_DUMP_MAX = 50;
constexpr int INI_DIAG_RETRIES = 3;

constexpr char szFixOffer[] =
    "An attempt to write to an INI file has failed.\n\nIt appears that your OS2.INI and OS2SYS.INI "
    "files cannot be written to.\n\nWould you like it fixed?\n\nThe fix will reset the WPS and take a "
    "minute or so.\n\n";

// OS/2 file names compare without regard to case; the layer decides when
// two names are the same file.
BOOL IniSameFileName(PCSZ a, PCSZ b) { return a != nullptr && b != nullptr && PlatPathsEqual(a, b); }

// Logs one failed attempt into one log. FALSE when the log cannot be written.
BOOL IniLogWriteFailure(FILE* pfLog, int attempt, ERRORID err, PCSZ pszApp, PCSZ pszKey, const void* pData,
                        ULONG ulLength) {
  char head[100];
  std::snprintf(head, sizeof head, "INI File Write Error Number %d PMError=%X/%X Length=%u", attempt,
                static_cast<unsigned>(ERRORIDERROR(err)), static_cast<unsigned>(ERRORIDSEV(err)),
                static_cast<unsigned>(ulLength));
  std::string line = head;
  // Only the first two attempts carry details; the retries of diagnostic
  // mode would repeat them.
  if (attempt < 2) {
    if (pszApp != nullptr) {
      if (std::strlen(pszApp) + line.size() + 6 < INI_LOG_LINE_MAX) line += std::string("\nApp=") + pszApp;
    } else if (line.size() + 13 < INI_LOG_LINE_MAX) {
      line += "\nApp is NULL";
    }
    if (pszKey != nullptr) {
      if (std::strlen(pszKey) + line.size() + 6 < INI_LOG_LINE_MAX) line += std::string(" Key=") + pszKey;
    } else if (line.size() + 13 < INI_LOG_LINE_MAX) {
      line += " Key is NULL";
    }
    if (pData != nullptr) {
      IniHexDump("Key Value for Below", pData, ulLength < INI_LOG_DUMP_MAX ? ulLength : INI_LOG_DUMP_MAX, pfLog);
    } else if (line.size() + 15 < INI_LOG_LINE_MAX) {
      line += " Value is NULL";
    }
  }
  return IniLogLine(line.c_str(), pfLog) == 0;
}

}  // namespace

HINI IniOpenPrf(PCSZ pszFileName) {
  if (pszFileName == nullptr) return 0;
  if (IniSameFileName(pszFileName, prfproMain.pszUserName)) return HINI_USERPROFILE;
  if (IniSameFileName(pszFileName, prfproMain.pszSysName)) return HINI_SYSTEMPROFILE;
  HINI hini = PrfOpenProfile(habMain, pszFileName);
  if (hini == 0) return 0;
  // A file that opens but cannot list its applications is no usable profile.
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, nullptr, nullptr, &size)) {
    IniClosePrf(hini);
    return 0;
  }
  return hini;
}

ULONG IniClosePrf(HINI hini) {
  ULONG code = 0;
  if (hini != 0 && hini != HINI_USERPROFILE && hini != HINI_SYSTEMPROFILE && !PrfCloseProfile(hini)) code = 701;
  IniErrorExit(code, 53);
  return code;
}

ULONG IniGetUserSystem() {
  ULONG code = 0;
  IniFree(prfproMain.pszUserName);
  IniFree(prfproMain.pszSysName);
  prfproMain = PRFPROFILE{0, nullptr, 0, nullptr};

  PRFPROFILE lengths{0, nullptr, 0, nullptr};
  if (!PrfQueryProfile(habMain, &lengths)) {
    code = 702;
  } else {
    PRFPROFILE names{lengths.cchUserName + 5, nullptr, lengths.cchSysName + 5, nullptr};
    names.pszUserName = static_cast<PSZ>(IniCalloc(1, names.cchUserName, 705));
    names.pszSysName = names.pszUserName ? static_cast<PSZ>(IniCalloc(1, names.cchSysName, 705)) : nullptr;
    if (names.pszUserName == nullptr || names.pszSysName == nullptr) {
      IniFree(names.pszUserName);
      code = 1;
    } else {
      prfproMain = names;
      if (!PrfQueryProfile(habMain, &prfproMain)) code = 702;
    }
  }
  IniErrorExit(code, 56);
  return code;
}

BOOL IniWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG ulLength) {
  BOOL fOffered = FALSE;
  int attempt = 0;
  for (;;) {
    if (PrfWriteProfileData(hini, pszApp, pszKey, pData, ulLength)) {
      if (hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) fAlreadyDone = TRUE;
      return TRUE;
    }
    // The live pair may have been left read-only; the window thread offers
    // once per run to reset it. Workers only log and retry.
    BOOL fLive = hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE;
    if (fLive && !fOffered && attempt == 0 && !fAlreadyDone && sIniNoFixOffer == 0 &&
        IniQueryThreadId() == ulMainThread) {
      fAlreadyDone = TRUE;
      fOffered = TRUE;
      ULONG answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szFixOffer, pchIniClass, 0,
                                   MB_YESNO | MB_QUERY | MB_MOVEABLE);
      if (answer != MBID_NO) {
        if (IniCondenseFile(48, 0, 2, 1) != 0) return FALSE;
        continue;
      }
    }
    ERRORID err = IniReturnPMErr();
    for (FILE* pfLog : {pfRepLog, pfEALog, pfWPSLog}) {
      if (pfLog != nullptr && !IniLogWriteFailure(pfLog, attempt, err, pszApp, pszKey, pData, ulLength)) {
        return FALSE;
      }
    }
    if (!fIniDiagnosticMode || attempt >= INI_DIAG_RETRIES) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++attempt;
  }
}

ULONG IniUpdatePrf(ULONG ulAsk) {
  ULONG code = 0;
  if (!fIniUpdate) {
    IniErrorExit(0, 54);
    return 0;
  }
  fIniUpdate = FALSE;
  if (hiniCurrent == 0) {
    IniErrorExit(0, 54);
    return 0;
  }
  if (ulAsk == 1 && fOptionAskChg == 1) {
    static const char szFormat[] =
        "The following Application pair have been changed, do you want the INI file updated?\n%s\n%s";
    PCSZ app = pchMLEAppSelect ? pchMLEAppSelect : "";
    PCSZ key = pchMLEKeySelect ? pchMLEKeySelect : "";
    size_t size = sizeof szFormat + std::strlen(app) + std::strlen(key);
    PSZ question = static_cast<PSZ>(IniMalloc(size, 705));
    if (question == nullptr) {
      IniErrorExit(1, 54);
      return 1;
    }
    std::snprintf(question, size, szFormat, app, key);
    ULONG answer = WinMessageBox(HWND_DESKTOP, hwndMain, question, pchMainClass, 0,
                                 MB_OKCANCEL | MB_QUERY | MB_MOVEABLE);
    IniFree(question);
    if (answer == MBID_CANCEL) {
      // The edit is dropped; the caller goes on.
      IniErrorExit(0, 54);
      return 0;
    }
  }
  if (fSafe) {
    IniErrorExit(0, 54);
    return 0;
  }
  if (!IniWriteProfileData(hiniCurrent, pchMLEAppSelect, pchMLEKeySelect, pchMLEBuffer, ulMLEBufferLength)) {
    code = 704;
  }
  IniErrorExit(code, 54);
  return code;
}

// ---- Settings store -------------------------------------------------------------

BOOL IniOptnKeyText(ULONG id, PSZ pszBuffer, ULONG cbBuffer) {
  // An empty text is no key: nothing is stored under an empty name.
  return id != 0 && IniLoadString(id, pszBuffer, cbBuffer) > 0;
}

ULONG IniOptnGet(ULONG id, PVOID pBuffer, ULONG cbBuffer) {
  ULONG code = 0;
  char key[INI_OPTN_TEXT];
  LONG lDefault = 0;
  if (id == 0) {
    // The caller's buffer holds the key and receives the value.
    std::snprintf(key, sizeof key, "%s", static_cast<PCSZ>(pBuffer));
  } else if (!IniOptnKeyText(id, key, sizeof key)) {
    code = 301;
  }
  if (code == 0 && id != 0 && IniOptnIsValue(id, &lDefault)) {
    // A value stored shorter than 4 bytes reads zero-extended; a longer
    // one reads as its first 4 bytes.
    BYTE value[4] = {0, 0, 0, 0};
    ULONG cb = sizeof value;
    if (PrfQueryProfileData(hiniVeltrane, pchIniClass, key, value, &cb)) {
      std::memcpy(pBuffer, value, sizeof value);
    } else if (IniOptnPut(id, &lDefault) != 0) {
      code = id == 1 ? 303 : 302;
    } else {
      std::memcpy(pBuffer, &lDefault, sizeof lDefault);
    }
  } else if (code == 0) {
    PSZ text = static_cast<PSZ>(pBuffer);
    if (cbBuffer > 0) {
      text[0] = '\0';
      PrfQueryProfileString(hiniVeltrane, pchIniClass, key, "error", text, cbBuffer);
      // A missing key reads as the default "error"; a stored text that
      // happens to begin so reads as empty too.
      if (std::strncmp(text, "error", 5) == 0) text[0] = '\0';
    }
  }
  IniErrorExit(code, 50);
  return code == 0 ? 0 : 1;
}

ULONG IniOptnPut(ULONG id, const void* pData) {
  if (fSafe) {
    IniErrorExit(0, 51);
    return 0;
  }
  ULONG code = 0;
  char key[INI_OPTN_TEXT];
  if (!IniOptnKeyText(id, key, sizeof key)) {
    code = 305;
  } else {
    // A settings write never starts the profile reset.
    ++sIniNoFixOffer;
    if (IniOptnIsValue(id, nullptr)) {
      if (!IniWriteProfileData(hiniVeltrane, pchIniClass, key, pData, 4)) code = id == 1 ? 307 : 306;
    } else {
      PCSZ text = static_cast<PCSZ>(pData);
      ULONG length = text ? static_cast<ULONG>(std::strlen(text) + 1) : 0;
      if (!IniWriteProfileData(hiniVeltrane, pchIniClass, key, text, length)) code = 308;
    }
    --sIniNoFixOffer;
  }
  IniErrorExit(code, 51);
  return code == 0 ? 0 : 1;
}

ULONG IniOptnDeleteAdd(PCSZ pszKey, PCSZ pszText) {
  ULONG code = 0;
  if (!fSafe && !PrfWriteProfileString(hiniVeltrane, pchIniClass, pszKey, pszText) && !IniCheckPMERR()) {
    code = 309;
  }
  IniErrorExit(code, 52);
  return code == 0 ? 0 : 1;
}
