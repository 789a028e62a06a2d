// The object table: every key of "PM_Abstract:Objects" in the user
// profile with its handle, class, title and object identifier, read once
// per repair dialog and looked up by the WPS entry repair; the pass that
// lists the objects and destroys the chosen ones with every reference to
// them, the pass that writes missing location entries, and the dump lines.
//
// A restored location marks its object as restored, not destroyed: the
// object stays in the profile, so lookups still find it and references
// to it stay valid.
#include "repair/inirpobj.h"

#include <algorithm>
#include <cctype>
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
#include "core/iniutil_prog.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "repair/inirphan.h"
#include "repair/inirpwps.h"

// A null table means not read yet: IniRepFillObjects and IniRepHaveObjects go by the pointer, not
// by the count. The first sObjectsCount of the sObjectsMax allocated entries are in use, and each
// owns its five strings.
REPOBJECT* proMain = nullptr;
LONG sObjectsCount = 0;
LONG sObjectsMax = 0;

namespace {

constexpr PCSZ kObjectsApp = "PM_Abstract:Objects";

// Replaces the held error text with up to two addresses. The format must take them as %p; a format
// with a single %p simply leaves p2 unused.
void IniRepObjHold(PCSZ pszFormat, const void* p1, const void* p2 = nullptr) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, pszFormat, p1, p2);
}

// Makes room for one more entry, so the 201st moves the table from 200 to 400 places. The bytewise
// copy hands the strings over, so only the old array is freed. Every entry changes its address, so
// the table may grow only while it is being collected, before lines or lookups hold pointers into
// it.
ULONG IniRepGrowObjects() {
  if (sObjectsCount < sObjectsMax) return 0;
  LONG larger = sObjectsMax + 200;
  auto* fresh = static_cast<REPOBJECT*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPOBJECT), 1104));
  if (fresh == nullptr) return 1;
  if (proMain != nullptr) std::memcpy(fresh, proMain, sizeof(REPOBJECT) * static_cast<size_t>(sObjectsCount));
  IniFree(proMain);
  proMain = fresh;
  sObjectsMax = larger;
  return 0;
}

// An offset of -1 gives no string and no error. *pCode is written only when memory runs out, so
// the caller can make several copies and test once. The range is not checked here: it must come
// from IniRepScanObject run over the same bytes.
PSZ IniRepCopyPart(const std::vector<BYTE>& value, LONG off, ULONG len, ULONG* pCode) {
  if (off < 0) return nullptr;
  PSZ copy = static_cast<PSZ>(IniMalloc(len + 1, 1104));
  if (copy == nullptr) {
    *pCode = 1;
    return nullptr;
  }
  std::memcpy(copy, value.data() + off, len);
  copy[len] = '\0';
  return copy;
}

ULONG IniRepCollectObjects() {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniUser, kObjectsApp, nullptr, &size)) return 1110;
  // Without any key the run ends well but the table stays null.
  if (size == 0) return 0;
  // One more zero byte than read, so the list always ends.
  std::vector<char> keys(size + 2, '\0');
  ULONG got = size;
  if (!PrfQueryProfileData(hiniUser, kObjectsApp, nullptr, keys.data(), &got)) return 1126;
  // The key names follow one another, each with its NUL, and an empty name ends the list. Each
  // step passes over a name and its NUL.
  for (size_t at = 0; at < got && keys[at] != '\0'; at += std::strlen(&keys[at]) + 1) {
    PCSZ key = &keys[at];
    if (fESCHit) {
      // Escape throws away what was read so far and counts as success. The table is null again, so
      // a later fill starts from the first key.
      IniRepResetObjects();
      return 0;
    }
    if (IniRepGrowObjects() != 0) return 1;
    // This reference holds for this turn only, as the next IniRepGrowObjects may move the table.
    REPOBJECT& e = proMain[sObjectsCount];
    e = REPOBJECT{};
    // Only the low 16 bits of the key count: "2F3A" gives sHan 0x2F3A and lHan 0x12F3A, and a key
    // "12F3A" gives the same pair.
    e.sHan = static_cast<USHORT>(IniRepReadHex(key) & 0xFFFF);
    e.lHan = 0x10000u + e.sHan;
    e.Key = IniStrDup(key, 1104);
    if (e.Key == nullptr) return 1;
    // The entry is counted once it has its key. From here on IniRepResetObjects frees it, even if
    // reading its value fails below.
    ++sObjectsCount;
    ULONG valueSize = 0;
    if (!IniQueryProfileSize(hiniUser, kObjectsApp, key, &valueSize)) return IniRepObjHold("Hold=%p", &e), 1110;
    if (valueSize > 0) {
      std::vector<BYTE> value(valueSize);
      ULONG read = valueSize;
      if (!PrfQueryProfileData(hiniUser, kObjectsApp, key, value.data(), &read)) {
        return IniRepObjHold("Hold=%p", &e), 1126;
      }
      // The read may return fewer bytes than the size asked for before, and the scan must see only
      // those that were read.
      value.resize(std::min(read, valueSize));
      REPOBJSCAN scan;
      IniRepScanObject(value.data(), static_cast<ULONG>(value.size()), &scan);
      ULONG code = 0;
      e.Cls = IniRepCopyPart(value, scan.clsOff, scan.clsLen, &code);
      e.Nme = IniRepCopyPart(value, scan.nmeOff, scan.nmeLen, &code);
      e.Loc = IniRepCopyPart(value, scan.locOff, scan.locLen, &code);
      if (code != 0) return code;
    }
    if (pfRepLog != nullptr) {
      char line[360];
      // The count already includes this entry, so as a sequence number it names the one just
      // added.
      IniRepDumpObj(line, sObjectsCount);
      if (IniLogLine(line, pfRepLog) != 0) return 1;
    }
  }
  return 0;
}

// Frees the strings but not the entry. Each pointer is set to null, so a second call does no harm.
void IniRepFreeObject(REPOBJECT& e) {
  for (PSZ* text : {&e.Key, &e.Cls, &e.Nme, &e.Txt, &e.Loc}) {
    IniFree(*text);
    *text = nullptr;
  }
}

}  // namespace

// The number at the start of a key read as "%X" would read it: leading
// blanks, a sign, an optional 0x, hexadecimal digits; none give 0. Kept
// to 32 bits so that an overlong key reads the same on every platform.
ULONG IniRepReadHex(PCSZ psz) {
  while (*psz == ' ' || (*psz >= '\t' && *psz <= '\r')) ++psz;
  // The sign is noted here and applied at the end by wrapping around in 32 bits: "-1" gives
  // 0xFFFFFFFF.
  BOOL fMinus = *psz == '-';
  if (*psz == '-' || *psz == '+') ++psz;
  // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" is read as the
  // digit 0 and stops at the x.
  if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X') && std::isxdigit(static_cast<unsigned char>(psz[2]))) psz += 2;
  unsigned long long n = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*psz)); ++psz) {
    unsigned c = static_cast<unsigned char>(*psz);
    unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    // Once n has passed 32 bits it grows no further, so it cannot overflow its 64 bits however
    // many digits follow. The result is then held at 0xFFFFFFFF.
    if (n <= 0xFFFFFFFFull) n = n * 16 + digit;
  }
  ULONG value = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(n);
  return fMinus ? static_cast<ULONG>(0u - value) : value;
}

// Reads the table unless one is there already. The Escape flag is cleared first, or an earlier
// Escape would end this run at its first key. The routine's error exit is called after a good run
// too.
ULONG IniRepFillObjects() {
  if (proMain != nullptr) return 0;
  fESCHit = FALSE;
  ULONG code = IniRepCollectObjects();
  IniThreadErrorExit(code, 70);
  return code;
}

BOOL IniRepHaveObjects() { return proMain != nullptr; }

// A handle of 0x22F3A is looked up as 0x12F3A. The search runs in table order, so of two entries
// with one handle the first that is not destroyed is found. The pointer is good until
// IniRepResetObjects.
REPOBJECT* IniRepFindObject(ULONG ulHandle) {
  if (ulHandle >= 0x20000 && ulHandle <= 0x2FFFF) ulHandle -= 0x10000;
  for (LONG i = 0; i < sObjectsCount; ++i) {
    if (proMain[i].Del != 1 && proMain[i].lHan == ulHandle) return &proMain[i];
  }
  return nullptr;
}

// Only unties the entries from their lines; the table and its strings stay. A pass that does not
// load lines then skips every entry, since it works only on entries that have one.
void IniRepClearObjects() {
  for (LONG i = 0; i < sObjectsCount; ++i) proMain[i].prrRep = nullptr;
}

// Ends the life of every pointer into the table, those from IniRepFindObject included. The next
// IniRepFillObjects reads the profile again.
void IniRepResetObjects() {
  for (LONG i = 0; i < sObjectsCount; ++i) IniRepFreeObject(proMain[i]);
  IniFree(proMain);
  proMain = nullptr;
  sObjectsCount = sObjectsMax = 0;
}

void IniRepDumpObj(PSZ pszBuffer, LONG seq) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360, "Obj Max=%d Count=%d", static_cast<int>(sObjectsMax),
                  static_cast<int>(sObjectsCount));
    return;
  }
  if (seq < 0 || seq > sObjectsCount) return;
  const REPOBJECT& e = proMain[seq - 1];
  int n = std::snprintf(pszBuffer, 360, "Obj Seq=%d/%d Loc=%p Del=%s sHan=%u lHan=%lu prrRep=%p",
                        static_cast<int>(seq - 1), static_cast<int>(sObjectsCount), static_cast<const void*>(&e),
                        e.Del == 1 ? "Yes" : "No", static_cast<unsigned>(e.sHan), static_cast<unsigned long>(e.lHan),
                        static_cast<const void*>(e.prrRep));
  if (n < 0) return;
  size_t used = static_cast<size_t>(n);
  for (auto [label, text] : {std::pair<PCSZ, PCSZ>{" Key=", e.Key}, {" Cls=", e.Cls}, {" Nme=", e.Nme},
                             {" Loc=", e.Loc}, {" Txt=", e.Txt}}) {
    if (text == nullptr) continue;
    size_t add = std::strlen(text);
    // Each label has 5 characters, so a text is added only if it fits whole with its label and the
    // NUL. With 300 characters used, a text of 54 still fits and one of 55 is left out; a shorter
    // one after it is still tried.
    if (add + used + 5 >= 360) continue;
    std::strcat(pszBuffer, label);
    std::strcat(pszBuffer, text);
    used += add + std::strlen(label);
  }
}

// ---- The passes -------------------------------------------------------------------------

namespace {

constexpr PCSZ kLocationApp = "PM_Workplace:Location";

// Class and title may be null, which must not reach a %s.
PCSZ OrMark(PCSZ p) { return p != nullptr ? p : "?"; }

// Keeps at most 359 characters, 360 with the NUL. The old text is freed only once the copy exists,
// so a failure leaves the entry as it was.
ULONG IniRepObjSetTxt(REPOBJECT& e, const std::string& text) {
  std::string cut = text.size() > 359 ? text.substr(0, 359) : text;
  PSZ copy = IniStrDup(cut.c_str(), 1104);
  if (copy == nullptr) return 1;
  IniFree(e.Txt);
  e.Txt = copy;
  return 0;
}

// Appends the word of a change to the line; the line takes its copy of
// the new text before the old one goes.
ULONG IniRepObjMark(REPOBJECT& e, PCSZ pszDone) {
  PSZ old = e.Txt;
  std::string text = std::string(old != nullptr ? old : "") + pszDone;
  e.Txt = IniStrDup(text.c_str(), 1104);
  if (e.Txt == nullptr) {
    // The old text goes back, so the entry still has the text its line shows.
    e.Txt = old;
    return 1;
  }
  ULONG code = IniRepReplaceRecord(e.Txt, e.prrRep);
  IniFree(old);
  return code;
}

// The line is given the entry's address, so the table must not move while lines exist. The index
// passed on is the entry's place in the table.
ULONG IniRepObjInsert(REPOBJECT& e, LONG index, const std::string& text) {
  if (IniRepObjSetTxt(e, text) != 0) return 1;
  e.prrRep = IniRepInsertRecord(e.Txt, &e, INI_REP_OBJECTS, static_cast<ULONG>(index));
  return e.prrRep != nullptr ? 0 : 1;
}

// One window operation through the dialog thread, waiting for it.
ULONG IniRepObjSend(HWND hwnd, ULONG msg, MPARAM mp1, ULONG* pulResult) {
  // The request lives on this stack and has its own semaphore, closed before returning. A failed
  // close is reported only if the operation itself went well, so the first error is kept.
  SENDREQUEST request{};
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) return 1101;
  request.hwnd = hwnd;
  request.msg = msg;
  request.mp1 = mp1;
  ULONG code = IniPostRepMsg(&request, WM_USER + 16);
  if (DosCloseEventSem(request.hev) != NO_ERROR && code == 0) code = 1101;
  if (pulResult != nullptr) *pulResult = request.result;
  return code;
}

// Lines are compared by address, not by text, so two objects with equal text are told apart.
BOOL IniRepObjSelected(const std::vector<PREPRECORD>& selected, PREPRECORD p) {
  return std::find(selected.begin(), selected.end(), p) != selected.end();
}

// 0, or the button; 0 after a failure (reported).
ULONG IniRepObjAsk(const REPOBJECT& e, PCSZ pszQuestion) {
  std::string question = std::string(e.Txt != nullptr ? e.Txt : "") + pszQuestion;
  return IniRepAsk(question.c_str(), 2);
}

// Whether the key is in the profile, and its value's size.
ULONG IniRepObjKeySize(PCSZ pszApp, PCSZ pszKey, BOOL* pfThere, ULONG* pulSize) {
  *pulSize = 0;
  *pfThere = PrfQueryProfileSize(hiniUser, pszApp, pszKey, pulSize);
  if (*pfThere) return 0;
  // A failed size query can also mean that the key is not there. IniCheckPMERR tells the two
  // apart: a missing key returns 0 with *pfThere FALSE, a real failure 1110.
  return IniCheckPMERR() ? 0 : 1110;
}

// Takes the object out in a fixed order: save its value, delete its key, remove the references to
// its handle, then mark the line. Del is set first, so lookups pass the object over from then on,
// even if a later step fails. The entry must have a line.
ULONG IniRepDestroyObject(REPOBJECT& e, REPREQUEST* pRequest) {
  e.Del = 1;
  BOOL fThere = FALSE;
  ULONG size = 0;
  ULONG code = IniRepObjKeySize(kObjectsApp, e.Key, &fThere, &size);
  if (code != 0) return code;
  // A key already gone is deleted no more; its references still go.
  if (fThere) {
    // At least one byte is allocated, so that a key with an empty value still has a buffer to
    // point to.
    std::vector<BYTE> value(std::max<ULONG>(size, 1), 0);
    ULONG got = size;
    if (size > 0 && !PrfQueryProfileData(hiniUser, kObjectsApp, e.Key, value.data(), &got)) return 1126;
    if (size > 0) value.resize(std::min(got, size));
    // The value is saved before the key is deleted, and a failed save returns with the key still
    // in place.
    if (fRepNoSaveDeleted != 1 && pRequest->hiniSave != 0 &&
        !IniWriteProfileData(pRequest->hiniSave, kObjectsApp, e.Key, value.data(), size > 0 ? static_cast<ULONG>(value.size()) : 0)) {
      return 1108;
    }
    // Writing no data deletes the key.
    if (!IniWriteProfileData(hiniUser, kObjectsApp, e.Key, nullptr, 0)) return 1108;
  }
  if (IniRepRemoveObject(e.lHan, pRequest) != 0) return 1;
  fRepChanged = TRUE;
  fRepObject = TRUE;
  return IniRepObjMark(e, " *** Deleted");
}

}  // namespace

// With LoadNeeded the pass makes a line for each object and may destroy it in the same turn.
// Otherwise it works on lines made earlier, limited to the selected ones if asked.
ULONG IniRepObjects(REPREQUEST* pRequest) {
  ULONG code = 0;
  BOOL fInserted = FALSE;
  BOOL fStopAsking = FALSE;
  const LONG mode = pRequest->Type;
  const ULONG type = pRequest->Repair;
  const void* pHoldHandle = nullptr;
  std::vector<PREPRECORD> selected;
  // A selection counts only when the lines were there before this pass, as new lines cannot have
  // been selected.
  BOOL fBySelection = !pRequest->LoadNeeded && (mode == static_cast<LONG>(INI_REP_SELECTED) || pRequest->OnlySel);
  if (fBySelection) code = IniRepQuerySelected(selected);
  // Destroying every object at once is never asked for: the objects that
  // are invalid cannot be told apart, so Do Repair destroys nothing.
  BOOL fDestroys = mode != static_cast<LONG>(INI_REP_REPORT) && !IniRepDisplayOnly(type) &&
                   !(mode == static_cast<LONG>(INI_REP_DO) && type == 15);
  LONG i = 0;
  for (; code == 0 && i < sObjectsCount; ++i) {
    REPOBJECT& e = proMain[i];
    if (e.Del == 1) {
      // A destroyed object keeps its line, marked as deleted, until the next pass comes by and
      // removes it here.
      if (e.prrRep != nullptr) {
        code = IniRepDeleteRecord(e.prrRep);
        e.prrRep = nullptr;
      }
      continue;
    }
    if (pRequest->LoadNeeded) {
      ULONG folder = 0;
      // The folder stays 0 when none is found, and the line then names no folder.
      IniRepFindFolder(e.lHan, &folder);
      const REPHANDLE* handle = folder != 0 ? IniRepFindHandle(folder) : nullptr;
      pHoldHandle = handle;
      char head[800];
      std::snprintf(head, sizeof head, "Object %s (Class %s) (ID %X)", OrMark(e.Nme), OrMark(e.Cls),
                    static_cast<unsigned>(e.sHan));
      std::string text = head;
      if (handle != nullptr && handle->Nme != nullptr && *handle->Nme != '\0') text += std::string(" in Folder ") + handle->Nme;
      if ((code = IniRepObjInsert(e, i, text)) != 0) break;
      fInserted = TRUE;
    } else {
      // A report over lines that already exist has nothing to add.
      if (mode == static_cast<LONG>(INI_REP_REPORT)) break;
      if (e.prrRep == nullptr) continue;
      if (fBySelection && !IniRepObjSelected(selected, e.prrRep)) continue;
    }
    if (!fDestroys) continue;
    if (mode == static_cast<LONG>(INI_REP_ASK)) {
      // After Cancel nothing more is asked or destroyed, but the loop goes on so that the
      // remaining objects still get their lines.
      if (fStopAsking) continue;
      ULONG answer = IniRepObjAsk(e, "\n\nDo you want it Destroyed?");
      // No button means that the question itself failed, which ends the pass.
      if (answer == 0) {
        code = 1;
        break;
      }
      if (answer == MBID_CANCEL) fStopAsking = TRUE;
      if (answer != MBID_YES) continue;
    }
    code = IniRepDestroyObject(e, pRequest);
  }
  // The lines are sorted once, after the last one is in.
  if (code == 0 && fInserted) {
    if (pRequest->hwndWorking != 0) {
      code = IniRepObjSend(pRequest->hwndWorking, WM_USER + 45, MPFROMP(const_cast<PSZ>("Sorting Entries")), nullptr);
    }
    ULONG result = 0;
    if (code == 0) {
      code = IniRepObjSend(hwndRepListBox, CM_SORTRECORD, MPFROMP(reinterpret_cast<PVOID>(IniUtilContainerCompare)),
                           &result);
    }
    // The request can go through and the sort still fail, which shows only in its result.
    if (code == 0 && result == 0) code = 1130;
  }
  // A failure in sorting comes after the loop, when i equals the count, so no object is held.
  if (code != 0) IniRepObjHold("HoldObject=%p HoldHandle=%p", i < sObjectsCount ? &proMain[i] : nullptr, pHoldHandle);
  IniThreadErrorExit(code, 71);
  return code;
}

// Lists the objects whose identifier has no entry in the location application and writes the
// missing entry. It follows IniRepObjects in how it loads, selects and asks, but sorts nothing.
ULONG IniRepLocation(REPREQUEST* pRequest) {
  ULONG code = 0;
  BOOL fStopAsking = FALSE;
  const LONG mode = pRequest->Type;
  std::vector<PREPRECORD> selected;
  BOOL fBySelection = !pRequest->LoadNeeded && (mode == static_cast<LONG>(INI_REP_SELECTED) || pRequest->OnlySel);
  if (fBySelection) code = IniRepQuerySelected(selected);
  BOOL fRestores = mode != static_cast<LONG>(INI_REP_REPORT) && !IniRepDisplayOnly(pRequest->Repair);
  LONG i = 0;
  for (; code == 0 && i < sObjectsCount; ++i) {
    REPOBJECT& e = proMain[i];
    if (e.Del == 1) {
      if (e.prrRep != nullptr) {
        code = IniRepDeleteRecord(e.prrRep);
        e.prrRep = nullptr;
      }
      continue;
    }
    if (pRequest->LoadNeeded) {
      // Without an identifier there is no key to look for.
      if (e.Loc == nullptr || e.Rst == 1) continue;
      ULONG size = 0;
      if (!IniQueryProfileSize(hiniUser, kLocationApp, e.Loc, &size)) {
        code = 1110;
        break;
      }
      // A key with a value of any size counts as present; what it holds is not compared with the
      // handle.
      if (size > 0) continue;
      char head[1200];
      std::snprintf(head, sizeof head, "Object %s (Class %s) (ID %X) Location %s Not in WPS Location Entry ",
                    OrMark(e.Nme), OrMark(e.Cls), static_cast<unsigned>(e.sHan), e.Loc);
      if ((code = IniRepObjInsert(e, i, head)) != 0) break;
    } else {
      if (e.prrRep == nullptr) continue;
      if (mode == static_cast<LONG>(INI_REP_REPORT)) break;
      if (fBySelection && !IniRepObjSelected(selected, e.prrRep)) continue;
      // A restored entry keeps its line and is not offered again.
      if (e.Rst == 1) continue;
    }
    if (!fRestores) continue;
    if (mode == static_cast<LONG>(INI_REP_ASK)) {
      if (fStopAsking) continue;
      ULONG answer = IniRepObjAsk(e, "\n\nDo you want it Fixed?");
      if (answer == 0) {
        code = 1;
        break;
      }
      if (answer == MBID_CANCEL) fStopAsking = TRUE;
      if (answer != MBID_YES) continue;
    }
    // Set before the write, so the object is not offered again even if the write fails.
    e.Rst = 1;
    // The handle is stored low byte first, whatever the machine's own order: 0x12F3A becomes 3A 2F
    // 01 00.
    BYTE value[4] = {static_cast<BYTE>(e.lHan & 0xFF), static_cast<BYTE>((e.lHan >> 8) & 0xFF),
                     static_cast<BYTE>((e.lHan >> 16) & 0xFF), static_cast<BYTE>((e.lHan >> 24) & 0xFF)};
    if (!IniWriteProfileData(hiniUser, kLocationApp, e.Loc, value, sizeof value)) {
      code = 1127;
      break;
    }
    fRepChanged = TRUE;
    code = IniRepObjMark(e, " *** Restored");
  }
  if (code != 0) IniRepObjHold("HoldObject=%p", i < sObjectsCount ? &proMain[i] : nullptr);
  IniThreadErrorExit(code, 71);
  return code;
}
