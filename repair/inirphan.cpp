// The file-handle repair. The Workplace Shell keeps its file handles as a
// byte stream split into keys BLOCK1, BLOCK2, ... of a handle set in the
// system profile: a 4-byte head, then DRIV records (one per drive) and
// NODE records (one per directory or file, after its parent). This module
// reads the stream with every length checked against what was read,
// builds each node's full path, judges drives and paths, shows and
// repairs the entries, and writes the table back into every set.
//
// A table is written back only when it was read to its end, so a table
// collected for one wanted handle can never shorten the sets. The Save
// INI file gets the complete original sets before the first change.
#include "repair/inirphan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>


#include "core/inicommn.h"
#include "core/inicond.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/inilog.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

// Turns the joined handle blocks into one array of entries in stream order, and everything after
// that works on this array by index. IniRepFillHandles must run first; IniRepHandles then shows
// lines or marks entries with Del, has IniRepSaveHandles copy the original sets, and calls
// IniRepUpdateHandles once at the end to rebuild the stream from the record copies. The order of
// the array carries meaning: a drive is followed by its nodes, and a parent comes before its
// children. The table, its counts and its flags are shared by all these steps until
// IniRepResetHandles drops them.
REPHANDLE* prhMain = nullptr;
LONG sHandlesCount = 0;
LONG sHandlesMax = 0;
// The joined blocks as they were read. After collection the first 4 bytes are still needed,
// because IniRepUpdateHandles takes the head of the new stream from here.
BYTE* pchBufBlock = nullptr;
ULONG ulBuffer = 0;
// Set once the original sets are in the Save INI file. A new collection clears it but a reset does
// not, so IniRepResetDesk can still test it after the table is gone.
BOOL fHandleSaved = FALSE;
// From version 210 on, the digit of the active set, 0 or 1; with the single older set it is 1.
LONG sCurrentBlockNum = 0;

namespace {

// Largest size of a block when the stream is written; a block may be filled to exactly this size.
constexpr ULONG BLOCK_MAX = 0x10000;
constexpr ULONG NODE_FIXED = 32;  // up to the name
BOOL fHandlesJudged = FALSE;      // every path was judged
BOOL fHandlesComplete = FALSE;    // the stream was read to its end

// Reads the low byte first and byte by byte, so records may start at odd offsets: the bytes 21 01
// give 0x0121.
ULONG Get16(const BYTE* p) { return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8); }
ULONG Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }

// These reasons tell what kind of drive an entry is on rather than what is wrong with it. Judging,
// display and repair therefore treat such entries apart from invalid ones.
BOOL IsDriveClass(ULONG reason) {
  return reason == 30 || reason == 31 || reason == 32 || reason == 33 || reason == 35 || reason == 36;
}

BOOL IsRoot(const REPHANDLE& e) { return e.kind == static_cast<LONG>(INI_REP_NODE) && e.lPar == 0; }

size_t NameLength(const REPHANDLE& e) { return e.Nme != nullptr ? std::strlen(e.Nme) : 0; }

// The sets the table is written to and saved from.
std::vector<std::string> IniRepHandleSets() {
  // From version 210 on both sets are named here, not just the active one that IniRepCollect
  // reads, so saving and writing keep the two alike.
  if (ulOS2Version < 210) return {"PM_Workplace:Handles"};
  return {"PM_Workplace:Handles0", "PM_Workplace:Handles1"};
}

std::string BlockKey(ULONG n) { return "BLOCK" + std::to_string(n); }

// Reads the blocks of a set up to the first missing or empty one.
ULONG IniRepReadBlocks(const std::string& set, std::vector<std::vector<BYTE>>& blocks) {
  blocks.clear();
  for (ULONG n = 1;; ++n) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(hiniSystem, set.c_str(), BlockKey(n).c_str(), &size) || size == 0) return 0;
    std::vector<BYTE> block(size);
    ULONG got = size;
    if (!PrfQueryProfileData(hiniSystem, set.c_str(), BlockKey(n).c_str(), block.data(), &got)) return 1126;
    block.resize(got);
    if (block.empty()) return 0;
    blocks.push_back(std::move(block));
  }
}

// The entry owns its name, text and record copies. The window record in prrRep is not freed here,
// only forgotten.
void IniRepFreeEntry(REPHANDLE& e) {
  IniFree(e.Nme);
  IniFree(e.pbnRep);
  IniFree(e.pbdRep);
  IniFree(e.Txt);
  e = REPHANDLE{};
}

// Makes room for 200 more entries when the table is full. The entries move to a new array, so
// every pointer or reference into prhMain is stale afterwards; this is why IniRepCollect keeps its
// drive and its parents as indexes. The strings are not copied, their ownership passes to the new
// array.
ULONG IniRepGrowHandles() {
  if (sHandlesCount < sHandlesMax) return 0;
  LONG larger = sHandlesMax + 200;
  auto* fresh = static_cast<REPHANDLE*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPHANDLE), 1104));
  if (fresh == nullptr) return 1;
  if (prhMain != nullptr) std::memcpy(fresh, prhMain, sizeof(REPHANDLE) * static_cast<size_t>(sHandlesCount));
  IniFree(prhMain);
  prhMain = fresh;
  sHandlesMax = larger;
  return 0;
}

BYTE* IniRepCopyBytes(const BYTE* p, size_t n) {
  auto* copy = static_cast<BYTE*>(IniMalloc(n, 1104));
  if (copy != nullptr) std::memcpy(copy, p, n);
  return copy;
}

void IniRepHoldText(const void* p) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, "Hold=%p", p);
}

// Collects the entries: 0 or a code (1 when a reported step failed).
ULONG IniRepCollect(ULONG ulCheck, ULONG* pulWanted) {
  std::string set;
  if (ulOS2Version < 210) {
    set = "PM_Workplace:Handles";
    sCurrentBlockNum = 1;
  } else {
    char name[361] = {};
    ULONG length = 360;
    if (!PrfQueryProfileData(hiniSystem, "PM_Workplace:ActiveHandles", "HandlesAppName", name, &length)) return 1117;
    // The buffer has 361 bytes, so the terminator fits even when the full 360 were read.
    name[std::min<ULONG>(length, 360)] = '\0';
    size_t n = std::strlen(name);
    // Only the last character counts: a name ending in 1 selects set 1, and anything else, an
    // empty name included, selects set 0.
    sCurrentBlockNum = n > 0 && name[n - 1] == '1' ? 1 : 0;
    char built[40];
    std::snprintf(built, sizeof built, "PM_Workplace:Handles%1d", static_cast<int>(sCurrentBlockNum));
    set = built;
  }
  std::vector<std::vector<BYTE>> blocks;
  ULONG code = IniRepReadBlocks(set, blocks);
  if (code != 0) return code;
  size_t total = 0;
  for (const auto& b : blocks) total += b.size();
  if (total == 0) return 1116;
  pchBufBlock = static_cast<BYTE*>(IniMalloc(total, 1104));
  if (pchBufBlock == nullptr) return 1;
  // The blocks are joined before parsing, so a record that crosses from one block into the next is
  // still read whole.
  ulBuffer = 0;
  for (const auto& b : blocks) {
    std::memcpy(pchBufBlock + ulBuffer, b.data(), b.size());
    ulBuffer += static_cast<ULONG>(b.size());
  }

  // The first node of each number: a parent is the first earlier node
  // that carries its number.
  std::unordered_map<ULONG, LONG> firstOfNumber;
  LONG drive = -1;
  // The 4-byte head stands only at the start of the joined stream, not in each block.
  ULONG offset = 4;
  while (offset < ulBuffer) {
    if (fESCHit) {
      IniRepResetHandles();
      if (pulWanted != nullptr && *pulWanted != 0) *pulWanted = INI_HANDLE_NOT_FOUND;
      return 0;
    }
    if (IniRepGrowHandles() != 0) return 1;
    LONG index = sHandlesCount;
    // Taken after the growth above, and valid until the next one. The slot is not counted until
    // the entry is complete.
    REPHANDLE& e = prhMain[index];
    e = REPHANDLE{};
    e.Blk = sCurrentBlockNum;
    e.Off = offset;
    e.Val = 1;
    const BYTE* p = pchBufBlock + offset;
    // The name in rec points into pchBufBlock, which is why the entry takes its own copies of the
    // name and the record.
    REPHANDLEREC rec;
    if (IniRepParseHandleRecord(p, ulBuffer - offset, &rec) != 0) return IniRepHoldText(&e), 1114;
    if (rec.kind == INI_REP_NODE) {
      e.kind = INI_REP_NODE;
      e.Len = static_cast<LONG>(rec.len);
      e.pbnRep = IniRepCopyBytes(p, rec.len);
      if (e.pbnRep == nullptr) return 1;
      e.sHan = rec.number;
      // Number 0x0121 becomes object handle 0x30121. A drive keeps 0, which the search for a
      // wanted handle never matches because it tests for nonzero first.
      e.lHan = 0x30000 + e.sHan;
      e.lPar = rec.parent;
      std::string path;
      REPHANDLE* parent = nullptr;
      if (e.lPar == 0) {
        // A root node belongs to the drive before it; one before any
        // drive has none and stands alone.
        if (drive >= 0) {
          parent = &prhMain[drive];
        } else {
          e.Val = 0;
          e.Rea = 37;
        }
      } else {
        auto it = firstOfNumber.find(e.lPar);
        if (it == firstOfNumber.end()) {
          e.Val = 0;
          e.Rea = 37;
        } else {
          // The parent was read earlier, so its path is already complete and one step is enough:
          // below root C: the node OS2 becomes C:\OS2, and its child DLL becomes C:\OS2\DLL.
          parent = &prhMain[it->second];
          path = std::string(parent->Nme != nullptr ? parent->Nme : "") + "\\";
          // A node below an orphan is an orphan too, because the path it builds on has no known
          // start.
          if (parent->Rea == 37) {
            e.Val = 0;
            e.Rea = 37;
          }
        }
      }
      path.append(rec.name, rec.nameLen);
      e.Nme = IniStrDup(path.c_str(), 1104);
      if (e.Nme == nullptr) return 1;
      // The order of these tests decides which reason an entry gets: first the root's name, then
      // its drive, its parent, the DELETE directory, and last the check of the path itself.
      // Orphans keep reason 37 and skip them all.
      if (ulCheck == 1 && e.Rea != 37) {
        const REPHANDLE* drv = drive >= 0 ? &prhMain[drive] : nullptr;
        // A root named C: after drive D: takes the name D:, so the nodes below it build their
        // paths on the corrected name. The record copy keeps the old name for the display.
        if (IsRoot(e) && drv != nullptr && std::strcmp(e.Nme, drv->Nme) != 0) {
          e.Val = 0;
          e.Rea = 40;
          IniFree(e.Nme);
          e.Nme = IniStrDup(drv->Nme, 1104);
          if (e.Nme == nullptr) return 1;
        } else if (drv != nullptr && drv->Val == 0 && (drv->AutoRep == 1 || !IsDriveClass(drv->Rea))) {
          e.Val = 0;
          e.Rea = drv->Rea;
        } else if (parent != nullptr && e.sHan != 0 && e.lPar != 0 && parent->Val == 0 &&
                   !IsDriveClass(parent->Rea) && parent->Rea != 40) {
          e.Val = 0;
          e.Rea = 39;
        } else if (path.size() >= 10 && IniStrFoldCmp(path.c_str() + 3, "DELETE\\", 7) == 0) {
          e.Val = 0;
          e.Rea = 23;
        } else if (IsRoot(e) && drv != nullptr) {
          e.Val = drv->Val;
          e.Rea = drv->Rea;
        } else {
          // Here 0 means that the path is good, a positive value is the reason it is not, and -1
          // means that the check itself failed, which ends the collection.
          LONG reason = IniRepCheckName(nullptr, e.Nme);
          if (reason == -1) return IniRepHoldText(&e), 1;
          e.Rea = static_cast<ULONG>(reason);
          if (reason != 0) e.Val = 0;
        }
      }
      e.AutoRep = IniRepAutoRepair(e.Rea);
      // An entry follows its parent's class only below an invalid parent,
      // so a valid directory never makes its nodes Auto Repair.
      if (parent != nullptr && parent->Val == 0 && parent->AutoRep > e.AutoRep) e.AutoRep = parent->AutoRep;
      // emplace leaves an existing number alone, so with duplicates the first node stays the
      // parent. It comes after the parent lookup, so a node that names its own number as parent
      // does not find itself and becomes an orphan.
      firstOfNumber.emplace(e.sHan, index);
    } else {
      e.kind = INI_REP_DRIV;
      e.Len = static_cast<LONG>(rec.len);
      e.pbdRep = IniRepCopyBytes(p, rec.len);
      e.Nme = IniStrDup(rec.name, 1104);
      if (e.pbdRep == nullptr || e.Nme == nullptr) return 1;
      if (ulCheck == 1) {
        // A drive name longer than two characters, so not of the form C:, gets reason 36 without
        // being checked.
        LONG reason = rec.nameLen > 2 ? 36 : IniRepCheckName(nullptr, e.Nme);
        if (reason == -1) return IniRepHoldText(&e), 1;
        e.Rea = static_cast<ULONG>(reason);
        e.Val = reason == 0 ? 1 : 0;
      }
      e.AutoRep = IniRepAutoRepair(e.Rea);
      drive = index;
    }
    // Counted before the dump, because IniRepDumpHan ignores a sequence number above the count.
    ++sHandlesCount;
    if (pfRepLog != nullptr) {
      char line[360];
      IniRepDumpHan(line, index + 1);
      if (IniLogLine(line, pfRepLog) != 0) return 1;
    }
    offset += static_cast<ULONG>(e.Len);
    if (pulWanted != nullptr && *pulWanted != 0 && *pulWanted == e.lHan) {
      *pulWanted = static_cast<ULONG>(index);
      return 0;
    }
  }
  // Reached only when the loop used up the stream. A stop at a wanted handle, by ESC or by an
  // error leaves the flag FALSE, and IniRepUpdateHandles then refuses to write.
  fHandlesComplete = TRUE;
  if (pulWanted != nullptr && *pulWanted != 0) *pulWanted = INI_HANDLE_NOT_FOUND;
  return 0;
}

std::string IniRepHandleText(const REPHANDLE& e) {
  char head[400];
  if (e.kind == static_cast<LONG>(INI_REP_DRIV)) {
    std::snprintf(head, sizeof head, "Drive - %s", e.Nme != nullptr ? e.Nme : "");
  } else {
    std::snprintf(head, sizeof head, "   %X is %s", static_cast<unsigned>(e.lHan), e.Nme != nullptr ? e.Nme : "");
  }
  std::string text = head;
  if (e.Val == 0) {
    // The drive wording is for drives, roots and names under 4 characters. A longer path on such a
    // drive reads as Invalid with its reason instead.
    BOOL fShort = e.kind == static_cast<LONG>(INI_REP_DRIV) || IsRoot(e) || NameLength(e) < 4;
    if (IsDriveClass(e.Rea) && fShort) {
      if (e.Rea == 30 || e.Rea == 31) text += " is a CD-ROM Drive";
      if (e.Rea == 32 || e.Rea == 33) text += " is a Virtual Disk";
      if (e.Rea == 35 || e.Rea == 36) text += " is a Network Drive";
    } else {
      text += " - Invalid - ";
      text += IniRepErrorReason(e.Rea);
      // Nme already holds the corrected name, so the original is taken from the record: its length
      // at byte 30, its characters from byte 32.
      if (e.Rea == 40 && e.pbnRep != nullptr) {
        text += ", originally ";
        text.append(reinterpret_cast<const char*>(e.pbnRep + NODE_FIXED), Get16(e.pbnRep + 30));
      }
    }
  }
  // Lines and their reports are cut to what a line holds.
  if (text.size() > 359) text.resize(359);
  return text;
}

ULONG IniRepSetText(REPHANDLE& e, const std::string& text) {
  // The copy is made before the old text is freed, so a failure leaves the entry with its old
  // text.
  PSZ copy = IniStrDup(text.c_str(), 1104);
  if (copy == nullptr) return 1;
  IniFree(e.Txt);
  e.Txt = copy;
  return 0;
}

ULONG IniRepShowLine(LONG index) {
  REPHANDLE& e = prhMain[index];
  if (e.prrRep != nullptr) return 0;
  e.prrRep = IniRepInsertRecord(e.Txt, &e, INI_REP_HANDLES, static_cast<ULONG>(index));
  return e.prrRep != nullptr ? 0 : 1;
}

BOOL IniRepLineSelected(PREPRECORD pRecord) {
  return pRecord != nullptr && (pRecord->recc.flRecordAttr & CRA_SELECTED) != 0;
}

// The handle entry of a line, or none for a line left from a reset table.
REPHANDLE* IniRepLineEntry(PREPRECORD pRecord) {
  if (pRecord == nullptr || prhMain == nullptr || pRecord->Index >= static_cast<ULONG>(sHandlesCount)) return nullptr;
  REPHANDLE* e = &prhMain[pRecord->Index];
  // The index alone is not enough, since a newer table may also have an entry at that place; the
  // line must point to this very slot.
  return pRecord->pEntry == e ? e : nullptr;
}

}  // namespace

// The test for the backslash keeps out names that merely begin alike: C:\OS2\DLL is below C:\OS2,
// but C:\OS22 and C:\OS2 itself are not. Case counts.
BOOL IniRepPathBelow(PCSZ pszPath, PCSZ pszTop) {
  if (pszPath == nullptr || pszTop == nullptr) return FALSE;
  size_t n = std::strlen(pszTop);
  return std::strncmp(pszPath, pszTop, n) == 0 && pszPath[n] == '\\';
}

ULONG IniRepFillHandles(ULONG ulCheck, ULONG* pulWanted) {
  // An existing table is kept as it is, even if it was collected without judging or only in part,
  // and it is not searched for the wanted handle. For a fresh one, call IniRepResetHandles first.
  if (prhMain != nullptr) {
    if (pulWanted != nullptr && *pulWanted != 0) *pulWanted = INI_HANDLE_NOT_FOUND;
    return 0;
  }
  fESCHit = FALSE;
  fHandleSaved = FALSE;
  sCurrentBlockNum = 0;
  fHandlesJudged = ulCheck == 1;
  fHandlesComplete = FALSE;
  ULONG code = IniRepCollect(ulCheck, pulWanted);
  IniThreadErrorExit(code, 63);
  return code;
}

BOOL IniRepHaveHandles() { return prhMain != nullptr; }
// Without a table the answer is TRUE, since there are no unjudged entries to replace.
BOOL IniRepHandlesJudged() { return prhMain == nullptr || (fHandlesJudged && fHandlesComplete); }

void IniRepResetHandles() {
  for (LONG i = 0; i < sHandlesCount; ++i) IniRepFreeEntry(prhMain[i]);
  IniFree(prhMain);
  prhMain = nullptr;
  sHandlesCount = sHandlesMax = 0;
  IniFree(pchBufBlock);
  pchBufBlock = nullptr;
  ulBuffer = 0;
  fHandlesJudged = FALSE;
  fHandlesComplete = FALSE;
}

// Forgets the window's records but keeps the entries, so a later loading pass can give them new
// lines.
void IniRepClearHandles() {
  for (LONG i = 0; i < sHandlesCount; ++i) prhMain[i].prrRep = nullptr;
}

// Scans in stream order, so the first of two equal handles wins. Drives carry 0, so a search for 0
// finds a drive.
REPHANDLE* IniRepFindHandle(ULONG ulHandle) {
  for (LONG i = 0; i < sHandlesCount; ++i) {
    if (prhMain[i].Del != 1 && prhMain[i].lHan == ulHandle) return &prhMain[i];
  }
  return nullptr;
}

ULONG IniRepValidateHandle(const REPHANDLE* pEntry) {
  return pEntry != nullptr && (pEntry->Val == 1 || IsDriveClass(pEntry->Rea)) ? 1 : 0;
}

// Called before each repair, but it copies only once per collection. The flag is set after the
// last set is copied, so a failed save is tried again at the next call. With saving turned off or
// no Save INI handle it returns 0 and the flag stays FALSE.
ULONG IniRepSaveHandles(REPREQUEST* pRequest) {
  ULONG code = 0;
  if (!fHandleSaved && fRepNoSaveDeleted == 0 && pRequest->hiniSave != 0) {
    for (const std::string& set : IniRepHandleSets()) {
      std::vector<std::vector<BYTE>> blocks;
      code = IniRepReadBlocks(set, blocks);
      // A set without blocks counts as a failure, which stops the repair before the system profile
      // is touched.
      if (code == 0 && blocks.empty()) code = 1116;
      for (size_t i = 0; code == 0 && i < blocks.size(); ++i) {
        if (!IniWriteProfileData(pRequest->hiniSave, set.c_str(), BlockKey(static_cast<ULONG>(i + 1)).c_str(),
                                 blocks[i].data(), static_cast<ULONG>(blocks[i].size()))) {
          code = 1127;
        }
      }
      if (code != 0) break;
    }
    if (code == 0) fHandleSaved = TRUE;
  }
  IniThreadErrorExit(code, 66);
  return code;
}

ULONG IniRepUpdateHandles() {
  ULONG code = 0;
  // A table that was not read to its end would cut the sets short.
  if (!fHandlesComplete || pchBufBlock == nullptr || ulBuffer < 4) code = 1116;
  std::vector<std::vector<BYTE>> blocks(1);
  // The first block starts with the old head and later blocks start directly with records, which
  // matches the reader skipping 4 bytes only once.
  if (code == 0) blocks[0].assign(pchBufBlock, pchBufBlock + 4);
  for (LONG i = 0; code == 0 && i < sHandlesCount; ++i) {
    REPHANDLE& e = prhMain[i];
    // Deleted entries are left out, except a root with reason 40, for which Del means renamed.
    if (e.Del == 1 && e.Rea != 40) continue;
    std::vector<BYTE> record;
    if (e.kind == static_cast<LONG>(INI_REP_DRIV)) {
      record.assign(e.pbdRep, e.pbdRep + e.Len);
    } else if (e.Del == 1) {
      // The root renamed to its drive: the record keeps its other bytes.
      size_t n = NameLength(e);
      // Keeps the first 30 bytes and replaces the length, name and closing zero. For D: the new
      // tail is 02 00 44 3A 00. The entry's own record copy stays unchanged, and a later write
      // builds the same result again.
      record.assign(e.pbnRep, e.pbnRep + 30);
      record.push_back(static_cast<BYTE>(n & 0xFF));
      record.push_back(static_cast<BYTE>((n >> 8) & 0xFF));
      record.insert(record.end(), e.Nme, e.Nme + n);
      record.push_back(0);
    } else {
      record.assign(e.pbnRep, e.pbnRep + e.Len);
    }
    // A record is never split: with 65530 bytes in the block and 40 to add, 65570 is over 65536
    // and the record opens the next block.
    if (blocks.back().size() + record.size() > BLOCK_MAX) blocks.emplace_back();
    blocks.back().insert(blocks.back().end(), record.begin(), record.end());
  }
  for (const std::string& set : IniRepHandleSets()) {
    if (code != 0) break;
    for (size_t b = 0; code == 0 && b < blocks.size(); ++b) {
      if (!IniWriteProfileData(hiniSystem, set.c_str(), BlockKey(static_cast<ULONG>(b + 1)).c_str(), blocks[b].data(),
                               static_cast<ULONG>(blocks[b].size()))) {
        code = 1127;
      }
    }
    // Removes old blocks beyond the new last one. If the table shrank from three blocks to two, a
    // BLOCK3 left behind would be joined to the stream at the next reading.
    for (ULONG n = static_cast<ULONG>(blocks.size()) + 1; code == 0; ++n) {
      ULONG size = 0;
      if (!PrfQueryProfileSize(hiniSystem, set.c_str(), BlockKey(n).c_str(), &size) || size == 0) break;
      if (!IniWriteProfileData(hiniSystem, set.c_str(), BlockKey(n).c_str(), nullptr, 0)) code = 1127;
    }
  }
  IniThreadErrorExit(code, 67);
  return code;
}

// Makes one walk over the table. With LoadNeeded it creates the lines and may repair in the same
// walk; without it, it works on the lines already shown. Once a drive or a root is deleted, fDrive
// carries the deletion to the following entries up to the next drive, with no regard to selection
// or questions.
ULONG IniRepHandles(REPREQUEST* pRequest) {
  ULONG code = 0;
  BOOL fDrive = FALSE;
  BOOL fSub = FALSE;
  std::string subRoot;
  LONG pendingDrive = -1;
  LONG pendingRoot = -1;
  BOOL fChanged = FALSE;
  BOOL fStopAsking = FALSE;
  const ULONG type = pRequest->Repair;
  const LONG mode = pRequest->Type;
  std::vector<PREPRECORD> selected;
  BOOL fBySelection = !pRequest->LoadNeeded && (mode == static_cast<LONG>(INI_REP_SELECTED) || pRequest->OnlySel);
  if (!pRequest->LoadNeeded && mode == static_cast<LONG>(INI_REP_REPORT)) return 0;
  if (fBySelection) code = IniRepQuerySelected(selected);
  for (LONG i = 0; code == 0 && i < sHandlesCount; ++i) {
    REPHANDLE& e = prhMain[i];
    BOOL fDriv = e.kind == static_cast<LONG>(INI_REP_DRIV);
    if (fDriv) fDrive = fSub = FALSE;
    if (fSub && !IniRepPathBelow(e.Nme, subRoot.c_str())) fSub = FALSE;
    // Entries deleted by an earlier pass lose their line now, having stood until then with their
    // Deleted text. A renamed root keeps its line.
    if (e.Del == 1) {
      if (e.Rea != 40 && e.prrRep != nullptr) {
        code = IniRepDeleteRecord(e.prrRep);
        e.prrRep = nullptr;
      }
      continue;
    }
    // Auto Repair entries are neither shown nor repaired by this pass.
    if (e.AutoRep == 1) continue;
    BOOL fCascade = fDrive || fSub;
    if (pRequest->LoadNeeded) {
      // Drives, roots and other names of up to 3 characters pass the filter by type, because they
      // may be needed as headings for the nodes below.
      if (!fDriv && NameLength(e) > 3) {
        if (e.Val == 0 && (type == 3 || type == 7)) continue;
        if (e.Val == 1 && (type == 0 || type == 2 || type == 4 || type == 6 || type == 8)) continue;
      }
      if (IniRepSetText(e, IniRepHandleText(e)) != 0) {
        code = 1;
        break;
      }
      // A drive and its root show only when some node of the drive does.
      if (fDriv) {
        pendingDrive = i;
        // With drive, root and first node at indexes 0, 1 and 2, the first two only wait here and
        // all three lines are made at index 2. If the filter drops every node, neither heading
        // appears.
        pendingRoot = -1;
      } else if (pendingDrive >= 0 && pendingRoot < 0 && prhMain[pendingDrive].prrRep == nullptr) {
        pendingRoot = i;
      } else {
        if (pendingDrive >= 0 && (code = IniRepShowLine(pendingDrive)) != 0) break;
        if (pendingRoot >= 0 && (code = IniRepShowLine(pendingRoot)) != 0) break;
        if ((code = IniRepShowLine(i)) != 0) break;
      }
    } else {
      if (e.prrRep == nullptr) continue;
      if (!fCascade && fBySelection &&
          std::find(selected.begin(), selected.end(), e.prrRep) == selected.end()) {
        continue;
      }
    }
    if (mode == static_cast<LONG>(INI_REP_REPORT) || IniRepDisplayOnly(type)) continue;
    BOOL fTop = fDriv || IsRoot(e);
    if (!fCascade) {
      // Without a question only entries of class 3 are repaired, unless a deleted drive or
      // directory above carries them along.
      if (mode == static_cast<LONG>(INI_REP_DO) && e.AutoRep != 3) continue;
      if (mode == static_cast<LONG>(INI_REP_ASK)) {
        if ((fTop || NameLength(e) < 3) && (e.Val == 1 || IsDriveClass(e.Rea))) continue;
        if (fStopAsking) continue;
        std::string question = std::string(e.Txt != nullptr ? e.Txt : "") + "\n\nDo you want it Repaired?";
        ULONG answer = IniRepAsk(question.c_str(), 2);
        if (answer == 0) {
          code = 1;
          break;
        }
        // Cancel ends the questions but not the loop, so the remaining lines are still loaded and
        // a deletion already confirmed still reaches the entries it carries along.
        if (answer == MBID_CANCEL) fStopAsking = TRUE;
        if (answer != MBID_YES) continue;
      }
    }
    // A drive or root that stays starts nothing: its nodes are judged by
    // their own classes.
    if (fTop && e.Rea != 40 && (e.Val == 1 || IsDriveClass(e.Rea))) continue;
    e.Del = 1;
    if (fTop && e.Rea != 40) fDrive = TRUE;
    if (!fDriv && e.pbnRep != nullptr && Get32(e.pbnRep + 12) != 0 && e.Rea != 40) {
      subRoot = e.Nme != nullptr ? e.Nme : "";
      fSub = TRUE;
    }
    fRepChanged = TRUE;
    // Must succeed before IniRepUpdateHandles runs below, since that overwrites the only other
    // copy of the original sets.
    if ((code = IniRepSaveHandles(pRequest)) != 0) break;
    fChanged = TRUE;
    std::string done = std::string(e.Txt != nullptr ? e.Txt : "") + (e.Rea == 40 ? " *** Repaired" : " *** Deleted");
    if (IniRepSetText(e, done) != 0) {
      code = 1;
      break;
    }
    if ((code = IniRepReplaceRecord(e.Txt, e.prrRep)) != 0) break;
  }
  // The sets are written once, after all marks are made. If a step in the loop failed, nothing is
  // written and the sets stay as they were.
  if (code == 0 && fChanged) code = IniRepUpdateHandles();
  IniThreadErrorExit(code, 64);
  return code;
}

ULONG IniRepSelectHandles(PREPRECORD pRecord) {
  REPHANDLE* top = IniRepLineEntry(pRecord);
  // A root with reason 40 is only renamed, so its repair does not touch its nodes and they are not
  // selected with it.
  if (top == nullptr || top->Rea == 40) return 0;
  BOOL fDriv = top->kind == static_cast<LONG>(INI_REP_DRIV);
  for (LONG j = static_cast<LONG>(pRecord->Index) + 1; j < sHandlesCount; ++j) {
    REPHANDLE& e = prhMain[j];
    if (e.prrRep == nullptr || IniRepLineSelected(e.prrRep)) continue;
    if (fDriv ? e.kind == static_cast<LONG>(INI_REP_DRIV) : !IniRepPathBelow(e.Nme, top->Nme)) break;
    WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&e.prrRep->recc), MPFROM2SHORT(TRUE, CRA_SELECTED));
  }
  return 0;
}

// Walks back to the node's drive and takes the selection off the drive and the root right after
// it. If either stayed selected, its repair could delete the node just taken out.
ULONG IniRepDeselectHandle(PREPRECORD pRecord) {
  REPHANDLE* e = IniRepLineEntry(pRecord);
  if (e == nullptr || e->kind == static_cast<LONG>(INI_REP_DRIV)) return 0;
  for (LONG j = static_cast<LONG>(pRecord->Index) - 1; j >= 0; --j) {
    if (prhMain[j].kind != static_cast<LONG>(INI_REP_DRIV)) continue;
    for (LONG k : {j, j + 1}) {
      if (k >= sHandlesCount) break;
      REPHANDLE& d = prhMain[k];
      if (k == j + 1 && d.kind != static_cast<LONG>(INI_REP_NODE)) break;
      if (IniRepLineSelected(d.prrRep)) {
        WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&d.prrRep->recc),
                   MPFROM2SHORT(FALSE, CRA_SELECTED));
      }
    }
    break;
  }
  return 0;
}

// The buffer must hold 360 bytes. A sequence number out of range leaves it untouched.
void IniRepDumpHan(PSZ pszBuffer, LONG seq) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360, "Han Max=%d Count=%d CurrentBlock=%d ulBuffer=%u HanSaved=%u",
                  static_cast<int>(sHandlesMax), static_cast<int>(sHandlesCount), static_cast<int>(sCurrentBlockNum),
                  static_cast<unsigned>(ulBuffer), static_cast<unsigned>(fHandleSaved));
    return;
  }
  if (seq < 0 || seq > sHandlesCount) return;
  const REPHANDLE& e = prhMain[seq - 1];
  auto yn = [](ULONG f) { return f == 1 ? "Yes" : "No"; };
  int n = std::snprintf(pszBuffer, 360,
                        "Han Seq=%d/%d Loc=%p Val=%s Rea=%u Del=%s AutoRep=%s Blk=%d Off=%lu Len=%d sHan=%u lHan=%lu "
                        "lPar=%lu prrRep=%p pbnRep=%p pbdRep=%p",
                        static_cast<int>(seq - 1), static_cast<int>(sHandlesCount), static_cast<const void*>(&e),
                        yn(e.Val), static_cast<unsigned>(e.Rea), yn(e.Del), yn(static_cast<ULONG>(e.AutoRep)),
                        static_cast<int>(e.Blk), static_cast<unsigned long>(e.Off), static_cast<int>(e.Len),
                        static_cast<unsigned>(e.sHan), static_cast<unsigned long>(e.lHan),
                        static_cast<unsigned long>(e.lPar), static_cast<const void*>(e.prrRep),
                        static_cast<const void*>(e.pbnRep), static_cast<const void*>(e.pbdRep));
  if (n < 0) return;
  size_t used = static_cast<size_t>(n);
  for (auto [label, text] : {std::pair<PCSZ, PCSZ>{" Nme=", e.Nme}, {" Txt=", e.Txt}}) {
    if (text == nullptr) continue;
    size_t add = std::strlen(label) + std::strlen(text);
    // A name or text is added whole or not at all, and 359 characters is the most that leaves room
    // for the terminator. If the numbers alone were cut, used is already at least 360 and nothing
    // is added.
    if (used + add >= 360) break;
    std::strcat(pszBuffer, label);
    std::strcat(pszBuffer, text);
    used += add;
  }
}

ULONG IniRepResetDesk() {
  ULONG code = 0;
  if (fHandleSaved && IniResetDesk() != 0) code = 1;
  IniErrorExit(code, 65);
  return code;
}
