// The key value dialog, rename, duplicate and delete.
//
// Every change reaches the file through the one write path, and a pending
// edit of the value pane is written back or dropped before any of them
// runs: the refill that follows an operation selects a key again, and an
// edit still pending then would be written over what the operation left.
// An EA file's attribute spans several keys; a rename writes each of them
// under its new name before it deletes the old one, so that a failed write
// loses nothing of the attribute.
#include "browser/inidlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inibox.h"
#include "browser/inicmd.h"
#include "browser/inidisp.h"
#include "browser/inipos.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winerror.h"
#include "platform/prf/prf.h"

namespace {

// Handed to IniErrorExit beside the failure code: 20 by the dialog, 55 by IniDoDelete, 58 by
// IniRename.
constexpr ULONG INI_ROUTINE_KEYDLG = 20;
constexpr ULONG INI_ROUTINE_DELETE = 55;
constexpr ULONG INI_ROUTINE_RENAME = 58;

constexpr ULONG INI_ID_KEY_APP = 802;
constexpr ULONG INI_ID_KEY_KEY = 803;
constexpr ULONG INI_ID_KEY_LENGTH = 804;
constexpr ULONG INI_ID_KEY_CHARS = 805;
constexpr ULONG INI_ID_KEY_HEX = 806;
constexpr ULONG INI_ID_KEY_ZERO = 807;

constexpr PCSZ INI_TOO_LONG = "The Key Value is too long for this routine to change";
constexpr PCSZ INI_ODD_DIGITS =
    "The Hex Entry Field has an odd number of characters, OK will cause the last entry to be lost";

// Upper case only, as IniKeyHexEdit also raises typed digits, so typed and rebuilt hex text look
// alike.
const char kHexDigits[] = "0123456789ABCDEF";

// One character per byte, so a position in the character field is also an index into the bytes. A
// "." may stand for a real 0x2E or for any unprintable byte, which is why edits patch the bytes
// and never read them back whole from the field.
char IniKeyShown(BYTE b) { return b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.'; }

// Lower case gives -1 too; IniKeyHexEdit raises the case before it asks.
int IniKeyNibble(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The dialog's state from its opening to its end; only one such dialog
// runs at a time.
struct KEYDLG {
  // Borrowed from the opener and read again when OK writes, so it must outlive the dialog. Null
  // means no dialog is open, and field notifications are then ignored.
  KEYREQUEST* pRequest = nullptr;
  KEYVALUE Value;
  // Setting a field's text sends the same EN_CHANGE as typing does. While this is TRUE the dialog
  // procedure drops such notifications; otherwise each rewrite would be taken for another edit.
  BOOL fUpdating = FALSE;     // the dialog sets its fields itself
  BOOL fTermDecided = FALSE;  // the terminator box was set by the dialog or clicked
};
KEYDLG kdMain;

void IniKeyMessage(HWND hwndOwner, PCSZ pszText, ULONG flStyle) {
  WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, pchMainClass, 0, flStyle | MB_MOVEABLE);
}

// The state is cleared before the dialog is dismissed, so late notifications find no request.
// References into kdMain.Value show an empty value afterwards; callers return at once.
MRESULT IniKeyEnd(HWND hwnd, ULONG ulResult) {
  kdMain = KEYDLG{};
  IniUtilDismissDlg(hwnd, ulResult, 203);
  return MRFROMLONG(0);
}

MRESULT IniKeyFail(HWND hwnd, ULONG code) {
  IniErrorExit(code, INI_ROUTINE_KEYDLG);
  return IniKeyEnd(hwnd, DID_ERROR);
}

// The extra byte holds the terminating zero; the text is then cut to the count really copied. A
// length or count of zero or less gives an empty string.
std::string IniKeyFieldText(HWND hwnd, ULONG id) {
  LONG n = WinQueryDlgItemTextLength(hwnd, id);
  std::string text(static_cast<size_t>(std::max<LONG>(n, 0)) + 1, '\0');
  LONG got = WinQueryDlgItemText(hwnd, id, static_cast<LONG>(text.size()), text.data());
  text.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  return text;
}

LONG IniKeyFirstChar(HWND hwnd, ULONG id) {
  return static_cast<LONG>(LONGFROMMR(WinSendDlgItemMsg(hwnd, id, EM_QUERYFIRSTCHAR, MPVOID, MPVOID)));
}

// Counts the bytes as held, without the zero that OK may add: "abc" shows 3 even when 4 bytes will
// be written.
void IniKeyShowLength(HWND hwnd) {
  WinSetDlgItemText(hwnd, INI_ID_KEY_LENGTH, std::to_string(kdMain.Value.Bytes.size()).c_str());
}

// Both fields from the value, with the edited field's selection and both
// first characters as they were.
void IniKeyRewrite(HWND hwnd, ULONG idEdited, MRESULT sel, LONG firstChars, LONG firstHex) {
  // The texts go in first, since replacing a field's text would undo a selection or scroll
  // position set before it. An idEdited of 0 leaves the selection alone.
  WinSetDlgItemText(hwnd, INI_ID_KEY_CHARS, kdMain.Value.Chars.c_str());
  WinSetDlgItemText(hwnd, INI_ID_KEY_HEX, kdMain.Value.Hex.c_str());
  if (idEdited != 0) WinSendDlgItemMsg(hwnd, idEdited, EM_SETSEL, MPFROMLONG(LONGFROMMR(sel)), MPVOID);
  WinSendDlgItemMsg(hwnd, INI_ID_KEY_CHARS, EM_SETFIRSTCHAR, MPFROMSHORT(static_cast<USHORT>(firstChars)), MPVOID);
  WinSendDlgItemMsg(hwnd, INI_ID_KEY_HEX, EM_SETFIRSTCHAR, MPFROMSHORT(static_cast<USHORT>(firstHex)), MPVOID);
}

// Asked wherever a lone hex digit is about to be dropped: before a character edit rebuilds the hex
// text, and on OK.
ULONG IniKeyAskOdd() {
  return WinMessageBox(HWND_DESKTOP, hwndMain, INI_ODD_DIGITS, pchMainClass, 0, MB_OKCANCEL | MB_WARNING | MB_MOVEABLE);
}

MRESULT IniKeyOpen(HWND hwnd, KEYREQUEST* pRequest) {
  IniDlgInit(hwnd);
  kdMain = KEYDLG{};
  kdMain.pRequest = pRequest;
  if (pRequest == nullptr) return IniKeyFail(hwnd, 203);
  kdMain.fUpdating = TRUE;
  // Only command 34 reads the existing value. Any other command starts with a length of 0 and an
  // empty value.
  BOOL replace = pRequest->Command == 34;
  std::string title = std::string(replace ? "Replace" : "Add") + " Key Value";
  WinSetWindowText(hwnd, title.c_str());
  WinSetDlgItemText(hwnd, INI_ID_KEY_APP, pRequest->App);
  WinSetDlgItemText(hwnd, INI_ID_KEY_KEY, pRequest->Key);

  ULONG length = 0;
  if (replace && !IniQueryProfileSize(hiniCurrent, pRequest->App, pRequest->Key, &length)) {
    return IniKeyFail(hwnd, 703);
  }
  // Tested before the value is read, and with the same sum in IniKeyChanged, so a value that opens
  // also has INI_KEY_ROOM bytes left to grow.
  if (length + INI_KEY_ROOM > INI_KEY_FIELD_MAX) {
    IniKeyMessage(hwnd, INI_TOO_LONG, MB_OK | MB_ERROR);
    return IniKeyEnd(hwnd, 0);
  }
  KEYVALUE& value = kdMain.Value;
  value.Bytes.assign(length, 0);
  if (length > 0) {
    ULONG got = length;
    // A size that differs from the one just queried counts as a failed read, so a partly filled
    // buffer is never shown or written back.
    if (!PrfQueryProfileData(hiniCurrent, pRequest->App, pRequest->Key, value.Bytes.data(), &got) || got != length) {
      return IniKeyFail(hwnd, 703);
    }
  }
  IniKeyBuildTexts(&value);
  // An existing value decides the terminator box: "abc" with or without a final zero checks it,
  // bytes 01 02 do not. An empty value leaves the choice to the first edit.
  if (length > 0) {
    WinSendDlgItemMsg(hwnd, INI_ID_KEY_ZERO, BM_SETCHECK, MPFROMSHORT(IniKeyIsText(value.Bytes) ? 1 : 0), MPVOID);
    kdMain.fTermDecided = TRUE;
  }
  // The limits must be raised before the texts are set, as an entry field's small default limit
  // would cut a longer value. The hex field needs two digits for each byte.
  WinSendDlgItemMsg(hwnd, INI_ID_KEY_CHARS, EM_SETTEXTLIMIT, MPFROMSHORT(INI_KEY_FIELD_MAX), MPVOID);
  WinSendDlgItemMsg(hwnd, INI_ID_KEY_HEX, EM_SETTEXTLIMIT, MPFROMSHORT(2 * INI_KEY_FIELD_MAX), MPVOID);
  WinSetDlgItemText(hwnd, INI_ID_KEY_CHARS, value.Chars.c_str());
  WinSetDlgItemText(hwnd, INI_ID_KEY_HEX, value.Hex.c_str());
  IniKeyShowLength(hwnd);
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, INI_ID_KEY_CHARS));
  kdMain.fUpdating = FALSE;
  // TRUE tells the system that the dialog has set the focus itself.
  return MRFROMLONG(TRUE);
}

// A change the user made in one of the two fields.
MRESULT IniKeyChanged(HWND hwnd, ULONG id) {
  kdMain.fUpdating = TRUE;
  // The first edit of an empty value settles the terminator box: typing characters suggests text
  // and checks it, typing hex suggests binary data and clears it. A later click still overrides
  // this.
  if (!kdMain.fTermDecided) {
    kdMain.fTermDecided = TRUE;
    WinSendDlgItemMsg(hwnd, INI_ID_KEY_ZERO, BM_SETCHECK, MPFROMSHORT(id == INI_ID_KEY_CHARS ? 1 : 0), MPVOID);
  }
  // Text, selection and both scroll positions are all taken before anything is rewritten, because
  // IniKeyRewrite replaces both fields.
  std::string text = IniKeyFieldText(hwnd, id);
  MRESULT sel = WinSendDlgItemMsg(hwnd, id, EM_QUERYSEL, MPVOID, MPVOID);
  ULONG cursor = SHORT1FROMMR(sel);
  LONG firstChars = IniKeyFirstChar(hwnd, INI_ID_KEY_CHARS);
  LONG firstHex = IniKeyFirstChar(hwnd, INI_ID_KEY_HEX);
  // A lone last hex digit is not yet a byte: 7 digits count as 3.
  ULONG length = id == INI_ID_KEY_CHARS ? static_cast<ULONG>(text.size()) : static_cast<ULONG>(text.size() / 2);
  // Outgrowing the limit ends the dialog with 0, and none of the edits made in it are written.
  if (length + INI_KEY_ROOM > INI_KEY_FIELD_MAX) {
    IniKeyMessage(hwnd, INI_TOO_LONG, MB_OK | MB_ERROR);
    return IniKeyEnd(hwnd, 0);
  }

  KEYVALUE& value = kdMain.Value;
  if (id == INI_ID_KEY_CHARS) {
    // A character edit rebuilds the hex text from the bytes, which do not hold the lone digit. On
    // Cancel kdMain.Value is still untouched, so rewriting from it brings back the old characters
    // and the odd digit.
    if (value.OddDigit && IniKeyAskOdd() == MBID_CANCEL) {
      // The keystroke is undone: both fields show the value as it was.
      IniKeyRewrite(hwnd, 0, sel, firstChars, firstHex);
      kdMain.fUpdating = FALSE;
      return MRFROMLONG(0);
    }
    // The cursor is needed because the bytes are patched around it; the text alone cannot tell
    // which "." was which byte.
    IniKeyCharEdit(&value, text, cursor);
  } else if (!IniKeyHexEdit(&value, text)) {
    // A refused edit has left the value as it was, so the common rewrite below restores the old
    // hex text.
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    // The refused character goes, and the cursor stays where it was typed.
    if (cursor > 0) --cursor;
    // With "4A" shown, a "G" typed at its end leaves the cursor at 3; it goes back to 2.
    sel = MRFROM2SHORT(static_cast<USHORT>(cursor), static_cast<USHORT>(cursor));
  }
  IniKeyShowLength(hwnd);
  // The edited field is rewritten as well, since its text may change: hex digits become upper
  // case, a space becomes "0", and unprintable characters become ".".
  IniKeyRewrite(hwnd, id, sel, firstChars, firstHex);
  kdMain.fUpdating = FALSE;
  return MRFROMLONG(0);
}

// When one field scrolls the other follows, two digits to a character.
void IniKeyScrolled(HWND hwnd, ULONG id) {
  // Keeps the scroll notification of the following field from scrolling the first one in return.
  kdMain.fUpdating = TRUE;
  if (id == INI_ID_KEY_CHARS) {
    LONG first = IniKeyFirstChar(hwnd, INI_ID_KEY_CHARS);
    WinSendDlgItemMsg(hwnd, INI_ID_KEY_HEX, EM_SETFIRSTCHAR, MPFROMSHORT(static_cast<USHORT>(2 * first)), MPVOID);
  } else {
    LONG first = IniKeyFirstChar(hwnd, INI_ID_KEY_HEX);
    // An odd hex position rounds down to the character it belongs to: digit 11 lies in character
    // 5, which follows digits 10 and 11.
    WinSendDlgItemMsg(hwnd, INI_ID_KEY_CHARS, EM_SETFIRSTCHAR, MPFROMSHORT(static_cast<USHORT>(first / 2)), MPVOID);
  }
  kdMain.fUpdating = FALSE;
}

MRESULT IniKeyOK(HWND hwnd) {
  KEYVALUE& value = kdMain.Value;
  // Cancel returns without IniKeyEnd, so the dialog stays open with the lone digit still in its
  // field.
  if (value.OddDigit) {
    if (IniKeyAskOdd() == MBID_CANCEL) return MRFROMLONG(0);
    // The bytes already hold every complete pair the field shows.
    value.OddDigit = FALSE;
  }
  // Safe Mode and a No to the question both end the dialog with 0, as Cancel does; 1 is returned
  // only at the end of the full path.
  if (fSafe) return IniKeyEnd(hwnd, 0);
  if (fOptionAskChg == 1 &&
      WinMessageBox(HWND_DESKTOP, hwnd, "Are You Sure You Want to Change the Key Value?", pchMainClass, 0,
                    MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_NO) {
    return IniKeyEnd(hwnd, 0);
  }
  if (!value.Bytes.empty()) {
    // The zero is added to a copy and only where the last byte is not already zero: 61 62 63 is
    // written as 61 62 63 00, while 61 62 63 00 stays four bytes long.
    std::vector<BYTE> data = value.Bytes;
    BOOL checked = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, INI_ID_KEY_ZERO, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
    if (kdMain.fTermDecided && checked && data.back() != 0) data.push_back(0);
    if (!IniWriteProfileData(hiniCurrent, kdMain.pRequest->App, kdMain.pRequest->Key, data.data(),
                             static_cast<ULONG>(data.size()))) {
      return IniKeyFail(hwnd, 703);
    }
  }
  return IniKeyEnd(hwnd, 1);
}

// ---- Lists --------------------------------------------------------------------------

std::string IniListItem(HWND hwndList, LONG index) {
  LONG len = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(index), MPVOID)));
  // An error or an empty item both come back as an empty string.
  if (len <= 0) return std::string();
  std::string text(static_cast<size_t>(len) + 1, '\0');
  WinSendMsg(hwndList, LM_QUERYITEMTEXT,
             MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(std::min<LONG>(len + 1, 0xFFFF))),
             MPFROMP(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

LONG IniListTop(HWND hwndList) {
  // The cast to SHORT turns a 16-bit 0xFFFF into -1, the "none" of the saved indexes.
  return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndList, LM_QUERYTOPINDEX, MPVOID, MPVOID)));
}

void IniWarn(PCSZ pszText) { IniKeyMessage(hwndMain, pszText, MB_OK | MB_WARNING); }

// ---- Rename and duplicate ------------------------------------------------------------

// One value of the shown file, read whole.
ULONG IniReadValue(PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>* pValue) {
  // A size of 0 is a success with an empty vector; 703 means the size query failed, 710 the read.
  // With a null key the value read is the application's list of key names.
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, pszApp, pszKey, &size)) return 703;
  pValue->assign(std::max<ULONG>(size, 1), 0);
  ULONG got = size;
  if (size > 0 && (!PrfQueryProfileData(hiniCurrent, pszApp, pszKey, pValue->data(), &got) || got != size)) return 710;
  pValue->resize(size);
  return 0;
}

ULONG IniCopyValue(PCSZ pszApp, PCSZ pszKey, PCSZ pszNewApp, PCSZ pszNewKey) {
  std::vector<BYTE> value;
  ULONG code = IniReadValue(pszApp, pszKey, &value);
  if (code != 0) return code;
  if (!IniWriteProfileData(hiniCurrent, pszNewApp, pszNewKey, value.data(), static_cast<ULONG>(value.size()))) {
    return 704;
  }
  return 0;
}

// Every key of the application into the new one; same-named keys there
// are overwritten.
ULONG IniCopyApplication(PCSZ pszApp, PCSZ pszNewApp) {
  std::vector<BYTE> names;
  // The names are read once as a snapshot, so keys written during the walk do not disturb it. They
  // stand one after another, each ended by a zero: in "A", "BC" the walk visits positions 0 and 2
  // and stops at 5.
  ULONG code = IniReadValue(pszApp, nullptr, &names);
  if (code != 0) return code;
  // Two zeros of our own end the last name and the list, so neither strlen nor the loop can run
  // past the buffer, even when it is empty.
  names.push_back(0);
  names.push_back(0);
  for (size_t pos = 0; pos < names.size() && names[pos] != 0;) {
    const char* key = reinterpret_cast<const char*>(names.data() + pos);
    size_t len = std::strlen(key);
    code = IniCopyValue(pszApp, key, pszNewApp, key);
    // Keys copied before a failure stay in the new application; the old one is untouched, as
    // IniRenameWork deletes it only after this returns 0.
    if (code != 0) return code;
    pos += len + 1;
  }
  return 0;
}

// The keys of the selected key's attribute, each under the new name with
// its own part from "(" on. The old key goes only after its copy stands.
ULONG IniCopyRelated(ULONG ulCommand, PCSZ pszNewApp, const std::string& newBase, LONG* psMoved) {
  PCSZ key = pchKeySelect;
  // TRUE starts the walk at the selected key and FALSE continues it. A result of 1 means key names
  // another related entry, 0 the normal end, anything else a failure.
  LONG found = IniEAFindRelated(hiniCurrent, pchAppSelect, &key, TRUE);
  while (found == 1) {
    PCSZ paren = std::strchr(key, '(');
    if (paren == nullptr) {
      // The walk is left where it stands; its next start forgets it.
      return 1321;
    }
    // With the new name "NEW", the key "OLD(2)" becomes "NEW(2)".
    std::string target = newBase + paren;
    ULONG code = IniCopyValue(pchAppSelect, key, pszNewApp, target.c_str());
    if (code != 0) return code;
    // Only command 50 removes the old key; 51 leaves it as the original of the copy. When this
    // delete fails, both names hold the value.
    if (ulCommand == 50 && !IniWriteProfileData(hiniCurrent, pchAppSelect, key, nullptr, 0)) return 704;
    ++*psMoved;
    found = IniEAFindRelated(hiniCurrent, pchAppSelect, &key, FALSE);
  }
  return found == 0 ? 0 : 1;
}

// Changes the name only on result 0. The callers take 1 as a quiet end and any other result as a
// failure. A proposed name that does not fit INI_NAME_MAX is cut.
LONG IniAskName(PCSZ pszPrompt, std::string* pName) {
  char buffer[INI_NAME_MAX];
  std::snprintf(buffer, sizeof buffer, "%s", pName->c_str());
  LONG result = IniDlgGetString(hwndMain, 0, buffer, sizeof buffer, pszPrompt);
  if (result == 0) *pName = buffer;
  return result;
}

// Commands 50 and 51 work on the selected key, the others on the whole application. 50 and 53
// delete the source after the copy, 51 and 52 keep it. A user who declines, or an unusable name,
// gives 0, so IniRename sees no failure.
ULONG IniRenameWork(ULONG ulCommand) {
  if (pchAppSelect == nullptr) return 0;
  BOOL keyCommand = ulCommand == 50 || ulCommand == 51;
  if (keyCommand && pchKeySelect == nullptr) return 0;
  // A copy, because pchAppSelect belongs to the pane fills and this name is still needed for the
  // refill at the end.
  const std::string app = pchAppSelect;

  // The target application.
  std::string newApp = app;
  // Command 50 stays within its application. Command 51 asks for one too and may keep the same
  // name, to duplicate a key beside the original.
  if (ulCommand != 50) {
    LONG asked = IniAskName("New Application Name", &newApp);
    if (asked == 1) return 0;
    if (asked != 0) return 1;
    if (newApp.empty()) {
      IniWarn("You must enter a New Application Name or Leave the Old One");
      return 0;
    }
    // Essential for 53: copying an application onto itself and then deleting the old name would
    // lose all its keys.
    if ((ulCommand == 52 || ulCommand == 53) && newApp == app) {
      IniWarn("You must enter a Different Application Name");
      return 0;
    }
    if (IniCheckDup(4, newApp.c_str())) {
      std::string question = "The Application " + newApp + " already exists, do you want to Continue?";
      if (WinMessageBox(HWND_DESKTOP, hwndMain, question.c_str(), pchMainClass, 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) ==
          MBID_NO) {
        return 0;
      }
    }
  }

  // The new key name; in an EA file only the attribute's name is offered,
  // and every related key keeps its own part from "(" on.
  std::string newBase;
  std::string newKey;
  if (keyCommand) {
    const std::string key = pchKeySelect;
    std::string suffix;
    newBase = key;
    if (fEACurrentFile) {
      // "NAME(1)" is split into the offered "NAME" and the kept "(1)". A key without "(" cannot be
      // treated as part of an attribute and gives 1321.
      size_t paren = key.find('(');
      if (paren == std::string::npos) return 1321;
      newBase = key.substr(0, paren);
      suffix = key.substr(paren);
    }
    LONG asked = IniAskName("New Key Name", &newBase);
    if (asked == 1) return 0;
    if (asked != 0) return 1;
    if (newBase.empty()) {
      IniWarn("You must enter a New Key Name");
      return 0;
    }
    newKey = newBase + suffix;
    // The Keys list shows the selected application only, so duplicates can be checked just there.
    // In another application a key of the same name is overwritten.
    if (newApp == app) {
      // In an EA file an unchanged name passes this test, since newBase lacks the part from "("
      // on; the duplicate check below stops it, because newKey then equals the selected key.
      if (newBase == key) {
        IniWarn("You must enter a Different Key Name");
        return 0;
      }
      if (IniCheckDup(5, newKey.c_str())) {
        IniWarn("New Key Name Duplicates an Existing Key, New Key Name must be unique");
        return 0;
      }
    }
  }

  if (fOptionAskChg == 1 &&
      WinMessageBox(HWND_DESKTOP, hwndMain, "Are You Sure You Want to Make This Change?", pchMainClass, 0,
                    MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_NO) {
    return 0;
  }
  // Set only after the last question; IniRename resets the pointer on every way out.
  IniUtilSetWaitPointer();

  ULONG code = 0;
  // One entry for a plain key; in an EA file IniCopyRelated counts the related keys instead.
  LONG moved = 1;
  if (!keyCommand) {
    code = IniCopyApplication(app.c_str(), newApp.c_str());
  } else if (!fEACurrentFile) {
    code = IniCopyValue(app.c_str(), pchKeySelect, newApp.c_str(), newKey.c_str());
  } else {
    moved = 0;
    code = IniCopyRelated(ulCommand, newApp.c_str(), newBase, &moved);
  }
  if (code != 0) return code;

  // Taken before the refill empties the lists, so that they can come back at the same scroll
  // position.
  sOldKeyIndex = IniListTop(hwndKeyListbox);
  sOldAppIndex = IniListTop(hwndAppListbox);
  if (ulCommand == 50) {
    // The plain key goes only now that its copy has succeeded. IniCopyRelated has already deleted
    // the EA keys one by one.
    if (!fEACurrentFile && !IniWriteProfileData(hiniCurrent, app.c_str(), pchKeySelect, nullptr, 0)) return 704;
    // Selection and top index are kept inside the shortened list: with 5 keys and 2 moved, the
    // count becomes 3 and a selection of 4 becomes 2. A count of 0 gives -1, none.
    sKeyCount = std::max<LONG>(sKeyCount - moved, 0);
    sOldKeySelect = std::min(sOldKeySelect, sKeyCount - 1);
    sOldKeyIndex = std::min(sOldKeyIndex, sKeyCount - 1);
  }
  if (ulCommand == 53) {
    // A null key deletes the whole application, which is why this waits until every key has been
    // copied.
    if (!IniWriteProfileData(hiniCurrent, app.c_str(), nullptr, nullptr, 0)) return 704;
    sAppCount = std::max<LONG>(sAppCount - 1, 0);
    sOldAppSelect = std::min(sOldAppSelect, sAppCount - 1);
    sOldAppIndex = std::min(sOldAppIndex, sAppCount - 1);
  }
  // A new application name can change the Applications list, so that list is refilled; otherwise
  // only the keys of the same application are.
  if (newApp != app) return IniResetListbox(INI_FILL_APPS, nullptr) == 0 ? 0 : 1;
  return IniResetListbox(INI_FILL_KEYS, app.c_str()) == 0 ? 0 : 1;
}

// ---- Delete ------------------------------------------------------------------------------

BOOL IniRefusedDelete(ULONG* pulError) {
  // The error block is allocated for the caller, so its id is taken before it is freed. Without a
  // block the error is 0, which lies outside the range and counts as no refusal.
  ERRINFO* info = WinGetErrorInfo(habMain);
  ULONG error = info != nullptr ? ERRORIDERROR(info->idError) : 0;
  if (info != nullptr) WinFreeErrorInfo(info);
  *pulError = error;
  return error >= PMERR_SPL_DELETE_NOT_ALLOWED && error <= PMERR_SPL_CANT_DELETE_PRINTER_ADDR;
}

// ulType 5 is a key and 4 an application. With ulConfirm 0 the single-entry path leaves the file
// alone and only brings the list up to date.
ULONG IniDeleteWork(ULONG ulType, ULONG ulConfirm) {
  if (ulConfirm) {
    // Safe Mode writes nothing, and the lists keep showing what the file holds.
    if (fSafe) return 0;
    PSZ selected = ulType == 5 ? pchKeySelect : pchAppSelect;
    if (selected == nullptr) return 0;
    // The pending edit is written before the question, so a user who then cancels has lost
    // nothing.
    if (IniUpdatePrf(1) != 0) return 1;
    if (fOptionAskDel == 1) {
      std::string question =
          std::string("Are you sure you want to delete the ") + (ulType == 5 ? "Key" : "Application") + "?\n" + selected;
      if (WinMessageBox(HWND_DESKTOP, hwndMain, question.c_str(), pchMainClass, 0,
                        MB_OKCANCEL | MB_QUERY | MB_MOVEABLE) == MBID_CANCEL) {
        return 0;
      }
    }
  } else {
    // The entry is gone from the file already; an edit of it has nowhere to go.
    fIniUpdate = FALSE;
  }
  if (pchAppSelect == nullptr) return 0;
  // An application without its last key is no application.
  if (ulType == 5 && sKeyCount <= 1) ulType = 4;

  // One attribute spans several rows, so its keys are deleted by the walk and the list is
  // refilled, instead of taking out one row as below.
  if (ulType == 5 && fEACurrentFile) {
    if (pchKeySelect == nullptr) return 0;
    fIniUpdate = FALSE;
    PCSZ key = pchKeySelect;
    LONG found = IniEAFindRelated(hiniCurrent, pchAppSelect, &key, TRUE);
    while (found == 1) {
      // Safe Mode gets this far only with ulConfirm 0; the walk then runs to its end without
      // writing.
      if (!fSafe && !IniWriteProfileData(hiniCurrent, pchAppSelect, key, nullptr, 0)) return 710;
      found = IniEAFindRelated(hiniCurrent, pchAppSelect, &key, FALSE);
    }
    if (found != 0) return 1;
    sOldKeyIndex = IniListTop(hwndKeyListbox);
    return IniResetListbox(INI_FILL_KEYS, pchAppSelect) == 0 ? 0 : 1;
  }

  BOOL app = ulType == 4;
  HWND list = app ? hwndAppListbox : hwndKeyListbox;
  LONG* psCount = app ? &sAppCount : &sKeyCount;
  LONG* psSelect = app ? &sOldAppSelect : &sOldKeySelect;
  LONG count = *psCount;
  // The row is taken from the list itself, not from the saved index; with nothing selected the
  // result is negative and nothing is deleted.
  LONG s = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
  if (s < 0) return 0;
  // Kept so that a failed delete can put the selection back; the row is then still in the list.
  LONG remembered = *psSelect;
  *psSelect = -1;
  // Painting is off while file and list disagree. Both ways out, the failed write and the removed
  // row, must turn it on again.
  WinEnableWindowUpdate(list, FALSE);
  if (ulConfirm && !IniWriteProfileData(hiniCurrent, pchAppSelect, app ? nullptr : pchKeySelect, nullptr, 0)) {
    *psSelect = remembered;
    WinEnableWindowUpdate(list, TRUE);
    ULONG error = 0;
    // A refusal by the spooler is explained to the user here and returns 0, so IniDoDelete does
    // not report it a second time. Any other error gives 704.
    if (!IniRefusedDelete(&error)) return 704;
    PSZ reason = IniErrorText(error, habMain);
    std::string text = std::string("You have attempted a Delete that is not allowed because - ") +
                       (reason != nullptr ? reason : "");
    // The text from IniErrorText is owned here and freed once it has been copied into the message.
    IniFree(reason);
    IniKeyMessage(hwndMain, text.c_str(), MB_OK | MB_ERROR);
    return 0;
  }
  WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(static_cast<USHORT>(s)), MPVOID);
  *psCount = std::max<LONG>(count - 1, 0);
  WinEnableWindowUpdate(list, TRUE);
  fIniUpdate = FALSE;
  if (count <= 1) {
    // The last application went: the Keys list and the value pane must not
    // go on showing what it held.
    if (app) return IniResetListbox(INI_FILL_KEYS, nullptr) == 0 ? 0 : 1;
    return 0;
  }
  // The row that moved up into the gap is selected, or the new last row if the last one went: of 4
  // rows, deleting row 1 selects 1, deleting row 3 selects 2.
  LONG next = s == count - 1 ? s - 1 : s;
  if (!WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(next)), MPFROMLONG(TRUE))) return 711;
  return 0;
}

}  // namespace

// ---- The value's pure rules ----------------------------------------------------------------

void IniKeyBuildTexts(KEYVALUE* pValue) {
  // Bytes is the authority and both texts are derived from it: 41 00 gives "A." and "4100".
  // OddDigit is cleared as well, so IniKeyHexEdit must set its own after this call.
  pValue->Chars.clear();
  pValue->Hex.clear();
  for (BYTE b : pValue->Bytes) {
    pValue->Chars += IniKeyShown(b);
    pValue->Hex += kHexDigits[b >> 4];
    pValue->Hex += kHexDigits[b & 0x0F];
  }
  pValue->OddDigit = FALSE;
}

BOOL IniKeyIsText(const std::vector<BYTE>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A single zero is accepted at the very end only: "abc" and a zero is text, a zero between two
    // letters is not. An empty value counts as text.
    if (bytes[i] == 0 && i + 1 == bytes.size()) continue;
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return FALSE;
  }
  return TRUE;
}

// Works out from the change in length and the cursor which bytes were edited, and leaves the
// others alone, so that unprintable bytes shown as "." survive.
void IniKeyCharEdit(KEYVALUE* pValue, const std::string& text, ULONG ulCursor) {
  std::vector<BYTE>& bytes = pValue->Bytes;
  const size_t n = text.size();
  const size_t old = bytes.size();
  const size_t c = std::min<size_t>(ulCursor, n);
  if (n == old) {
    // An unchanged length is taken as one character replaced, the one just before the cursor.
    if (c > 0) bytes[c - 1] = static_cast<BYTE>(text[c - 1]);
  } else if (n > old) {
    // The typed characters stand before the cursor.
    size_t d = n - old;
    // "AC" becoming "ABC" with the cursor at 2 gives d = 1 and at = 1, so "B" is inserted before
    // the byte of "C".
    size_t at = c >= d ? c - d : 0;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at),
                 text.begin() + static_cast<std::ptrdiff_t>(at + d));
  } else {
    size_t d = old - n;
    // "ABCDE" becoming "ADE" with the cursor at 1 gives d = 2, so bytes 1 and 2 are erased. The
    // limits keep the range inside the old bytes.
    size_t from = std::min(c, old);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from + d, old)));
    // A character typed over a selection stands before the cursor; a byte
    // that only shows as "." there keeps its value.
    if (c > 0 && c - 1 < bytes.size() && text[c - 1] != IniKeyShown(bytes[c - 1])) {
      // "BC" in "ABCD" replaced by "X" gives "AXD" with the cursor at 2: the erase above removes
      // "C", and this line turns the remaining "B" into "X".
      bytes[c - 1] = static_cast<BYTE>(text[c - 1]);
    }
  }
  IniKeyBuildTexts(pValue);
}

BOOL IniKeyHexEdit(KEYVALUE* pValue, const std::string& text) {
  std::string digits;
  digits.reserve(text.size());
  for (char ch : text) {
    char up = ch == ' ' ? '0' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Returns before anything in the value has changed; IniKeyChanged relies on that to restore
    // the field.
    if (IniKeyNibble(up) < 0) return FALSE;
    digits += up;
  }
  std::vector<BYTE> bytes;
  bytes.reserve(digits.size() / 2);
  // The bound skips a lone last digit: "4A1" gives the single byte 4A.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<BYTE>(IniKeyNibble(digits[i]) << 4 | IniKeyNibble(digits[i + 1])));
  }
  pValue->Bytes = std::move(bytes);
  IniKeyBuildTexts(pValue);
  // The field keeps its lone last digit until its partner comes.
  pValue->Hex = digits;
  pValue->OddDigit = digits.size() % 2 != 0;
  return TRUE;
}

// ---- Entry points ----------------------------------------------------------------------------

MRESULT IniFixKeyDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      // For WM_INITDLG, mp2 carries the pointer given when the dialog was created, here the
      // request.
      return IniKeyOpen(hwnd, static_cast<KEYREQUEST*>(PVOIDFROMMP(mp2)));
    case WM_CONTROL: {
      ULONG id = SHORT1FROMMP(mp1);
      USHORT code = SHORT2FROMMP(mp1);
      if (id == INI_ID_KEY_ZERO && code == BN_CLICKED) {
        if (!kdMain.fUpdating) kdMain.fTermDecided = TRUE;
        return MRFROMLONG(0);
      }
      if (id != INI_ID_KEY_CHARS && id != INI_ID_KEY_HEX) break;
      // Tested before fUpdating, because a field can also run out of memory while the dialog
      // itself is filling it.
      if (code == EN_MEMERROR) return IniKeyFail(hwnd, 212);
      if (kdMain.fUpdating || kdMain.pRequest == nullptr) return MRFROMLONG(0);
      if (code == EN_CHANGE) return IniKeyChanged(hwnd, id);
      if (code == EN_SCROLL) IniKeyScrolled(hwnd, id);
      return MRFROMLONG(0);
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          return IniKeyOK(hwnd);
        case DID_CANCEL:
          return IniKeyEnd(hwnd, 0);
        default:
          // Other commands are swallowed, since WinDefDlgProc would dismiss the dialog on any
          // WM_COMMAND.
          return MRFROMLONG(0);
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

ULONG IniRename(ULONG ulCommand) {
  // Safe Mode writes nothing, whatever asked for the change.
  if (fSafe) return 0;
  if (IniUpdatePrf(1) != 0) {
    IniErrorExit(1, INI_ROUTINE_RENAME);
    return 1;
  }
  ULONG code = IniRenameWork(ulCommand);
  // Reset before the report, so that a failure message does not appear under the wait pointer.
  // IniErrorExit is called with code 0 as well.
  IniUtilResetPointer();
  IniErrorExit(code, INI_ROUTINE_RENAME);
  return code;
}

ULONG IniDoDelete(ULONG ulType, ULONG ulConfirm) {
  ULONG code = IniDeleteWork(ulType, ulConfirm);
  IniErrorExit(code, INI_ROUTINE_DELETE);
  return code;
}

// Looks in the filled list, not in the file, and compares exactly, including case. Type 4 means
// applications, any other type the keys of the selected application.
BOOL IniCheckDup(ULONG ulType, PCSZ pszName) {
  if (pszName == nullptr) return 0;
  HWND list = ulType == 4 ? hwndAppListbox : hwndKeyListbox;
  LONG count = ulType == 4 ? sAppCount : sKeyCount;
  for (LONG i = 0; i < count; ++i) {
    if (IniListItem(list, i) == pszName) return 1;
  }
  return 0;
}
