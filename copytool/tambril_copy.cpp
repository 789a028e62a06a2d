// The copy tool's profile copy: opening both profiles with their EA state,
// the selections, the copy of one application or key, and renaming.
#include <cstring>
#include <new>
#include <vector>

#include "copytool/tambril.h"
#include "core/inihost.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"

namespace {

constexpr PCSZ kGroupsApp = "VELTRANE_GROUPS";
constexpr PCSZ kItemPrefix = "Item";
constexpr size_t kItemPrefixLen = 4;
constexpr size_t kItemNumberLen = 3;

// Reads an entry whose size is known into new memory with one byte to
// spare, which is set to zero after what was read, so that a value read as
// text always ends in a zero.
BYTE* ReadEntry(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulSize, LONG memoryError, LONG readError) {
  BYTE* data = static_cast<BYTE*>(IniMalloc(static_cast<size_t>(*pulSize) + 1, 0));
  if (data == nullptr) {
    // Lists have no access error of their own: the run ends with 9.
    if (memoryError != 0) {
      TambrilAccessError(memoryError);
    } else {
      TambrilPrint("emsg9 - memory allocation error");
    }
    return nullptr;
  }
  if (!PrfQueryProfileData(hini, pszApp, pszKey, data, pulSize)) {
    IniFree(data);
    TambrilAccessError(readError);
    return nullptr;
  }
  data[*pulSize] = 0;
  return data;
}

// Room a key's value is read into: the longest value copied, one byte more
// to tell a longer one, and a closing zero.
constexpr size_t kValueRoom = static_cast<size_t>(TAMBRIL_VALUE_MAX) + 2;

enum class ValueRead { Read, TooLong, Failed };

// Reads a key's value straight into room (kValueRoom bytes) in one call,
// sized by what it copies: a value that fills more than TAMBRIL_VALUE_MAX
// bytes is too long to copy, and a key that went in the meantime reads as
// a zero-length value, as its size would have. The byte after the value is
// set to zero. A failure is left to the caller to report as access error
// 6, the error of the size query that would have met it first.
ValueRead ReadValue(PCSZ pszApp, PCSZ pszKey, BYTE* room, ULONG* pulLen) {
  ULONG len = TAMBRIL_VALUE_MAX + 1;
  if (!PrfQueryProfileData(hiniInput, pszApp, pszKey, room, &len)) {
    if (!IniCheckPMERR()) return ValueRead::Failed;
    len = 0;
  }
  if (len > TAMBRIL_VALUE_MAX) {
    TambrilAccessError(19);
    return ValueRead::TooLong;
  }
  room[len] = 0;
  *pulLen = len;
  return ValueRead::Read;
}

// A value that is one zero-terminated string and nothing else.
bool IsString(const BYTE* data, ULONG len) {
  return len != 0 && std::strlen(reinterpret_cast<const char*>(data)) + 1 == len;
}

// The name a modify pair gives, or the name itself without pairs. *ppszOwned
// receives memory the caller frees. false when memory ran out.
bool ModifiedName(PCSZ pszName, PCSZ* ppszOut, PSZ* ppszOwned) {
  *ppszOwned = nullptr;
  *ppszOut = pszName;
  if (sModifyCount == 0 || pszName == nullptr) return true;
  if (IniNameModify(pszName, ppszOwned) != 0) {
    TambrilAccessError(30);
    return false;
  }
  *ppszOut = *ppszOwned;
  return true;
}

// A string value through the modify pairs; other values stay as they are.
bool ModifiedValue(const BYTE* data, ULONG len, const BYTE** ppOut, ULONG* pulOutLen, PSZ* ppszOwned) {
  *ppszOwned = nullptr;
  *ppOut = data;
  *pulOutLen = len;
  if (sModifyCount == 0 || !IsString(data, len)) return true;
  if (IniNameModify(reinterpret_cast<PCSZ>(data), ppszOwned) != 0) {
    TambrilAccessError(30);
    return false;
  }
  *ppOut = reinterpret_cast<const BYTE*>(*ppszOwned);
  *pulOutLen = static_cast<ULONG>(std::strlen(*ppszOwned) + 1);
  return true;
}

// Deletes a copied application or key from the input. A refusal with a
// known reason is told to the user and the run goes on.
LONG DeleteSource(PCSZ pszApp, PCSZ pszKey) {
  if (PrfWriteProfileData(hiniInput, pszApp, pszKey, nullptr, 0)) return 0;
  ULONG error = ERRORIDERROR(WinGetLastError(habCopy));
  if (error >= PMERR_SPL_DELETE_NOT_ALLOWED && error <= PMERR_SPL_CANT_DELETE_PRINTER_ADDR) {
    PSZ text = IniErrorText(error, habCopy);
    if (text != nullptr) {
      usPMError = error;
      TambrilPrint("You have attempted a Delete that is not allowed because - %s", text);
      IniFree(text);
      return 0;
    }
  }
  TambrilAccessError(10);
  return -1;
}

// Keys of one application read and waiting to be written into the output
// together. The values are read straight into one buffer that grows
// without being cleared; the buffers serve every application of the run.
// The application goes in whole: the engine appends a new application to
// a large file without reading the file back, which a piece of one would
// not be.
class KeyBatch {
 public:
  KeyBatch() = default;
  KeyBatch(const KeyBatch&) = delete;
  KeyBatch& operator=(const KeyBatch&) = delete;
  ~KeyBatch() {
    Clear();
    IniFree(values_);
  }

  // Room for the next value (kValueRoom bytes); null when memory ran out.
  BYTE* Room() {
    if (capacity_ - used_ >= kValueRoom) return values_ + used_;
    size_t capacity = capacity_ == 0 ? kFirstBytes : 2 * capacity_;
    BYTE* grown = static_cast<BYTE*>(IniRealloc(values_, capacity, 0));
    if (grown == nullptr) return nullptr;
    values_ = grown;
    capacity_ = capacity;
    return values_ + used_;
  }

  // Takes the value just read into Room() under a key name, or, when
  // ownedValue is given, that value in its place; the owned name and value
  // are freed with the batch.
  void Add(PCSZ pszKey, PSZ ownedKey, ULONG len, PSZ ownedValue, ULONG ownedLen) {
    if (ownedKey != nullptr) owned_.push_back(ownedKey);
    if (ownedValue != nullptr) {
      owned_.push_back(ownedValue);
      entries_.push_back({pszKey, reinterpret_cast<const BYTE*>(ownedValue), 0, ownedLen});
    } else {
      entries_.push_back({pszKey, nullptr, used_, len});
      used_ += len;
    }
  }

  // Writes the waiting keys with the rules of single writes: a
  // zero-length value that does not go in is passed over, any other
  // failure ends the copy.
  LONG Flush(PCSZ pszNewApp) {
    static const BYTE zero = 0;
    keys_.clear();
    keys_.reserve(entries_.size());
    for (const Entry& e : entries_) {
      const BYTE* data = e.data != nullptr ? e.data : values_ + e.offset;
      keys_.push_back({e.key, e.len == 0 ? &zero : data, e.len});
    }
    LONG result = 0;
    size_t from = 0;
    while (from < keys_.size()) {
      ULONG written = 0;
      if (PlatPrfWriteKeys(hiniOutput, pszNewApp, keys_.data() + from, static_cast<ULONG>(keys_.size() - from),
                           &written))
        break;
      size_t failed = from + written;
      if (keys_[failed].cbData != 0) {
        TambrilAccessError(9);
        result = -1;
        break;
      }
      from = failed + 1;
    }
    Clear();
    return result;
  }

  // Forgets the waiting keys; the buffers stay for the next application.
  void Clear() {
    for (PSZ p : owned_) IniFree(p);
    owned_.clear();
    entries_.clear();
    used_ = 0;
  }

 private:
  static constexpr size_t kFirstBytes = (size_t{1} << 18) + kValueRoom;
  struct Entry {
    PCSZ key;
    const BYTE* data;  // a renamed value; null: at offset in the buffer
    size_t offset;
    ULONG len;
  };
  BYTE* values_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::vector<Entry> entries_;
  std::vector<PRFKEYDATA> keys_;
  std::vector<PSZ> owned_;
};

KeyBatch* gBatch = nullptr;  // the run's batch, made on first use until the run ends

// Ends the copy of an application's keys after a failure: what was read
// before it is still written, and the failure's access error stays unless
// that write fails too.
LONG FailAfterFlush(PCSZ pszNewApp) {
  LONG code = sErrorNumber;
  if (gBatch->Flush(pszNewApp) != 0) return -1;
  sErrorNumber = code;
  return -1;
}

// CopyKeys into another file: the keys of the application are read first
// and written together, which the engine does as one append.
LONG CopyKeysTogether(PCSZ pszApp, PCSZ pszNewApp, PCSZ pszKeyList, ULONG ulListLen, bool* pfSkipped) {
  if (gBatch == nullptr) {
    gBatch = new (std::nothrow) KeyBatch;
    if (gBatch == nullptr) {
      TambrilAccessError(7);
      return -1;
    }
  }
  KeyBatch& batch = *gBatch;
  batch.Clear();
  PCSZ end = pszKeyList + ulListLen;
  for (PCSZ key = pszKeyList; key < end && *key != '\0'; key += std::strlen(key) + 1) {
    BYTE* room = batch.Room();
    if (room == nullptr) {
      TambrilAccessError(7);
      return FailAfterFlush(pszNewApp);
    }
    ULONG len = 0;
    ValueRead read = ReadValue(pszApp, key, room, &len);
    if (read == ValueRead::Failed) {
      // What was read before the failure is copied, as it would have been.
      if (batch.Flush(pszNewApp) != 0) return -1;
      TambrilAccessError(6);
      return -1;
    }
    if (read == ValueRead::TooLong) {
      *pfSkipped = true;
      continue;
    }
    PCSZ newKey = key;
    PSZ ownedKey = nullptr;
    const BYTE* newData = room;
    ULONG newLen = len;
    PSZ ownedValue = nullptr;
    if (!ModifiedName(key, &newKey, &ownedKey)) return FailAfterFlush(pszNewApp);
    if (!ModifiedValue(room, len, &newData, &newLen, &ownedValue)) {
      IniFree(ownedKey);
      return FailAfterFlush(pszNewApp);
    }
    batch.Add(newKey, ownedKey, len, ownedValue, newLen);
  }
  return batch.Flush(pszNewApp);
}

// Copies the keys of an application's key list; sets *pfSkipped when a
// value was passed over for its length. fDeleteRenamed: a move within one
// file and one application, where only the keys that got a new name go.
LONG CopyKeys(PCSZ pszApp, PCSZ pszNewApp, PCSZ pszKeyList, ULONG ulListLen, bool fDeleteRenamed,
              bool* pfSkipped) {
  if (!fDeleteRenamed && !fSameFile) return CopyKeysTogether(pszApp, pszNewApp, pszKeyList, ulListLen, pfSkipped);
  BYTE* room = static_cast<BYTE*>(IniMalloc(kValueRoom, 0));
  if (room == nullptr) {
    TambrilAccessError(7);
    return -1;
  }
  LONG result = 0;
  PCSZ end = pszKeyList + ulListLen;
  for (PCSZ key = pszKeyList; result == 0 && key < end && *key != '\0'; key += std::strlen(key) + 1) {
    ULONG len = 0;
    ValueRead read = ReadValue(pszApp, key, room, &len);
    if (read == ValueRead::Failed) {
      TambrilAccessError(6);
      result = -1;
      break;
    }
    if (read == ValueRead::TooLong) {
      *pfSkipped = true;
      continue;
    }
    PCSZ newKey = key;
    PSZ ownedKey = nullptr;
    const BYTE* newData = room;
    ULONG newLen = len;
    PSZ ownedValue = nullptr;
    static const BYTE zero = 0;
    if (!ModifiedName(key, &newKey, &ownedKey) || !ModifiedValue(room, len, &newData, &newLen, &ownedValue)) {
      result = -1;
    } else if (!PrfWriteProfileData(hiniOutput, pszNewApp, newKey, newLen != 0 ? newData : &zero, newLen) &&
               newLen != 0) {
      // A zero-length value that does not go in is passed over.
      TambrilAccessError(9);
      result = -1;
    } else if (fDeleteRenamed && std::strcmp(newKey, key) != 0) {
      result = DeleteSource(pszApp, key);
    }
    IniFree(ownedKey);
    IniFree(ownedValue);
  }
  IniFree(room);
  return result;
}

LONG AppKeyCopy(PCSZ pszApp, PCSZ pszKey) {
  // The output's groups become exactly the input's (within one file they
  // are the input's already).
  if (pszKey == nullptr && !fSameFile && std::strcmp(pszApp, kGroupsApp) == 0 &&
      !PrfWriteProfileString(hiniOutput, pszApp, nullptr, nullptr) && !IniCheckPMERR()) {
    TambrilAccessError(9);
    return -1;
  }

  ULONG size = 0;
  if (!IniQueryProfileSize(hiniInput, pszApp, pszKey, &size)) {
    TambrilAccessError(3);
    return -1;
  }
  if (size == 0) return 1;
  ULONG len = size;
  BYTE* data = ReadEntry(hiniInput, pszApp, pszKey, &len, 4, 5);
  if (data == nullptr) return -1;

  LONG result = 0;
  bool skipped = false;
  // Within one file, what keeps its name is already where it belongs: a
  // move must not delete it.
  bool keepSource = false;
  PCSZ newApp = pszApp;
  PSZ ownedApp = nullptr;
  if (!ModifiedName(pszApp, &newApp, &ownedApp)) {
    result = -1;
  } else if (pszKey != nullptr) {
    PCSZ newKey = pszKey;
    PSZ ownedKey = nullptr;
    const BYTE* newData = data;
    ULONG newLen = len;
    PSZ ownedValue = nullptr;
    if (!ModifiedName(pszKey, &newKey, &ownedKey) || !ModifiedValue(data, len, &newData, &newLen, &ownedValue)) {
      result = -1;
    } else if (len > TAMBRIL_VALUE_MAX) {
      TambrilAccessError(19);
      skipped = true;
    } else if (!PrfWriteProfileData(hiniOutput, newApp, newKey, newData, newLen)) {
      TambrilAccessError(9);
      result = -1;
    }
    keepSource = fSameFile && std::strcmp(newApp, pszApp) == 0 && std::strcmp(newKey, pszKey) == 0;
    IniFree(ownedKey);
    IniFree(ownedValue);
  } else {
    keepSource = fSameFile && std::strcmp(newApp, pszApp) == 0;
    result = CopyKeys(pszApp, newApp, reinterpret_cast<PCSZ>(data), len, keepSource && chFunction == 'M',
                      &skipped);
  }

  // A move deletes only what was copied whole.
  if (result == 0 && chFunction == 'M' && !skipped && !keepSource) result = DeleteSource(pszApp, pszKey);
  IniFree(ownedApp);
  IniFree(data);
  return result;
}

// Copies the applications named by the groups application's items: every
// item (-A) or the items of one group (-G), which are "Item", the group's
// name and a three-digit number exactly, so that a group whose name begins
// with another's is not taken along.
bool IsGroupItem(PCSZ pszKey) {
  if (std::strncmp(pszKey, kItemPrefix, kItemPrefixLen) != 0) return false;
  if (pchGroup == nullptr) return true;
  size_t groupLen = std::strlen(pchGroup);
  if (std::strlen(pszKey) != kItemPrefixLen + groupLen + kItemNumberLen) return false;
  if (std::strncmp(pszKey + kItemPrefixLen, pchGroup, groupLen) != 0) return false;
  for (size_t i = 0; i < kItemNumberLen; ++i) {
    char c = pszKey[kItemPrefixLen + groupLen + i];
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CopyGroups() {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniInput, kGroupsApp, nullptr, &size)) {
    TambrilAccessError(15);
    return;
  }
  if (size == 0) {
    sExitCode = 17;
    TambrilPrint("emsg17 - INI Group information not found");
    return;
  }
  ulBufCopy = size;
  pchBufferCopy = reinterpret_cast<PSZ>(ReadEntry(hiniInput, kGroupsApp, nullptr, &ulBufCopy, 0, 16));
  if (pchBufferCopy == nullptr) return;
  PCSZ end = pchBufferCopy + ulBufCopy;
  for (pchNextCopy = pchBufferCopy; pchNextCopy < end && *pchNextCopy != '\0';
       pchNextCopy += std::strlen(pchNextCopy) + 1) {
    if (!IsGroupItem(pchNextCopy)) continue;
    ULONG itemSize = 0;
    if (!IniQueryProfileSize(hiniInput, kGroupsApp, pchNextCopy, &itemSize)) {
      TambrilAccessError(17);
      return;
    }
    if (itemSize == 0) {
      TambrilAccessError(18);
      return;
    }
    fFound = TRUE;
    BYTE* item = ReadEntry(hiniInput, kGroupsApp, pchNextCopy, &itemSize, 17, 17);
    if (item == nullptr) return;
    LONG result = TambrilAppKey(reinterpret_cast<PCSZ>(item), nullptr);
    IniFree(item);
    if (result == -1) return;
  }
  pchNextCopy = nullptr;
  if (pchGroup != nullptr && !fFound) {
    sExitCode = 18;
    TambrilPrint("emsg18 - Selected Group not found = %s", pchGroup);
  }
}

void CopyEntireFile() {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniInput, nullptr, nullptr, &size)) {
    TambrilAccessError(13);
    return;
  }
  if (size == 0) return;
  ulBufCopy = size;
  pchBufferCopy = reinterpret_cast<PSZ>(ReadEntry(hiniInput, nullptr, nullptr, &ulBufCopy, 0, 14));
  if (pchBufferCopy == nullptr) return;
  PCSZ end = pchBufferCopy + ulBufCopy;
  for (pchNextCopy = pchBufferCopy; pchNextCopy < end && *pchNextCopy != '\0';
       pchNextCopy += std::strlen(pchNextCopy) + 1) {
    if (pchBypass != nullptr && TambrilPrefixMatch(pchNextCopy, pchBypass, static_cast<size_t>(sBypassLen)))
      continue;
    if (TambrilAppKey(pchNextCopy, nullptr) == -1) return;
  }
  pchNextCopy = nullptr;
}

// The -S selection; an EA input copies every key of the same attribute.
void CopyApplication() {
  LONG result = 0;
  if (pchKey != nullptr && fEACurrentFile) {
    PCSZ key = pchKey;
    result = 1;  // until a key was copied
    for (BOOL first = TRUE;; first = FALSE) {
      LONG found = IniEAFindRelated(hiniInput, pchApp, &key, first);
      if (found == 0) break;
      if (found == -1) {
        pchNextKey = nullptr;
        TambrilAccessError(27);
        return;
      }
      pchNextKey = key;
      LONG copied = TambrilAppKey(pchApp, key);
      if (copied != 0) {
        result = copied;
        // Run the walk out so that it lets go of its list.
        while (IniEAFindRelated(hiniInput, pchApp, &key, FALSE) == 1) {
        }
        break;
      }
      result = 0;
    }
    pchNextKey = nullptr;
  } else {
    result = TambrilAppKey(pchApp, pchKey);
  }
  if (result == 1) {
    sExitCode = 16;
    TambrilPrint("emsg16 - Selected app not found = %s", pchApp);
  }
}

// Copies the input's EA control information into an output that has none.
bool CopyEAControl() {
  if (IniEAGetControl(peatRoot, 1) != 0) {
    TambrilAccessError(27);
    return false;
  }
  fTemp = IniEAGetControl(peatRoot, 2);
  if (fTemp == 1326) {
    IniFree(peatRoot->Target);
    peatRoot->Target = peatRoot->Source;
    peatRoot->Source = nullptr;
    if (IniEAAddControl(hiniOutput, peatRoot->Scope, peatRoot->Target) != 0) {
      TambrilAccessError(28);
      return false;
    }
  } else if (fTemp != 0) {
    TambrilAccessError(27);
    return false;
  }
  return true;
}

// Asks for the live pair's names, which IniOpenPrf answers with -1 and -2.
bool QueryLivePair() {
  if (!PrfQueryProfile(habCopy, &prfproCopy)) {
    TambrilAccessError(1);
    return false;
  }
  prfproCopy.cchUserName += 5;
  prfproCopy.cchSysName += 5;
  prfproCopy.pszUserName = static_cast<PSZ>(IniCalloc(prfproCopy.cchUserName, 1, 9));
  prfproCopy.pszSysName = static_cast<PSZ>(IniCalloc(prfproCopy.cchSysName, 1, 9));
  if (prfproCopy.pszUserName == nullptr || prfproCopy.pszSysName == nullptr) {
    TambrilPrint("emsg9 - memory allocation error");
    return false;
  }
  if (!PrfQueryProfile(habCopy, &prfproCopy)) {
    TambrilAccessError(2);
    return false;
  }
  return true;
}

void FreeLivePair() {
  IniFree(prfproCopy.pszUserName);
  IniFree(prfproCopy.pszSysName);
  prfproCopy = PRFPROFILE{};
}

// The live pair is opened by its handle, whatever its file holds; any
// other input must be an existing file.
bool InputExists() {
  if (PlatPathsEqual(pchInFile, prfproCopy.pszUserName) || PlatPathsEqual(pchInFile, prfproCopy.pszSysName)) {
    return true;
  }
  FILESTATUS3 status{};
  return DosQueryPathInfo(pchInFile, &status) == NO_ERROR && (status.attrFile & FILE_DIRECTORY) == 0;
}

bool OpenProfiles() {
  peatRoot = static_cast<EAT*>(IniCalloc(1, sizeof(EAT), 9));
  if (peatRoot == nullptr) {
    TambrilPrint("emsg9 - memory allocation error");
    return false;
  }
  habCopy = WinInitialize(0);
  if (habCopy == 0) {
    sExitCode = 200;
    TambrilPrint("emsg2 - logic error=%d", 0);
    return false;
  }
  bool opened = QueryLivePair();
  if (opened && !InputExists()) {
    // The profile interface would make a missing file as an empty profile:
    // an input the user mistyped must not appear on disk, nor an output
    // be made for it.
    sExitCode = 14;
    TambrilPrint("emsg14 - cannot open input INI file");
    opened = false;
  }
  if (opened) {
    hiniInput = IniEAOpenPrf(pchInFile, TRUE);
    if (hiniInput == 0) {
      sExitCode = 14;
      TambrilPrint("emsg14 - cannot open input INI file");
      opened = false;
    }
  }
  if (opened) {
    peatRoot->hiniEA1 = hiniInput;
    fEACurrentFile = fEANewFile;
    // A new or empty output becomes an EA file exactly when the input is one.
    hiniOutput = IniEAOpenPrf(pchOutFile, fEACurrentFile);
    if (hiniOutput == 0) {
      sExitCode = 15;
      TambrilPrint("emsg15 - cannot open output INI file");
      opened = false;
    }
  }
  if (opened) {
    peatRoot->hiniEA2 = hiniOutput;
    fEAOutputFile = fEANewFile;
    if (fEACurrentFile != fEANewFile) {
      sExitCode = 27;
      TambrilPrint("emsg27 - Files are not compatible");
      opened = false;
    }
  }
  if (opened && fEACurrentFile && fEANewFile) opened = CopyEAControl();
  FreeLivePair();
  return opened;
}

}  // namespace

LONG TambrilProfileCopy() {
  if (!OpenProfiles()) return -1;
  if (pchApp != nullptr) {
    CopyApplication();
  } else if (fFile) {
    CopyEntireFile();
  } else {
    CopyGroups();
  }
  return 0;
}

LONG TambrilAppKey(PCSZ pszApp, PCSZ pszKey) {
  LONG result = AppKeyCopy(pszApp, pszKey);
  if (result == -1) {
    IniErrorExit(static_cast<ULONG>(sErrorNumber), TAMBRIL_RTN_APPKEY);
  } else if (result != 0) {
    IniErrorExit(static_cast<ULONG>(result), TAMBRIL_RTN_APPKEY);
  }
  return result;
}

void TambrilProfileCopyEnd() {
  delete gBatch;
  gBatch = nullptr;
}

ULONG IniNameModify(PCSZ pszName, PSZ* ppszOut) {
  *ppszOut = nullptr;
  if (pszName == nullptr) return 0;
  size_t nameLen = std::strlen(pszName);
  // Only the first occurrence of the first pair that occurs is replaced.
  for (LONG i = 0; i < sModifyCount; ++i) {
    PCSZ found = std::strstr(pszName, ppchModifyOld[i]);
    if (found == nullptr) continue;
    size_t newLen = std::strlen(ppchModifyNew[i]);
    size_t oldLen = std::strlen(ppchModifyOld[i]);
    PSZ out = static_cast<PSZ>(IniCalloc(newLen + nameLen + 1, 1, 0));
    if (out == nullptr) {
      sErrorNumber = 9;
      IniErrorExit(12, TAMBRIL_RTN_MODIFY);
      return 1;
    }
    size_t head = static_cast<size_t>(found - pszName);
    std::memcpy(out, pszName, head);
    std::memcpy(out + head, ppchModifyNew[i], newLen);
    std::strcpy(out + head + newLen, found + oldLen);
    *ppszOut = out;
    return 0;
  }
  PSZ copy = static_cast<PSZ>(IniMalloc(nameLen + 1, 0));
  if (copy == nullptr) {
    sErrorNumber = 9;
    IniErrorExit(12, TAMBRIL_RTN_MODIFY);
    return 1;
  }
  std::memcpy(copy, pszName, nameLen + 1);
  *ppszOut = copy;
  return 0;
}
