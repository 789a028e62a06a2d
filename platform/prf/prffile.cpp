// The file side of the profile engine: reading a profile under a shared
// lock, writing it under an exclusive one, and noticing writes of other
// processes.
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
#include "platform/prf/prffile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosshare.h"
#include "platform/pm/winerror.h"

namespace prf {

namespace {

// The engine's lock lives on one byte far above any profile's data, apart
// from the bytes the sharing table uses for share modes.
constexpr off_t kLockOffset = 0x7FFFFFFF00001000LL;

bool LockRange(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void UnlockRange(int fd) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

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

bool WriteAll(int fd, const uint8_t* data, size_t n, uint64_t at) {
  while (n != 0) {
    ssize_t done = ::pwrite(fd, data, n, static_cast<off_t>(at));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
    at += static_cast<uint64_t>(done);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* data, size_t n, uint64_t at, size_t& got) {
  got = 0;
  while (got < n) {
    ssize_t done = ::pread(fd, data + got, n - got, static_cast<off_t>(at + got));
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) break;
    got += static_cast<size_t>(done);
  }
  return true;
}

int64_t MtimeNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Shared change counter of one file, named after its device and inode, so
// that every opener of the file, now or later, finds the same object. It
// belongs to the file's owner and gives no one more than the file does:
// whoever may write the file may raise it, whoever may only read it may
// only read it. Each process holding the file keeps a shared flock on the
// object; the last one to leave removes it, and an object left by a
// process that was killed is removed by the next process that finds it
// unheld.
constexpr char kCounterPrefix[] = "veltrane-prf-";
// The counter and the change log after it. A writer that runs ahead of
// another by more writes than the log holds makes it read the file whole.
constexpr size_t kCounterBytes = 64 * 1024;

std::atomic<bool> gCountersSwept{false};

void SweepDeadCounters() {
  if (gCountersSwept.exchange(true)) return;
  DIR* dir = ::opendir("/dev/shm");
  if (dir == nullptr) return;
  while (struct dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kCounterPrefix, sizeof kCounterPrefix - 1) != 0) continue;
    std::string name = std::string("/") + entry->d_name;
    int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat st {};
    // Only our own objects can be removed; an unheld one has no reader
    // left (an opener that has not locked it yet sees it go and makes a
    // new one).
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::shm_unlink(name.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

// This process's id, asked once and again in a forked child.
std::atomic<pid_t> gThisProcess{0};

pid_t ThisProcess() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { gThisProcess.store(::getpid(), std::memory_order_relaxed); });
    return true;
  }();
  (void)registered;
  pid_t pid = gThisProcess.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    gThisProcess.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Counters of files this process closed, still held (mapped, their
// shared flock kept, so that no one removes them): the next open of the
// same file takes its counter back without creating, sizing, mapping and
// removing the object again. Only the counter is kept; the file itself is
// closed and read whole on its next open. The entries go when the cache is
// full (the oldest first) and at process exit; a killed process's entries
// are unheld and swept by the next process, like its open files' counters.
struct KeptCounter {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  void* map = nullptr;
  bool writable = false;
  pid_t owner = 0;
  uint64_t used = 0;
  // The rights of the file it was made for: a file of another owner or
  // with other rights under a reused inode number does not get it back.
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  char name[96] = {};
};
constexpr size_t kKeptCounters = 8;
std::mutex gKeptMutex;
KeptCounter gKept[kKeptCounters];
uint64_t gKeptClock = 0;
bool gKeptClosed = false;  // the process is ending: nothing is kept any more

// Gives a counter object up: the last holder removes it. A child that
// inherited the descriptor from the process that attached it only closes
// its copy, as the lock belongs to both.
void DropCounter(int fd, void* map, const char* name, pid_t owner) {
  ::munmap(map, kCounterBytes);
  if (owner == ThisProcess() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(name);
  ::close(fd);
}

void DropKeptLocked(KeptCounter& kept) {
  if (kept.fd < 0) return;
  DropCounter(kept.fd, kept.map, kept.name, kept.owner);
  kept = KeptCounter{};
}

// Takes the kept counter of a file back; false when none is kept.
bool TakeKeptCounter(ProfileFile& file, const struct stat& fileStat) {
  std::lock_guard<std::mutex> guard(gKeptMutex);
  for (KeptCounter& kept : gKept) {
    if (kept.fd < 0 || kept.dev != file.dev || kept.ino != file.ino) continue;
    // Inherited across a fork (the lock is shared with the parent), or
    // made for a file with other rights: looked up afresh.
    if (kept.owner != ThisProcess() || kept.mode != (fileStat.st_mode & 0666) || kept.uid != fileStat.st_uid ||
        kept.gid != fileStat.st_gid) {
      DropKeptLocked(kept);
      return false;
    }
    file.counter = static_cast<std::atomic<uint64_t>*>(kept.map);
    file.counterWritable = kept.writable;
    file.shmFd = kept.fd;
    file.shmName = kept.name;
    file.shmOwner = kept.owner;
    file.shmMode = kept.mode;
    file.shmUid = kept.uid;
    file.shmGid = kept.gid;
    kept = KeptCounter{};
    return true;
  }
  return false;
}

// Keeps the counter of a file being closed; false when it is not kept.
bool KeepCounter(ProfileFile& file) {
  std::lock_guard<std::mutex> guard(gKeptMutex);
  if (gKeptClosed || file.shmOwner != ThisProcess() || file.shmName.size() >= sizeof KeptCounter{}.name) return false;
  KeptCounter* slot = nullptr;
  for (KeptCounter& kept : gKept) {
    if (kept.fd < 0) {
      slot = &kept;
      break;
    }
    if (slot == nullptr || kept.used < slot->used) slot = &kept;
  }
  DropKeptLocked(*slot);
  slot->dev = file.dev;
  slot->ino = file.ino;
  slot->fd = file.shmFd;
  slot->map = static_cast<void*>(file.counter);
  slot->writable = file.counterWritable;
  slot->owner = file.shmOwner;
  slot->used = ++gKeptClock;
  slot->mode = file.shmMode;
  slot->uid = file.shmUid;
  slot->gid = file.shmGid;
  std::memcpy(slot->name, file.shmName.c_str(), file.shmName.size() + 1);
  return true;
}

void DropKeptCounters(bool forGood) {
  std::lock_guard<std::mutex> guard(gKeptMutex);
  if (forGood) gKeptClosed = true;
  for (KeptCounter& kept : gKept) DropKeptLocked(kept);
}

// Also when the profile interface's own exit guard did not run first.
struct KeptCountersAtExit {
  ~KeptCountersAtExit() { DropKeptCounters(true); }
} gKeptCountersAtExit;

void AttachCounter(ProfileFile& file, const struct stat& fileStat) {
  SweepDeadCounters();
  if (TakeKeptCounter(file, fileStat)) return;
  char name[96];
  std::snprintf(name, sizeof name, "/%s%llx-%llx", kCounterPrefix, static_cast<unsigned long long>(file.dev),
                static_cast<unsigned long long>(file.ino));
  const mode_t mode = fileStat.st_mode & 0666;
  for (int attempt = 0; attempt < 16; ++attempt) {
    bool writable = true;
    int fd = ::shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      // The umask may have taken rights away; the owner is the file's when
      // the host lets us give it.
      if (::fchown(fd, fileStat.st_uid, fileStat.st_gid) != 0 &&
          ::fchown(fd, static_cast<uid_t>(-1), fileStat.st_gid) != 0) {
      }
      ::fchmod(fd, mode);
    } else if (errno == EEXIST) {
      fd = ::shm_open(name, O_RDWR | O_CLOEXEC, 0);
      if (fd < 0 && errno == EACCES) {
        fd = ::shm_open(name, O_RDONLY | O_CLOEXEC, 0);
        writable = false;
      }
      if (fd < 0 && errno == ENOENT) continue;  // its last holder just removed it
    }
    if (fd < 0) return;
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    struct stat mine {};
    struct stat named {};
    int check = ::shm_open(name, O_RDONLY | O_CLOEXEC, 0);
    bool same = check >= 0 && ::fstat(fd, &mine) == 0 && ::fstat(check, &named) == 0 &&
                mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
    if (check >= 0) ::close(check);
    if (!same) {
      // The last holder removed the object between our open and our lock.
      ::close(fd);
      continue;
    }
    if (mine.st_size < static_cast<off_t>(kCounterBytes) &&
        (!writable || ::ftruncate(fd, static_cast<off_t>(kCounterBytes)) != 0)) {
      ::close(fd);
      return;
    }
    void* map = ::mmap(nullptr, kCounterBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return;
    }
    file.counter = static_cast<std::atomic<uint64_t>*>(map);
    file.counterWritable = writable;
    file.shmFd = fd;
    file.shmName = name;
    file.shmOwner = ThisProcess();
    file.shmMode = mode;
    file.shmUid = fileStat.st_uid;
    file.shmGid = fileStat.st_gid;
    return;
  }
}

// Raised before a writer touches the file, so that a writer that dies
// half-way still makes every other process read the file again.
uint64_t RaiseCounter(ProfileFile& file) {
  if (file.counter == nullptr || !file.counterWritable) return 0;
  return file.counter->fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Lets go of the file's counter: kept for the file's next open when
// `keep`, otherwise given up.
void DetachCounter(ProfileFile& file, bool keep) {
  if (file.counter == nullptr) return;
  if (!keep || !KeepCounter(file)) DropCounter(file.shmFd, static_cast<void*>(file.counter), file.shmName.c_str(), file.shmOwner);
  file.counter = nullptr;
  file.shmFd = -1;
}

uint64_t CounterNow(const ProfileFile& file) {
  return file.counter != nullptr ? file.counter->load(std::memory_order_acquire) : 0;
}

void NoteStamp(ProfileFile& file) {
  file.seenGen = CounterNow(file);
  // With the shared counter the size and time are never looked at.
  if (file.counter != nullptr) return;
  struct stat st {};
  if (::fstat(file.fd, &st) == 0) {
    file.seenSize = static_cast<uint64_t>(st.st_size);
    file.seenMtime = MtimeNs(st);
  }
}

// Without a shared counter, the modification time is pushed strictly
// forward on every write, so that a change within one clock tick is still
// seen by the others.
void AdvanceMtime(ProfileFile& file) {
  if (file.counter != nullptr) return;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t want = std::max<int64_t>(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec,
                                   std::max(MtimeNs(st), file.seenMtime) + 1);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = want / 1000000000;
  times[1].tv_nsec = want % 1000000000;
  ::futimens(file.fd, times);
}

std::atomic<uint64_t> gWholeReads{0};

void NoteBase(ProfileFile& file) {
  file.baseSize = file.image.size();
  file.baseSizeField = file.image.size() >= HEADER_SIZE ? Get32(file.image.data() + HDR_FILE_SIZE) : 0;
  file.baseEdits.clear();
  file.baseEditsLost = false;
}

// Called before a field of the copy is changed.
void NoteFieldEdit(ProfileFile& file, uint32_t at) {
  if (at >= file.baseSize || file.baseEditsLost) return;
  for (const auto& edit : file.baseEdits)
    if (edit.first == at) return;
  if (file.baseEdits.size() >= 64) {
    file.baseEditsLost = true;
    return;
  }
  file.baseEdits.emplace_back(at, Get32(file.image.data() + at));
}

// Reads the whole file into the copy and indexes it. With the exclusive
// lock held, an unfinished pack found at the end is completed first.
ULONG Load(ProfileFile& file, bool exclusive) {
  gWholeReads.fetch_add(1, std::memory_order_relaxed);
  file.loaded = false;
  file.appender = ProfileFile::Appender{};
  file.fromJournal = false;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return PMERR_INI_READ_FAILED;
  if (static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) return PMERR_INI_FILE_CORRUPT;
  // Read straight into the copy, whose pages serve again: what it held is
  // read anew. Until the read is known good the copy counts as unread and
  // holds nothing an index could point into.
  ImageBytes& bytes = file.image;
  file.index = Index{};
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  if (!ReadAll(file.fd, bytes.data(), bytes.size(), 0, got)) {
    bytes.clear();
    return PMERR_INI_READ_FAILED;
  }
  bytes.resize(got);

  uint32_t start = 0;
  uint32_t length = 0;
  if (IniJournalFind(bytes.data(), bytes.size(), start, length)) {
    // The packed image moves to the front. The header mark in bytes 0-1
    // belongs to whoever set it; it is never taken from the journal.
    std::memmove(bytes.data() + 4, bytes.data() + start + 4, length - 4);
    bytes.resize(length);
    if (exclusive && file.writable) {
      file.journalCompleted = true;
      if (!WriteAll(file.fd, bytes.data() + 4, bytes.size() - 4, 4) || ::fdatasync(file.fd) != 0 ||
          ::ftruncate(file.fd, static_cast<off_t>(bytes.size())) != 0) {
        bytes.clear();
        return PMERR_INI_WRITE_FAILED;
      }
      file.wrote = true;
    } else {
      file.fromJournal = true;
    }
  }

  ParseResult result = IniImageParse(bytes.data(), bytes.size(), file.index);
  if (result == ParseResult::Refused || result == ParseResult::Damaged) {
    file.index = Index{};
    bytes.clear();
    return PMERR_INI_FILE_CORRUPT;
  }
  file.loaded = true;
  NoteBase(file);
  NoteStamp(file);
  return NO_ERROR;
}

bool Changed(ProfileFile& file) {
  if (!file.loaded) return true;
  if (file.counter != nullptr) return CounterNow(file) != file.seenGen;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return true;
  return static_cast<uint64_t>(st.st_size) != file.seenSize || MtimeNs(st) != file.seenMtime;
}

// Appends bytes past the end, raises the header's size, then links them in.
bool AppendAndLink(ProfileFile& file, const Bytes& bytes, uint32_t linkAt, uint32_t target) {
  uint64_t end = file.image.size();
  uint64_t newSize = end + bytes.size();
  if (newSize > 0xFFFFFFFFull) return false;
  file.trace.wrote = true;
  file.trace.linkAt = linkAt;
  file.trace.target = target;
  uint8_t field[4];
  if (!file.replaying) {
    if (!WriteAll(file.fd, bytes.data(), bytes.size(), end)) return false;
    NoteFieldEdit(file, HDR_FILE_SIZE);
    NoteFieldEdit(file, linkAt);
    Put32(field, static_cast<uint32_t>(newSize));
    if (!WriteAll(file.fd, field, 4, HDR_FILE_SIZE)) return false;
    Put32(field, target);
    if (!WriteAll(file.fd, field, 4, linkAt)) return false;
  }
  file.image.insert(file.image.end(), bytes.begin(), bytes.end());
  Put32(file.image.data() + HDR_FILE_SIZE, static_cast<uint32_t>(newSize));
  Put32(file.image.data() + linkAt, target);
  return true;
}

bool Relink(ProfileFile& file, uint32_t linkAt, uint32_t target) {
  file.trace.wrote = true;
  file.trace.linkAt = linkAt;
  file.trace.target = target;
  if (!file.replaying) {
    NoteFieldEdit(file, linkAt);
    uint8_t field[4];
    Put32(field, target);
    if (!WriteAll(file.fd, field, 4, linkAt)) return false;
  }
  Put32(file.image.data() + linkAt, target);
  return true;
}

long PrevLiveApp(const Index& index, long i) {
  for (long j = i - 1; j >= 0; --j)
    if (!index.apps[static_cast<size_t>(j)].dead) return j;
  return -1;
}

long NextLiveApp(const Index& index, long i) {
  for (size_t j = static_cast<size_t>(i) + 1; j < index.apps.size(); ++j)
    if (!index.apps[j].dead) return static_cast<long>(j);
  return -1;
}

long PrevLiveKey(const AppEntry& app, long i) {
  for (long j = i - 1; j >= 0; --j)
    if (!app.keys[static_cast<size_t>(j)].dead) return j;
  return -1;
}

long NextLiveKey(const AppEntry& app, long i) {
  for (size_t j = static_cast<size_t>(i) + 1; j < app.keys.size(); ++j)
    if (!app.keys[j].dead) return static_cast<long>(j);
  return -1;
}

uint64_t AppBytes(const AppEntry& app) { return APP_RECORD_SIZE + app.nameLen + 1; }
uint64_t KeyBytes(const KeyEntry& key) { return KEY_RECORD_SIZE + key.nameLen + 1 + key.valueLen; }

// Packs under the exclusive lock, the copy being current.
ULONG PackLocked(ProfileFile& file) {
  // Another process's write that packed is not repeated: the copy is read anew.
  if (file.replaying) return PMERR_INI_WRITE_FAILED;
  file.trace.packed = true;
  Bytes packed = IniImagePack(file.image, file.index);
  uint64_t end = file.image.size();
  Bytes trailer = IniJournalTrailer(packed, static_cast<uint32_t>(end));
  if (end + packed.size() + trailer.size() > 0xFFFFFFFFull) return PMERR_INI_WRITE_FAILED;
  file.loaded = false;  // until the file is known to match the copy again
  file.wrote = true;
  Bytes journal = packed;
  journal.insert(journal.end(), trailer.begin(), trailer.end());
  if (!WriteAll(file.fd, journal.data(), journal.size(), end) || ::fdatasync(file.fd) != 0) {
    // Nothing links past the old end yet: a journal that did not fit goes.
    if (::ftruncate(file.fd, static_cast<off_t>(end)) == 0) file.loaded = true;
    return PMERR_INI_WRITE_FAILED;
  }
  if (!WriteAll(file.fd, packed.data() + 4, packed.size() - 4, 4) || ::fdatasync(file.fd) != 0 ||
      ::ftruncate(file.fd, static_cast<off_t>(packed.size())) != 0)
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

// After a delete: when nothing live lies past the length the file had when
// it was read, the appended bytes are all dead and the file goes back to
// that length, its header's size field first. The links that pointed past
// it were undone by the deletes themselves, so a writer killed between the
// two steps leaves only trailing waste.
void CutBackDeadTail(ProfileFile& file) {
  uint64_t base = file.baseSize;
  if (base >= file.image.size() || (base != 0 && base < HEADER_SIZE)) return;
  Index& index = file.index;
  for (const AppEntry& app : index.apps) {
    if (app.dead) continue;
    if (app.record >= base) return;
    for (const KeyEntry& key : app.keys)
      if (!key.dead && key.record >= base) return;
  }
  if (base >= HEADER_SIZE) {
    uint8_t field[4];
    Put32(field, file.baseSizeField);
    if (!WriteAll(file.fd, field, 4, HDR_FILE_SIZE)) {
      file.loaded = false;
      return;
    }
    Put32(file.image.data() + HDR_FILE_SIZE, file.baseSizeField);
  }
  if (::ftruncate(file.fd, static_cast<off_t>(base)) != 0) {
    file.loaded = false;  // read again before the next write
    return;
  }
  file.image.resize(static_cast<size_t>(base));
  bool asRead = !file.baseEditsLost;
  for (const auto& [at, was] : file.baseEdits)
    if (Get32(file.image.data() + at) != was) asRead = false;
  // Back as it was read: the close has nothing to pack or sync.
  if (asRead) file.wrote = false;
  if (base == 0) {
    index = Index{};
    return;
  }
  // Dead entries past the cut would point outside the copy: those at the
  // ends of the lists go; any others stay dead and are never read.
  while (!index.apps.empty() && index.apps.back().dead && index.apps.back().record >= base) index.apps.pop_back();
  for (AppEntry& app : index.apps) {
    while (!app.keys.empty() && app.keys.back().dead && app.keys.back().record >= base) app.keys.pop_back();
  }
  if (index.appHint >= index.apps.size()) index.appHint = 0;
}

ULONG Apply(ProfileFile& file, std::string_view appName, std::string_view keyName, const uint8_t* data,
            uint32_t length, WriteOp op) {
  Index& index = file.index;
  if (file.image.empty()) {
    if (op != WriteOp::Put) return PMERR_NOT_IN_IDX;
    // A new file gets its header alone first, so that a writer killed
    // during its first write leaves an empty profile, not a torn one.
    Bytes header = IniImageHeader(SIG_LAYOUT1, 0, HEADER_SIZE);
    if (!file.replaying && !WriteAll(file.fd, header.data(), header.size(), 0)) return PMERR_INI_WRITE_FAILED;
    file.image = header;
    index = Index{};
    index.liveBytes = HEADER_SIZE;
    index.regularChecked = true;
    file.wrote = true;
  }
  if (op == WriteOp::Put) {
    // A write of what the entry holds already changes nothing, so that
    // settings written back unchanged leave the file as it was.
    long same = IniImageFindApp(file.image, index, appName);
    if (same >= 0) {
      AppEntry& app = index.apps[static_cast<size_t>(same)];
      long ki = IniImageFindKey(file.image, app, keyName);
      if (ki >= 0) {
        const KeyEntry& key = app.keys[static_cast<size_t>(ki)];
        if (key.valueLen == length && (length == 0 || std::memcmp(file.image.data() + key.valueOff, data, length) == 0))
          return NO_ERROR;
      }
    }
  }
  if (!IniImageIsRegular(file.image.data(), file.image.size(), index)) {
    ULONG rc = PackLocked(file);
    if (rc != NO_ERROR) return rc;
  }
  file.wrote = true;
  long ai = IniImageFindApp(file.image, index, appName);
  auto end = static_cast<uint32_t>(file.image.size());

  if (op == WriteOp::DeleteKey) {
    long found = ai < 0 ? -1 : IniImageFindKey(file.image, index.apps[static_cast<size_t>(ai)], keyName);
    if (found < 0) return PMERR_NOT_IN_IDX;
    file.trace.keyRecord = index.apps[static_cast<size_t>(ai)].keys[static_cast<size_t>(found)].record;
    // An application lives only as long as it has keys: deleting its last
    // key deletes it.
    if (index.apps[static_cast<size_t>(ai)].liveKeys <= 1) op = WriteOp::DeleteApp;
  }
  if (op == WriteOp::DeleteApp) {
    if (ai < 0) return PMERR_NOT_IN_IDX;
    AppEntry& app = index.apps[static_cast<size_t>(ai)];
    file.trace.appRecord = app.record;
    long prev = PrevLiveApp(index, ai);
    long next = NextLiveApp(index, ai);
    uint32_t linkAt = prev >= 0 ? index.apps[static_cast<size_t>(prev)].record + APP_NEXT : HDR_FIRST_APP;
    uint32_t target = next >= 0 ? index.apps[static_cast<size_t>(next)].record : 0;
    if (!Relink(file, linkAt, target)) return PMERR_INI_WRITE_FAILED;
    index.liveBytes -= AppBytes(app);
    for (const KeyEntry& key : app.keys)
      if (!key.dead) index.liveBytes -= KeyBytes(key);
    app.dead = true;
    IniImageForgetApp(file.image, index, appName);
    --index.liveApps;
    return NO_ERROR;
  }

  if (op == WriteOp::DeleteKey) {
    if (ai < 0) return PMERR_NOT_IN_IDX;
    AppEntry& app = index.apps[static_cast<size_t>(ai)];
    long ki = IniImageFindKey(file.image, app, keyName);
    if (ki < 0) return PMERR_NOT_IN_IDX;
    file.trace.appRecord = app.record;
    file.trace.keyRecord = app.keys[static_cast<size_t>(ki)].record;
    long prev = PrevLiveKey(app, ki);
    long next = NextLiveKey(app, ki);
    uint32_t linkAt = prev >= 0 ? app.keys[static_cast<size_t>(prev)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
    uint32_t target = next >= 0 ? app.keys[static_cast<size_t>(next)].record : 0;
    if (!Relink(file, linkAt, target)) return PMERR_INI_WRITE_FAILED;
    KeyEntry& key = app.keys[static_cast<size_t>(ki)];
    index.liveBytes -= KeyBytes(key);
    key.dead = true;
    IniImageForgetKey(file.image, app, keyName);
    --app.liveKeys;
    return NO_ERROR;
  }

  Bytes bytes;
  if (ai < 0) {
    // A new application goes to the end of the chain with its first key.
    uint32_t keyAt = end + APP_RECORD_SIZE + static_cast<uint32_t>(appName.size()) + 1;
    file.trace.appRecord = end;
    file.trace.keyRecord = keyAt;
    IniImageEncodeApp(bytes, end, 0, true, appName);
    IniImageEncodeKey(bytes, keyAt, 0, keyName, data, length, 0);
    long last = PrevLiveApp(index, static_cast<long>(index.apps.size()));
    uint32_t linkAt = last >= 0 ? index.apps[static_cast<size_t>(last)].record + APP_NEXT : HDR_FIRST_APP;
    if (!AppendAndLink(file, bytes, linkAt, end)) return PMERR_INI_WRITE_FAILED;
    AppEntry app;
    app.record = end;
    app.nameOff = end + APP_RECORD_SIZE;
    app.nameLen = static_cast<uint32_t>(appName.size());
    KeyEntry key;
    key.record = keyAt;
    key.nameOff = keyAt + KEY_RECORD_SIZE;
    key.nameLen = static_cast<uint32_t>(keyName.size());
    key.valueOff = length != 0 ? key.nameOff + key.nameLen + 1 : 0;
    key.valueLen = length;
    app.keys.push_back(key);
    app.liveKeys = 1;
    index.liveBytes += AppBytes(app) + KeyBytes(key);
    index.appMap.emplace(std::string(appName), static_cast<uint32_t>(index.apps.size()));
    index.apps.push_back(std::move(app));
    ++index.liveApps;
    return NO_ERROR;
  }

  AppEntry& app = index.apps[static_cast<size_t>(ai)];
  long ki = IniImageFindKey(file.image, app, keyName);
  file.trace.appRecord = app.record;
  file.trace.keyRecord = end;
  KeyEntry key;
  key.record = end;
  key.nameOff = end + KEY_RECORD_SIZE;
  key.nameLen = static_cast<uint32_t>(keyName.size());
  key.valueOff = length != 0 ? key.nameOff + key.nameLen + 1 : 0;
  key.valueLen = length;
  if (ki < 0) {
    // A new key goes to the end of its application's chain.
    IniImageEncodeKey(bytes, end, 0, keyName, data, length, 0);
    long last = PrevLiveKey(app, static_cast<long>(app.keys.size()));
    uint32_t linkAt = last >= 0 ? app.keys[static_cast<size_t>(last)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
    if (!AppendAndLink(file, bytes, linkAt, end)) return PMERR_INI_WRITE_FAILED;
    if (app.keyMapBuilt) app.keyMap.emplace(std::string(keyName), static_cast<uint32_t>(app.keys.size()));
    app.keys.push_back(key);
    ++app.liveKeys;
    index.liveBytes += KeyBytes(key);
    return NO_ERROR;
  }
  // A new value replaces the old record in its place in the chain; the old
  // record stays behind as waste until the next pack.
  KeyEntry& old = app.keys[static_cast<size_t>(ki)];
  long prev = PrevLiveKey(app, ki);
  long next = NextLiveKey(app, ki);
  uint32_t target = next >= 0 ? app.keys[static_cast<size_t>(next)].record : 0;
  uint32_t reserved = Get32(file.image.data() + old.record + 4);
  IniImageEncodeKey(bytes, end, target, keyName, data, length, reserved);
  uint32_t linkAt = prev >= 0 ? app.keys[static_cast<size_t>(prev)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
  if (!AppendAndLink(file, bytes, linkAt, end)) return PMERR_INI_WRITE_FAILED;
  index.liveBytes += KeyBytes(key);
  index.liveBytes -= KeyBytes(old);
  old = key;
  return NO_ERROR;
}

// The index of new keys appended as one chain (and of their application
// when it is new), as single writes would have built it.
void IndexNewKeys(ProfileFile& file, long ai, std::string_view appName, uint32_t appRecord,
                  const std::vector<KeyEntry>& added) {
  Index& index = file.index;
  if (ai < 0) {
    AppEntry app;
    app.record = appRecord;
    app.nameOff = appRecord + APP_RECORD_SIZE;
    app.nameLen = static_cast<uint32_t>(appName.size());
    index.liveBytes += AppBytes(app);
    index.appMap.emplace(std::string(appName), static_cast<uint32_t>(index.apps.size()));
    index.apps.push_back(std::move(app));
    ++index.liveApps;
    ai = static_cast<long>(index.apps.size() - 1);
  }
  AppEntry& app = index.apps[static_cast<size_t>(ai)];
  app.keys.reserve(app.keys.size() + added.size());
  for (const KeyEntry& key : added) {
    if (app.keyMapBuilt)
      app.keyMap.emplace(std::string(IniImageName(file.image, key.nameOff, key.nameLen)),
                         static_cast<uint32_t>(app.keys.size()));
    app.keys.push_back(key);
    ++app.liveKeys;
    index.liveBytes += KeyBytes(key);
  }
}

// Where a chain of new keys is linked in: the last application's next (or
// the header) for a new application, else the last live key's next (or
// the application's first key).
void ChainLink(const ProfileFile& file, long ai, uint32_t appRecord, uint32_t firstKey, uint32_t& linkAt,
               uint32_t& target) {
  const Index& index = file.index;
  if (ai < 0) {
    long last = PrevLiveApp(index, static_cast<long>(index.apps.size()));
    linkAt = last >= 0 ? index.apps[static_cast<size_t>(last)].record + APP_NEXT : HDR_FIRST_APP;
    target = appRecord;
  } else {
    const AppEntry& app = index.apps[static_cast<size_t>(ai)];
    long last = PrevLiveKey(app, static_cast<long>(app.keys.size()));
    linkAt = last >= 0 ? app.keys[static_cast<size_t>(last)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
    target = firstKey;
  }
}

// ---- The change log -------------------------------------------------------------
//
// Beside the counter, the shared object keeps the last writes, one entry
// per raise of the counter: what each did to the file (the records it
// acted on, the one link it wrote, the sizes before and after). A process
// that finds others' writes repeats them on its copy, reading only the
// bytes they appended, instead of reading the whole file again; it checks
// that its repetition wrote the same link and came to the same size, and
// reads the file whole whenever an entry is missing (a writer killed, a
// pack, an older program) or does not match.
struct ChangeLogEntry {
  std::atomic<uint64_t> gen;  // the counter's value this entry belongs to
  uint32_t op;
  uint32_t appRecord;
  uint32_t keyRecord;
  uint32_t linkAt;
  uint32_t target;
  uint32_t sizeField;
  uint64_t oldSize;
  uint64_t newSize;
};
constexpr size_t kLogOffset = 64;
constexpr uint64_t kLogEntries = (kCounterBytes - kLogOffset) / sizeof(ChangeLogEntry);

enum LogOp : uint32_t {
  kLogReload = 0,
  kLogNothing = 1,
  kLogPut = 2,
  kLogDeleteKey = 3,
  kLogDeleteApp = 4,
  kLogPutKeys = 5,  // keyRecord: the first of a chain of new keys; target: how many
};

ChangeLogEntry* LogSlot(const ProfileFile& file, uint64_t gen) {
  auto* base = reinterpret_cast<ChangeLogEntry*>(reinterpret_cast<char*>(file.counter) + kLogOffset);
  return base + gen % kLogEntries;
}

void WriteLog(ProfileFile& file, uint64_t gen, uint32_t op, uint64_t oldSize, uint64_t newSize = UINT64_MAX) {
  if (gen == 0 || file.counter == nullptr || !file.counterWritable) return;
  ChangeLogEntry* e = LogSlot(file, gen);
  e->gen.store(0, std::memory_order_release);
  e->op = op;
  e->appRecord = file.trace.appRecord;
  e->keyRecord = file.trace.keyRecord;
  e->linkAt = file.trace.linkAt;
  e->target = file.trace.target;
  e->oldSize = oldSize;
  if (newSize != UINT64_MAX) {
    e->newSize = newSize;
    e->sizeField = static_cast<uint32_t>(newSize);
  } else {
    e->newSize = file.image.size();
    e->sizeField = file.image.size() >= HEADER_SIZE ? Get32(file.image.data() + HDR_FILE_SIZE) : 0;
  }
  e->gen.store(gen, std::memory_order_release);
}

struct LoggedWrite {
  uint32_t op, appRecord, keyRecord, linkAt, target, sizeField;
  uint64_t oldSize, newSize;
};

// A name of a record, from the copy or from the appended bytes read.
bool RecordName(const ImageBytes& image, const Bytes& tail, uint64_t tailAt, uint32_t record, bool app, std::string& name) {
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

// Repeats the logged writes of others on the copy, with the file's lock
// held. False (the copy then counts as unread) when the log does not cover
// them or the repetition does not match.
bool ReplayChanges(ProfileFile& file) {
  if (file.counter == nullptr || !file.loaded || file.fromJournal || file.fd < 0) return false;
  const uint64_t now = CounterNow(file);
  if (now <= file.seenGen || now - file.seenGen > kLogEntries) return false;
  std::vector<LoggedWrite> writes;
  uint64_t size = file.image.size();
  for (uint64_t gen = file.seenGen + 1; gen <= now; ++gen) {
    const ChangeLogEntry* e = LogSlot(file, gen);
    if (e->gen.load(std::memory_order_acquire) != gen) return false;
    LoggedWrite w{e->op, e->appRecord, e->keyRecord, e->linkAt, e->target, e->sizeField, e->oldSize, e->newSize};
    if (e->gen.load(std::memory_order_acquire) != gen) return false;
    if (w.op != kLogNothing && w.op != kLogPut && w.op != kLogDeleteKey && w.op != kLogDeleteApp &&
        w.op != kLogPutKeys)
      return false;
    // Bytes appended and cut away again cannot be read back: those writes
    // are not repeated.
    bool appends = w.op == kLogPut || w.op == kLogPutKeys;
    if (w.oldSize != size || w.newSize < w.oldSize || (!appends && w.op != kLogNothing && w.newSize != w.oldSize))
      return false;
    size = w.newSize;
    writes.push_back(w);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) return false;
  const uint64_t tailAt = file.image.size();
  Bytes tail(static_cast<size_t>(size - tailAt));
  size_t got = 0;
  if (!tail.empty() && (!ReadAll(file.fd, tail.data(), tail.size(), tailAt, got) || got != tail.size())) return false;

  const bool wrote = file.wrote;
  bool ok = true;
  for (const LoggedWrite& w : writes) {
    if (w.op == kLogNothing) continue;
    if (w.op == kLogPutKeys) {
      // A chain of new keys, taken over as it stands: the records are
      // checked to be new keys chained one after the other, then the
      // appended bytes go into the copy whole.
      std::string app;
      const bool newApp = w.appRecord == w.oldSize || (w.oldSize == 0 && w.appRecord == HEADER_SIZE);
      if (file.image.empty() != (w.oldSize == 0) || !RecordName(file.image, tail, tailAt, w.appRecord, true, app)) {
        ok = false;
        break;
      }
      long ai = file.image.empty() ? -1 : IniImageFindApp(file.image, file.index, app);
      if ((ai < 0) != newApp || (ai >= 0 && file.index.apps[static_cast<size_t>(ai)].record != w.appRecord)) {
        ok = false;
        break;
      }
      std::vector<KeyEntry> added;
      std::unordered_set<std::string_view> names;
      uint64_t record = w.keyRecord;
      for (uint32_t i = 0; ok && i < w.target; ++i) {
        if (record < tailAt || record + KEY_RECORD_SIZE > tailAt + tail.size()) {
          ok = false;
          break;
        }
        const uint8_t* rec = tail.data() + (record - tailAt);
        KeyEntry key;
        key.record = static_cast<uint32_t>(record);
        uint32_t nameField = Get16(rec + 8);
        key.nameOff = Get32(rec + 12);
        key.valueLen = Get16(rec + 16);
        key.valueOff = key.valueLen != 0 ? Get32(rec + 20) : 0;
        uint64_t next = record + KEY_RECORD_SIZE + nameField + key.valueLen;
        if (nameField == 0 || key.nameOff != record + KEY_RECORD_SIZE ||
            (key.valueLen != 0 && key.valueOff != key.nameOff + nameField) || next > tailAt + tail.size() ||
            Get32(rec + KEY_NEXT) != (i + 1 < w.target ? next : 0)) {
          ok = false;
          break;
        }
        key.nameLen = nameField - 1;
        std::string_view name(reinterpret_cast<const char*>(tail.data() + (key.nameOff - tailAt)), key.nameLen);
        if (!names.insert(name).second ||
            (ai >= 0 && IniImageFindKey(file.image, file.index.apps[static_cast<size_t>(ai)], name) >= 0)) {
          ok = false;
          break;
        }
        added.push_back(key);
        record = next;
      }
      uint32_t linkAt = 0;
      uint32_t target = 0;
      if (ok) {
        if (file.image.empty()) {
          file.index = Index{};
          file.index.liveBytes = HEADER_SIZE;
          file.index.regularChecked = true;
        }
        ChainLink(file, ai, w.appRecord, w.keyRecord, linkAt, target);
      }
      if (!ok || record != w.newSize || linkAt != w.linkAt ||
          (!file.image.empty() && !IniImageIsRegular(file.image.data(), file.image.size(), file.index))) {
        ok = false;
        break;
      }
      file.image.insert(file.image.end(), tail.begin() + static_cast<long>(w.oldSize - tailAt),
                        tail.begin() + static_cast<long>(w.newSize - tailAt));
      Put32(file.image.data() + HDR_FILE_SIZE, static_cast<uint32_t>(w.newSize));
      Put32(file.image.data() + linkAt, target);
      IndexNewKeys(file, ai, app, w.appRecord, added);
      if (Get32(file.image.data() + HDR_FILE_SIZE) != w.sizeField) {
        ok = false;
        break;
      }
      continue;
    }
    std::string app, key;
    Bytes value;
    if (!RecordName(file.image, tail, tailAt, w.appRecord, true, app)) {
      ok = false;
      break;
    }
    if (w.op != kLogDeleteApp && !RecordName(file.image, tail, tailAt, w.keyRecord, false, key)) {
      ok = false;
      break;
    }
    if (w.op == kLogPut) {
      if (w.keyRecord < tailAt || w.keyRecord + KEY_RECORD_SIZE > tailAt + tail.size()) {
        ok = false;
        break;
      }
      const uint8_t* rec = tail.data() + (w.keyRecord - tailAt);
      uint32_t length = Get16(rec + 16);
      uint32_t at = Get32(rec + 20);
      if (length != 0) {
        if (at < tailAt || uint64_t{at} + length > tailAt + tail.size()) {
          ok = false;
          break;
        }
        value.assign(tail.data() + (at - tailAt), tail.data() + (at - tailAt) + length);
      }
    }
    file.trace = ProfileFile::Trace{};
    file.replaying = true;
    WriteOp op = w.op == kLogPut ? WriteOp::Put : w.op == kLogDeleteKey ? WriteOp::DeleteKey : WriteOp::DeleteApp;
    ULONG rc = Apply(file, app, key, value.data(), static_cast<uint32_t>(value.size()), op);
    file.replaying = false;
    if (rc != NO_ERROR || !file.trace.wrote || file.trace.packed || file.trace.linkAt != w.linkAt ||
        file.trace.target != w.target || file.trace.appRecord != w.appRecord || file.image.size() != w.newSize ||
        (file.image.size() >= HEADER_SIZE && Get32(file.image.data() + HDR_FILE_SIZE) != w.sizeField) ||
        (w.op != kLogDeleteApp && file.trace.keyRecord != w.keyRecord)) {
      ok = false;
      break;
    }
  }
  // What was repeated must be what the others appended, links within it
  // included (a later write links an earlier one's record to its own).
  if (ok && (file.image.size() != tailAt + tail.size() ||
             (!tail.empty() && std::memcmp(file.image.data() + tailAt, tail.data(), tail.size()) != 0)))
    ok = false;
  file.wrote = wrote;
  if (!ok) {
    file.loaded = false;
    return false;
  }
  NoteBase(file);
  NoteStamp(file);
  return true;
}

// Whether the file's name still names the file this process holds. A
// file another program replaced by a rename is gone for everyone else: a
// write into it would be lost, so it is refused.
bool StillNamed(const ProfileFile& file) {
  struct stat st {};
  return ::stat(file.hostPath.c_str(), &st) == 0 && st.st_dev == file.dev && st.st_ino == file.ino;
}

// A reader that found an unfinished pack has the file finished at once
// when it may write it, so that the copy and the file agree again.
ULONG CompleteJournal(ProfileFile& file) {
  if (!file.fromJournal || !file.writable) return NO_ERROR;
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return NO_ERROR;
  RaiseCounter(file);
  ULONG rc = Load(file, true);
  NoteStamp(file);
  return rc;
}


// Appends a new application with its keys to a file whose copy was given
// up, from what the appender kept. False when the appender cannot serve
// (another writer came, the name is there): the caller reads the file.
constexpr uint64_t kAppenderMin = 1 << 20;

bool AppendWithoutCopy(ProfileFile& file, std::string_view appName, const std::vector<KeyWrite>& keys, ULONG& rc) {
  ProfileFile::Appender& ap = file.appender;
  struct stat st {};
  if (!ap.active || file.counter == nullptr || CounterNow(file) != file.seenGen || ::fstat(file.fd, &st) != 0 ||
      static_cast<uint64_t>(st.st_size) != ap.size || ap.apps.count(std::string(appName)) != 0)
    return false;
  if (keys.size() > 1) {
    std::unordered_set<std::string_view> names;
    names.reserve(keys.size());
    for (const KeyWrite& k : keys)
      if (!names.insert(k.key).second) return false;
  }
  const uint32_t end = static_cast<uint32_t>(ap.size);
  uint64_t total = APP_RECORD_SIZE + appName.size() + 1;
  for (const KeyWrite& k : keys) total += KEY_RECORD_SIZE + k.key.size() + 1 + k.length;
  if (end + total > 0xFFFFFFFFull) {
    rc = PMERR_INI_WRITE_FAILED;
    return true;
  }
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(total));
  IniImageEncodeApp(bytes, end, 0, true, appName);
  uint32_t at = end + APP_RECORD_SIZE + static_cast<uint32_t>(appName.size()) + 1;
  const uint32_t firstKey = at;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyWrite& k = keys[i];
    uint32_t size = KEY_RECORD_SIZE + static_cast<uint32_t>(k.key.size()) + 1 + k.length;
    IniImageEncodeKey(bytes, at, i + 1 < keys.size() ? at + size : 0, k.key, k.data, k.length, 0);
    at += size;
  }
  const uint32_t linkAt = ap.lastApp != 0 ? ap.lastApp + APP_NEXT : HDR_FIRST_APP;
  uint64_t gen = RaiseCounter(file);
  file.wrote = true;
  uint8_t field[4];
  bool ok = WriteAll(file.fd, bytes.data(), bytes.size(), end);
  Put32(field, at);
  ok = ok && WriteAll(file.fd, field, 4, HDR_FILE_SIZE);
  Put32(field, end);
  ok = ok && WriteAll(file.fd, field, 4, linkAt);
  file.trace = ProfileFile::Trace{};
  if (!ok) {
    ap = ProfileFile::Appender{};
    WriteLog(file, gen, kLogReload, end);
    NoteStamp(file);
    rc = PMERR_INI_WRITE_FAILED;
    return true;
  }
  file.trace.appRecord = end;
  file.trace.keyRecord = firstKey;
  file.trace.linkAt = linkAt;
  file.trace.target = static_cast<uint32_t>(keys.size());
  WriteLog(file, gen, kLogPutKeys, end, at);
  NoteStamp(file);
  ap.size = at;
  ap.lastApp = end;
  ap.apps.emplace(appName);
  rc = NO_ERROR;
  return true;
}

// Gives up the copy of a large file that holds no waste after a new
// application went in, keeping what further such appends need.
void StartAppender(ProfileFile& file) {
  if (file.counter == nullptr || file.image.size() < kAppenderMin || IniFileWaste(file) != 0 || file.fromJournal)
    return;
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

}  // namespace

uint64_t IniFileWaste(const ProfileFile& file) {
  if (file.image.empty()) return 0;
  return file.image.size() > file.index.liveBytes ? file.image.size() - file.index.liveBytes : 0;
}

void IniFileDetachAtExit(ProfileFile& file) { DetachCounter(file, false); }

void IniFileDropKeptCounters(bool atExit) { DropKeptCounters(atExit); }

uint64_t IniFileWholeReads() { return gWholeReads.load(std::memory_order_relaxed); }

void IniFileSweepCounters() {
  gCountersSwept.store(false);
  SweepDeadCounters();
}

bool IniFileStatName(const std::string& hostPath, NameStat& out) {
  out.exists = ::stat(hostPath.c_str(), &out.st) == 0;
  out.error = out.exists ? 0 : errno;
  return out.exists;
}

ULONG IniFileOpen(const std::string& hostPath, std::unique_ptr<ProfileFile>& out, OpenMode mode,
                  const NameStat* seen) {
  auto file = std::make_unique<ProfileFile>();
  file->hostPath = hostPath;
  // A FIFO would block the open until someone writes it, a device would
  // be read forever: only a regular file is looked at.
  NameStat looked;
  if (seen == nullptr) {
    IniFileStatName(hostPath, looked);
    seen = &looked;
  }
  if (seen->exists && !S_ISREG(seen->st.st_mode)) return PMERR_INI_OPEN_FAILED;
  if (!seen->exists && mode == OpenMode::ReadOnlyMissingEmpty && seen->error == ENOENT) {
    file->loaded = true;
    out = std::move(file);
    return NO_ERROR;
  }
  if (mode == OpenMode::Write) {
    file->fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    file->writable = true;
  }
  if (mode != OpenMode::Write || (file->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))) {
    file->fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    file->writable = false;
  }
  if (file->fd < 0) return PMERR_INI_OPEN_FAILED;
  // The name may have been replaced by something else since it was looked
  // at. Of the flags that can change after the open, only O_NONBLOCK was
  // given: clearing them all clears it.
  ::fcntl(file->fd, F_SETFL, 0);
  struct stat st {};
  if (::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(file->fd);
    return PMERR_INI_OPEN_FAILED;
  }
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  // Held deny-write against plain writers for as long as it is open; other
  // holders of the profile interface share it freely. A file that someone
  // is writing with plain writes is not opened as a profile.
  if (PlatShareAcquire(file->fd, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE) != NO_ERROR) {
    ::close(file->fd);
    return PMERR_INI_OPEN_FAILED;
  }
  AttachCounter(*file, st);
  // A writer that could not raise the counter would go unseen by the
  // others: without the right to raise it, the file is only read here.
  if (file->counter != nullptr && !file->counterWritable) file->writable = false;
  ULONG rc = NO_ERROR;
  {
    RangeLock lock(file->fd, F_RDLCK);
    rc = lock.held() ? Load(*file, false) : PMERR_INI_OPEN_FAILED;
  }
  if (rc == NO_ERROR) rc = CompleteJournal(*file);
  if (rc != NO_ERROR) {
    DetachCounter(*file, true);
    ::close(file->fd);
    return PMERR_INI_OPEN_FAILED;
  }
  out = std::move(file);
  return NO_ERROR;
}

ULONG IniFileRefresh(ProfileFile& file) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (file.fd < 0) return NO_ERROR;  // a missing file read as empty stays so
  if (!Changed(file)) return NO_ERROR;
  ULONG rc = NO_ERROR;
  {
    RangeLock lock(file.fd, F_RDLCK);
    if (!lock.held()) return PMERR_INI_READ_FAILED;
    if (ReplayChanges(file)) return NO_ERROR;
    rc = Load(file, false);
  }
  if (rc == NO_ERROR) rc = CompleteJournal(file);
  return rc;
}

ULONG IniFileWrite(ProfileFile& file, std::string_view app, std::string_view key, const uint8_t* data,
                   uint32_t length, WriteOp op) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (!file.writable) return PMERR_INI_WRITE_FAILED;
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return PMERR_INI_WRITE_FAILED;
  if (!StillNamed(file)) return PMERR_INI_WRITE_FAILED;
  if (Changed(file)) ReplayChanges(file);
  struct stat st {};
  bool stale = Changed(file) || file.fromJournal || ::fstat(file.fd, &st) != 0 ||
               static_cast<uint64_t>(st.st_size) != file.image.size();
  // Raised before the file is touched: a writer that dies half-way still
  // makes every other process read the file again.
  uint64_t gen = RaiseCounter(file);
  file.journalCompleted = false;
  if (stale) {
    ULONG rc = Load(file, true);
    if (rc != NO_ERROR) return rc;
  }
  const uint64_t oldSize = file.image.size();
  file.trace = ProfileFile::Trace{};
  ULONG rc = Apply(file, app, key, data, length, op);
  if (rc == NO_ERROR && op != WriteOp::Put) CutBackDeadTail(file);
  if (rc == NO_ERROR) {
    uint64_t waste = IniFileWaste(file);
    // The write itself has landed; a pack that fails is tried again later.
    if (waste > std::max<uint64_t>(file.index.liveBytes, PACK_THRESHOLD_MIN)) PackLocked(file);
  } else {
    file.loaded = false;  // what reached the file is read again next time
  }
  uint32_t logged = kLogReload;
  if (rc == NO_ERROR && file.loaded && !file.trace.packed && !file.journalCompleted) {
    logged = !file.trace.wrote        ? kLogNothing
             : op == WriteOp::Put       ? kLogPut
             : op == WriteOp::DeleteKey ? kLogDeleteKey
                                        : kLogDeleteApp;
  }
  WriteLog(file, gen, logged, oldSize);
  AdvanceMtime(file);
  NoteStamp(file);
  return rc;
}

ULONG IniFileWriteKeys(ProfileFile& file, std::string_view appName, const std::vector<KeyWrite>& keys) {
  if (file.closed) return PMERR_INVALID_INI_FILE_HANDLE;
  if (!file.writable) return PMERR_INI_WRITE_FAILED;
  if (keys.empty()) return NO_ERROR;
  RangeLock lock(file.fd, F_WRLCK);
  if (!lock.held()) return PMERR_INI_WRITE_FAILED;
  if (!StillNamed(file)) return PMERR_INI_WRITE_FAILED;
  if (file.appender.active) {
    ULONG rc = NO_ERROR;
    if (AppendWithoutCopy(file, appName, keys, rc)) {
      if (rc == NO_ERROR) AdvanceMtime(file);
      return rc;
    }
    file.appender = ProfileFile::Appender{};
  }
  if (Changed(file)) ReplayChanges(file);
  struct stat st {};
  bool stale = Changed(file) || file.fromJournal ||
               (file.counter == nullptr && (::fstat(file.fd, &st) != 0 ||
                                            static_cast<uint64_t>(st.st_size) != file.image.size()));
  if (stale) {
    // Read afresh without a raise: nothing is written yet.
    uint64_t gen = RaiseCounter(file);
    file.journalCompleted = false;
    ULONG rc = Load(file, true);
    WriteLog(file, gen, file.journalCompleted ? kLogReload : kLogNothing, file.image.size());
    NoteStamp(file);
    if (rc != NO_ERROR) return rc;
  }
  Index& index = file.index;
  if (!file.image.empty() && !IniImageIsRegular(file.image.data(), file.image.size(), index)) return KEYS_ONE_BY_ONE;
  long ai = IniImageFindApp(file.image, index, appName);
  // Only keys that are all new, each once, go in as one append.
  if (keys.size() > 1) {
    std::unordered_set<std::string_view> names;
    names.reserve(keys.size());
    for (const KeyWrite& k : keys)
      if (!names.insert(k.key).second) return KEYS_ONE_BY_ONE;
  }
  if (ai >= 0) {
    AppEntry& existing = index.apps[static_cast<size_t>(ai)];
    for (const KeyWrite& k : keys)
      if (IniImageFindKey(file.image, existing, k.key) >= 0) return KEYS_ONE_BY_ONE;
  }
  uint32_t end = static_cast<uint32_t>(file.image.size());
  if (end == 0) end = HEADER_SIZE;  // the header that the first write makes
  uint64_t total = (ai < 0 ? APP_RECORD_SIZE + appName.size() + 1 : 0);
  for (const KeyWrite& k : keys) total += KEY_RECORD_SIZE + k.key.size() + 1 + k.length;
  if (end + total > 0xFFFFFFFFull) return PMERR_INI_WRITE_FAILED;

  // The records as the single writes would leave them: each key's next is
  // the one after it, the last one's 0.
  Bytes bytes;
  bytes.reserve(static_cast<size_t>(total));
  uint32_t at = end;
  uint32_t appRecord = 0;
  if (ai < 0) {
    appRecord = end;
    IniImageEncodeApp(bytes, end, 0, true, appName);
    at = end + APP_RECORD_SIZE + static_cast<uint32_t>(appName.size()) + 1;
  }
  const uint32_t firstKey = at;
  std::vector<KeyEntry> added;
  added.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyWrite& k = keys[i];
    uint32_t size = KEY_RECORD_SIZE + static_cast<uint32_t>(k.key.size()) + 1 + k.length;
    uint32_t next = i + 1 < keys.size() ? at + size : 0;
    IniImageEncodeKey(bytes, at, next, k.key, k.data, k.length, 0);
    KeyEntry key;
    key.record = at;
    key.nameOff = at + KEY_RECORD_SIZE;
    key.nameLen = static_cast<uint32_t>(k.key.size());
    key.valueOff = k.length != 0 ? key.nameOff + key.nameLen + 1 : 0;
    key.valueLen = k.length;
    added.push_back(key);
    at += size;
  }
  uint32_t linkAt = 0;
  uint32_t target = 0;
  if (ai >= 0) appRecord = index.apps[static_cast<size_t>(ai)].record;
  ChainLink(file, ai, appRecord, firstKey, linkAt, target);

  uint64_t gen = RaiseCounter(file);
  file.journalCompleted = false;
  file.wrote = true;
  file.trace = ProfileFile::Trace{};
  const uint64_t oldSize = file.image.size();
  if (file.image.empty()) {
    // A new file gets its header alone first, so that a writer killed
    // during its first write leaves an empty profile, not a torn one.
    Bytes header = IniImageHeader(SIG_LAYOUT1, 0, HEADER_SIZE);
    if (!WriteAll(file.fd, header.data(), header.size(), 0)) {
      file.loaded = false;
      WriteLog(file, gen, kLogReload, oldSize);
      return PMERR_INI_WRITE_FAILED;
    }
    file.image = header;
    index = Index{};
    index.liveBytes = HEADER_SIZE;
    index.regularChecked = true;
  }
  if (!AppendAndLink(file, bytes, linkAt, target)) {
    file.loaded = false;  // what reached the file is read again next time
    WriteLog(file, gen, kLogReload, oldSize);
    AdvanceMtime(file);
    NoteStamp(file);
    return PMERR_INI_WRITE_FAILED;
  }
  IndexNewKeys(file, ai, appName, appRecord, added);
  file.trace.appRecord = appRecord;
  file.trace.keyRecord = firstKey;
  file.trace.linkAt = linkAt;
  file.trace.target = static_cast<uint32_t>(keys.size());
  WriteLog(file, gen, kLogPutKeys, oldSize);
  AdvanceMtime(file);
  NoteStamp(file);
  if (ai < 0) StartAppender(file);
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

void IniFileRelease(ProfileFile& file) {
  if (file.closed) return;
  // A file this process only read is left as it is, gaps and all.
  if (file.writable && file.wrote) {
    RangeLock lock(file.fd, F_WRLCK);
    if (lock.held()) {
      // Only a file that holds waste is packed; it is read afresh first,
      // since others may have written since. A pack rewrites every byte, so
      // the file is read whole before one even when nothing says it changed:
      // a program outside the profile interface may have rewritten it in
      // place, and its bytes are what gets packed, never this copy.
      ULONG rc = NO_ERROR;
      struct stat st {};
      // Appends alone, by this process only, leave nothing to pack.
      bool onlyAppended = file.appender.active && file.counter != nullptr && CounterNow(file) == file.seenGen &&
                          ::fstat(file.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == file.appender.size;
      if (onlyAppended) {
      } else if (Changed(file) || ::fstat(file.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != file.image.size() ||
          IniFileWaste(file) != 0)
        rc = Load(file, true);
      if (rc == NO_ERROR && IniFileWaste(file) != 0) {
        RaiseCounter(file);
        PackLocked(file);
        AdvanceMtime(file);
      }
      ::fsync(file.fd);
    }
  }
  file.closed = true;
  DetachCounter(file, true);
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  file.image.clear();
  file.index = Index{};
}

}  // namespace prf
