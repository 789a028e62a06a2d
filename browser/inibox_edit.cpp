// The hex dump lines and the overtype editor of the value pane.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inibox.h"
#include "browser/inipos.h"
#include "core/iniprf.h"
#include "platform/pm/pmwin.h"

namespace {

constexpr char szHexDigits[] = "0123456789ABCDEF";
constexpr LONG INI_COL_HEX = 6;    // first hex digit
constexpr LONG INI_COL_LASTHEX = 24;
constexpr LONG INI_COL_CHARS = 27;  // first character of the character field
constexpr ULONG INI_EDIT_LINE = 360;

char IniBoxPrintable(BYTE b) { return b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.'; }

LONG IniBoxDigit(char ch) {
  const char* p = std::strchr(szHexDigits, ch);
  return ch != '\0' && p != nullptr ? static_cast<LONG>(p - szHexDigits) : -1;
}

void IniBoxSetHex(MLELINE* pLine, ULONG k, BYTE b) {
  pLine->HexData[IniBoxHexPos(k)] = szHexDigits[b >> 4];
  pLine->HexData[IniBoxHexPos(k) + 1] = szHexDigits[b & 0x0F];
}

// Column C of a line holds a hex digit of one of its bytes.
BOOL IniBoxIsDigitColumn(LONG C, const MLELINE* pLine) {
  if (C < INI_COL_HEX || C > INI_COL_LASTHEX) return FALSE;
  LONG pos = C - INI_COL_HEX;
  if (pos % 5 == 4) return FALSE;
  return static_cast<ULONG>(pos / 5 * 2 + (pos % 5) / 2) < pLine->Length;
}

LONG IniBoxSend(HWND hwnd, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

MRESULT IniBoxPassOn(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return pfnwpMLE != nullptr ? pfnwpMLE(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A paste would put many characters into one line at once; the overtype
// editor takes one key at a time.
BOOL IniBoxIsPasteKey(ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_CHAR) return FALSE;
  USHORT fs = SHORT1FROMMP(mp1);
  return (fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && (fs & KC_SHIFT) && SHORT2FROMMP(mp2) == VK_INSERT;
}

}  // namespace

// ---- Dump lines ----------------------------------------------------------------

ULONG IniBoxFullLine(MLELINE* pLine) {
  int n = std::snprintf(pLine->FullLine, sizeof pLine->FullLine, "%04X: %.19s \"%.8s\"\n",
                        static_cast<unsigned>(pLine->Offset & 0xFFFF), pLine->HexData, pLine->PrtData);
  return n < 0 ? 0 : static_cast<ULONG>(n);
}

ULONG IniBoxFormatLine(const BYTE* pbLine, ULONG ulOffset, ULONG ulLength, MLELINE* pLine) {
  ulLength = std::min<ULONG>(ulLength, 8);
  pLine->Length = ulLength;
  pLine->Offset = ulOffset;
  std::memset(pLine->HexData, ' ', 19);
  pLine->HexData[19] = '\0';
  std::memset(pLine->PrtData, 0, sizeof pLine->PrtData);
  for (ULONG k = 0; k < ulLength; ++k) {
    IniBoxSetHex(pLine, k, pbLine[k]);
    pLine->PrtData[k] = IniBoxPrintable(pbLine[k]);
  }
  return IniBoxFullLine(pLine);
}

std::string IniBoxValueTitle(ULONG ulLength) {
  char title[80];
  std::snprintf(title, sizeof title, "User Data - Length in Hex=%X Decimal=%u", ulLength, ulLength);
  return title;
}

LONG IniBoxByteFromColumn(LONG F) {
  LONG G = F <= 10 ? F : F <= 15 ? F - 1 : F <= 20 ? F - 2 : F - 3;
  return (G - INI_COL_HEX) / 2;
}

LONG IniBoxCursorColumn(LONG D, const MLELINE* pLine, BOOL fBack, BOOL fForward) {
  LONG W = static_cast<LONG>(std::strlen(pLine->FullLine));
  if (D < INI_COL_HEX) {
    D = INI_COL_HEX;
  } else if (D == 10 || D == 15 || D == 20) {
    D = fBack ? D - 1 : D + 1;
  } else if (D == 25 || D == 26) {
    D = fBack ? INI_COL_LASTHEX : INI_COL_CHARS;
  } else if (D >= W - 2) {
    D = W - 3;
  }
  if (D < INI_COL_CHARS && pLine->FullLine[D] == ' ') {
    // A hex position past the end of a short last line.
    LONG last = 2 * static_cast<LONG>(pLine->Length) - 1;
    D = fForward ? INI_COL_CHARS : last + last / 4 + INI_COL_HEX;
  }
  return D;
}

// ---- The editor ------------------------------------------------------------------

MRESULT IniHandleMLE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (IniBoxIsPasteKey(msg, mp1, mp2)) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return MRFROMLONG(0);
  }
  MRESULT answer = MRFROMLONG(0);
  WinEnableWindowUpdate(hwndMLEFrame, FALSE);
  LONG P0 = IniBoxSend(hwnd, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL));
  if (P0 == 0) goto done;  // an empty pane has nothing to edit

  if (ulMLEClickPos != 0) {
    // A press with button 1 is held: only its release places the cursor.
    if (msg != WM_BUTTON1UP) {
      answer = IniBoxPassOn(hwnd, msg, mp1, mp2);
      goto done;
    }
    P0 = static_cast<LONG>(ulMLEClickPos);
    ulMLEClickPos = 0;
  }

  {
    LONG L0 = IniBoxSend(hwnd, MLM_LINEFROMCHAR, MPFROMLONG(static_cast<ULONG>(P0)));
    LONG S0 = IniBoxSend(hwnd, MLM_CHARFROMLINE, MPFROMLONG(static_cast<ULONG>(L0)));
    LONG N0 = IniBoxSend(hwnd, MLM_QUERYLINELENGTH, MPFROMLONG(static_cast<ULONG>(S0)));
    MLELINE* E = L0 >= 0 && L0 < sMLECount ? pmleLines[L0] : nullptr;
    LONG C = P0 - S0;

    answer = IniBoxPassOn(hwnd, msg, mp1, mp2);
    IniBoxSend(hwnd, MLM_DISABLEREFRESH);
    if (sMLECount == 0) goto done;
    if (msg == WM_BUTTON1DOWN) {
      ulMLEClickPos = static_cast<ULONG>(P0);
      goto done;
    }

    LONG P1 = IniBoxSend(hwnd, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL));
    BOOL rewrite = FALSE;
    BOOL refused = FALSE;
    if (E != nullptr) {
      // The line as the control holds it now.
      LONG N = IniBoxSend(hwnd, MLM_QUERYLINELENGTH, MPFROMLONG(static_cast<ULONG>(S0)));
      std::string T;
      if (N > 0 && static_cast<ULONG>(N) < INI_EDIT_LINE) {
        IniBoxSend(hwnd, MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(S0)), MPFROMLONG(static_cast<ULONG>(S0 + N)));
        char text[INI_EDIT_LINE] = {};
        IniBoxSend(hwnd, MLM_QUERYSELTEXT, MPFROMP(text));
        T.assign(text, static_cast<size_t>(N));
      }
      T.resize(INI_EDIT_LINE - 1, '\0');
      if (N != N0) {
        // Insert mode put the typed character in front of the old one:
        // drop the old one, so typing always overwrites.
        rewrite = TRUE;
        if (N == N0 + 1 && C + 1 < static_cast<LONG>(T.size())) {
          T.erase(static_cast<size_t>(C + 1), 1);
        } else {
          refused = TRUE;
        }
      }
      if (!refused && C >= 0 && T[static_cast<size_t>(C)] != E->FullLine[C]) {
        rewrite = TRUE;
        if (C >= INI_COL_CHARS) {
          ULONG k = static_cast<ULONG>(C - INI_COL_CHARS);
          if (k < E->Length && E->Offset + k < ulMLEBufferLength) {
            BYTE b = static_cast<BYTE>(T[static_cast<size_t>(C)]);
            E->PrtData[k] = IniBoxPrintable(b);
            pchMLEBuffer[E->Offset + k] = static_cast<char>(b);
            IniBoxSetHex(E, k, b);
            fIniUpdate = TRUE;
          } else {
            refused = TRUE;
          }
        } else {
          char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(T[static_cast<size_t>(C)])));
          if (IniBoxDigit(ch) < 0 || !IniBoxIsDigitColumn(C, E)) {
            refused = TRUE;
          } else {
            T[static_cast<size_t>(C)] = ch;
            E->HexData[C - INI_COL_HEX] = ch;
            fIniUpdate = TRUE;
            // The pair's first digit: a digit after a blank starts a pair,
            // and so does one whose neighbour to the left is a first digit.
            LONG F = C;
            if (T[static_cast<size_t>(C - 1)] != ' ') F = T[static_cast<size_t>(C - 3)] != ' ' ? C - 1 : C;
            ULONG k = static_cast<ULONG>(IniBoxByteFromColumn(F));
            if (k < E->Length && E->Offset + k < ulMLEBufferLength) {
              LONG hi = IniBoxDigit(T[static_cast<size_t>(F)]);
              LONG lo = IniBoxDigit(T[static_cast<size_t>(F + 1)]);
              BYTE b = static_cast<BYTE>(16 * std::max<LONG>(hi, 0) + std::max<LONG>(lo, 0));
              E->PrtData[k] = IniBoxPrintable(b);
              pchMLEBuffer[E->Offset + k] = static_cast<char>(b);
            }
          }
        }
      }
      if (rewrite) {
        // Only the edited line is written back into the pane.
        ULONG n = IniBoxFullLine(E);
        IniBoxSend(hwnd, MLM_DELETE, MPFROMLONG(static_cast<ULONG>(S0)), MPFROMLONG(static_cast<ULONG>(std::max<LONG>(N, 0))));
        IniBoxSend(hwnd, MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(S0)), MPFROMLONG(static_cast<ULONG>(S0)));
        std::string line(E->FullLine, n);
        IniBoxSend(hwnd, MLM_INSERT, MPFROMP(line.c_str()));
      }
    }

    // The cursor rests only on hex digits and on the line's characters.
    LONG P = P0;
    if (!refused) {
      LONG L1 = IniBoxSend(hwnd, MLM_LINEFROMCHAR, MPFROMLONG(static_cast<ULONG>(P1)));
      LONG last = sMLECount - 1;
      if (L1 < 0 || L1 > last) {
        LONG start = IniBoxSend(hwnd, MLM_CHARFROMLINE, MPFROMLONG(static_cast<ULONG>(last)));
        P = start + static_cast<LONG>(std::strlen(pmleLines[last]->FullLine)) - 3;
      } else {
        LONG start = IniBoxSend(hwnd, MLM_CHARFROMLINE, MPFROMLONG(static_cast<ULONG>(L1)));
        P = start + IniBoxCursorColumn(P1 - start, pmleLines[L1], P1 < P0, P1 > P0);
      }
    }
    IniBoxSend(hwnd, MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(P)), MPFROMLONG(static_cast<ULONG>(P)));
  }

done:
  IniBoxSend(hwnd, MLM_ENABLEREFRESH);
  WinEnableWindowUpdate(hwndMLEFrame, TRUE);
  return answer;
}
