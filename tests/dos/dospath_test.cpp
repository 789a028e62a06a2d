// Drive map, path resolution, full names and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "tests/dos/dostest.h"

namespace {

using dostest::DriveTest;
using dostest::WriteText;

// Checks how drive paths become host paths and back, with the drive map, the current directory and
// the command line built on that. Tests make files below root_ with host calls, resolve drive
// names in another case or form, and compare with the spelling stored on the host. Two tests
// rewrite OS2_DRIVES before their first lookup, as the map they need differs from the fixture's.
// The wildcard test touches no drive and runs without the fixture.
class PathTest : public DriveTest {};

TEST_F(PathTest, LowerCaseLetterInMapAndPath) {
  ::setenv("OS2_DRIVES", ("c=" + root_).c_str(), 1);
  ::mkdir(Host("Sub").c_str(), 0755);
  WriteText(Host("Sub/File.Txt"), "x");
  std::string host;
  // The result must carry the names as stored, not as typed: a host that tells case apart would
  // not find SUB/FILE.TXT.
  ASSERT_EQ(PlatResolvePath("c:\\SUB\\FILE.TXT", host), NO_ERROR);
  EXPECT_EQ(host, Host("Sub/File.Txt"));
  ASSERT_EQ(PlatResolvePath("C:/sub/file.txt", host), NO_ERROR);
  EXPECT_EQ(host, Host("Sub/File.Txt"));
}

TEST_F(PathTest, ExactSpellingWinsOverFoldedMatch) {
  WriteText(Host("abc"), "lower");
  WriteText(Host("ABC"), "upper");
  WriteText(Host("Abc"), "mixed");
  std::string host;
  ASSERT_EQ(PlatResolvePath("C:\\Abc", host), NO_ERROR);
  EXPECT_EQ(host, Host("Abc"));
  // No file is spelled aBC, so ABC, Abc and abc all match once case is ignored. Capitals sort
  // before small letters in ASCII, which puts ABC first and makes the choice independent of the
  // order in which the directory lists its entries.
  ASSERT_EQ(PlatResolvePath("C:\\aBC", host), NO_ERROR);
  EXPECT_EQ(host, Host("ABC"));  // the first of the folded matches in byte order
}

TEST_F(PathTest, DotDotNeverClimbsAboveTheRoot) {
  WriteText(Host("top.ini"), "x");
  std::string host;
  // At the root there is nothing left to remove, so the surplus ".." components are dropped rather
  // than refused.
  ASSERT_EQ(PlatResolvePath("C:\\..\\..\\..\\TOP.INI", host), NO_ERROR);
  EXPECT_EQ(host, Host("top.ini"));
  std::string full;
  // The first ".." cancels a, the second is dropped at the root, and "." vanishes, which leaves b
  // and c. None of these directories exists; the full name is worked out from the text alone.
  ASSERT_EQ(DosQueryPathFullName("C:\\a\\..\\..\\b\\.\\c", full), NO_ERROR);
  EXPECT_EQ(full, "C:\\b\\c");
}

TEST_F(PathTest, SymlinkLoopAndEscapeAreCleanFailures) {
  ASSERT_EQ(::symlink("loop", Host("loop").c_str()), 0);
  ASSERT_EQ(::symlink("/etc", Host("out").c_str()), 0);
  FILESTATUS3 fs;
  // The loop has to end in an error both as a directory on the way and, below, as the last
  // component.
  EXPECT_EQ(DosQueryPathInfo("C:\\LOOP\\X", &fs), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosQueryPathInfo("C:\\loop", &fs), ERROR_PATH_NOT_FOUND);
  // A link that leaves the drive's directory does not lead out of it.
  EXPECT_EQ(DosQueryPathInfo("C:\\OUT\\passwd", &fs), ERROR_PATH_NOT_FOUND);
  HFILE hf;
  ULONG action;
  // Opening the link itself gives another code than asking for a file below it: access denied, not
  // path not found.
  EXPECT_EQ(DosOpen("C:\\out", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                    nullptr),
            ERROR_ACCESS_DENIED);
}

TEST_F(PathTest, DriveAnswersByMapState) {
  ::mkdir(Host("cd").c_str(), 0755);
  ::mkdir(Host("net").c_str(), 0755);
  ::setenv("OS2_DRIVES",
           ("C=" + root_ + ";D=" + Host("cd") + ",CDFS;N=" + Host("net") + ",LAN;A=,removable;F=" + root_ +
            "/missing")
               .c_str(),
           1);
  // The map gives C, D and N a directory that exists, F one that doesn't, and A none. A letter
  // without a usable directory is "not ready", while a digit is no drive letter and so an invalid
  // drive. On a working drive a missing parent is "path not found" and a missing last name "file
  // not found".
  struct Case {
    const char* path;
    APIRET rc;
  } cases[] = {
      {"Q:\\FILE", ERROR_NOT_READY},   // unmapped letter
      {"A:\\FILE", ERROR_NOT_READY},   // removable without media
      {"F:\\FILE", ERROR_NOT_READY},   // mapped directory that is absent
      {"1:\\FILE", ERROR_INVALID_DRIVE},
      {"\\\\SERVER\\SHARE\\X", ERROR_NOT_READY},
      {"C:\\NOSUCH\\X", ERROR_PATH_NOT_FOUND},
      {"C:\\NOSUCH", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    FILESTATUS3 fs;
    EXPECT_EQ(DosQueryPathInfo(c.path, &fs), c.rc) << c.path;
  }
  FSQBUFFER2 fsq;
  // The word after the comma in the map is the file system name reported, and LAN also makes the
  // drive a remote one. C has no such word and gets HPFS.
  ASSERT_EQ(DosQueryFSAttach("D:", 0, FSAIL_QUERYNAME, &fsq), NO_ERROR);
  EXPECT_EQ(fsq.szFSDName, "CDFS");
  ASSERT_EQ(DosQueryFSAttach("n:", 0, FSAIL_QUERYNAME, &fsq), NO_ERROR);
  EXPECT_EQ(fsq.szFSDName, "LAN");
  EXPECT_EQ(fsq.iType, FSAT_REMOTEDRV);
  ASSERT_EQ(DosQueryFSAttach("C:", 0, FSAIL_QUERYNAME, &fsq), NO_ERROR);
  EXPECT_EQ(fsq.szFSDName, "HPFS");  // ext4 or tmpfs below
  EXPECT_EQ(DosQueryFSAttach("Q:", 0, FSAIL_QUERYNAME, &fsq), ERROR_NOT_READY);
  EXPECT_EQ(DosQueryFSAttach("A:", 0, FSAIL_QUERYNAME, &fsq), ERROR_NOT_READY);

  HFILE hf;
  ULONG action;
  // The DASD flag opens the drive itself, so the path is a bare letter and colon. It works for C,
  // but not for the unmapped Q or the remote N.
  ULONG dasd = OPEN_FLAGS_DASD | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
  EXPECT_EQ(DosOpen("Q:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, dasd, nullptr), ERROR_NOT_READY);
  EXPECT_EQ(DosOpen("N:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, dasd, nullptr), 50u);
  ASSERT_EQ(DosOpen("C:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, dasd, nullptr), NO_ERROR);
  BIOSPARAMETERBLOCK bpb;
  BYTE parms[2] = {0, 2};
  ULONG cbParms = 2, cbData = sizeof bpb;
  ASSERT_EQ(DosDevIOCtl(hf, IOCTL_DISK, DSK_GETDEVICEPARAMS, parms, 2, &cbParms, &bpb, 72, &cbData), NO_ERROR);
  // The block is read as raw bytes, so the check covers the layout a caller sees and not just the
  // value of a member.
  const BYTE* raw = reinterpret_cast<const BYTE*>(&bpb);
  EXPECT_EQ(raw[33], 5);  // fixed disk, read at its offset
  EXPECT_EQ(cbData, 36u);
  EXPECT_EQ(DosClose(hf), NO_ERROR);

  ULONG drive = 0, map = 0;
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
  // Drives count from 1 for A, so C is 3. The map has bit 0 for A and so on: bits 0, 2, 3, 5, 13
  // and 25 are A, C, D, F, N and Z. A and F count although they are not ready, and Z is there
  // without an entry in OS2_DRIVES.
  EXPECT_EQ(drive, 3u);
  EXPECT_EQ(map, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 13) | (1u << 25));
}

TEST_F(PathTest, CurrentDirectoryIsADrivePath) {
  ::mkdir(Host("work").c_str(), 0755);
  ::mkdir(Host("work/deep").c_str(), 0755);
  ASSERT_EQ(DosSetCurrentDir("C:\\WORK\\DEEP"), NO_ERROR);
  std::string dir;
  // Drive 0 means the current one. The answer has no letter and no leading backslash, and shows
  // the stored lower-case names although the directory was set in capitals.
  ASSERT_EQ(DosQueryCurrentDir(0, dir), NO_ERROR);
  EXPECT_EQ(dir, "work\\deep");
  std::string full;
  ASSERT_EQ(DosQueryPathFullName("x.ini", full), NO_ERROR);
  EXPECT_EQ(full, "C:\\work\\deep\\x.ini");
  // Two of the three ".." use up work and deep; the third is dropped at the root.
  ASSERT_EQ(DosQueryPathFullName("..\\..\\..\\y", full), NO_ERROR);
  EXPECT_EQ(full, "C:\\y");
  ASSERT_EQ(DosQueryPathFullName("\\z", full), NO_ERROR);
  EXPECT_EQ(full, "C:\\z");
  // A letter without a backslash starts from that drive's current directory, not from its root.
  ASSERT_EQ(DosQueryPathFullName("C:rel", full), NO_ERROR);
  EXPECT_EQ(full, "C:\\work\\deep\\rel");
  EXPECT_EQ(PlatHostToDrivePath(Host("work/deep")), "C:\\work\\deep");
  // A host path outside the mapped directories comes out under Z:, which stands for the root of
  // the host.
  EXPECT_EQ(PlatHostToDrivePath("/usr/bin"), "Z:\\usr\\bin");
  EXPECT_EQ(PlatHostToDrivePath(root_), "C:\\");
}

TEST(Wildcards, Os2Matching) {
  // "*.*" takes names without a dot, and "OS2.*" takes plain OS2, but "*." takes only names
  // without an extension. A star may span dots, yet the pattern must reach the end of the name, so
  // "*.INI" refuses os2.ini.bak. In "A*B*C" the last C has to be found as well, which fails for
  // aXXbYY.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},   {"*.*", "a.b.c", true},     {"*.INI", "os2.ini", true},
      {"*.INI", "os2.ini.bak", false}, {"OS2.*", "OS2", true}, {"*.", "NOEXT", true},
      {"*.", "has.ext", false},  {"?.TXT", "c.txt", true},   {"?.TXT", "cc.txt", false},
      {"T12*.EA", "t1226001.ea", true}, {"A*B*C", "aXXbYYc", true}, {"A*B*C", "aXXbYY", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PlatWildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(PathTest, SplitPath) {
  // The four parts joined give the path back: the directory keeps its slashes and the extension
  // its dot. The extension starts at the last dot of the last component, so x.tar.gz splits into
  // x.tar and .gz, the dot in a.b is left alone, and a leading dot as in .profile starts none.
  struct Case {
    const char* path;
    const char *drive, *dir, *name, *ext;
  } cases[] = {
      {"C:\\OS2\\OS2.INI", "C:", "\\OS2\\", "OS2", ".INI"},
      {"C:OS2.INI", "C:", "", "OS2", ".INI"},
      {"\\a.b\\name", "", "\\a.b\\", "name", ""},
      {"dir/x.tar.gz", "", "dir/", "x.tar", ".gz"},
      {".profile", "", "", ".profile", ""},
      {"C:\\", "C:", "\\", "", ""},
  };
  for (const Case& c : cases) {
    std::string drive, dir, name, ext;
    PlatSplitPath(c.path, drive, dir, name, ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
}

TEST_F(PathTest, PathsCompareWithoutCaseAndForm) {
  WriteText(Host("OS2.INI"), "x");
  // A host path and a drive path for the same file must compare equal, so the two are not compared
  // as plain text.
  EXPECT_TRUE(PlatPathsEqual("c:\\os2.ini", (Host("OS2.INI")).c_str()));
  EXPECT_TRUE(PlatPathsEqual("C:\\OS2.INI", "c:/Os2.Ini"));
  EXPECT_FALSE(PlatPathsEqual("C:\\OS2.INI", "C:\\OS2SYS.INI"));
}

TEST_F(PathTest, CommandLineArgumentsInDriveForm) {
  WriteText(Host("USER.INI"), "x");
  std::string hostArg = Host("USER.INI");
  // A new file's name becomes its drive form too, so that the program asks
  // about creating it instead of taking it for a switch.
  std::string missing = Host("NOTHING.INI");
  std::string nowhere = Host("nodir/NEW.INI");
  // "/S" and "/EAVIEW" also read as absolute host paths, yet have to come through unchanged as
  // switches. Host paths below root_ turn into C: paths, whether the file exists or could be
  // created.
  const char* argv[] = {"veltrane", hostArg.c_str(), "/S", missing.c_str(), "C:\\X", "/EAVIEW", nowhere.c_str()};
  auto args = PlatDriveFormArgs(7, const_cast<char**>(argv));
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "veltrane");
  EXPECT_EQ(args[1], "C:\\USER.INI");
  EXPECT_EQ(args[2], "/S");
  EXPECT_EQ(args[3], "C:\\NOTHING.INI");
  EXPECT_EQ(args[4], "C:\\X");
  EXPECT_EQ(args[5], "/EAVIEW");
  EXPECT_EQ(args[6], nowhere);  // its directory is missing: no file can be made there
}

TEST_F(PathTest, CodePageNamesReachUtf8Files) {
  WriteText(Host("\xC3\xA4rger.txt"), "x");  // "ärger" in UTF-8
  std::string host;
  // 0x84 followed by R is not valid UTF-8, so this name cannot be confused with the UTF-8 spelling
  // tried next.
  ASSERT_EQ(PlatResolvePath("C:\\\x84RGER.TXT", host), NO_ERROR);  // 0x84 is "ä" in code page 850
  EXPECT_EQ(host, Host("\xC3\xA4rger.txt"));
  ASSERT_EQ(PlatResolvePath("C:\\\xC3\x84RGER.TXT", host), NO_ERROR);  // "Ä" in UTF-8 folds to it
  EXPECT_EQ(host, Host("\xC3\xA4rger.txt"));
}

// Host paths resolve as a walk of their components would, spelled names
// and links alike, and hand back the stat of the file they name when it
// is there and no link.
TEST_F(PathTest, HostPathsResolveAsTheWalkAndKnowTheirFile) {
  ::mkdir(Host("Dir").c_str(), 0755);
  WriteText(Host("Dir/File.ini"), "x");
  // One link has an absolute target and the other a relative one, and both stay inside the drive.
  ASSERT_EQ(::symlink(Host("Dir").c_str(), Host("ToDir").c_str()), 0);
  ASSERT_EQ(::symlink("File.ini", Host("Dir/Link.ini").c_str()), 0);
  struct stat file {};
  ASSERT_EQ(::stat(Host("Dir/File.ini").c_str(), &file), 0);
  struct Case {
    const char* what;
    std::string path;
    APIRET rc;
    // The stored spelling, with a link kept under its own name: ToDir/File.ini does not turn into
    // Dir/File.ini. Trailing dots, blanks and slashes are gone from it.
    std::string host;
    bool known;  // a stat is handed back: that of Dir/File.ini, or of Dir when the name is Dir
  };
  const Case cases[] = {
      {"as spelled", Host("Dir/File.ini"), NO_ERROR, Host("Dir/File.ini"), true},
      {"other case", Host("DIR/file.INI"), NO_ERROR, Host("Dir/File.ini"), true},
      {"through a linked directory", Host("ToDir/File.ini"), NO_ERROR, Host("ToDir/File.ini"), true},
      {"a link itself", Host("Dir/Link.ini"), NO_ERROR, Host("Dir/Link.ini"), false},
      {"missing", Host("Dir/None.ini"), NO_ERROR, Host("Dir/None.ini"), false},
      {"below a file", Host("Dir/File.ini/x"), ERROR_PATH_NOT_FOUND, "", false},
      {"below a missing directory", Host("Nowhere/File.ini"), ERROR_PATH_NOT_FOUND, "", false},
      {"with a dot and an empty component", Host("Dir/.//File.ini"), NO_ERROR, Host("Dir/File.ini"), true},
      {"back up and down", Host("Dir/../Dir/File.ini"), NO_ERROR, Host("Dir/File.ini"), true},
      {"trailing dot and blank", Host("Dir./File.ini "), NO_ERROR, Host("Dir/File.ini"), true},
      {"trailing slash", Host("Dir/"), NO_ERROR, Host("Dir"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string host;
    struct stat st {};
    // Starts true, so that the rows expecting false prove that the call writes it.
    bool known = true;
    ASSERT_EQ(PlatResolvePath(c.path.c_str(), host, &st, &known), c.rc);
    if (c.rc != NO_ERROR) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(known, c.known);
    if (c.known) {
      struct stat named {};
      ASSERT_EQ(::stat(c.host.c_str(), &named), 0);
      // Inode and device together identify a file, so this shows that the stat belongs to the file
      // named and not to another one met on the way.
      EXPECT_EQ(st.st_ino, named.st_ino);
      EXPECT_EQ(st.st_dev, named.st_dev);
      if (c.host != Host("Dir")) {
        EXPECT_EQ(st.st_ino, file.st_ino);
      }
    }
    std::string plain;
    // The short form, without stat and flag, must reach the same host path.
    ASSERT_EQ(PlatResolvePath(c.path.c_str(), plain), NO_ERROR);
    EXPECT_EQ(plain, host);
    PlatResolved walked;  // with the drive form, as other callers ask
    ASSERT_EQ(PlatResolve(c.path.c_str(), walked), NO_ERROR);
    EXPECT_EQ(walked.host, host);
    // A link counts as existing although no stat is handed back for it, so exists is true in one
    // more case than known.
    EXPECT_EQ(walked.exists, c.known || c.host == Host("Dir/Link.ini"));
  }
}

}  // namespace
