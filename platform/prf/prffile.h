// One profile file as this process holds it: the descriptor, a copy of the
// file's bytes with its index, the cross-process lock and the change
// counter that tells when another process wrote. Every handle of this
// process on the same file shares one of these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/os2def.h"
#include "platform/prf/prfedit.h"
#include "platform/prf/prfimage.h"

namespace prf {

// The lock of one file within the process, taken and given back by every
// call. Taking it costs one atomic exchange while nobody waits; giving it
// back costs none, only a store. 0: free, 1: held, 2: held with sleepers.
// A sleeper that arrives just as the holder gives the lock back may find
// its wake-up missed, as the holder's store can clear the 2 it set:
// sleepers therefore look again after a short while of their own.
class FileLock {
 public:
  void lock() noexcept {
    int c = 0;
    if (state_.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    LockSlow(c);
  }
  bool try_lock() noexcept {
    int c = 0;
    return state_.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    if (state_.load(std::memory_order_relaxed) == 1) {
      state_.store(0, std::memory_order_release);
      return;
    }
    state_.store(0, std::memory_order_release);
    Wake();
  }

 private:
  void LockSlow(int c) noexcept;
  void Wake() noexcept;
  std::atomic<int> state_{0};
};

struct ProfileFile {
  FileLock mutex;  // serialises every call on this file within the process
  int fd = -1;  // -1 for a missing file read as empty
  bool writable = false;
  bool closed = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // The inode's generation, where the file system tells it: a file made
  // later under the same inode number has another.
  bool hasGeneration = false;
  uint64_t generation = 0;
  std::string hostPath;

  ImageBytes image;  // the file's bytes as last read or written by us
  Index index;
  bool loaded = false;
  bool fromJournal = false;  // read from the tail of an unfinished pack
  bool wrote = false;        // written since the last sync
  // The file as it was last read whole: its length and its header's size
  // field. A delete that leaves every byte appended since dead cuts the
  // file back to them, so that a write undone leaves no trace.
  uint64_t baseSize = 0;
  uint32_t baseSizeField = 0;
  // The 4-byte fields below baseSize that writes have changed since, with
  // what they held; a cut that finds each of them back as it was leaves
  // the file as it was read, and the file counts as unwritten again.
  std::vector<std::pair<uint32_t, uint32_t>> baseEdits;
  bool baseEditsLost = false;  // too many to follow

  // Change detection: a counter in shared memory that every writing
  // process raises; without it, the file's size and modification time.
  std::atomic<uint64_t>* counter = nullptr;
  bool counterWritable = false;  // mapped for writing (the file's rights allow it)
  int shmFd = -1;
  std::string shmName;
  pid_t shmOwner = 0;  // the process that attached it
  mode_t shmMode = 0;  // the file's rights when it was attached
  uid_t shmUid = 0;
  gid_t shmGid = 0;
  uint64_t seenGen = 0;
  uint64_t seenSize = 0;
  int64_t seenMtime = 0;

  bool journalCompleted = false;  // the last exclusive load finished a pack

  // After a whole new application went in in bulk the copy may be given
  // up: what is kept is enough to append further new applications (the
  // file's size, where the last application lies, the names present).
  // Any other use reads the file again.
  struct Appender {
    bool active = false;
    uint64_t size = 0;
    uint32_t lastApp = 0;  // record of the last live application; 0 for none
    std::unordered_set<std::string> apps;
    ImageBytes records;  // the records of an append, encoded; its room serves the next
  } appender;
  // Set once the appender could not serve (another process wrote, or a
  // name was there): the copy is kept from then on, so that others' writes
  // are taken over from the change log rather than by reading the whole
  // file again before every append.
  bool keepCopy = false;

  int refs = 0;  // handles and live-pair slots (guarded by the handle table)
};

// How a profile is opened: for writing, creating a missing file; or for
// reading only, creating nothing, where a missing file either fails or,
// for the live pair, reads as an empty profile that no handle can write.
enum class OpenMode { Write, ReadOnly, ReadOnlyMissingEmpty };

// What a stat of a profile's name answered, for a caller that has just
// made one: the open then makes none of its own.
struct NameStat {
  bool exists = false;
  int error = 0;  // errno when it does not exist
  struct stat st {};
};
bool IniFileStatName(const std::string& hostPath, NameStat& out);

// Opens and reads a profile. Returns NO_ERROR or the PM error for the
// caller; 0 bytes is an empty profile. Anything but a regular file (a
// FIFO, a device, a directory) is refused before it is opened. `seen`:
// the name's stat just made, or null.
ULONG IniFileOpen(const std::string& hostPath, std::unique_ptr<ProfileFile>& out, OpenMode mode = OpenMode::Write,
                  const NameStat* seen = nullptr);

// Brings the copy up to date with the file when another process wrote.
// Called with the file's mutex held. Returns NO_ERROR or a PM error.
ULONG IniFileRefresh(ProfileFile& file);

// The same, answered inline in the common case of a loaded copy whose
// shared counter has not moved: one load, no call.
inline ULONG IniFileRefreshFast(ProfileFile& file) {
  if (!file.closed && file.loaded && file.counter != nullptr &&
      file.counter->load(std::memory_order_acquire) == file.seenGen)
    return NO_ERROR;
  return IniFileRefresh(file);
}

// Writes or deletes under the exclusive lock. Returns NO_ERROR or a PM error.
ULONG IniFileWrite(ProfileFile& file, std::string_view app, std::string_view key, const uint8_t* data,
                   uint32_t length, WriteOp op);

// New keys of one application, written as one append: the same bytes as
// that many single writes in order, under one lock, with one write of the
// records, the header's size and one link. Returns NO_ERROR,
// PMERR_INI_WRITE_FAILED, or KEYS_ONE_BY_ONE when the keys are not all new
// (an existing or repeated name, an irregular or empty file): nothing was
// written, and the caller writes them one by one.
constexpr ULONG KEYS_ONE_BY_ONE = 0xFFFFFFFEu;
ULONG IniFileWriteKeys(ProfileFile& file, std::string_view app, const std::vector<KeyWrite>& keys);

// Last release in this process: packs away waste, syncs and closes. The
// shared change counter stays attached for the file's next open (see
// IniFileDropKeptCounters).
void IniFileRelease(ProfileFile& file);

// At process exit: gives up the shared change counter (removing it when
// no other process holds the file) without packing or syncing.
void IniFileDetachAtExit(ProfileFile& file);

// Gives up the counters this process keeps for files it closed, as the
// process does at exit (`atExit`: none is kept from then on).
void IniFileDropKeptCounters(bool atExit);

// Removes the change counters that no process holds any more (left by
// processes that were killed); the first open of a process does it once.
void IniFileSweepCounters();

// How often this process has read a profile file whole (opens included).
uint64_t IniFileWholeReads();

// Bytes no live item uses (old values, deleted entries, leftovers).
uint64_t IniFileWaste(const ProfileFile& file);

// Packs the file now (under the exclusive lock). For tests and the
// threshold; NO_ERROR or a PM error.
ULONG IniFilePack(ProfileFile& file);

// Waste past which a write packs the file: the larger of this and the live size.
constexpr uint64_t PACK_THRESHOLD_MIN = 256 * 1024;

// ---- The file side of the engine's steps ---------------------------------------
//
// What the reads and writes are made of, for the engine's own files
// (prffile.cpp, prfwrite.cpp); every one is called with the file's mutex
// held.

// The cross-process lock of a profile: shared to read the file, exclusive
// to write it.
bool LockRange(int fd, short type);
void UnlockRange(int fd);
class RangeLock {
 public:
  RangeLock(int fd, short type) : fd_(fd), held_(LockRange(fd, type)) {}
  ~RangeLock() {
    if (held_) UnlockRange(fd_);
  }
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_;
};

// Whole writes and reads at a place, through interrupted calls.
bool WriteAll(int fd, const uint8_t* data, size_t n, uint64_t at);
bool ReadAll(int fd, uint8_t* data, size_t n, uint64_t at, size_t& got);
// One 4-byte field of the file.
bool WriteField(int fd, uint32_t at, uint32_t value);
// The file cut to a length, and its data on disk.
bool Truncate(int fd, uint64_t length);
bool SyncData(int fd);

// Reads the whole file into the copy and indexes it. With the exclusive
// lock held, an unfinished pack found at the end is completed first.
ULONG Load(ProfileFile& file, bool exclusive);
// Whether someone wrote the file since the copy was last brought up to date.
bool Changed(ProfileFile& file);
// Whether the file's name still names the file this process holds.
bool StillNamed(const ProfileFile& file);
// The file's length now; false when it cannot be told.
bool FileLength(const ProfileFile& file, uint64_t& length);

// Raised before a writer touches the file; gives the new value (0 without
// a counter this process may raise).
uint64_t RaiseCounter(ProfileFile& file);
// The counter's value now (0 without one).
uint64_t CounterNow(const ProfileFile& file);
// Notes the counter (or the file's size and time) as seen by the copy.
void NoteStamp(ProfileFile& file);
// Without a shared counter, pushes the modification time strictly forward.
void AdvanceMtime(ProfileFile& file);
// Notes the copy as the file read whole: the length a cut goes back to.
void NoteBase(ProfileFile& file);
// Called before a 4-byte field of the copy below that length is changed.
void NoteFieldEdit(ProfileFile& file, uint32_t at);

// The change log beside the counter: one entry per raise, telling what
// the write did to the file, so that other processes can repeat it on
// their copies instead of reading the file whole.
enum LogOp : uint32_t {
  kLogReload = 0,  // read the file whole
  kLogNothing = 1,
  kLogPut = 2,
  kLogDeleteKey = 3,
  kLogDeleteApp = 4,
  kLogPutKeys = 5,  // keyRecord: the first of a chain of new keys; target: how many
};
struct LoggedWrite {
  uint32_t op = kLogReload;
  uint32_t appRecord = 0;
  uint32_t keyRecord = 0;
  uint32_t linkAt = 0;
  uint32_t target = 0;
  uint32_t sizeField = 0;  // the header's size field after the write
  uint64_t oldSize = 0;    // the file's length before and after
  uint64_t newSize = 0;
};
// Enters what the write that raised the counter to `gen` did.
void WriteLog(ProfileFile& file, uint64_t gen, const LoggedWrite& entry);
// The entries of every write since the copy's stamp, oldest first; false
// when the log no longer holds them all.
bool ReadLog(const ProfileFile& file, std::vector<LoggedWrite>& writes);

// The write side's steps that the file side calls (prfwrite.cpp): packing
// under the exclusive lock with the copy current, and repeating the
// logged writes of others on the copy (false: the copy counts as unread).
ULONG PackLocked(ProfileFile& file);
bool ReplayChanges(ProfileFile& file);

}  // namespace prf
