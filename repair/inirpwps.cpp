// The Workplace Shell entry repair. Twelve applications keep references
// to abstract objects (0x10000-0x2FFFF, a handle from 0x20000 up naming
// the object 0x10000 lower) and to file handles (0x30000-0x3FFFF): in the
// key names, and for four of them in the values. Each application, key
// and value item becomes an entry of the WPS table, judged against the
// object and handle tables, shown as a three-level tree and, where
// invalid, removed from its profile.
//
// A key's value goes into the Save INI file once, at the first removal
// that touches the key, so the file always holds the value as it was
// before the repair, however many of the key's items are removed later.
#include "repair/inirpwps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "repair/inirphan.h"
#include "repair/inirpobj.h"

// The index is the application number used throughout: RepApp, kKeyRules and the APP_ constants
// depend on this order, so a change here has to be made in all of them.
PCSZ const pchRepairApps[INI_WPS_APPS] = {
    "FolderWorkareaRunningObjects", "PM_PrintObject:JobCnrPos", "PMWP_ASSOC_CHECKSUM",    "PMWP_ASSOC_FILTER",
    "PMWP_ASSOC_TYPE",              "PM_Abstract:Icons",        "PM_Abstract:FldrContent", "PM_Workplace:Location",
    "PM_Workplace:PalettePos",      "PM_Workplace:Startup",     "PM_Workplace:Templates",  "PM_Workplace:FolderPos",
};

// The entries lie in tree order: an application at level 1, then its keys at level 2, each
// followed by its value items at level 3. Code that looks for a parent or for children steps
// backward or forward by level. A null table means not loaded.
REPWPS* prwMain = nullptr;
LONG sWPSCount = 0;
LONG sWPSMax = 0;
LONG sRepApp = 0;
LONG sEntryLevel = 0;
ULONG fWPSValid = 0;
ULONG fWPSReason = 0;
ULONG ulWPSObject = 0;
PCSZ pchNextKey = nullptr;

namespace {

constexpr LONG APP_RUNNING = 0;
constexpr LONG APP_FILTER = 3;
constexpr LONG APP_TYPE = 4;
constexpr LONG APP_ICONS = 5;
constexpr LONG APP_CONTENT = 6;
constexpr LONG APP_LOCATION = 7;

// How a key of each application names its handle.
enum KeyRule { kNoHandle, kDecimalFold, kDecimal, kHexFold, kHexRaise, kTemplate };
// kNoHandle gives handle 0, which JudgeKey accepts without a name, so such keys count as valid.
constexpr KeyRule kKeyRules[INI_WPS_APPS] = {kNoHandle, kDecimalFold, kDecimal, kNoHandle, kNoHandle, kHexFold,
                                             kHexRaise, kNoHandle,    kDecimalFold, kHexRaise, kTemplate, kDecimal};

BOOL ReadsValues(LONG app) { return app == APP_FILTER || app == APP_TYPE || app == APP_CONTENT || app == APP_LOCATION; }

HINI AppProfile(LONG app) { return app == APP_RUNNING ? hiniSystem : hiniUser; }

// The lookups of the fill, named in the error text.
const void* pHoldHandle = nullptr;
const void* pHoldObject = nullptr;

void IniRepWPSHold(PCSZ pszFormat, const void* p1, const void* p2, const void* p3 = nullptr) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, pszFormat, p1, p2, p3);
}

// A decimal as a 32-bit long conversion reads it, on every platform.
ULONG Decimal(PCSZ psz) {
  // Clamping keeps the result the same where long has 64 bits: 4294967295 becomes 0x7FFFFFFF, not
  // 0xFFFFFFFF. A negative text wraps, -1 to 0xFFFFFFFF, and text without digits gives 0.
  long long n = std::strtoll(psz, nullptr, 10);
  n = std::clamp<long long>(n, INT32_MIN, INT32_MAX);
  return static_cast<ULONG>(static_cast<LONG>(n));
}

// Into 0x10000-0x20000: below it 0x10000 is added, above it 0x10000 taken
// off until the number is at most 0x20000.
ULONG Fold(ULONG n) {
  // 0x5000 becomes 0x15000. For 0x35000 the rounding division gives 2, so 0x20000 comes off and
  // 0x15000 remains; 0x20000 itself stays.
  if (n < 0x10000) return n + 0x10000;
  if (n > 0x20000) n -= ((n - 0x20000 + 0xFFFF) / 0x10000) * 0x10000;
  return n;
}

// 0x10000 added while the number is below 0x30000.
ULONG Raise(ULONG n) {
  // 0x12345 lies 0x1DCBB below the limit, which rounds up to 2 steps and gives 0x32345; 0 becomes
  // 0x30000.
  if (n < 0x30000) n += ((0x30000 - n + 0xFFFF) / 0x10000) * 0x10000;
  return n;
}

struct Verdict {
  ULONG val = 1;
  ULONG rea = 0;
  PCSZ name = nullptr;
};

// The name is taken before the handle is judged, so an invalid entry still shows it. Reason 25
// stands for a handle that was not found; otherwise Rea is read after IniRepValidateHandle has
// answered.
void JudgeHandle(ULONG n, Verdict& v) {
  REPHANDLE* handle = IniRepFindHandle(n);
  pHoldHandle = handle;
  if (handle == nullptr) {
    v.val = 0;
    v.rea = 25;
    return;
  }
  v.name = handle->Nme;
  if (IniRepValidateHandle(handle) == 0) {
    v.val = 0;
    v.rea = handle->Rea;
  }
}

// FALSE leaves the verdict as it was, so the caller can try its known exceptions before calling
// the object unknown.
BOOL JudgeObject(ULONG n, Verdict& v) {
  REPOBJECT* object = IniRepFindObject(n);
  pHoldObject = object;
  if (object == nullptr) return FALSE;
  v.name = object->Nme;
  return TRUE;
}

// 0 falls through the tests and stays valid, for keys that name no handle. Otherwise the range
// decides: 0x15000 is looked up as an object, 0x30123 as a file handle, and 0x5000 or 0x40000 gets
// reason 26.
Verdict JudgeKey(LONG app, ULONG n) {
  Verdict v;
  if (n >= 0x10000 && n <= 0x2FFFF) {
    if (JudgeObject(n, v)) return v;
    if (fRepKnown == 1 && app == APP_ICONS && n == 0x10000) {
      v.name = "Deskman Icon";
    } else {
      v.val = 0;
      v.rea = 25;
    }
  } else if (n >= 0x30000 && n <= 0x3FFFF) {
    JudgeHandle(n, v);
  } else if (n != 0) {
    v.val = 0;
    v.rea = 26;
  }
  return v;
}

// Unlike in a key, 0 is invalid here and gets reason 26. The test for 0x30000 has to come first,
// since that number would otherwise be looked up as a file handle.
Verdict JudgeItem(LONG app, PCSZ pszKey, ULONG n) {
  Verdict v;
  if ((app == APP_CONTENT || app == APP_LOCATION) && n == 0x30000) {
    v.name = "Dummy Object";
  } else if (n < 0x10000 || n > 0x3FFFF) {
    v.val = 0;
    v.rea = 26;
  } else if (n < 0x30000) {
    if (JudgeObject(n, v)) return v;
    if (app == APP_LOCATION && fRepKnown == 1 && std::strstr(pszKey, "DM2Setup") != nullptr) {
      v.name = "Deskman Setup";
    } else if (app == APP_LOCATION && fRepKnown == 1 && n <= 0x1FFFF) {
      v.name = "Transient Object";
    } else {
      v.val = 0;
      v.rea = 25;
    }
  } else {
    JudgeHandle(n, v);
  }
  return v;
}

// Grows the table by 200 entries when it is full. The entries move to a new block together with
// the strings they own, so just the old block is freed. A reference or line pointing into the
// table is stale after that, so room is made before an entry is referred to, and lines come after
// the fill.
ULONG IniRepAllocWPS() {
  ULONG code = 0;
  if (sWPSCount >= sWPSMax) {
    LONG larger = sWPSMax + 200;
    auto* fresh = static_cast<REPWPS*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPWPS), 1104));
    if (fresh == nullptr) {
      code = 1;
    } else {
      if (prwMain != nullptr) std::memcpy(fresh, prwMain, sizeof(REPWPS) * static_cast<size_t>(sWPSCount));
      IniFree(prwMain);
      prwMain = fresh;
      sWPSMax = larger;
    }
  }
  IniThreadErrorExit(code, 81);
  return code;
}

ULONG IniRepAddWPSItem(PCSZ pszName) {
  if (IniRepAllocWPS() != 0) return 1;
  REPWPS& e = prwMain[sWPSCount];
  e = REPWPS{};
  e.Val = fWPSValid;
  e.Rea = fWPSValid == 1 ? 0 : fWPSReason;
  e.AutoRep = IniRepAutoRepair(e.Rea);
  e.RepApp = sRepApp;
  e.Lvl = sEntryLevel;
  e.lObj = ulWPSObject;
  e.lValBuf = 20;
  ULONG code = 0;
  e.App = IniStrDup(pchRepairApps[sRepApp], 1104);
  if (pchNextKey != nullptr) e.Key = IniStrDup(pchNextKey, 1104);
  e.Obj = IniStrDup(pszName != nullptr ? pszName : "?", 1104);
  if (e.App == nullptr || (pchNextKey != nullptr && e.Key == nullptr) || e.Obj == nullptr) code = 1;
  // The entry counts even when a copy failed, so that IniRepResetWPS frees the strings that were
  // made.
  ++sWPSCount;
  if (code == 0 && pfRepLog != nullptr) {
    char line[360];
    IniRepDumpWPS(line, sWPSCount);
    if (IniLogLine(line, pfRepLog) != 0) code = 1;
  }
  IniThreadErrorExit(code, 82);
  return code;
}

ULONG IniRepAddJudged(LONG level, const Verdict& v, ULONG n) {
  sEntryLevel = level;
  fWPSValid = v.val;
  fWPSReason = v.rea;
  ulWPSObject = n;
  return IniRepAddWPSItem(v.name);
}

// The key list of an application; an empty list when it has none.
ULONG IniRepKeyList(HINI hini, PCSZ pszApp, std::vector<char>& keys) {
  // Fetches the names as NUL-ended strings one after the other, closed by an empty one. The two
  // extra zero bytes make sure the walk in IniRepCollectWPS ends even if the data lacks its
  // terminator. Size 1 has room for the terminator alone and needs no read.
  ULONG size = 0;
  keys.clear();
  if (!IniQueryProfileSize(hini, pszApp, nullptr, &size)) return 1110;
  if (size == 0) return 0;
  keys.assign(size + 2, '\0');
  if (size > 1) {
    ULONG got = size;
    if (!PrfQueryProfileData(hini, pszApp, nullptr, keys.data(), &got)) return 1126;
  }
  return 0;
}

// Adds the value items of the key entry just added.
ULONG IniRepAddItems(LONG app, PCSZ pszKey, BOOL fKeyValid) {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniUser, pchRepairApps[app], pszKey, &size)) return 1110;
  if (size == 0) return 0;
  // This relies on the key being the last entry added, so it must come before the items.
  prwMain[sWPSCount - 1].lValBuf = size;
  // One zero byte more than the value, so a last string without its NUL ends.
  std::vector<BYTE> value(size + 1, 0);
  ULONG got = size;
  if (!PrfQueryProfileData(hiniUser, pchRepairApps[app], pszKey, value.data(), &got)) return 1126;
  got = std::min(got, size);
  std::vector<ULONG> items;
  if (app == APP_FILTER || app == APP_TYPE) {
    for (ULONG at = 0; at < got;) {
      if (value[at] == 0) {
        ++at;
        continue;
      }
      PCSZ text = reinterpret_cast<PCSZ>(&value[at]);
      items.push_back(Decimal(text));
      at += static_cast<ULONG>(std::strlen(text)) + 1;
    }
  } else {
    // The other two applications hold 32-bit numbers, lowest byte first; one to three bytes left
    // at the end are ignored. Folder contents are raised by 0x10000, so a stored 0x10005 becomes
    // 0x20005, and IniRepWPSObjDelSteps takes the same amount off before writing.
    for (ULONG at = 0; at + 4 <= got; at += 4) {
      ULONG n = static_cast<ULONG>(value[at]) | (static_cast<ULONG>(value[at + 1]) << 8) |
                (static_cast<ULONG>(value[at + 2]) << 16) | (static_cast<ULONG>(value[at + 3]) << 24);
      items.push_back(app == APP_CONTENT ? n + 0x10000 : n);
    }
  }
  for (ULONG n : items) {
    Verdict v = JudgeItem(app, pszKey, n);
    // An item that is invalid itself keeps its own reason; 34 marks one that is valid but hangs
    // under an invalid key.
    if (v.val == 1 && !fKeyValid) {
      v.val = 0;
      v.rea = 34;
    }
    if (IniRepAddJudged(3, v, n) != 0) return 1;
  }
  return 0;
}

ULONG IniRepCollectWPS() {
  for (LONG app = 0; app < INI_WPS_APPS; ++app) {
    // Escape is looked at between applications. It empties the table and gives 0, so a broken-off
    // fill is no error and shows by IniRepHaveWPS answering FALSE.
    if (fESCHit) {
      IniRepResetWPS();
      return 0;
    }
    sRepApp = app;
    pchNextKey = nullptr;
    if (IniRepAddJudged(1, Verdict{}, 0) != 0) return 1;
    std::vector<char> keys;
    ULONG code = IniRepKeyList(AppProfile(app), pchRepairApps[app], keys);
    if (code != 0) return code;
    for (size_t at = 0; at < keys.size() && keys[at] != '\0'; at += std::strlen(&keys[at]) + 1) {
      PCSZ key = &keys[at];
      pchNextKey = key;
      if (app == APP_RUNNING) {
        if (IniRepAddJudged(2, Verdict{}, 0) != 0) return 1;
        continue;
      }
      ULONG n = IniRepWPSKeyHandle(app, key);
      Verdict v = JudgeKey(app, n);
      if (IniRepAddJudged(2, v, n) != 0) return 1;
      if (ReadsValues(app) && (code = IniRepAddItems(app, key, v.val == 1)) != 0) return code;
    }
    pchNextKey = nullptr;
  }
  return 0;
}

void IniRepFreeWPS(REPWPS& e) {
  for (PSZ* text : {&e.App, &e.Key, &e.Obj, &e.Txt}) {
    IniFree(*text);
    *text = nullptr;
  }
}

PCSZ Str(PCSZ p) { return p != nullptr ? p : ""; }

BOOL IsValueItem(LONG i) { return i >= 0 && i < sWPSCount && prwMain[i].Lvl == 3; }

// The text of an entry's line; empty for a key of the locations, which
// has no line of its own.
std::string IniRepWPSText(LONG i) {
  const REPWPS& e = prwMain[i];
  char head[800];
  head[0] = '\0';
  if (e.Lvl == 1) {
    std::snprintf(head, sizeof head, "Starting %s", Str(e.App));
  } else if (e.Lvl == 2) {
    if (e.RepApp == APP_RUNNING) {
      std::snprintf(head, sizeof head, "   %s", Str(e.Key));
    } else if (e.RepApp == APP_FILTER || e.RepApp == APP_TYPE) {
      std::snprintf(head, sizeof head, "   %s is associated with:%s", Str(e.Key), IsValueItem(i + 1) ? "" : " Nothing");
    } else if (e.RepApp == APP_CONTENT) {
      std::snprintf(head, sizeof head, "   Folder %s is %s", Str(e.Key), Str(e.Obj));
    } else if (e.RepApp != APP_LOCATION) {
      std::snprintf(head, sizeof head, "   %s is %s", Str(e.Key), Str(e.Obj));
    }
  } else if (e.RepApp == APP_LOCATION) {
    std::snprintf(head, sizeof head, "   %s is %s", Str(e.Key), Str(e.Obj));
  } else {
    std::snprintf(head, sizeof head, "      Object %X - %s", static_cast<unsigned>(e.lObj), Str(e.Obj));
  }
  std::string text = head;
  // This has to come before the suffix, or an entry without a text could get a line made of the
  // suffix alone.
  if (text.empty()) return text;
  if (e.Val == 0) {
    text += " - Invalid - ";
    text += IniRepErrorReason(e.Rea);
  }
  if (text.size() > 359) text.resize(359);
  return text;
}

ULONG IniRepSetTxt(REPWPS& e, const std::string& text) {
  PSZ copy = IniStrDup(text.c_str(), 1104);
  if (copy == nullptr) return 1;
  IniFree(e.Txt);
  e.Txt = copy;
  return 0;
}

ULONG IniRepWPSInsertItem(const std::string& text, LONG i) {
  REPWPS& e = prwMain[i];
  ULONG code = IniRepSetTxt(e, text);
  if (code == 0) {
    e.prrRep = IniRepInsertRecord(e.Txt, &e, INI_REP_WPS, static_cast<ULONG>(i));
    if (e.prrRep == nullptr) code = 1;
  }
  IniThreadErrorExit(code, 85);
  return code;
}

// The line of an application or key entry, when it has one and none yet.
ULONG IniRepWPSShow(LONG i, ULONG routine) {
  if (prwMain[i].prrRep != nullptr) return 0;
  std::string text = IniRepWPSText(i);
  ULONG code = text.empty() ? 0 : IniRepWPSInsertItem(text, i);
  IniThreadErrorExit(code, routine);
  return code;
}

// Marks the entry and its line; the entry stays in the table and the line goes at a later pass. An
// entry already marked is left alone, so the suffix is not added twice.
ULONG IniRepWPSDeleteItem(LONG i) {
  REPWPS& e = prwMain[i];
  ULONG code = 0;
  if (e.Del != 1) {
    e.Del = 1;
    std::string done = std::string(Str(e.Txt)) + " *** Deleted";
    PSZ old = e.Txt;
    e.Txt = IniStrDup(done.c_str(), 1104);
    if (e.Txt == nullptr) {
      e.Txt = old;
      code = 1;
    } else {
      // The line takes its copy of the new text before the old one goes.
      code = IniRepReplaceRecord(e.Txt, e.prrRep);
      IniFree(old);
    }
  }
  IniThreadErrorExit(code, 86);
  return code;
}

// Whether the key is in the profile, and its value's size.
ULONG IniRepKeySize(HINI hini, PCSZ pszApp, PCSZ pszKey, BOOL* pfThere, ULONG* pulSize) {
  *pulSize = 0;
  *pfThere = PrfQueryProfileSize(hini, pszApp, pszKey, pulSize);
  // A failed size query is not yet an error: when IniCheckPMERR answers nonzero the caller gets
  // code 0 with *pfThere FALSE, and it treats the key as gone.
  if (*pfThere) return 0;
  return IniCheckPMERR() ? 0 : 1110;
}

// Removes entry i by rewriting its whole key: read the value, save it, delete the key, then write
// back the items that remain. Associations and folder contents are rebuilt; another key stays
// deleted, so removing one location item takes the complete value with it. When i is the key
// itself, its items not yet deleted are written back and go one by one through the cascade in
// IniRepWPS.
ULONG IniRepWPSObjDelSteps(LONG i, LONG keyIndex, REPREQUEST* pRequest) {
  REPWPS& k = prwMain[keyIndex];
  HINI hini = AppProfile(k.RepApp);
  BOOL fThere = FALSE;
  ULONG size = 0;
  ULONG code = IniRepKeySize(hini, k.App, k.Key, &fThere, &size);
  if (code != 0) return code;
  // A key already gone (an earlier removal deleted it) leaves nothing to do.
  if (!fThere) return 0;
  std::vector<BYTE> value(std::max<ULONG>(size, 1), 0);
  if (size > 0) {
    ULONG got = size;
    if (!PrfQueryProfileData(hini, k.App, k.Key, value.data(), &got)) return 1126;
    value.resize(std::min(got, size));
  } else {
    value.clear();
  }
  if (fRepNoSaveDeleted != 1 && k.Savd != 1 && pRequest->hiniSave != 0) {
    static const BYTE none = 0;
    // An empty value needs a real address with length 0, because null data is how the write
    // further down deletes the key.
    if (!IniWriteProfileData(pRequest->hiniSave, k.App, k.Key, value.empty() ? &none : value.data(),
                             static_cast<ULONG>(value.size()))) {
      return 1108;
    }
    k.Savd = 1;
  }
  if (!IniWriteProfileData(hini, k.App, k.Key, nullptr, 0)) return 1108;
  fRepChanged = TRUE;
  // A zero-length table read before this change may no longer match the profile, so it is dropped.
  IniRepResetZeroLen();
  std::vector<BYTE> rebuilt;
  for (LONG j = keyIndex + 1; j < sWPSCount && prwMain[j].Lvl == 3; ++j) {
    const REPWPS& item = prwMain[j];
    if (item.Del == 1 || j == i) continue;
    if (k.RepApp == APP_FILTER || k.RepApp == APP_TYPE) {
      char number[16];
      int n = std::snprintf(number, sizeof number, "%d", static_cast<int>(static_cast<LONG>(item.lObj)));
      // The extra 1 takes the NUL along, as the reading side expects. The signed format turns
      // 0xFFFFFFFF back into -1.
      rebuilt.insert(rebuilt.end(), number, number + n + 1);
    } else if (k.RepApp == APP_CONTENT) {
      ULONG stored = item.lObj - 0x10000;
      for (int b = 0; b < 4; ++b) rebuilt.push_back(static_cast<BYTE>((stored >> (8 * b)) & 0xFF));
    }
  }
  // An association that has lost its last item keeps its key with a single zero byte; folder
  // contents without items leave the key deleted.
  if ((k.RepApp == APP_FILTER || k.RepApp == APP_TYPE) && rebuilt.empty()) rebuilt.push_back(0);
  if (!rebuilt.empty() &&
      !IniWriteProfileData(hini, k.App, k.Key, rebuilt.data(), static_cast<ULONG>(rebuilt.size()))) {
    return 1108;
  }
  return 0;
}

ULONG IniRepWPSObjDel(LONG i, LONG keyIndex, REPREQUEST* pRequest) {
  ULONG code = keyIndex < 0 ? 0 : IniRepWPSObjDelSteps(i, keyIndex, pRequest);
  IniThreadErrorExit(code, 136);
  return code;
}

// Whether an entry's handle names the object: the same, or from 0x20000
// up the object 0x10000 lower.
BOOL NamesObject(ULONG lObj, ULONG ulHandle) {
  return lObj == ulHandle || (lObj >= 0x20000 && lObj <= 0x2FFFF && lObj - 0x10000 == ulHandle);
}

// Application entries are valid, so for a type that shows invalid entries they fail here and reach
// the window as pending headings of IniRepWPS. Types outside both lists show everything.
BOOL IniRepWPSShown(const REPWPS& e, ULONG type) {
  if (type == 3 || type == 11) return e.Val == 1;
  if (type == 0 || type == 2 || type == 4 || type == 10 || type == 12) return e.Val == 0;
  return TRUE;
}

BOOL IniRepLineSelected(PREPRECORD pRecord) {
  return pRecord != nullptr && (pRecord->recc.flRecordAttr & CRA_SELECTED) != 0;
}

// The WPS entry of a line, or none for a line left from a reset table.
LONG IniRepLineIndex(PREPRECORD pRecord) {
  // The index alone proves nothing after a reset and refill, so the entry's address must match
  // too.
  if (pRecord == nullptr || prwMain == nullptr || pRecord->Index >= static_cast<ULONG>(sWPSCount)) return -1;
  return pRecord->pEntry == &prwMain[pRecord->Index] ? static_cast<LONG>(pRecord->Index) : -1;
}

void SetSelected(PREPRECORD pRecord, BOOL fSelected) {
  WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&pRecord->recc), MPFROM2SHORT(fSelected, CRA_SELECTED));
}

}  // namespace

// A template key has its number after the first colon: abc:65540 gives 65540, which is 0x10004,
// and a key without a colon gives 0. An application number out of range gives 0 as well.
ULONG IniRepWPSKeyHandle(LONG app, PCSZ pszKey) {
  if (app < 0 || app >= INI_WPS_APPS) return 0;
  switch (kKeyRules[app]) {
    case kDecimalFold: return Fold(Decimal(pszKey));
    case kDecimal: return Decimal(pszKey);
    case kHexFold: return Fold(IniRepReadHex(pszKey));
    case kHexRaise: return Raise(IniRepReadHex(pszKey));
    case kTemplate: {
      PCSZ colon = std::strchr(pszKey, ':');
      return colon != nullptr ? Decimal(colon + 1) : 0;
    }
    default: return 0;
  }
}

// Does nothing while a table stands, so IniRepResetWPS has to come first when the profile is to be
// read again. The Escape flag is cleared so that an earlier key press cannot end this fill.
ULONG IniRepFillWPS() {
  if (prwMain != nullptr) return 0;
  fESCHit = FALSE;
  pHoldHandle = pHoldObject = nullptr;
  ULONG code = IniRepCollectWPS();
  pchNextKey = nullptr;
  if (code != 0) IniRepWPSHold("HoldHandle=%p HoldObject=%p", pHoldHandle, pHoldObject);
  IniThreadErrorExit(code, 72);
  return code;
}

BOOL IniRepHaveWPS() { return prwMain != nullptr; }

// Forgets the lines without sending anything to the window; the entries stay, and the next loading
// pass can give them new lines.
void IniRepClearWPS() {
  for (LONG i = 0; i < sWPSCount; ++i) prwMain[i].prrRep = nullptr;
}

void IniRepResetWPS() {
  for (LONG i = 0; i < sWPSCount; ++i) IniRepFreeWPS(prwMain[i]);
  IniFree(prwMain);
  prwMain = nullptr;
  sWPSCount = sWPSMax = 0;
}

// One pass over the tree. With LoadNeeded it inserts lines as it goes and may repair them in the
// same round; otherwise it works on the lines that stand. lastKey is the key that governs the
// current entry and is what IniRepWPSObjDel rewrites.
ULONG IniRepWPS(REPREQUEST* pRequest) {
  ULONG code = 0;
  LONG pendingApp = -1;
  LONG pendingKey = -1;
  LONG lastKey = -1;
  BOOL fRemovedKey = FALSE;
  BOOL fStopAsking = FALSE;
  const LONG mode = pRequest->Type;
  const ULONG type = pRequest->Repair;
  std::vector<PREPRECORD> selected;
  BOOL fBySelection = !pRequest->LoadNeeded && (mode == static_cast<LONG>(INI_REP_SELECTED) || pRequest->OnlySel);
  if (fBySelection) code = IniRepQuerySelected(selected);
  BOOL fChanges = mode != static_cast<LONG>(INI_REP_REPORT) && !IniRepDisplayOnly(type);
  LONG i = 0;
  for (; code == 0 && i < sWPSCount; ++i) {
    REPWPS& e = prwMain[i];
    if (e.Lvl != 3) fRemovedKey = FALSE;
    if (e.Lvl == 2) {
      lastKey = i;
      // A key passed over below takes no pending line of an earlier key along.
      pendingKey = -1;
    }
    if (e.Del == 1) {
      if (e.prrRep != nullptr) {
        code = IniRepDeleteRecord(e.prrRep);
        e.prrRep = nullptr;
      }
      continue;
    }
    if (e.AutoRep == 1) continue;
    BOOL fCascade = FALSE;
    if (pRequest->LoadNeeded) {
      if (e.Lvl == 1) pendingApp = i;
      if (e.Lvl == 2) pendingKey = i;
      // An application or key passed over here stays pending and is shown later if something below
      // it is. For type 12, a valid application and key above one invalid item bring three lines,
      // put in as application, key, item because lines are appended.
      if (!IniRepWPSShown(e, type)) continue;
      if (e.Lvl >= 2 && pendingApp >= 0) {
        if ((code = IniRepWPSShow(pendingApp, 83)) != 0) break;
        pendingApp = -1;
      }
      if (e.Lvl == 3 && pendingKey >= 0) {
        if ((code = IniRepWPSShow(pendingKey, 84)) != 0) break;
        pendingKey = -1;
      }
      if ((code = IniRepWPSShow(i, e.Lvl == 1 ? 83 : e.Lvl == 2 ? 84 : 85)) != 0) break;
      if (e.Lvl == 1) pendingApp = -1;
      if (e.Lvl == 2) pendingKey = -1;
      if (e.Lvl == 3 && fRemovedKey) fCascade = TRUE;
    } else {
      if (e.prrRep == nullptr) continue;
      // Once a key is removed its shown items go too, without question or selection: the removal
      // wrote remaining items back, and each round here takes one more out of the value.
      if (e.Lvl == 3 && fRemovedKey) {
        fCascade = TRUE;
      } else if (fBySelection && std::find(selected.begin(), selected.end(), e.prrRep) == selected.end()) {
        continue;
      }
    }
    if (e.Lvl == 1) {
      // An application is never removed: its line only loses its selection.
      if (e.prrRep != nullptr && (code = IniRepRemoveEmphasis(e.prrRep)) != 0) break;
      continue;
    }
    if (!fChanges) continue;
    if (!fCascade) {
      // A valid entry shown above an invalid item is no repair of its own.
      if (mode == static_cast<LONG>(INI_REP_DO) && (e.AutoRep != 3 || e.Val == 1)) continue;
      if (mode == static_cast<LONG>(INI_REP_ASK)) {
        if (fStopAsking) continue;
        std::string question = std::string(Str(e.Txt)) + " (" + Str(e.App) + ")\n\nDo you want it Repaired?";
        ULONG answer = IniRepAsk(question.c_str(), 2);
        if (answer == 0) {
          code = 1;
          break;
        }
        if (answer == MBID_CANCEL) fStopAsking = TRUE;
        if (answer != MBID_YES) continue;
      }
    }
    // The profile comes first, so the line is marked as deleted after the change has gone through.
    if ((code = IniRepWPSObjDel(i, lastKey, pRequest)) != 0) break;
    if ((code = IniRepWPSDeleteItem(i)) != 0) break;
    if (e.Lvl == 2) fRemovedKey = TRUE;
  }
  if (code != 0) {
    code = 1;
    IniRepWPSHold("Hold=%p SaveApp=%p SaveKey=%p", i < sWPSCount ? &prwMain[i] : nullptr,
                  pendingApp >= 0 ? &prwMain[pendingApp] : nullptr, pendingKey >= 0 ? &prwMain[pendingKey] : nullptr);
  }
  IniThreadErrorExit(code, 73);
  return code;
}

// Removes the references to an object, in keys and items of all applications, without questions
// and whether or not they have a line. The line text stays; Del makes a later pass take the line
// away.
ULONG IniRepRemoveObject(ULONG ulHandle, REPREQUEST* pRequest) {
  ULONG code = 0;
  LONG lastKey = -1;
  for (LONG i = 0; code == 0 && i < sWPSCount; ++i) {
    REPWPS& e = prwMain[i];
    if (e.Lvl == 2) lastKey = i;
    if (e.Lvl == 1 || e.Del == 1 || !NamesObject(e.lObj, ulHandle)) continue;
    if (IniRepWPSObjDel(i, lastKey, pRequest) != 0) code = 1;
    e.Del = 1;
  }
  IniThreadErrorExit(code, 135);
  return code;
}

// *pulFolder is 0 when no folder holds the object, and the return value is 0 either way. Keys come
// before their items, so folder is the key of the item being tested, and the first match ends the
// search.
ULONG IniRepFindFolder(ULONG ulHandle, ULONG* pulFolder) {
  *pulFolder = 0;
  ULONG folder = 0;
  for (LONG i = 0; i < sWPSCount; ++i) {
    const REPWPS& e = prwMain[i];
    if (e.RepApp != APP_CONTENT) continue;
    if (e.Lvl == 2) folder = e.lObj;
    // The stored items name their objects from 0x20000 up as well.
    if (e.Lvl == 3 && e.Del != 1 && NamesObject(e.lObj, ulHandle)) {
      *pulFolder = folder;
      break;
    }
  }
  IniErrorExit(0, 135);
  return 0;
}

// Runs down from the line while levels are deeper, so an application takes its keys and their
// items along. Entries without a line are passed over.
ULONG IniRepSelectWPSs(PREPRECORD pRecord) {
  LONG top = IniRepLineIndex(pRecord);
  if (top >= 0) {
    for (LONG j = top + 1; j < sWPSCount && prwMain[j].Lvl > prwMain[top].Lvl; ++j) {
      PREPRECORD line = prwMain[j].prrRep;
      if (line != nullptr && !IniRepLineSelected(line)) SetSelected(line, TRUE);
    }
  }
  IniErrorExit(0, 113);
  return 0;
}

// Climbs from the line to its parents and takes their selection away, since selecting a parent
// selects the lines below it. Starting at an item, the walk back stops first at the key, then at
// the application, where the loop ends.
ULONG IniRepDeselectWPS(PREPRECORD pRecord) {
  LONG at = IniRepLineIndex(pRecord);
  while (at >= 0 && prwMain[at].Lvl != 1) {
    LONG lvl = prwMain[at].Lvl;
    LONG j = at - 1;
    while (j >= 0 && prwMain[j].Lvl >= lvl) --j;
    if (j < 0) break;
    PREPRECORD line = prwMain[j].prrRep;
    if (line != nullptr && IniRepLineSelected(line)) SetSelected(line, FALSE);
    at = j;
  }
  IniErrorExit(0, 112);
  return 0;
}

// seq 0 gives the fill's state, and 1 up to sWPSCount the entry at seq - 1, so the count itself
// names the newest entry, as IniRepAddWPSItem uses it. Another seq leaves the 360-byte buffer
// untouched.
void IniRepDumpWPS(PSZ pszBuffer, LONG seq) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360,
                  "WPS Max=%d Count=%d RepApp=%d WPSReason=%u WPSValid=%u WPSObject=%u EntryLevel=%d",
                  static_cast<int>(sWPSMax), static_cast<int>(sWPSCount), static_cast<int>(sRepApp),
                  static_cast<unsigned>(fWPSReason), static_cast<unsigned>(fWPSValid),
                  static_cast<unsigned>(ulWPSObject), static_cast<int>(sEntryLevel));
    return;
  }
  if (seq < 0 || seq > sWPSCount) return;
  const REPWPS& e = prwMain[seq - 1];
  auto yn = [](ULONG f) { return f == 1 ? "Yes" : "No"; };
  int n = std::snprintf(pszBuffer, 360,
                        "WPS Seq=%d/%d Loc=%p Val=%s Rea=%u Del=%s AutoRep=%u RepApp=%d Lvl=%d Savd=%s lObj=%lu "
                        "lValBuf=%lu prrRep=%p",
                        static_cast<int>(seq - 1), static_cast<int>(sWPSCount), static_cast<const void*>(&e),
                        yn(e.Val), static_cast<unsigned>(e.Rea), yn(e.Del), static_cast<unsigned>(e.AutoRep),
                        static_cast<int>(e.RepApp), static_cast<int>(e.Lvl), yn(e.Savd),
                        static_cast<unsigned long>(e.lObj), static_cast<unsigned long>(e.lValBuf),
                        static_cast<const void*>(e.prrRep));
  if (n < 0) return;
  size_t used = static_cast<size_t>(n);
  for (auto [label, text] :
       {std::pair<PCSZ, PCSZ>{" App=", e.App}, {" Key=", e.Key}, {" Obj=", e.Obj}, {" Txt=", e.Txt}}) {
    if (text == nullptr) continue;
    size_t add = std::strlen(text);
    // The 5 is the length of a label, and the strict limit leaves a byte for the NUL: after 200
    // characters a text of 154 fits and one of 155 is left out. A later, shorter text is still
    // tried.
    if (add + used + 5 >= 360) continue;
    std::strcat(pszBuffer, label);
    std::strcat(pszBuffer, text);
    used += add + std::strlen(label);
  }
}
