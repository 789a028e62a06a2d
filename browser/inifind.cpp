// Find: the dialog, the thread, and the searches of names and values.
//
// The find thread never touches a window: it reads the lists and makes
// every selection through requests that the window thread performs, so
// the panes, the selections and their globals show each hit exactly as a
// user's own selection would. After a selection it waits for the fill
// that the selection started, so that it searches what the panes show.
#include "browser/inifind.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "browser/inipos.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inicommn.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

FINDCTL fcMain[INI_FIND_KINDS] = {};
std::atomic<BOOL> fFindInProgress{FALSE};
HWND hwndFind = 0;
LONG sLastFindKind = -1;

namespace {

constexpr ULONG INI_ROUTINE_DOFIND = 37;
constexpr ULONG INI_ROUTINE_KEYVAL = 38;
constexpr ULONG INI_FIND_STACK = 180000;
constexpr ULONG INI_MSG_FINDENDED = WM_USER + 17;
constexpr ULONG INI_MSG_SHOWTEXT = WM_USER + 15;
constexpr ULONG INI_FIND_TEXT = sizeof(FINDCTL::Text);

// Items of dialog 1401.
constexpr ULONG INI_ID_FIND_TEXT = 1402;
constexpr ULONG INI_ID_FIND_CASE = 1403;
constexpr ULONG INI_ID_FIND_GLOBAL = 1404;
constexpr ULONG INI_ID_FIND_ASCII = 1405;
constexpr ULONG INI_ID_FIND_HEX = 1406;
constexpr ULONG INI_ID_FIND_START = 1407;  // Beginning, then Current Position and Repeat Last Find

constexpr PCSZ kKindTitles[INI_FIND_KINDS] = {"Application Names",          "Current Key Names",
                                              "Current Key Values",         "Current Application Values",
                                              "All Key Names",              "All Key Values"};

// The kind the running thread serves, and whether a Repeat still owes its
// one step past the previous hit: only the first value searched takes it,
// so every further value is searched from its first byte.
LONG sFindKind = 0;
BOOL fFindStep = FALSE;

BOOL IniFindPrintable(BYTE b) { return b >= 0x20 && b <= 0x7E; }

BYTE IniFindUpper(BYTE b) { return b >= 'a' && b <= 'z' ? static_cast<BYTE>(b - 'a' + 'A') : b; }

// ---- Requests to the window thread -----------------------------------------------

// One find's state on its thread: the request record of its window work
// and the first code that ends it.
struct FINDRUN {
  SENDREQUEST req{};
  ULONG code = 0;
  BOOL cancelled = FALSE;
};

LONG IniFindSend(FINDRUN* pRun, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pRun->req.hwnd = hwnd;
  pRun->req.msg = msg;
  pRun->req.mp1 = mp1;
  pRun->req.mp2 = mp2;
  pRun->req.result = 0;
  // The request reports its own failure.
  if (IniPostListboxMsg(&pRun->req) != 0) {
    if (pRun->code == 0) pRun->code = 1;
    return 0;
  }
  return static_cast<LONG>(pRun->req.result);
}

BOOL IniFindFailed(FINDRUN* pRun, ULONG code) {
  if (pRun->code == 0) pRun->code = code;
  return FALSE;
}

LONG IniFindSelection(FINDRUN* pRun, HWND hwndList) {
  return static_cast<SHORT>(IniFindSend(pRun, hwndList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
}

LONG IniFindCount(FINDRUN* pRun, HWND hwndList) {
  return static_cast<SHORT>(IniFindSend(pRun, hwndList, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
}

BOOL IniFindItemText(FINDRUN* pRun, HWND hwndList, LONG index, std::string* pText) {
  LONG len = IniFindSend(pRun, hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID);
  if (pRun->code != 0 || len < 0) return FALSE;
  std::vector<char> buffer(static_cast<size_t>(len) + 1, '\0');
  IniFindSend(pRun, hwndList, LM_QUERYITEMTEXT,
              MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(std::min<LONG>(len + 1, 0xFFFF))),
              MPFROMP(buffer.data()));
  if (pRun->code != 0) return FALSE;
  pText->assign(buffer.data());
  return TRUE;
}

// Selects a list item as a user would, and waits for the fill that the
// selection starts. An item already selected starts no fill.
BOOL IniFindSelect(FINDRUN* pRun, HWND hwndList, LONG index, HEV hevFill, ULONG codeFail) {
  LONG current = IniFindSelection(pRun, hwndList);
  if (pRun->code != 0) return FALSE;
  if (current == index) return TRUE;
  ULONG posts = 0;
  // A semaphore already reset is as good as one reset now.
  if (hevFill != 0) DosResetEventSem(hevFill, &posts);
  fThreadOkay = TRUE;
  LONG done = IniFindSend(pRun, hwndList, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(index)), MPFROMLONG(TRUE));
  fThreadOkay = FALSE;
  if (pRun->code != 0) return FALSE;
  if (!done) return IniFindFailed(pRun, codeFail);
  if (hevFill != 0 && DosWaitEventSem(hevFill, SEM_INDEFINITE_WAIT) != NO_ERROR) return IniFindFailed(pRun, 808);
  return TRUE;
}

// ---- Searches -------------------------------------------------------------------------

BOOL IniFindNameHas(const std::string& name, const FINDCTL& fc) {
  if (fc.Length == 0 || std::memchr(fc.Text, 0, fc.Length) != nullptr) return FALSE;
  std::string text(reinterpret_cast<const char*>(fc.Text), fc.Length);
  if (fc.Case) return name.find(text) != std::string::npos;
  std::string upperName = name;
  for (char& ch : upperName) ch = static_cast<char>(IniFindUpper(static_cast<BYTE>(ch)));
  for (char& ch : text) ch = static_cast<char>(IniFindUpper(static_cast<BYTE>(ch)));
  return upperName.find(text) != std::string::npos;
}

// The list's string search for the text, after index *psSel (-1: from
// the first item), without wrapping to the list's start. A hit is
// selected.
BOOL IniFindNameInList(FINDRUN* pRun, HWND hwndList, LONG* psSel, HEV hevFill) {
  FINDCTL& fc = fcMain[sFindKind];
  // A terminated copy: the text may fill its field, and a zero byte in it
  // can be part of no name.
  if (fc.Length == 0 || std::memchr(fc.Text, 0, fc.Length) != nullptr) return FALSE;
  std::string text(reinterpret_cast<const char*>(fc.Text), fc.Length);
  LONG count = IniFindCount(pRun, hwndList);
  if (pRun->code != 0) return FALSE;
  LONG start = *psSel < 0 ? LIT_FIRST : *psSel;
  if (start >= count) return FALSE;
  USHORT flags = LSS_SUBSTRING | (fc.Case ? LSS_CASESENSITIVE : 0);
  LONG hit = IniFindSend(pRun, hwndList, LM_SEARCHSTRING, MPFROM2SHORT(flags, static_cast<USHORT>(start)),
                         MPFROMP(text.c_str()));
  if (pRun->code != 0) return FALSE;
  if (hit == LIT_ERROR) return IniFindFailed(pRun, 803);
  if (hit < 0 || (start >= 0 && hit <= start)) return FALSE;
  fc.Found = 1;
  *psSel = hit;
  return IniFindSelect(pRun, hwndList, hit, hevFill, 803);
}

BOOL IniFindReadValue(PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>* pValue, ULONG* pCode) {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, pszApp, pszKey, &size)) {
    *pCode = 703;
    return FALSE;
  }
  pValue->assign(std::max<ULONG>(size, 2), 0);
  ULONG got = size;
  if (size > 0 && !PrfQueryProfileData(hiniCurrent, pszApp, pszKey, pValue->data(), &got)) {
    *pCode = 703;
    return FALSE;
  }
  pValue->resize(std::min(got, size));
  return TRUE;
}

// One application's key names or values. 1 hit, 0 none or cancelled, -1
// a failure (reported).
LONG IniFindKeyValWork(FINDRUN* pRun, BOOL fValues, PCSZ pszApp, LONG sKind, LONG sIndex) {
  FINDCTL& fc = fcMain[sKind];
  fESCHit = FALSE;
  // The shown application is searched as its Keys list shows it, from
  // where the search stands; any other as the profile holds it.
  std::vector<std::string> keys;
  LONG firstIndex = 0;
  BOOL shown = sIndex == sOldAppSelect;
  if (shown) {
    LONG count = IniFindCount(pRun, hwndKeyListbox);
    firstIndex = std::max<LONG>(fc.KeySel, 0);
    for (LONG i = firstIndex; i < count && pRun->code == 0; ++i) {
      std::string name;
      if (!IniFindItemText(pRun, hwndKeyListbox, i, &name)) break;
      keys.push_back(name);
    }
    if (pRun->code != 0) return -1;
  } else {
    std::vector<BYTE> names;
    ULONG code = 0;
    if (!IniFindReadValue(pszApp, nullptr, &names, &code)) {
      IniFindFailed(pRun, code);
      return -1;
    }
    names.push_back(0);
    for (size_t pos = 0; pos < names.size() && names[pos] != 0;) {
      const char* name = reinterpret_cast<const char*>(names.data() + pos);
      keys.emplace_back(name);
      pos += keys.back().size() + 1;
    }
  }

  LONG hitAt = -1;
  for (size_t j = 0; j < keys.size(); ++j) {
    if (fESCHit) return 0;
    if (!fValues) {
      if (IniFindNameHas(keys[j], fc)) {
        hitAt = static_cast<LONG>(j);
        break;
      }
      continue;
    }
    std::vector<BYTE> value;
    ULONG code = 0;
    if (!IniFindReadValue(pszApp, keys[j].c_str(), &value, &code)) {
      IniFindFailed(pRun, code);
      return -1;
    }
    if (j > 0) fc.ValOff = 0;
    if (IniDoMLEFind(sKind, static_cast<ULONG>(value.size()), value.data())) {
      hitAt = static_cast<LONG>(j);
      break;
    }
  }
  if (hitAt < 0) return 0;

  if (!shown) {
    // The Keys list of the hit's application comes without a key selected.
    fSelectKeyItem = FALSE;
    BOOL selected = IniFindSelect(pRun, hwndAppListbox, sIndex, hevKeyFull, 803);
    fSelectKeyItem = TRUE;
    if (!selected) return -1;
  }
  if (!fValues) {
    // The list search that shows the hit starts just before it.
    fc.KeySel = shown ? firstIndex + hitAt - 1 : -1;
    return 1;
  }

  // The hit's key as the Keys list shows it; a hidden key cannot be shown.
  LONG count = IniFindCount(pRun, hwndKeyListbox);
  LONG index = -1;
  for (LONG i = 0; i < count && pRun->code == 0; ++i) {
    std::string name;
    if (IniFindItemText(pRun, hwndKeyListbox, i, &name) && name == keys[static_cast<size_t>(hitAt)]) {
      index = i;
      break;
    }
  }
  if (pRun->code != 0) return -1;
  if (index < 0) {
    IniFindFailed(pRun, 809);
    return -1;
  }
  if (!IniFindSelect(pRun, hwndKeyListbox, index, hevMLEFull, 803)) return -1;
  fc.KeySel = index;
  return fESCHit ? 0 : 1;
}

// Puts the value pane's cursor on the hit's first byte in the character
// column of its dump line.
void IniFindShowHit(FINDRUN* pRun, ULONG ulOffset) {
  LONG column = static_cast<LONG>((ulOffset & 7) + (ulOffset >> 3) * 37 + 27);
  IniFindSend(pRun, hwndDataMLE, MLM_SETSEL, MPFROMLONG(column), MPFROMLONG(column));
}

// The shown value, from the kind's ValOff.
void IniFindShownValue(FINDRUN* pRun) {
  FINDCTL& fc = fcMain[sFindKind];
  if (fESCHit) {
    pRun->cancelled = TRUE;
    return;
  }
  fc.Found = pchMLEBuffer != nullptr &&
                     IniDoMLEFind(sFindKind, ulMLEBufferLength, reinterpret_cast<const BYTE*>(pchMLEBuffer))
                 ? 1
                 : 0;
  if (fc.Found) IniFindShowHit(pRun, fc.ValOff);
}

// The walk of the Applications list from AppSel for kinds 4 and 5. TRUE
// on a hit, whose application is then shown.
BOOL IniFindWalk(FINDRUN* pRun) {
  FINDCTL& fc = fcMain[sFindKind];
  for (LONG i = std::max<LONG>(fc.AppSel, 0); i < sAppCount; ++i) {
    std::string app;
    if (!IniFindItemText(pRun, hwndAppListbox, i, &app)) return FALSE;
    if (app.empty()) return IniFindFailed(pRun, 806);
    LONG result = IniFindKeyValWork(pRun, sFindKind == 5, app.c_str(), sFindKind, i);
    if (result < 0) {
      if (pRun->code == 0) pRun->code = 1;
      return FALSE;
    }
    if (fESCHit) {
      pRun->cancelled = TRUE;
      return FALSE;
    }
    if (result == 1) {
      fc.AppSel = i;
      return TRUE;
    }
    // The next application is searched from its first key and byte.
    fc.KeySel = -1;
    fc.ValOff = 0;
    fFindStep = FALSE;
  }
  return FALSE;
}

LONG IniFindCursorLine(FINDRUN* pRun) {
  LONG ipt = IniFindSend(pRun, hwndDataMLE, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), MPVOID);
  LONG line = IniFindSend(pRun, hwndDataMLE, MLM_LINEFROMCHAR, MPFROMLONG(ipt), MPVOID);
  return std::max<LONG>(line, 0);
}

void IniFindRun(FINDRUN* pRun) {
  FINDCTL& fc = fcMain[sFindKind];
  if (fc.Start == 2 && !fc.Found) fc.Start = 1;
  fFindStep = fc.Start == 2;
  if (fc.Start == 0) {
    fc.AppSel = sFindKind == 3 ? sOldAppSelect : -1;
    fc.KeySel = -1;
    fc.ValOff = 0;
  } else if (fc.Start == 1) {
    fc.AppSel = sOldAppSelect;
    fc.KeySel = sOldKeySelect;
    fc.ValOff = 8 * static_cast<ULONG>(IniFindCursorLine(pRun));
    if (pRun->code != 0) return;
  }

  for (;;) {
    fc.Found = 0;
    BOOL more = FALSE;
    BOOL valueKind = FALSE;
    switch (sFindKind) {
      case 0:
        IniFindNameInList(pRun, hwndAppListbox, &fc.AppSel, hevKeyFull);
        break;
      case 1:
        IniFindNameInList(pRun, hwndKeyListbox, &fc.KeySel, hevMLEFull);
        break;
      case 2:
        valueKind = TRUE;
        break;
      case 3:
        if (fc.Start == 2) {
          more = TRUE;
          valueKind = TRUE;
        } else {
          fc.AppSel = sOldAppSelect;
          PSZ app = pchAppSelect;
          if (app == nullptr) break;
          std::string name = app;
          LONG result = IniFindKeyValWork(pRun, TRUE, name.c_str(), 3, sOldAppSelect);
          if (result < 0) {
            if (pRun->code == 0) pRun->code = 1;
          } else if (fESCHit) {
            pRun->cancelled = TRUE;
          } else {
            valueKind = result == 1;
          }
        }
        break;
      case 4:
        if (fc.Start == 2) {
          more = TRUE;
          IniFindNameInList(pRun, hwndKeyListbox, &fc.KeySel, hevMLEFull);
        } else if (IniFindWalk(pRun)) {
          IniFindNameInList(pRun, hwndKeyListbox, &fc.KeySel, hevMLEFull);
        }
        break;
      default:
        // The walk goes from the last hit to the end of the file, so a
        // Repeat has nothing left to go on with when it ends.
        valueKind = IniFindWalk(pRun);
        break;
    }
    if (pRun->code != 0 || pRun->cancelled) return;
    if (valueKind) IniFindShownValue(pRun);
    if (pRun->code != 0 || pRun->cancelled || fc.Found || !more) return;

    // No hit where a Repeat began: go on from the next key or application.
    if (fESCHit) {
      pRun->cancelled = TRUE;
      return;
    }
    fc.Start = 1;
    fc.ValOff = 0;
    fFindStep = FALSE;
    if (sFindKind == 4) {
      ++fc.AppSel;
      if (fc.AppSel >= sAppCount) return;
    } else {
      // The selected application's values end with its last key: a Repeat
      // never starts over at its first one.
      if (fc.KeySel + 1 >= sKeyCount) return;
      ++fc.KeySel;
    }
  }
}

// ---- The dialog -----------------------------------------------------------------------

LONG sDlgKind = 0;

void IniFindDlgShow(HWND hwnd) {
  const FINDCTL& fc = fcMain[sDlgKind];
  WinSendDlgItemMsg(hwnd, INI_ID_FIND_TEXT, EM_SETTEXTLIMIT, MPFROMSHORT(fc.Hex ? 2 * INI_FIND_TEXT : INI_FIND_TEXT),
                    MPVOID);
  if (fc.Length == 0) return;
  char text[2 * INI_FIND_TEXT + 1];
  IniFindShowText(&fc, text, sizeof text);
  WinSetDlgItemText(hwnd, INI_ID_FIND_TEXT, text);
}

std::string IniFindDlgField(HWND hwnd) {
  char text[2 * INI_FIND_TEXT + 1] = "";
  WinQueryDlgItemText(hwnd, INI_ID_FIND_TEXT, sizeof text, text);
  return text;
}

// The field as hex digits into the kind's text; FALSE (after its message)
// when a character is no hex digit.
BOOL IniFindTakeHex(HWND hwnd, FINDCTL* pFind) {
  std::string field = IniFindDlgField(hwnd);
  BYTE bytes[INI_FIND_TEXT];
  LONG got = IniFindParseHex(field.c_str(), bytes, sizeof bytes);
  if (got < 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Non Hex character found in position %ld", static_cast<long>(-got));
    WinMessageBox(HWND_DESKTOP, hwnd, text, pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
    return FALSE;
  }
  std::memcpy(pFind->Text, bytes, static_cast<size_t>(got));
  pFind->Length = static_cast<ULONG>(got);
  return TRUE;
}

// The field as characters; a "." where the text held an unprintable byte
// (shown as ".") keeps that byte.
void IniFindTakeChars(HWND hwnd, FINDCTL* pFind) {
  std::string field = IniFindDlgField(hwnd);
  size_t n = std::min<size_t>(field.size(), INI_FIND_TEXT);
  for (size_t i = 0; i < n; ++i) {
    BYTE ch = static_cast<BYTE>(field[i]);
    if (ch == '.' && i < pFind->Length && !IniFindPrintable(pFind->Text[i])) continue;
    pFind->Text[i] = ch;
  }
  pFind->Length = static_cast<ULONG>(n);
}

void IniFindDlgOpen(HWND hwnd, LONG* psKind) {
  IniDlgInit(hwnd);
  sDlgKind = psKind != nullptr ? std::clamp<LONG>(*psKind, 0, INI_FIND_KINDS - 1) : 0;
  const FINDCTL& fc = fcMain[sDlgKind];
  std::string title = std::string("Searching ") + kKindTitles[sDlgKind];
  WinSetWindowText(hwnd, title.c_str());
  IniUtilCheck(hwnd, INI_ID_FIND_CASE, fc.Case != 0);
  IniUtilCheck(hwnd, INI_ID_FIND_GLOBAL, fc.Global != 0);
  IniUtilCheck(hwnd, INI_ID_FIND_ASCII, fc.Hex == 0);
  IniUtilCheck(hwnd, INI_ID_FIND_HEX, fc.Hex != 0);
  for (ULONG i = 0; i < 3; ++i) IniUtilCheck(hwnd, INI_ID_FIND_START + i, fc.Start == i);
  WinSendMsg(hwnd, INI_MSG_SHOWTEXT, MPVOID, MPVOID);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, INI_ID_FIND_TEXT));
}

MRESULT IniFindDlgFind(HWND hwnd) {
  FINDCTL& fc = fcMain[sDlgKind];
  if (IniFindDlgField(hwnd).empty()) {
    WinMessageBox(HWND_DESKTOP, hwnd, "You must enter a search field", pchMainClass, 0,
                  MB_OK | MB_WARNING | MB_MOVEABLE);
    return MRFROMLONG(0);
  }
  BOOL hex = !IniUtilChecked(hwnd, INI_ID_FIND_ASCII);
  if (hex) {
    if (!IniFindTakeHex(hwnd, &fc)) return MRFROMLONG(0);
  } else {
    IniFindTakeChars(hwnd, &fc);
  }
  fc.Hex = hex ? 1 : 0;
  fc.Case = IniUtilChecked(hwnd, INI_ID_FIND_CASE) ? 1 : 0;
  fc.Global = IniUtilChecked(hwnd, INI_ID_FIND_GLOBAL) ? 1 : 0;
  fc.Start = 0;
  for (ULONG i = 0; i < 3; ++i) {
    if (IniUtilChecked(hwnd, INI_ID_FIND_START + i)) fc.Start = i;
  }
  static const LONG related[INI_FIND_KINDS][2] = {{-1, -1}, {4, -1}, {3, 5}, {5, 2}, {1, -1}, {3, 2}};
  for (LONG to : related[sDlgKind]) {
    if (to >= 0) IniFindFix(sDlgKind, to);
  }
  IniUtilDismissDlg(hwnd, 1, 0);
  return MRFROMLONG(0);
}

}  // namespace

// ---- Pure pieces ------------------------------------------------------------------------

void IniFindShowText(const FINDCTL* pFind, PSZ pszText, ULONG cbText) {
  static const char digits[] = "0123456789ABCDEF";
  ULONG out = 0;
  for (ULONG i = 0; i < pFind->Length && i < INI_FIND_TEXT; ++i) {
    BYTE b = pFind->Text[i];
    if (pFind->Hex) {
      if (out + 2 >= cbText) break;
      pszText[out++] = digits[b >> 4];
      pszText[out++] = digits[b & 0x0F];
    } else {
      if (out + 1 >= cbText) break;
      pszText[out++] = IniFindPrintable(b) ? static_cast<char>(b) : '.';
    }
  }
  if (cbText > 0) pszText[std::min(out, cbText - 1)] = '\0';
}

LONG IniFindParseHex(PCSZ pszField, BYTE* pbOut, ULONG cbMax) {
  std::string digits = pszField != nullptr ? pszField : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i]))) return -static_cast<LONG>(i + 1);
  }
  if (digits.size() % 2 != 0) digits += '0';
  ULONG n = 0;
  for (size_t i = 0; i + 1 < digits.size() && n < cbMax; i += 2) {
    pbOut[n++] = static_cast<BYTE>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return static_cast<LONG>(n);
}

LONG IniDoMLEFind(LONG sKind, ULONG ulLength, const BYTE* pbValue) {
  FINDCTL& fc = fcMain[sKind];
  if (fFindStep) {
    fFindStep = FALSE;
    ++fc.ValOff;
  }
  if (fc.Length == 0 || fc.ValOff + fc.Length > ulLength || pbValue == nullptr) return 0;
  for (ULONG p = fc.ValOff; p + fc.Length <= ulLength; ++p) {
    BOOL match = TRUE;
    for (ULONG i = 0; i < fc.Length && match; ++i) {
      BYTE a = pbValue[p + i];
      BYTE b = fc.Text[i];
      match = fc.Case ? a == b : IniFindUpper(a) == IniFindUpper(b);
    }
    if (match) {
      fc.ValOff = p;
      return 1;
    }
  }
  return 0;
}

void IniFindFix(LONG sFrom, LONG sTo) {
  const FINDCTL& from = fcMain[sFrom];
  FINDCTL& to = fcMain[sTo];
  if (from.Global != 1 && to.Length != 0) return;
  std::memcpy(to.Text, from.Text, from.Length);
  to.Length = from.Length;
  to.Hex = from.Hex;
}

void IniFindReset(ULONG ulKind) {
  if (fFindInProgress || ulKind >= static_cast<ULONG>(INI_FIND_KINDS)) return;
  fcMain[ulKind].Found = 0;
}

void IniFindSetGlobal() {
  for (FINDCTL& fc : fcMain) fc.Global = 1;
}

// ---- The dialog and the thread ---------------------------------------------------------

MRESULT IniFindDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniFindDlgOpen(hwnd, static_cast<LONG*>(PVOIDFROMMP(mp2)));
      return MRFROMLONG(TRUE);
    case INI_MSG_SHOWTEXT:
      IniFindDlgShow(hwnd);
      return MRFROMLONG(0);
    case WM_CONTROL: {
      ULONG id = SHORT1FROMMP(mp1);
      if (SHORT2FROMMP(mp1) != BN_CLICKED) break;
      FINDCTL& fc = fcMain[sDlgKind];
      if (id == INI_ID_FIND_ASCII && fc.Hex) {
        if (!IniFindTakeHex(hwnd, &fc)) {
          IniUtilCheck(hwnd, INI_ID_FIND_HEX, TRUE);
          IniUtilCheck(hwnd, INI_ID_FIND_ASCII, FALSE);
          return MRFROMLONG(0);
        }
        fc.Hex = 0;
        WinSendMsg(hwnd, INI_MSG_SHOWTEXT, MPVOID, MPVOID);
      } else if (id == INI_ID_FIND_HEX && !fc.Hex) {
        IniFindTakeChars(hwnd, &fc);
        fc.Hex = 1;
        WinSendMsg(hwnd, INI_MSG_SHOWTEXT, MPVOID, MPVOID);
      }
      return MRFROMLONG(0);
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          return IniFindDlgFind(hwnd);
        case DID_CANCEL:
          IniUtilDismissDlg(hwnd, 0, 0);
          return MRFROMLONG(0);
        default:
          return MRFROMLONG(0);
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG IniDoFind(LONG sKind) {
  if (sKind < 0 || sKind >= INI_FIND_KINDS) return 0;
  sFindKind = sKind;
  fFindInProgress = TRUE;
  fESCHit = FALSE;
  ULONG code = 0;
  if (fOptionDispFind == 1) {
    hwndFind = WinLoadDlg(HWND_DESKTOP, hwndMain, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                          const_cast<char*>("Doing Find"));
    if (hwndFind == 0) code = 801;
    // The box starts with the Escape flag cleared; the find starts so too.
    fESCHit = FALSE;
  }
  if (code == 0) {
    IniUtilSetWaitPointer();
    ++sThreadCount;
    TID tid = 0;
    if (DosCreateThread(&tid, IniFindThread, static_cast<ULONG>(sKind), CREATE_READY, INI_FIND_STACK) != NO_ERROR) {
      code = 802;
      --sThreadCount;
      IniUtilResetPointer();
    }
  }
  if (code != 0) {
    // A find that cannot start leaves no trace.
    if (hwndFind != 0) WinDestroyWindow(hwndFind);
    hwndFind = 0;
    fFindInProgress = FALSE;
  }
  IniErrorExit(code, INI_ROUTINE_DOFIND);
  return code;
}

void IniFindThread(ULONG ulKind) {
  HAB hab = 0;
  HMQ hmq = 0;
  FINDRUN run;
  sFindKind = static_cast<LONG>(std::min<ULONG>(ulKind, INI_FIND_KINDS - 1));
  if (IniThreadInit(&hab, &hmq) != 0) run.code = 1;
  if (run.code == 0 && DosCreateEventSem(nullptr, &run.req.hev, 0, TRUE) != NO_ERROR) run.code = 808;
  fESCHit = FALSE;
  if (run.code == 0) IniFindRun(&run);
  fSelectKeyItem = TRUE;
  if (run.req.hev != 0 && DosCloseEventSem(run.req.hev) != NO_ERROR && run.code == 0) run.code = 808;
  BOOL found = fcMain[sFindKind].Found != 0 && run.code == 0;
  BOOL cancelled = run.cancelled || (!found && fESCHit);
  // The find is over before its end is told: once the main window has the
  // end, a new find or a reset may come at once.
  fFindInProgress = FALSE;
  // A failure the thread met is reported by the main window, once its box,
  // pointer and count are given back.
  BOOL posted = pchCurrentWindow != nullptr &&
                WinPostMsg(hwndMain, INI_MSG_FINDENDED, MPFROMSHORT(static_cast<USHORT>(run.code)),
                           MPFROM2SHORT(found ? 1 : 0, cancelled ? 1 : 0));
  if (!posted) {
    // Nobody will hear of the end: the count is given back here.
    LONG count = sThreadCount.load();
    while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
    }
    if (pchCurrentWindow != nullptr) IniThreadErrorExit(810, INI_ROUTINE_KEYVAL);
  }
  IniThreadEnd(hab, hmq);
}
