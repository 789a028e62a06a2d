// The file side of the profile engine: the descriptor and its locks, the
// whole read of a profile, the writes and cuts a profile write is made of,
// and the shared counter and change log through which every process
// notices the writes of the others. The order of a write's steps is in
// prfwrite.cpp.
#include "platform/prf/prffile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

}  // namespace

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

bool WriteField(int fd, uint32_t at, uint32_t value) {
  uint8_t field[4];
  Put32(field, value);
  return WriteAll(fd, field, 4, at);
}

bool Truncate(int fd, uint64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

bool SyncData(int fd) { return ::fdatasync(fd) == 0; }

namespace {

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
  bool hasGeneration = false;
  uint64_t generation = 0;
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
    if (kept.fd < 0 || kept.dev != file.dev || kept.ino != file.ino || kept.hasGeneration != file.hasGeneration ||
        kept.generation != file.generation)
      continue;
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
  slot->hasGeneration = file.hasGeneration;
  slot->generation = file.generation;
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
  // With the inode's generation in the name, a file made under the inode
  // number of one removed never meets the counter that one's holders may
  // still keep.
  char name[96];
  if (file.hasGeneration) {
    std::snprintf(name, sizeof name, "/%s%llx-%llx-%llx", kCounterPrefix, static_cast<unsigned long long>(file.dev),
                  static_cast<unsigned long long>(file.ino), static_cast<unsigned long long>(file.generation));
  } else {
    std::snprintf(name, sizeof name, "/%s%llx-%llx", kCounterPrefix, static_cast<unsigned long long>(file.dev),
                  static_cast<unsigned long long>(file.ino));
  }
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
    // The last holder may have removed the object between our open and our
    // lock: then it has no name left (its link count is 0) and the name,
    // if anyone made it again, is another object.
    struct stat mine {};
    if (::fstat(fd, &mine) != 0 || mine.st_nlink == 0) {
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

}  // namespace

// Raised before a writer touches the file, so that a writer that dies
// half-way still makes every other process read the file again.
uint64_t RaiseCounter(ProfileFile& file) {
  if (file.counter == nullptr || !file.counterWritable) return 0;
  return file.counter->fetch_add(1, std::memory_order_acq_rel) + 1;
}

namespace {

// Lets go of the file's counter: kept for the file's next open when
// `keep`, otherwise given up.
void DetachCounter(ProfileFile& file, bool keep) {
  if (file.counter == nullptr) return;
  if (!keep || !KeepCounter(file)) DropCounter(file.shmFd, static_cast<void*>(file.counter), file.shmName.c_str(), file.shmOwner);
  file.counter = nullptr;
  file.shmFd = -1;
}

}  // namespace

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

namespace {

std::atomic<uint64_t> gWholeReads{0};

}  // namespace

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
namespace {

constexpr size_t kLogOffset = 64;
constexpr uint64_t kLogEntries = (kCounterBytes - kLogOffset) / sizeof(ChangeLogEntry);

ChangeLogEntry* LogSlot(const ProfileFile& file, uint64_t gen) {
  auto* base = reinterpret_cast<ChangeLogEntry*>(reinterpret_cast<char*>(file.counter) + kLogOffset);
  return base + gen % kLogEntries;
}

}  // namespace

void WriteLog(ProfileFile& file, uint64_t gen, const LoggedWrite& w) {
  if (gen == 0 || file.counter == nullptr || !file.counterWritable) return;
  ChangeLogEntry* e = LogSlot(file, gen);
  e->gen.store(0, std::memory_order_release);
  e->op = w.op;
  e->appRecord = w.appRecord;
  e->keyRecord = w.keyRecord;
  e->linkAt = w.linkAt;
  e->target = w.target;
  e->oldSize = w.oldSize;
  e->newSize = w.newSize;
  e->sizeField = w.sizeField;
  e->gen.store(gen, std::memory_order_release);
}

bool ReadLog(const ProfileFile& file, std::vector<LoggedWrite>& writes) {
  writes.clear();
  if (file.counter == nullptr) return false;
  const uint64_t now = CounterNow(file);
  if (now <= file.seenGen || now - file.seenGen > kLogEntries) return false;
  writes.reserve(static_cast<size_t>(now - file.seenGen));
  for (uint64_t gen = file.seenGen + 1; gen <= now; ++gen) {
    const ChangeLogEntry* e = LogSlot(file, gen);
    if (e->gen.load(std::memory_order_acquire) != gen) return false;
    LoggedWrite w{e->op, e->appRecord, e->keyRecord, e->linkAt, e->target, e->sizeField, e->oldSize, e->newSize};
    // An entry rewritten while it was read belongs to a later write.
    if (e->gen.load(std::memory_order_acquire) != gen) return false;
    writes.push_back(w);
  }
  return true;
}

// Whether the file's name still names the file this process holds. A
// file another program replaced by a rename is gone for everyone else: a
// write into it would be lost, so it is refused.
bool StillNamed(const ProfileFile& file) {
  struct stat st {};
  return ::stat(file.hostPath.c_str(), &st) == 0 && st.st_dev == file.dev && st.st_ino == file.ino;
}

bool FileLength(const ProfileFile& file, uint64_t& length) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return false;
  length = static_cast<uint64_t>(st.st_size);
  return true;
}

namespace {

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
  // The request is declared with a long; file systems answer an int.
  long generation = 0;
  file->hasGeneration = ::ioctl(file->fd, FS_IOC_GETVERSION, &generation) == 0;
  file->generation = file->hasGeneration ? static_cast<uint64_t>(generation) : 0;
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
