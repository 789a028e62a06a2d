// Explain's list: the selection, the knowledge-table entry of the
// application, and what the selected key and value refer to. Every line
// is cut to what a list line holds; the names and values it quotes come
// from the profile and may be of any length.
#include "browser/iniexpl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/inidisp.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "repair/inirphan.h"

// Fills the Explain listbox for the current selection and turns object handles into readable text.
// IniExplainWindow writes the selected names, finds the application in edMain, adds that entry's
// lines and, when the command allows it, passes the entry's code to IniExplainKeyPart and
// IniExplainValuePart. Both resolve handles through IniBoxGetObject, which looks either in the
// file-handle table or in the shown profile. Text reaches the list through IniAddExplainLine, and
// the first nonzero code ends the fill. The line count in sExplainListCurr tells the print and
// write threads how far to go.
HWND hwndExplain = 0;
HWND hwndExplainListbox = 0;
LONG sExplainListCurr = 0;
PSZ pchExplainWriteFile = nullptr;

namespace {

constexpr ULONG RTN_WINDOW = 171;
constexpr ULONG RTN_OBJECT = 172;
constexpr ULONG ERR_MEMORY = 1501;
constexpr ULONG ERR_SIZE = 1505;
constexpr ULONG ERR_READ = 1507;
// With its closing zero a full line takes 360 bytes, the size of the buffer that
// IniExplainHoldText allocates.
constexpr size_t EXPLAIN_LINE_MAX = 359;

// The file-handle table was collected by this fill and goes at its end.
BOOL fExplainLoadedHandles = FALSE;

// Puts a and b in place of the first two "%s". The second search starts behind the inserted a, so
// a profile name that itself holds "%s" is shown as it is and does not swallow b. Names never act
// as printf formats here.
std::string Format(PCSZ format, const std::string& a, const std::string& b = std::string()) {
  std::string text = format;
  size_t at = text.find("%s");
  if (at != std::string::npos) {
    text.replace(at, 2, a);
    at = text.find("%s", at + a.size());
    if (at != std::string::npos) text.replace(at, 2, b);
  }
  if (text.size() > EXPLAIN_LINE_MAX) text.resize(EXPLAIN_LINE_MAX);
  return text;
}

std::string Hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

// A value shown as text: up to its first zero byte or its end.
std::string AsText(const std::vector<BYTE>& value) {
  size_t n = 0;
  while (n < value.size() && value[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(value.data()), std::min(n, EXPLAIN_LINE_MAX));
}

// The first text held wins: a failing handle is recorded in IniBoxGetObject before
// IniExplainWindow offers its more general text. The format must take an unsigned number first and
// a string second.
void IniExplainHoldText(ULONG handle, PCSZ what, const std::string& text) {
  if (pchErrorText != nullptr) return;
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, what, static_cast<unsigned>(handle), text.c_str());
}

// The title of an abstract object: the text 17 bytes after the start of
// its class name "WPAbstract".
std::string IniAbstractTitle(const std::vector<BYTE>& value) {
  static const char kClass[] = "WPAbstract";
  const size_t size = value.size();
  // The bound keeps both the 11 bytes compared (the class name and its zero) and the title's start
  // at offset 17 inside the value. A name found at offset 8 puts the title at 25, so the value
  // needs at least 27 bytes. A title without a closing zero counts as a format error.
  for (size_t at = 0; at + 18 < size; ++at) {
    if (std::memcmp(value.data() + at, kClass, sizeof kClass) != 0) continue;
    size_t start = at + 17;
    const void* end = std::memchr(value.data() + start, 0, size - start);
    if (end == nullptr) break;
    size_t n = static_cast<const BYTE*>(end) - (value.data() + start);
    return std::string(reinterpret_cast<const char*>(value.data() + start), std::min(n, EXPLAIN_LINE_MAX));
  }
  return "Unknown - Format error in Object Value";
}

// Reads a value of the shown profile: 0, ERR_SIZE or ERR_READ; an absent
// key reads as empty when fMissingEmpty.
ULONG IniExplainRead(PCSZ pszApp, PCSZ pszKey, std::vector<BYTE>& value, BOOL fMissingEmpty) {
  value.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, pszApp, pszKey, &size)) return fMissingEmpty ? 0 : ERR_SIZE;
  if (size == 0) return 0;
  value.resize(size);
  ULONG got = size;
  if (!PrfQueryProfileData(hiniCurrent, pszApp, pszKey, value.data(), &got)) return ERR_READ;
  // The read may return fewer bytes than the size query announced, and the decoders walk to
  // value.size(), so the vector is cut to what really arrived.
  value.resize(got);
  return 0;
}

ULONG IniExplainAdd(const std::string& text) { return IniAddExplainLine(text.c_str()); }

// The handle is resolved before the blank line is added, so a failed lookup leaves no stray blank
// line in the list.
ULONG IniExplainObjectLine(PCSZ format, const std::string& key, ULONG handle, BOOL fBlank) {
  std::string text;
  ULONG code = IniBoxGetObject(handle, text);
  if (code != 0) return code;
  if (fBlank && (code = IniExplainAdd(" ")) != 0) return code;
  return IniExplainAdd(Format(format, key, text));
}

// "   Object %X is %s" for each handle.
ULONG IniExplainHandleList(const std::vector<ULONG>& handles, BOOL fSkipDeleted) {
  for (ULONG handle : handles) {
    std::string text;
    ULONG code = IniBoxGetObject(handle, text);
    if (code != 0) return code;
    // Only the copy is folded to upper case, for the search; the line shows the path in its own
    // spelling. A path such as "C:\Delete\X" is left out when fSkipDeleted is set.
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (fSkipDeleted && upper.find("\\DELETE\\") != std::string::npos) continue;
    if ((code = IniExplainAdd(Format("   Object %s is %s", Hex(handle), text))) != 0) return code;
  }
  return 0;
}

ULONG IniExplainKeyPart(ULONG code, PCSZ key) {
  std::string k = key;
  switch (code) {
    case 1: case 2: case 8: case 11:
      // These keys hold the whole handle in decimal: "131098" is 0x2001A, which IniBoxGetObject
      // looks up as the abstract object "1A". Cases 5 and 100 read the key as hexadecimal instead.
      return IniExplainObjectLine("Object %s is %s", k, std::strtoul(key, nullptr, 10), TRUE);
    case 3:
      return IniExplainAdd(" ") ? 1 : IniExplainAdd(Format("Currently Selected File is %s", k));
    case 4:
      return IniExplainAdd(" ") ? 1 : IniExplainAdd(Format("Currently Selected Type is %s", k));
    case 5: case 100:
      return IniExplainObjectLine("Object %s is %s", k, std::strtoul(key, nullptr, 16), TRUE);
    case 6: case 9:
      // The key holds only the low part of a file handle in hexadecimal, so the base of the
      // file-handle range is added: "1A" becomes 0x3001A.
      return IniExplainObjectLine("Object %s is %s", k, 0x30000 + std::strtoul(key, nullptr, 16), TRUE);
    case 7:
      return IniExplainAdd(" ") ? 1 : IniExplainAdd(Format("Currently Selected Location is %s", k));
    case 10: {
      // The handle is the decimal number after the first colon. A key without a colon adds no line
      // and is not an error.
      PCSZ colon = std::strchr(key, ':');
      if (colon == nullptr) return 0;
      return IniExplainObjectLine("Object %s is %s", k, std::strtoul(colon + 1, nullptr, 10), TRUE);
    }
    case 101: {
      LONG at = IniExplainFind(edEAKey, key, FALSE);
      if (at < 0) {
        ULONG c = IniExplainAdd("The Selected Extended Attribute is not recognized by the");
        return c != 0 ? c : IniExplainAdd("current Explain implementation.");
      }
      for (PCSZ line : edEAKey[static_cast<size_t>(at)].lines) {
        if (ULONG c = IniExplainAdd(line)) return c;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Tells whether IniExplainValuePart has something to say for a code. The two switches must be kept
// in step: a code listed here without a case there would add just a blank line, and a case there
// without its code here would not be reached.
BOOL HasValuePart(ULONG code, PCSZ key) {
  switch (code) {
    case 3: case 4: case 6: case 7: case 103: case 104: case 110: case 111: case 113: case 114: case 115:
    case 117: case 118: case 119: case 120: case 123: case 124: case 125:
      return TRUE;
    case 112:
      return std::strcmp(key, "Version") == 0;
    default:
      return FALSE;
  }
}

ULONG IniExplainValuePart(ULONG code, PCSZ app, PCSZ key) {
  ULONG rc = IniExplainAdd(" ");
  if (rc != 0) return rc;
  std::vector<BYTE> value;
  rc = IniExplainRead(app, key, value, FALSE);
  if (rc != 0) return rc;
  // A key that is present with no data ends here with a line of text, while an absent key has
  // already come back as ERR_SIZE and stops the fill.
  if (value.empty()) return IniExplainAdd("Key Value could not be found");
  std::string k = key;
  std::string text = AsText(value);
  switch (code) {
    case 3: case 4: {
      if ((rc = IniExplainAdd("Associations are:")) != 0) return rc;
      std::vector<ULONG> handles;
      size_t at = 0;
      // The value is a run of zero-terminated decimal numbers, so "131098", zero, "131099", zero
      // gives two handles. Empty pieces are passed over, and a last number without its zero ends
      // at the end of the value.
      while (at < value.size()) {
        size_t end = at;
        while (end < value.size() && value[end] != 0) ++end;
        std::string number(reinterpret_cast<const char*>(value.data() + at), end - at);
        if (!number.empty()) handles.push_back(std::strtoul(number.c_str(), nullptr, 10));
        at = end + 1;
      }
      return IniExplainHandleList(handles, TRUE);
    }
    case 6: {
      if ((rc = IniExplainAdd("Folder contains:")) != 0) return rc;
      std::vector<ULONG> handles;
      // The folder's value is an array of 4-byte binary handles. They are copied out because the
      // bytes need not be aligned for a ULONG, and one to three bytes left at the end are ignored.
      for (size_t at = 0; at + 4 <= value.size(); at += 4) {
        ULONG h = 0;
        std::memcpy(&h, value.data() + at, 4);
        handles.push_back(h);
      }
      return IniExplainHandleList(handles, FALSE);
    }
    case 7: {
      // A value too short to hold a handle is no handle.
      if (value.size() < 4) return IniExplainAdd("Location Object is Unknown - Format error in Object Value");
      ULONG h = 0;
      std::memcpy(&h, value.data(), 4);
      std::string object;
      if ((rc = IniBoxGetObject(h, object)) != 0) return rc;
      return IniExplainAdd(Format("Location Object is %s", object));
    }
    case 103: case 114: case 115:
      return IniExplainAdd(Format("The Color Value for the %s is %s", k, text));
    case 104:
      return IniExplainAdd(Format("The Active Handles Structure is %s", text));
    case 110: case 111: case 119:
      return IniExplainAdd(Format("The Setting for Parameter %s is %s", k, text));
    case 112:
      return IniExplainAdd(Format("The Current Version is %s", text));
    case 113:
      return IniExplainAdd(Format("The Driver File for the %s Port is %s", k, text));
    case 117:
      return IniExplainAdd(Format("The Driver File for the %s Font is %s", k, text));
    case 118:
      return IniExplainAdd(Format("The Driver File for the Font Type %s is %s", k, text));
    case 120: {
      if ((rc = IniExplainAdd("The Standard Base Classes are:")) != 0) return rc;
      size_t at = 0;
      while (at < value.size()) {
        size_t end = at;
        while (end < value.size() && value[end] != 0) ++end;
        std::string name(reinterpret_cast<const char*>(value.data() + at), end - at);
        if (!name.empty() && (rc = IniExplainAdd("   " + name)) != 0) return rc;
        at = end + 1;
      }
      return 0;
    }
    case 123: case 124:
      return IniExplainAdd(Format("The Driver for %s is %s", k, text));
    case 125:
      return IniExplainAdd(Format("Class %s has been Replaced by Class %s", k, text));
    default:
      return 0;
  }
}

}  // namespace

// The first matching entry is returned, so the table's order decides between overlapping prefixes.
// A name shorter than compareLength cannot match; a longer one matches on its leading characters
// alone. With fMain set, an entry of code 103 also needs "_COLORS" somewhere in the name, and
// without it the search goes on to later entries.
LONG IniExplainFind(const std::vector<EXPLAINENTRY>& table, PCSZ pszName, BOOL fMain) {
  if (pszName == nullptr) return -1;
  size_t length = std::strlen(pszName);
  for (size_t i = 0; i < table.size(); ++i) {
    const EXPLAINENTRY& e = table[i];
    if (length < e.compareLength || IniStrFoldCmp(pszName, e.name, e.compareLength) != 0) continue;
    if (fMain && e.code == 103) {
      std::string upper = pszName;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper.find("_COLORS") == std::string::npos) continue;
    }
    return static_cast<LONG>(i);
  }
  return -1;
}

// Sorts the handle by range: above 0x3FFFF is out of range, 0x30000 is the dummy, anything above
// that is a file handle, and the rest are abstract objects. An unknown handle is not an error: it
// gives an "Unknown - " text and code 0.
ULONG IniBoxGetObject(ULONG ulHandle, std::string& text) {
  ULONG code = 0;
  text.clear();
  if (ulHandle > 0x3FFFF) {
    text = "Unknown - Object value out of Range";
  } else if (ulHandle == 0x30000) {
    text = "Dummy File Handle";
  } else if (ulHandle > 0x30000) {
    // The table is filled at the first file handle met and reused for later ones. The flag is set
    // even when the fill fails, so IniExplainWindow still resets whatever was collected.
    if (prhMain == nullptr) {
      if (IniRepFillHandles(0, nullptr) != 0) code = 1;
      fExplainLoadedHandles = TRUE;
    }
    if (code == 0) {
      const REPHANDLE* entry = IniRepFindHandle(ulHandle);
      text = entry != nullptr && entry->Nme != nullptr ? entry->Nme : "Unknown - File Handle not found";
    }
  } else {
    // An abstract object's number is taken down from either of its
    // ranges to the key it has in the objects application.
    ULONG number = ulHandle >= 0x20000 ? ulHandle - 0x20000 : ulHandle >= 0x10000 ? ulHandle - 0x10000 : ulHandle;
    std::string key = Hex(number);
    std::vector<BYTE> value;
    // TRUE makes an absent key read as empty, so a handle whose object is gone shows as not found
    // and does not end the whole list.
    code = IniExplainRead("PM_Abstract:Objects", key.c_str(), value, TRUE);
    if (code == 0) text = value.empty() ? "Unknown - Object not found" : IniAbstractTitle(value);
    if (code != 0) IniExplainHoldText(ulHandle, "Object=%X Text=%s", key);
  }
  if (text.size() > EXPLAIN_LINE_MAX) text.resize(EXPLAIN_LINE_MAX);
  IniErrorExit(code, RTN_OBJECT);
  return code;
}

ULONG IniAddExplainLine(PCSZ pszText) {
  std::string text = pszText != nullptr ? pszText : "";
  if (text.size() > EXPLAIN_LINE_MAX) text.resize(EXPLAIN_LINE_MAX);
  SHORT at = SHORT1FROMMR(WinSendMsg(hwndExplainListbox, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                                     MPFROMP(const_cast<PSZ>(text.c_str()))));
  if (at == LIT_MEMERROR || at == LIT_ERROR) return ERR_MEMORY;
  // Counted only after a successful insert, so the count matches the lines that can be fetched
  // again by index.
  ++sExplainListCurr;
  return 0;
}

ULONG IniExplainWindow(ULONG ulCommand) {
  fExplainLoadedHandles = FALSE;
  // An absent selection shows as an empty name, and nothing is decoded for it.
  std::string app = pchAppSelect != nullptr ? pchAppSelect : "";
  std::string key = pchKeySelect != nullptr ? pchKeySelect : "";
  ULONG code = IniExplainAdd(Format("The Currently Selected Application is: %s", app));
  if (code == 0) code = IniExplainAdd(" ");
  if (code == 0) code = IniExplainAdd(Format("The Currently Selected Key Name is: %s", key));
  if (code == 0) code = IniExplainAdd(" ");
  LONG at = -1;
  if (code == 0) {
    // While an extended-attribute file is shown, the fixed name picks the table entry, whatever
    // the selected application is called.
    at = IniExplainFind(edMain, fEACurrentFile ? "Extended Attributes" : app.c_str(), TRUE);
    if (at < 0) {
      code = IniExplainAdd("The Selected Application is not recognized by the");
      if (code == 0) code = IniExplainAdd("current Explain implementation.");
    }
  }
  if (code == 0 && at >= 0) {
    const EXPLAINENTRY& entry = edMain[static_cast<size_t>(at)];
    for (PCSZ line : entry.lines) {
      if ((code = IniExplainAdd(line)) != 0) break;
    }
    // Command 3303 stops at the entry's general lines, as does an entry of code 0. The pointers
    // are tested here because the decoders use both names without a check of their own.
    BOOL fDecode = ulCommand != 3303 && entry.code != 0 && pchAppSelect != nullptr && pchKeySelect != nullptr;
    if (code == 0 && fDecode) code = IniExplainKeyPart(entry.code, pchKeySelect);
    if (code == 0 && fDecode && HasValuePart(entry.code, pchKeySelect)) {
      code = IniExplainValuePart(entry.code, pchAppSelect, pchKeySelect);
    }
    if (code != 0) IniExplainHoldText(0, "Object=%X Application=%s", std::to_string(static_cast<int>(code)));
  }
  // Only a table that this fill loaded is dropped; one that was already there is left for whoever
  // collected it.
  if (fExplainLoadedHandles) IniRepResetHandles();
  fExplainLoadedHandles = FALSE;
  IniErrorExit(code, RTN_WINDOW);
  return code;
}
