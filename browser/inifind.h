// Find: the find dialog, the find thread that walks the lists and the
// values of the shown file for a text in characters or hex bytes, and the
// six find contexts that let every kind of find be repeated and continued.
#pragma once

#include <atomic>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The six kinds: 0 application names, 1 key names of the Keys list, 2 the
// shown value, 3 the values of the selected application, 4 the key names
// and 5 the values of every application.
constexpr LONG INI_FIND_KINDS = 6;

// The find context of one kind, kept for the whole run.
struct FINDCTL {
  BYTE Text[100];  // the bytes searched for
  ULONG Length;    // bytes in Text; 0 while the kind has no text
  LONG AppSel;     // Applications list index of the last hit, or where the search goes on; -1 none
  LONG KeySel;     // the same in the Keys list
  ULONG ValOff;    // offset of the last hit in a value, or where a value search starts
  ULONG Start;     // 0 Beginning, 1 Current Position, 2 Repeat Last Find
  ULONG Hex;       // the text is entered and shown as hex digits
  ULONG Case;      // case-sensitive
  ULONG Global;    // the text replaces the related kinds' texts
  ULONG Found;     // the last search of this kind had a hit
};
extern FINDCTL fcMain[INI_FIND_KINDS];

// Set while a find thread runs: the fills then keep the found states and
// the Escape flag.
extern std::atomic<BOOL> fFindInProgress;
// The running find's progress box, 0 when none is shown.
extern HWND hwndFind;

// Dialog 1401 for the kind its creation parameter points to: 1 Find, 0
// Cancel.
MRESULT IniFindDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Starts the find thread for a kind: 0, 801 (progress box) or 802 (thread).
ULONG IniDoFind(LONG sKind);
// The find thread; it ends with WM_USER+17 to the main window: the code,
// and the found flag (low half) and the cancelled flag (high half).
void IniFindThread(ULONG ulKind);
// Searches one value for the kind's text from its ValOff: 1 with the
// hit's offset in ValOff, else 0.
LONG IniDoMLEFind(LONG sKind, ULONG ulLength, const BYTE* pbValue);
// Gives kind from's text to kind to when from is Global or to has none.
void IniFindFix(LONG sFrom, LONG sTo);
// Unless a find runs, forgets the found item of a kind.
void IniFindReset(ULONG ulKind);
// Every kind's text goes to its related kinds unless the user says not.
void IniFindSetGlobal();

// The field text that shows a kind's text: two upper-case digits a byte
// in hex, else the bytes with "." for each unprintable one.
void IniFindShowText(const FINDCTL* pFind, PSZ pszText, ULONG cbText);
// Reads a field as hex digits (either case; an odd count ends in a zero
// nibble) into at most cbMax bytes: the byte count, or -(position) of the
// first character that is no hex digit, counted from 1.
LONG IniFindParseHex(PCSZ pszField, BYTE* pbOut, ULONG cbMax);
