// Changes to the shown profile from the browser: the key value dialog
// (add a key with its value, or replace a value, typed as characters or as
// hex digits), the rename and duplicate of keys and applications, also of
// all the keys of one extended attribute in an EA file, and the delete of
// the selected application or key with the selection of its neighbour.
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- The key value dialog's value ---------------------------------------------

// The value as the dialog holds it while the user types: its bytes and the
// two texts that show them. The pure rules below keep the three in step.
struct KEYVALUE {
  std::vector<BYTE> Bytes;
  std::string Chars;     // one character per byte, "." for an unprintable one
  std::string Hex;       // two upper-case digits per byte, or the field's digits
  BOOL OddDigit = FALSE; // the hex field holds an odd number of digits
};

// Builds both texts from the bytes.
void IniKeyBuildTexts(KEYVALUE* pValue);
// TRUE when every byte is printable, a zero as the last byte allowed.
BOOL IniKeyIsText(const std::vector<BYTE>& bytes);
// The character field now holds text, with the cursor at ulCursor: the
// bytes follow the typed, replaced or deleted characters, every other
// byte keeps its value (also one shown as "."), and the hex text follows.
void IniKeyCharEdit(KEYVALUE* pValue, const std::string& text, ULONG ulCursor);
// The hex field now holds text. FALSE (nothing changed) when it holds a
// character that is no hex digit; a blank counts as "0". Otherwise the
// bytes are the pairs of digits (a lone last digit waits for its
// partner), and both texts follow.
BOOL IniKeyHexEdit(KEYVALUE* pValue, const std::string& text);

// The largest value the dialog changes: the value and the 200 bytes of
// room kept beyond it must stay within the character field's 7000.
constexpr ULONG INI_KEY_FIELD_MAX = 7000;
constexpr ULONG INI_KEY_ROOM = 200;

// ---- Operations -----------------------------------------------------------------

// Dialog 801, run with a KEYREQUEST: 1 written (or an empty value), 0
// cancelled, declined or too long, 0xFFFF after a reported failure.
MRESULT IniFixKeyDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Renames (50, 53) or duplicates (51 key, 52 application) the selected
// key or application of the shown file. 0, or a reported code.
ULONG IniRename(ULONG ulCommand);

// Deletes the selected application (4) or key (5). Confirm 1 asks first
// (when the options want it); confirm 0 follows a move, whose entry is
// already gone from the file. 0, or a reported code.
ULONG IniDoDelete(ULONG ulType, ULONG ulConfirm);

// 1 when the Applications list (4) or the Keys list (5) holds an item
// whose text is exactly the name, else 0.
BOOL IniCheckDup(ULONG ulType, PCSZ pszName);
