// The writes of the profile engine, step by step: the exclusive lock, the
// copy brought up to date, the edit planned on the layout, its bytes
// written to the file, the change log entry, the stamp. The layout side
// (what to append, where the link goes) is prfedit; the file side (locks,
// writes, the counter and its log) is prffile.
//
// A write never changes bytes that a reader of the old state needs before
// the new state is complete: the new record (with its name and value) is
// appended past the end, the header's size field is raised, and a single
// 4-byte link then makes it part of the chain. A writer killed at any step
// leaves a file that reads as before or as after the write; bytes past the
// last link are waste that the next pack removes.
//
// Packing rewrites the file in place, so that other processes keep their
// descriptor, their locks and the file's extended attributes. It first
// appends the packed image and a checked trailer (a journal), then copies
// the image to the front and cuts the file. A reader that finds a whole
// journal at the end of a file reads the image from there; the next writer
// finishes the copy.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pm/winerror.h"
#include "platform/prf/prfedit.h"
#include "platform/prf/prffile.h"

namespace prf {

namespace {

// What a put or delete did beyond its edit.
struct Outcome {
  bool wrote = false;   // the edit reached the file
  bool packed = false;  // the file was packed first
};

bool CopyIsCurrent(ProfileFile& file, bool checkLength);
bool StartFile(ProfileFile& file);
ULONG PutOrDelete(ProfileFile& file, std::string_view app, std::string_view key, const uint8_t* data,
                  uint32_t length, WriteOp op, Edit& edit, Outcome& outcome);
bool WriteEdit(int fd, const uint8_t* records, const Edit& edit);
bool WriteEditFromCopy(ProfileFile& file, const Edit& edit);
bool AppendWithoutCopy(ProfileFile& file, std::string_view app, const std::vector<KeyWrite>& keys, ULONG& rc);
void StartAppender(ProfileFile& file);
void CutBackDeadTail(ProfileFile& file);
bool PackDue(const ProfileFile& file);
LoggedWrite Entry(const ProfileFile& file, uint32_t op, uint64_t oldSize, const Edit* edit);
void Finish(ProfileFile& file, uint64_t gen, const LoggedWrite& entry);

}  // namespace

ULONG IniFileWrite(ProfileFile& file, std::string_view app, std::string_view key, const uint8_t* data,
                   uint32_t length, WriteOp op) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (!file.writable) return PMERR_INI_WRITE_FAILED;
  // 1. The exclusive lock, on the file that still bears the name.
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return PMERR_INI_WRITE_FAILED;
  if (!StillNamed(file)) return PMERR_INI_WRITE_FAILED;
  // 2. The copy up to date: others' writes repeated, else the file read
  // whole. The length is looked at on every write: it is what catches a
  // host program that wrote the file despite the share mode.
  const bool stale = !CopyIsCurrent(file, true);
  // Raised before the file is touched: a writer that dies half-way still
  // makes every other process read the file again.
  const uint64_t gen = RaiseCounter(file);
  file.journalCompleted = false;
  if (stale) {
    ULONG rc = Load(file, true);
    if (rc != NO_ERROR) return rc;
  }
  // 3. The edit planned and written: records, size field, link; then the copy.
  const uint64_t oldSize = file.image.size();
  Edit edit;
  Outcome outcome;
  ULONG rc = PutOrDelete(file, app, key, data, length, op, edit, outcome);
  // 4. What a write leaves behind: a delete's dead tail is cut back, and
  // waste past the threshold is packed away. The write itself has landed;
  // a pack that fails is tried again later.
  if (rc == NO_ERROR && op != WriteOp::Put) CutBackDeadTail(file);
  if (rc == NO_ERROR && PackDue(file)) {
    outcome.packed = true;
    PackLocked(file);
  }
  if (rc != NO_ERROR) file.loaded = false;  // what reached the file is read again next time
  // 5. The log entry the others repeat the write from, and the stamp.
  uint32_t logged = kLogReload;
  if (rc == NO_ERROR && file.loaded && !outcome.packed && !file.journalCompleted) {
    logged = !outcome.wrote              ? kLogNothing
             : op == WriteOp::Put       ? kLogPut
             : op == WriteOp::DeleteKey ? kLogDeleteKey
                                        : kLogDeleteApp;
  }
  Finish(file, gen, Entry(file, logged, oldSize, outcome.wrote ? &edit : nullptr));
  return rc;
}

ULONG IniFileWriteKeys(ProfileFile& file, std::string_view app, const std::vector<KeyWrite>& keys) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (!file.writable) return PMERR_INI_WRITE_FAILED;
  if (keys.empty()) return NO_ERROR;
  // 1. The exclusive lock.
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return PMERR_INI_WRITE_FAILED;
  if (!StillNamed(file)) return PMERR_INI_WRITE_FAILED;
  // A file whose copy was given up takes a further new application from
  // what was kept; anything else reads it again.
  if (file.appender.active) {
    ULONG rc = NO_ERROR;
    if (AppendWithoutCopy(file, app, keys, rc)) return rc;
    file.appender = ProfileFile::Appender{};
    file.keepCopy = true;
  }
  // 2. The copy up to date. Read afresh, nothing is written yet; the raise
  // covers an unfinished pack that the read completes.
  if (!CopyIsCurrent(file, file.counter == nullptr)) {
    uint64_t gen = RaiseCounter(file);
    file.journalCompleted = false;
    ULONG rc = Load(file, true);
    WriteLog(file, gen, Entry(file, file.journalCompleted ? kLogReload : kLogNothing, file.image.size(), nullptr));
    NoteStamp(file);
    if (rc != NO_ERROR) return rc;
  }
  // 3. The chain planned; keys that are not all new go one by one.
  Edit edit;
  switch (IniEditPlanKeys(file.image, file.index, app, keys.data(), keys.size(), edit)) {
    case EditPlan::Ready: break;
    case EditPlan::TooLarge: return PMERR_INI_WRITE_FAILED;
    default: return KEYS_ONE_BY_ONE;
  }
  const uint64_t gen = RaiseCounter(file);
  file.journalCompleted = false;
  file.wrote = true;
  const uint64_t oldSize = file.image.size();
  if (file.image.empty() && !StartFile(file)) {
    file.loaded = false;
    WriteLog(file, gen, Entry(file, kLogReload, oldSize, nullptr));
    return PMERR_INI_WRITE_FAILED;
  }
  // 4. The records written from the copy, the size field, the link.
  IniEditStage(file.image, edit);
  if (!WriteEditFromCopy(file, edit)) {
    IniEditCancel(file.image, edit);
    file.loaded = false;  // what reached the file is read again next time
    Finish(file, gen, Entry(file, kLogReload, oldSize, nullptr));
    return PMERR_INI_WRITE_FAILED;
  }
  IniEditCommit(file.image, file.index, edit);
  // 5. One log entry for the chain, and the stamp.
  LoggedWrite entry = Entry(file, kLogPutKeys, oldSize, &edit);
  entry.target = static_cast<uint32_t>(keys.size());
  Finish(file, gen, entry);
  // A file that took a whole new application may give its copy up.
  if (edit.app < 0) StartAppender(file);
  return NO_ERROR;
}

ULONG IniFilePack(ProfileFile& file) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (!file.writable) return PMERR_INI_WRITE_FAILED;
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return PMERR_INI_WRITE_FAILED;
  if (!StillNamed(file)) return PMERR_INI_WRITE_FAILED;
  RaiseCounter(file);
  ULONG rc = Load(file, true);
  if (rc == NO_ERROR && !file.image.empty()) rc = PackLocked(file);
  AdvanceMtime(file);
  NoteStamp(file);
  return rc;
}

// ---- The steps ---------------------------------------------------------------

namespace {

// Brings the copy up to date with the logged writes of others; false when
// the file must still be read whole (a write the log does not cover, an
// unfinished pack, or a length that does not match).
bool CopyIsCurrent(ProfileFile& file, bool checkLength) {
  if (Changed(file)) ReplayChanges(file);
  if (Changed(file) || file.fromJournal) return false;
  if (!checkLength) return true;
  uint64_t length = 0;
  return FileLength(file, length) && length == file.image.size();
}

// A new file gets its header alone first, so that a writer killed during
// its first write leaves an empty profile, not a torn one.
bool StartFile(ProfileFile& file) {
  IniEditStartImage(file.image, file.index);
  if (WriteAll(file.fd, file.image.data(), HEADER_SIZE, 0)) return true;
  file.image.clear();
  file.index = Index{};
  return false;
}

ULONG PutOrDelete(ProfileFile& file, std::string_view app, std::string_view key, const uint8_t* data,
                  uint32_t length, WriteOp op, Edit& edit, Outcome& outcome) {
  if (file.image.empty()) {
    if (op != WriteOp::Put) return PMERR_NOT_IN_IDX;
    if (!StartFile(file)) return PMERR_INI_WRITE_FAILED;
    file.wrote = true;
  }
  // A write of what the entry holds already changes nothing, so that
  // settings written back unchanged leave the file as it was.
  if (op == WriteOp::Put && IniEditSameValue(file.image, file.index, app, key, data, length)) return NO_ERROR;
  // Links are rewritten in place only where every item owns its bytes.
  if (!IniImageIsRegular(file.image.data(), file.image.size(), file.index)) {
    outcome.packed = true;
    ULONG rc = PackLocked(file);
    if (rc != NO_ERROR) return rc;
  }
  file.wrote = true;
  switch (IniEditPlan(file.image, file.index, app, key, data, length, op, edit)) {
    case EditPlan::Ready: break;
    case EditPlan::Missing: return PMERR_NOT_IN_IDX;
    default: return PMERR_INI_WRITE_FAILED;
  }
  outcome.wrote = true;
  IniEditStage(file.image, edit);
  if (!WriteEditFromCopy(file, edit)) {
    IniEditCancel(file.image, edit);
    return PMERR_INI_WRITE_FAILED;
  }
  IniEditCommit(file.image, file.index, edit);
  return NO_ERROR;
}

// The records, then the header's size field, then the one link; a delete
// writes the link alone.
bool WriteEdit(int fd, const uint8_t* records, const Edit& edit) {
  if (edit.length != 0) {
    if (!WriteAll(fd, records, edit.length, edit.at)) return false;
    if (!WriteField(fd, HDR_FILE_SIZE, edit.sizeField)) return false;
  }
  return WriteField(fd, edit.linkAt, edit.target);
}

// The same from the records staged in the copy, noting the fields of the
// file as read that it changes.
bool WriteEditFromCopy(ProfileFile& file, const Edit& edit) {
  if (edit.length != 0) NoteFieldEdit(file, HDR_FILE_SIZE);
  NoteFieldEdit(file, edit.linkAt);
  return WriteEdit(file.fd, file.image.data() + edit.at, edit);
}

// After a bulk write of a whole new application the copy is given up:
// what the appender keeps (the file's size, the last application, the
// names present) serves further new applications, and a copy into a new
// file holds no second image of what it copies.

// Appends a new application with its keys to a file whose copy was given
// up. False when the appender cannot serve (another writer came, the name
// is there): the caller reads the file.
bool AppendWithoutCopy(ProfileFile& file, std::string_view appName, const std::vector<KeyWrite>& keys, ULONG& rc) {
  ProfileFile::Appender& ap = file.appender;
  uint64_t length = 0;
  if (!ap.active || file.counter == nullptr || CounterNow(file) != file.seenGen || !FileLength(file, length) ||
      length != ap.size || ap.apps.count(std::string(appName)) != 0)
    return false;
  if (IniEditNamesRepeat(keys.data(), keys.size())) return false;
  Edit edit;
  if (IniEditPlanNewApp(static_cast<uint32_t>(ap.size), ap.lastApp, appName, keys.data(), keys.size(), edit) !=
      EditPlan::Ready) {
    rc = PMERR_INI_WRITE_FAILED;
    return true;
  }
  ap.records.resize(edit.length);
  IniEditEncode(ap.records.data(), edit);
  const uint64_t gen = RaiseCounter(file);
  file.wrote = true;
  const uint64_t oldSize = ap.size;
  LoggedWrite entry;
  entry.oldSize = oldSize;
  if (!WriteEdit(file.fd, ap.records.data(), edit)) {
    ap = ProfileFile::Appender{};
    WriteLog(file, gen, entry);
    NoteStamp(file);
    rc = PMERR_INI_WRITE_FAILED;
    return true;
  }
  entry.op = kLogPutKeys;
  entry.appRecord = edit.appRecord;
  entry.keyRecord = edit.keyRecord;
  entry.linkAt = edit.linkAt;
  entry.target = static_cast<uint32_t>(keys.size());
  entry.newSize = edit.sizeField;
  entry.sizeField = edit.sizeField;
  Finish(file, gen, entry);
  ap.size = edit.sizeField;
  ap.lastApp = edit.appRecord;
  ap.apps.emplace(appName);
  rc = NO_ERROR;
  return true;
}

// Gives up the copy of a file that holds no waste after a new application
// went in whole, keeping what further such appends need. Bulk writes fill
// files that the writer does not read back (a copy into a new file): the
// copy would only hold memory, and any other use reads the file again.
void StartAppender(ProfileFile& file) {
  if (file.keepCopy || file.counter == nullptr || IniFileWaste(file) != 0 || file.fromJournal) return;
  ProfileFile::Appender& ap = file.appender;
  ap = ProfileFile::Appender{};
  long last = -1;
  for (size_t i = 0; i < file.index.apps.size(); ++i) {
    const AppEntry& app = file.index.apps[i];
    if (app.dead) continue;
    ap.apps.emplace(IniImageName(file.image, app.nameOff, app.nameLen));
    last = static_cast<long>(i);
  }
  ap.lastApp = last >= 0 ? file.index.apps[static_cast<size_t>(last)].record : 0;
  ap.size = file.image.size();
  ap.active = true;
  file.image.release();
  file.index = Index{};
  file.loaded = false;
}

// After a delete: when nothing live lies past the length the file had when
// it was read, the appended bytes are all dead and the file goes back to
// that length, its header's size field first. The links that pointed past
// it were undone by the deletes themselves, so a writer killed between the
// two steps leaves only trailing waste.
void CutBackDeadTail(ProfileFile& file) {
  const uint64_t base = file.baseSize;
  if (base >= file.image.size() || (base != 0 && base < HEADER_SIZE)) return;
  if (!IniEditAllDeadPast(file.index, base)) return;
  if (base >= HEADER_SIZE) {
    if (!WriteField(file.fd, HDR_FILE_SIZE, file.baseSizeField)) {
      file.loaded = false;
      return;
    }
    Put32(file.image.data() + HDR_FILE_SIZE, file.baseSizeField);
  }
  if (!Truncate(file.fd, base)) {
    file.loaded = false;  // read again before the next write
    return;
  }
  bool asRead = !file.baseEditsLost;
  for (const auto& [at, was] : file.baseEdits)
    if (Get32(file.image.data() + at) != was) asRead = false;
  // Back as it was read: the close has nothing to pack or sync.
  if (asRead) file.wrote = false;
  IniEditCutTo(file.image, file.index, base);
}

// Waste past which a write packs the file: the larger of the threshold and
// the live size.
bool PackDue(const ProfileFile& file) {
  return IniFileWaste(file) > std::max<uint64_t>(file.index.liveBytes, PACK_THRESHOLD_MIN);
}

// The log entry of a write: what its edit did, and the copy's length and
// size field after it.
LoggedWrite Entry(const ProfileFile& file, uint32_t op, uint64_t oldSize, const Edit* edit) {
  LoggedWrite entry;
  entry.op = op;
  if (edit != nullptr) {
    entry.appRecord = edit->appRecord;
    entry.keyRecord = edit->keyRecord;
    entry.linkAt = edit->linkAt;
    entry.target = edit->target;
  }
  entry.oldSize = oldSize;
  entry.newSize = file.image.size();
  entry.sizeField = file.image.size() >= HEADER_SIZE ? Get32(file.image.data() + HDR_FILE_SIZE) : 0;
  return entry;
}

void Finish(ProfileFile& file, uint64_t gen, const LoggedWrite& entry) {
  WriteLog(file, gen, entry);
  AdvanceMtime(file);
  NoteStamp(file);
}

}  // namespace

// Packs under the exclusive lock, the copy being current.
ULONG PackLocked(ProfileFile& file) {
  Bytes packed = IniImagePack(file.image, file.index);
  uint64_t end = file.image.size();
  Bytes trailer = IniJournalTrailer(packed, static_cast<uint32_t>(end));
  if (end + packed.size() + trailer.size() > 0xFFFFFFFFull) return PMERR_INI_WRITE_FAILED;
  file.loaded = false;  // until the file is known to match the copy again
  file.wrote = true;
  // The journal is the packed image and then its trailer; a writer killed
  // before the trailer is whole leaves waste past the end, no journal.
  if (!WriteAll(file.fd, packed.data(), packed.size(), end) ||
      !WriteAll(file.fd, trailer.data(), trailer.size(), end + packed.size()) || !SyncData(file.fd)) {
    // Nothing links past the old end yet: a journal that did not fit goes.
    if (Truncate(file.fd, end)) file.loaded = true;
    return PMERR_INI_WRITE_FAILED;
  }
  if (!WriteAll(file.fd, packed.data() + 4, packed.size() - 4, 4) || !SyncData(file.fd) ||
      !Truncate(file.fd, packed.size()))
    return PMERR_INI_WRITE_FAILED;
  Index index;
  if (IniImageParse(packed.data(), packed.size(), index) != ParseResult::Ok) return PMERR_INI_FILE_CORRUPT;
  file.image = std::move(packed);
  file.index = std::move(index);
  file.index.regularChecked = true;
  file.loaded = true;
  NoteBase(file);
  return NO_ERROR;
}

// ---- Others' writes, repeated ---------------------------------------------------
//
// A process that finds others' writes in the change log repeats them on
// its copy through the same plans, reading only the bytes they appended,
// instead of reading the whole file again. It checks that each repetition
// names the same records, writes the same link and comes to the same size,
// and that the bytes it placed are the bytes the file holds; anything
// else (an entry missing, a pack, a mismatch) reads the file whole.

namespace {

// A name of a record, from the copy or from the appended bytes read.
bool RecordName(const ImageBytes& image, const ImageBytes& tail, uint64_t tailAt, uint32_t record, bool app, std::string& name) {
  auto bytesAt = [&](uint64_t off, uint64_t len) -> const uint8_t* {
    if (off + len <= image.size()) return image.data() + off;
    if (off >= tailAt && off + len <= tailAt + tail.size()) return tail.data() + (off - tailAt);
    return nullptr;
  };
  const uint32_t size = app ? APP_RECORD_SIZE : KEY_RECORD_SIZE;
  const uint8_t* rec = bytesAt(record, size);
  if (rec == nullptr) return false;
  uint32_t field = Get16(rec + (app ? 12 : 8));
  uint32_t off = Get32(rec + (app ? 16 : 12));
  if (field == 0) return false;
  const uint8_t* text = bytesAt(off, field - 1);
  if (text == nullptr) return false;
  name.assign(reinterpret_cast<const char*>(text), field - 1);
  return true;
}

// A chain of new keys: the keys are read back from the appended records,
// and planned as the writer planned them.
bool RepeatKeys(ProfileFile& file, const LoggedWrite& w, const std::string& app, const ImageBytes& tail,
                uint64_t tailAt) {
  const uint64_t tailEnd = tailAt + tail.size();
  std::vector<KeyWrite> keys;
  keys.reserve(std::min<uint64_t>(w.target, tail.size() / KEY_RECORD_SIZE));
  uint64_t record = w.keyRecord;
  for (uint32_t i = 0; i < w.target; ++i) {
    if (record < tailAt || record + KEY_RECORD_SIZE > tailEnd) return false;
    const uint8_t* rec = tail.data() + (record - tailAt);
    const uint32_t nameField = Get16(rec + 8);
    const uint32_t valueLen = Get16(rec + 16);
    const uint64_t next = record + KEY_RECORD_SIZE + nameField + valueLen;
    if (nameField == 0 || next > tailEnd) return false;
    const uint8_t* name = rec + KEY_RECORD_SIZE;
    keys.push_back({{reinterpret_cast<const char*>(name), nameField - 1}, name + nameField, valueLen});
    record = next;
  }
  if (file.image.empty()) IniEditStartImage(file.image, file.index);
  Edit e;
  if (IniEditPlanKeys(file.image, file.index, app, keys.data(), keys.size(), e) != EditPlan::Ready) return false;
  if (e.appRecord != w.appRecord || e.keyRecord != w.keyRecord || e.linkAt != w.linkAt ||
      e.sizeField != w.sizeField || uint64_t{e.at} + e.length != w.newSize)
    return false;
  IniEditStage(file.image, e);
  IniEditCommit(file.image, file.index, e);
  return true;
}

// One logged write on the copy.
bool Repeat(ProfileFile& file, const LoggedWrite& w, const ImageBytes& tail, uint64_t tailAt) {
  std::string app, key;
  if (!RecordName(file.image, tail, tailAt, w.appRecord, true, app)) return false;
  if (w.op == kLogPutKeys) return RepeatKeys(file, w, app, tail, tailAt);
  if (w.op != kLogDeleteApp && !RecordName(file.image, tail, tailAt, w.keyRecord, false, key)) return false;
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (w.op == kLogPut) {
    if (w.keyRecord < tailAt || w.keyRecord + KEY_RECORD_SIZE > tailAt + tail.size()) return false;
    const uint8_t* rec = tail.data() + (w.keyRecord - tailAt);
    length = Get16(rec + 16);
    uint32_t at = Get32(rec + 20);
    if (length != 0) {
      if (at < tailAt || uint64_t{at} + length > tailAt + tail.size()) return false;
      value = tail.data() + (at - tailAt);
    }
  }
  const WriteOp op = w.op == kLogPut ? WriteOp::Put : w.op == kLogDeleteKey ? WriteOp::DeleteKey : WriteOp::DeleteApp;
  if (file.image.empty()) {
    if (op != WriteOp::Put) return false;
    IniEditStartImage(file.image, file.index);
  }
  // The writer would have logged a write that changed nothing, or packed
  // an irregular file, differently.
  if (op == WriteOp::Put && IniEditSameValue(file.image, file.index, app, key, value, length)) return false;
  if (!IniImageIsRegular(file.image.data(), file.image.size(), file.index)) return false;
  Edit e;
  if (IniEditPlan(file.image, file.index, app, key, value, length, op, e) != EditPlan::Ready) return false;
  if (e.linkAt != w.linkAt || e.target != w.target || e.appRecord != w.appRecord ||
      (w.op != kLogDeleteApp && e.keyRecord != w.keyRecord))
    return false;
  IniEditStage(file.image, e);
  IniEditCommit(file.image, file.index, e);
  return file.image.size() == w.newSize &&
         (file.image.size() < HEADER_SIZE || Get32(file.image.data() + HDR_FILE_SIZE) == w.sizeField);
}

}  // namespace

bool ReplayChanges(ProfileFile& file) {
  if (file.counter == nullptr || !file.loaded || file.fromJournal || file.fd < 0) return false;
  std::vector<LoggedWrite> writes;
  if (!ReadLog(file, writes)) return false;
  uint64_t size = file.image.size();
  for (const LoggedWrite& w : writes) {
    if (w.op != kLogNothing && w.op != kLogPut && w.op != kLogDeleteKey && w.op != kLogDeleteApp &&
        w.op != kLogPutKeys)
      return false;
    // Bytes appended and cut away again cannot be read back: those writes
    // are not repeated.
    bool appends = w.op == kLogPut || w.op == kLogPutKeys;
    if (w.oldSize != size || w.newSize < w.oldSize || (!appends && w.op != kLogNothing && w.newSize != w.oldSize))
      return false;
    size = w.newSize;
  }
  uint64_t length = 0;
  if (!FileLength(file, length) || length != size) return false;
  const uint64_t tailAt = file.image.size();
  ImageBytes tail;
  tail.resize(static_cast<size_t>(size - tailAt));
  size_t got = 0;
  if (!tail.empty() && (!ReadAll(file.fd, tail.data(), tail.size(), tailAt, got) || got != tail.size())) return false;

  bool ok = true;
  for (const LoggedWrite& w : writes) {
    if (w.op != kLogNothing && !Repeat(file, w, tail, tailAt)) {
      ok = false;
      break;
    }
  }
  // What was repeated must be what the others appended, links within it
  // included (a later write links an earlier one's record to its own).
  if (ok && (file.image.size() != tailAt + tail.size() ||
             (!tail.empty() && std::memcmp(file.image.data() + tailAt, tail.data(), tail.size()) != 0)))
    ok = false;
  if (!ok) {
    file.loaded = false;
    return false;
  }
  NoteBase(file);
  NoteStamp(file);
  return true;
}

}  // namespace prf
