// Files: open flags, attributes, share modes, faults, copy, move,
// directories and searches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dosfault.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosshare.h"
#include "tests/dos/dostest.h"

namespace {

using dostest::DriveTest;
using dostest::ReadText;
using dostest::WriteText;

// Drives the Dos* file calls on drive C:, which maps to a host directory, and checks both the
// return codes and what is left on the host. Tests put files in place with host calls through
// Host(), act on them through drive paths whose case often differs, then look at the result from
// either side. Share modes are tried within one process, across a fork and against a bare host
// descriptor. Injected faults outlive the call that set them, so the fixture clears them after a
// test. FindAll runs a whole search and returns the names in the order they came, which the search
// test compares as a list.
constexpr ULONG kOpenOrCreate = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW;

class FileTest : public DriveTest {
 protected:
  // Faults are cleared before the base teardown, so that one set by a test, even a test that
  // stopped at a failed ASSERT, is not left for the next.
  void TearDown() override {
    PlatFaultClear(nullptr);
    DriveTest::TearDown();
  }
  // Opens with size 0, normal attributes and no extended attributes. DosOpen gets a local action
  // word, so a caller that doesn't care can leave the pointer out. The word is copied out on
  // failure too, and is 0 then unless DosOpen stored something in it.
  APIRET Open(const char* path, HFILE& hf, ULONG flags, ULONG mode, ULONG* action = nullptr) {
    ULONG a = 0;
    APIRET rc = DosOpen(path, &hf, &a, 0, FILE_NORMAL, flags, mode, nullptr);
    if (action) *action = a;
    return rc;
  }
};

TEST_F(FileTest, OpenFlagsAndActions) {
  WriteText(Host("have.txt"), "12345");
  // The rows run in order on the same files. HAVE.TXT must still be there for the rows that fail
  // or open it, and the replace row then empties it, which the check after the loop relies on.
  struct Case {
    const char* path;
    ULONG flags;
    APIRET rc;
    // Compared only when the open succeeds; the 0 in the failing rows is never looked at.
    ULONG action;
  } cases[] = {
      {"C:\\MISSING.TXT", OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, ERROR_OPEN_FAILED, 0},
      {"C:\\HAVE.TXT", OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, ERROR_OPEN_FAILED, 0},
      {"C:\\HAVE.TXT", OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, NO_ERROR, FILE_EXISTED},
      {"C:\\NEW.TXT", kOpenOrCreate, NO_ERROR, FILE_CREATED},
      {"C:\\HAVE.TXT", OPEN_ACTION_REPLACE_IF_EXISTS, NO_ERROR, FILE_TRUNCATED},
      {"C:\\NODIR\\X.TXT", kOpenOrCreate, ERROR_PATH_NOT_FOUND, 0},
      {"C:\\", kOpenOrCreate, ERROR_ACCESS_DENIED, 0},
  };
  for (const Case& c : cases) {
    HFILE hf = -1;
    ULONG action = 0;
    ASSERT_EQ(Open(c.path, hf, c.flags, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, &action), c.rc) << c.path;
    if (c.rc == NO_ERROR) {
      EXPECT_EQ(action, c.action) << c.path;
      EXPECT_EQ(DosClose(hf), NO_ERROR);
    }
  }
  EXPECT_EQ(ReadText(Host("have.txt")), "");  // replaced
  // A new file takes its name as spelled in the call, so on a host that tells case apart it is
  // NEW.TXT and not new.txt.
  EXPECT_EQ(::access(Host("NEW.TXT").c_str(), F_OK), 0);
}

TEST_F(FileTest, ReadWriteSeek) {
  HFILE hf;
  ASSERT_EQ(Open("C:\\DATA.BIN", hf, kOpenOrCreate, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE), NO_ERROR);
  ULONG n = 0;
  ASSERT_EQ(DosWrite(hf, "abcdef", 6, &n), NO_ERROR);
  EXPECT_EQ(n, 6u);
  ULONG pos = 0;
  // Two back from the end of six bytes is position 4. The read of 8 then finds only "ef" and still
  // succeeds: the end of the file shows in the count of 2, not in the return code.
  ASSERT_EQ(DosSetFilePtr(hf, -2, FILE_END, &pos), NO_ERROR);
  EXPECT_EQ(pos, 4u);
  char buf[8] = {};
  ASSERT_EQ(DosRead(hf, buf, 8, &n), NO_ERROR);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(DosSetFilePtr(hf, -1, FILE_BEGIN, &pos), ERROR_NEGATIVE_SEEK);
  // The pointer stands at 6 after the read, so 100 back would be -94. A target below zero is
  // refused from the current position just as from the start.
  EXPECT_EQ(DosSetFilePtr(hf, -100, FILE_CURRENT, &pos), ERROR_NEGATIVE_SEEK);
  ASSERT_EQ(DosSetFileSize(hf, 3), NO_ERROR);
  FILESTATUS3 fs;
  ASSERT_EQ(DosQueryFileInfo(hf, &fs), NO_ERROR);
  EXPECT_EQ(fs.cbFile, 3u);
  EXPECT_EQ(DosClose(hf), NO_ERROR);
  // The first close retires the handle, so a second close of the same number has to be refused.
  EXPECT_EQ(DosClose(hf), ERROR_INVALID_HANDLE);

  // The access asked for holds, whatever the descriptor below allows.
  ASSERT_EQ(Open("C:\\DATA.BIN", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  EXPECT_EQ(DosRead(hf, buf, 1, &n), ERROR_ACCESS_DENIED);
  DosClose(hf);
  ASSERT_EQ(Open("C:\\DATA.BIN", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  EXPECT_EQ(DosWrite(hf, "x", 1, &n), ERROR_ACCESS_DENIED);
  DosClose(hf);
}

TEST_F(FileTest, AttributesAreStoredAndReadOnlyIsWritePermission) {
  WriteText(Host("a.ini"), "x");
  FILESTATUS3 fs;
  ASSERT_EQ(DosQueryPathInfo("C:\\A.INI", &fs), NO_ERROR);
  EXPECT_EQ(fs.attrFile, FILE_NORMAL);
  EXPECT_EQ(fs.cbFile, 1u);
  fs.attrFile = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
  ASSERT_EQ(DosSetPathInfo("C:\\A.INI", &fs, DSPI_WRTTHRU), NO_ERROR);
  FILESTATUS3 back;
  // Asked for in another case than the one it was set with: the attributes belong to the file, not
  // to the spelling of its path.
  ASSERT_EQ(DosQueryPathInfo("c:\\a.ini", &back), NO_ERROR);
  EXPECT_EQ(back.attrFile, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
  struct stat st {};
  ASSERT_EQ(::stat(Host("a.ini").c_str(), &st), 0);
  // 0222 is the write bit for owner, group and others. Read-only has to take away all three.
  EXPECT_EQ(st.st_mode & 0222, 0u);

  // Read-only holds even for a user the host would let write.
  HFILE hf;
  EXPECT_EQ(Open("C:\\A.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE),
            ERROR_ACCESS_DENIED);
  // A POSIX host decides a removal by the permissions of the directory, not of the file, so this
  // refusal has to come from the read-only attribute.
  EXPECT_EQ(DosDelete("C:\\A.INI"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(Open("C:\\A.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  DosClose(hf);

  // Setting normal must drop the four attributes and give the write permission back, or the delete
  // below would still be refused.
  back.attrFile = FILE_NORMAL;
  ASSERT_EQ(DosSetPathInfo("C:\\A.INI", &back, DSPI_WRTTHRU), NO_ERROR);
  ASSERT_EQ(DosQueryPathInfo("C:\\A.INI", &back), NO_ERROR);
  EXPECT_EQ(back.attrFile, FILE_NORMAL);
  EXPECT_EQ(DosDelete("C:\\A.INI"), NO_ERROR);

  // Nobody set an attribute on this file; the leading dot in its name is enough to report it as
  // hidden.
  WriteText(Host(".hidden"), "x");
  ASSERT_EQ(DosQueryPathInfo("C:\\.hidden", &back), NO_ERROR);
  EXPECT_EQ(back.attrFile, FILE_HIDDEN);
}

// Second open against a first one, in the same process (each open is its
// own description).
TEST_F(FileTest, ShareModeTable) {
  WriteText(Host("s.ini"), "x");
  const ULONG R = OPEN_ACCESS_READONLY, W = OPEN_ACCESS_WRITEONLY, RW = OPEN_ACCESS_READWRITE;
  const ULONG DN = OPEN_SHARE_DENYNONE, DW = OPEN_SHARE_DENYWRITE, DR = OPEN_SHARE_DENYREAD,
              DRW = OPEN_SHARE_DENYREADWRITE;
  // Two opens clash when the deny mode of either covers the access of the other, so both
  // directions count. R|DW then W|DN fails because the first denies writing. RW|DN then R|DW fails
  // because the second would deny what the first already has. W|DR then W|DN passes, since the
  // only thing denied is reading and neither side reads.
  struct Case {
    ULONG first, second;
    APIRET rc;
  } cases[] = {
      {R | DN, RW | DN, NO_ERROR},
      {R | DW, R | DN, NO_ERROR},
      {R | DW, W | DN, ERROR_SHARING_VIOLATION},
      {RW | DN, R | DW, ERROR_SHARING_VIOLATION},
      {R | DR, R | DN, ERROR_SHARING_VIOLATION},
      {W | DR, W | DN, NO_ERROR},
      {R | DRW, R | DN, ERROR_SHARING_VIOLATION},
      {R | DN, R | DRW, ERROR_SHARING_VIOLATION},
      {R | DW, R | DW, NO_ERROR},
  };
  for (const Case& c : cases) {
    HFILE a, b;
    ASSERT_EQ(Open("C:\\S.INI", a, OPEN_ACTION_OPEN_IF_EXISTS, c.first), NO_ERROR);
    APIRET rc = Open("C:\\S.INI", b, OPEN_ACTION_OPEN_IF_EXISTS, c.second);
    EXPECT_EQ(rc, c.rc) << std::hex << c.first << " then " << c.second;
    // b holds a handle only after a successful open. Both handles must be closed before the next
    // row, or their share modes would count against it.
    if (rc == NO_ERROR) DosClose(b);
    DosClose(a);
  }
  // A replace never cuts a file that another opener denies writing.
  HFILE a, b;
  // Gives the file a known text again, so that a replace which truncates before it checks the
  // share mode would show.
  WriteText(Host("s.ini"), "keep");
  ASSERT_EQ(Open("C:\\S.INI", a, OPEN_ACTION_OPEN_IF_EXISTS, R | DW), NO_ERROR);
  EXPECT_EQ(Open("C:\\S.INI", b, OPEN_ACTION_REPLACE_IF_EXISTS, RW | DN), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadText(Host("s.ini")), "keep");
  // A delete counts as a clash with the open handle as well. The same call succeeds once a is
  // closed, so the handle is the reason.
  EXPECT_EQ(DosDelete("C:\\S.INI"), ERROR_SHARING_VIOLATION);
  DosClose(a);
  EXPECT_EQ(DosDelete("C:\\S.INI"), NO_ERROR);
}

TEST_F(FileTest, ShareModeHoldsAcrossProcesses) {
  WriteText(Host("held.ini"), "x");
  // Two pipes put the processes in step: the child writes to ready once its open is done, then
  // blocks on release until the parent has made its checks.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child makes no assertions. It sends its result as one byte and leaves by _exit, so it
  // neither runs the rest of the test program nor flushes buffers copied from the parent. It
  // doesn't close its handle: the end of the process has to drop the hold.
  if (pid == 0) {
    HFILE hf;
    ULONG action;
    APIRET rc = DosOpen("C:\\HELD.INI", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr);
    char c = rc == NO_ERROR ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its open, so the checks below cannot run before the hold is
  // there.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  HFILE hf;
  EXPECT_EQ(Open("C:\\HELD.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE),
            ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosDelete("C:\\HELD.INI"), ERROR_SHARING_VIOLATION);
  // The probe takes a host path and answers for the access and share mode given, without a handle
  // to close afterwards.
  EXPECT_EQ(PlatShareProbe(Host("held.ini"), OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE), ERROR_SHARING_VIOLATION);
  // The child denies writing only, so a reader that denies nothing gets in beside it.
  ASSERT_EQ(Open("C:\\HELD.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  DosClose(hf);
  (void)!::write(release[1], "x", 1);
  // The byte on release only wakes the child. Its hold is sure to be gone once waitpid has seen it
  // exit, so the read-write open must come after that.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(Open("C:\\HELD.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE), NO_ERROR);
  DosClose(hf);
  EXPECT_EQ(DosDelete("C:\\HELD.INI"), NO_ERROR);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(FileTest, EngineHoldDeniesDosOpenWriters) {
  WriteText(Host("os2.ini"), "x");
  // A plain host open declares no share mode; the hold begins with PlatShareAcquire on the
  // descriptor.
  int fd = ::open(Host("os2.ini").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(PlatShareAcquire(fd, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE), NO_ERROR);
  HFILE hf;
  EXPECT_EQ(Open("C:\\OS2.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE),
            ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(PlatShareIsHeld(Host("os2.ini")));
  // A second holder of the same kind (another profile handle) is welcome.
  int fd2 = ::open(Host("os2.ini").c_str(), O_RDWR);
  EXPECT_EQ(PlatShareAcquire(fd2, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE), NO_ERROR);
  ::close(fd2);
  // The release alone must end the hold. fd stays open until the end of the test, so the writer's
  // success below is not owed to a close.
  PlatShareRelease(fd);
  EXPECT_FALSE(PlatShareIsHeld(Host("os2.ini")));
  ASSERT_EQ(Open("C:\\OS2.INI", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  DosClose(hf);
  ::close(fd);
}

TEST_F(FileTest, InjectedFaults) {
  WriteText(Host("f.ini"), "x");
  ::mkdir(Host("dir").c_str(), 0755);
  WriteText(Host("dir/g.ini"), "x");
  // The three faults cover a single file, a directory by wildcard and a file that doesn't exist
  // yet.
  PlatFaultSet("C:\\F.INI", PlatFault::SharingViolation);
  PlatFaultSet("C:\\DIR\\*", PlatFault::AccessDenied);
  PlatFaultSet("C:\\FULL.BIN", PlatFault::DiskFull);
  HFILE hf;
  // The fault was set on the upper-case drive path, yet has to strike for the lower-case one here
  // and for the host path in the delete below.
  EXPECT_EQ(Open("c:\\f.ini", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
            ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosDelete(Host("f.ini").c_str()), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosDelete("C:\\DIR\\G.INI"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(Open("C:\\FULL.BIN", hf, kOpenOrCreate, OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE), NO_ERROR);
  // Starts at 1 so that the 0 checked below must have been written by the failing call. The full
  // disk strikes at the write; creating the file still works.
  ULONG n = 1;
  EXPECT_EQ(DosWrite(hf, "x", 1, &n), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  DosClose(hf);
  // Lifts the fault for this path alone, and the same delete that failed above goes through.
  PlatFaultClear("C:\\F.INI");
  EXPECT_EQ(DosDelete("C:\\F.INI"), NO_ERROR);
}

TEST_F(FileTest, CopyMoveAndDirectories) {
  WriteText(Host("src.ini"), "source");
  WriteText(Host("dst.ini"), "old");
  // With no options a copy refuses a target that exists; DCPY_EXISTING is what allows replacing
  // it.
  EXPECT_EQ(DosCopy("C:\\SRC.INI", "C:\\DST.INI", 0), ERROR_ACCESS_DENIED);
  ASSERT_EQ(DosCopy("C:\\SRC.INI", "C:\\DST.INI", DCPY_EXISTING), NO_ERROR);
  EXPECT_EQ(ReadText(Host("dst.ini")), "source");
  EXPECT_EQ(DosCopy("C:\\NONE.INI", "C:\\X.INI", 0), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(DosCreateDir("C:\\SAVE", nullptr), NO_ERROR);
  EXPECT_EQ(DosCreateDir("c:\\save", nullptr), ERROR_ACCESS_DENIED);
  // A missing parent is not created on the way; it makes the path invalid.
  EXPECT_EQ(DosCreateDir("C:\\NO\\SUB", nullptr), ERROR_PATH_NOT_FOUND);
  ASSERT_EQ(DosCopy("C:\\SRC.INI", "C:\\SAVE", 0), NO_ERROR);  // into the directory
  // SAVE was new and took the spelling of the call, while the copied file keeps the name stored
  // for its source: src.ini, although the call said SRC.INI.
  EXPECT_EQ(ReadText(Host("SAVE/src.ini")), "source");

  ASSERT_EQ(DosMove("C:\\SAVE\\SRC.INI", "C:\\SAVE\\MOVED.INI"), NO_ERROR);
  EXPECT_EQ(ReadText(Host("SAVE/MOVED.INI")), "source");
  // A move onto another file that exists is refused, and MOVED.INI stays where it was for the next
  // step.
  EXPECT_EQ(DosMove("C:\\SAVE\\MOVED.INI", "C:\\DST.INI"), ERROR_ACCESS_DENIED);
  // The new name matches the source itself when case is ignored, so the check for an existing
  // target must not refuse it.
  ASSERT_EQ(DosMove("C:\\SAVE\\moved.ini", "C:\\SAVE\\Moved.Ini"), NO_ERROR);  // a change of case
  EXPECT_EQ(ReadText(Host("SAVE/Moved.Ini")), "source");

  EXPECT_EQ(DosDeleteDir("C:\\SAVE"), ERROR_DIR_NOT_EMPTY);
  // Moves the process into SAVE, so the bare name in the delete resolves there. The directory has
  // to be empty before the next attempt, so that being the current directory is the one reason
  // left to refuse it.
  ASSERT_EQ(::chdir(Host("SAVE").c_str()), 0);
  ASSERT_EQ(DosDelete("Moved.Ini"), NO_ERROR);
  EXPECT_EQ(DosDeleteDir("C:\\SAVE"), ERROR_CURRENT_DIRECTORY);
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  EXPECT_EQ(DosDeleteDir("C:\\SAVE"), NO_ERROR);
  EXPECT_EQ(DosDeleteDir("C:\\SAVE"), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, CStreamsOnDrivePaths) {
  std::FILE* f = PlatFopen("C:\\LOG.TXT", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("line 1\n", f);
  std::fclose(f);
  f = PlatFopen("c:\\log.txt", "a");
  ASSERT_NE(f, nullptr);
  std::fputs("line 2\n", f);
  std::fclose(f);
  EXPECT_EQ(ReadText(Host("LOG.TXT")), "line 1\nline 2\n");

  // Zeroed first, so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_EQ(PlatFopen("C:\\NONE.TXT", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  FILESTATUS3 fs;
  // The set call takes the whole record, so it is filled from the file first and only the
  // attribute is changed.
  ASSERT_EQ(DosQueryPathInfo("C:\\LOG.TXT", &fs), NO_ERROR);
  fs.attrFile = FILE_READONLY;
  ASSERT_EQ(DosSetPathInfo("C:\\LOG.TXT", &fs, 0), NO_ERROR);
  errno = 0;
  EXPECT_EQ(PlatFopen("C:\\LOG.TXT", "w"), nullptr);
  EXPECT_EQ(errno, EACCES);
  // The refused "w" must not have truncated the file before it failed.
  EXPECT_EQ(ReadText(Host("LOG.TXT")), "line 1\nline 2\n");
  EXPECT_EQ(PlatRemove("C:\\LOG.TXT"), -1);
  EXPECT_EQ(errno, EACCES);
  fs.attrFile = FILE_NORMAL;
  ASSERT_EQ(DosSetPathInfo("C:\\LOG.TXT", &fs, 0), NO_ERROR);

  HFILE hf;
  // C streams obey share modes too: against a handle that denies writing, "a" is refused and "r"
  // is let in.
  ASSERT_EQ(Open("C:\\LOG.TXT", hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE), NO_ERROR);
  errno = 0;
  EXPECT_EQ(PlatFopen("C:\\LOG.TXT", "a"), nullptr);
  EXPECT_EQ(errno, EACCES);
  f = PlatFopen("C:\\LOG.TXT", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  DosClose(hf);
  EXPECT_EQ(PlatRemove("C:\\LOG.TXT"), 0);
  EXPECT_EQ(PlatRemove("C:\\LOG.TXT"), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Collects the names one at a time, as count is 1. If the first call fails, the list is empty and
// no close follows, since no search was opened; first, when given, receives that code. Any code
// but NO_ERROR ends the loop.
std::vector<std::string> FindAll(const char* spec, ULONG mask, APIRET* first = nullptr) {
  std::vector<std::string> names;
  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  APIRET rc = DosFindFirst(spec, &h, mask, &buf, &count);
  if (first) *first = rc;
  if (rc != NO_ERROR) return names;
  do {
    names.push_back(buf.achName);
  } while (DosFindNext(h, &buf, &count) == NO_ERROR);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
  return names;
}

using Names = std::vector<std::string>;

TEST_F(FileTest, SearchesWithMasksAndOrder) {
  ::mkdir(Host("d").c_str(), 0755);
  ::mkdir(Host("d/Sub").c_str(), 0755);
  ::mkdir(Host("d/.git").c_str(), 0755);
  WriteText(Host("d/b.INI"), "1");
  WriteText(Host("d/A.ini"), "22");
  WriteText(Host("d/c.txt"), "333");
  WriteText(Host("d/hid.ini"), "x");
  WriteText(Host("d/sys.ini"), "x");
  // linkdir leads to a directory, linkfile to a file, and self to itself, so it never resolves.
  // The lists below show linkfile among the files and leave out the other two.
  ASSERT_EQ(::symlink("Sub", Host("d/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink("c.txt", Host("d/linkfile").c_str()), 0);
  ASSERT_EQ(::symlink("self", Host("d/self").c_str()), 0);
  FILESTATUS3 fs;
  ASSERT_EQ(DosQueryPathInfo("C:\\D\\HID.INI", &fs), NO_ERROR);
  fs.attrFile = FILE_HIDDEN;
  ASSERT_EQ(DosSetPathInfo("C:\\D\\HID.INI", &fs, 0), NO_ERROR);
  fs.attrFile = FILE_SYSTEM;
  ASSERT_EQ(DosSetPathInfo("C:\\D\\SYS.INI", &fs, 0), NO_ERROR);

  EXPECT_EQ(FindAll("C:\\D\\*.*", FILE_NORMAL), (Names{"A.ini", "b.INI", "c.txt", "linkfile"}));
  // Hidden and system in the mask add such files to the normal ones; they don't filter.
  // MUST_HAVE_DIRECTORY below does filter, and drops the plain files.
  EXPECT_EQ(FindAll("C:\\D\\*.INI", FILE_HIDDEN | FILE_SYSTEM), (Names{"A.ini", "b.INI", "hid.ini", "sys.ini"}));
  EXPECT_EQ(FindAll("C:\\D\\*.*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY), (Names{".", "..", "Sub"}));
  EXPECT_EQ(FindAll("C:\\D\\*.*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN), (Names{".", "..", ".git", "Sub"}));
  EXPECT_EQ(FindAll("C:\\D\\?.TXT", FILE_NORMAL), (Names{"c.txt"}));
  EXPECT_EQ(FindAll("c:\\d\\a.ini", FILE_NORMAL), (Names{"A.ini"}));
  EXPECT_EQ(FindAll("C:\\*.*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY), (Names{"d"}));  // no dots at a root

  APIRET rc = 0;
  // A directory that is there but has no match gives "no more files"; a directory that is missing
  // gives "path not found".
  FindAll("C:\\D\\*.XYZ", FILE_NORMAL, &rc);
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  FindAll("C:\\NODIR\\*.*", FILE_NORMAL, &rc);
  EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosFindClose(12345), ERROR_INVALID_HANDLE);

  HDIR h = HDIR_CREATE;
  FILEFINDBUF3 buf;
  ULONG count = 1;
  ASSERT_EQ(DosFindFirst("C:\\D\\C.TXT", &h, FILE_NORMAL, &buf, &count), NO_ERROR);
  EXPECT_EQ(buf.cbFile, 3u);
  EXPECT_EQ(buf.attrFile, FILE_NORMAL);
  // The year counts from 1980, so a value above 40 means the file is dated after 2020.
  EXPECT_GT(buf.fdateLastWrite.year, 40);
  // Running out of entries doesn't end the search; the handle stays valid and must still be
  // closed.
  EXPECT_EQ(DosFindNext(h, &buf, &count), ERROR_NO_MORE_FILES);
  EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

}  // namespace
