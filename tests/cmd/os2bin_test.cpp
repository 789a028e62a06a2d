// ZIP.EXE, UNZIP.EXE and ATTRIB.EXE: OS/2 names, attributes and EAs
// through ordinary ZIP archives, and archives that are damaged.
#include <zip.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "os2bin/os2zip.h"
#include "platform/dos/dosfile.h"
#include "tests/cmd/cmdtest_support.h"

namespace {

using cmdtest::AsciiEa;
using cmdtest::Exists;
using cmdtest::ReadText;
using cmdtest::WriteText;

// Runs the archive programs on small trees and checks the results by other means: libzip lists the
// members, and Take reads bytes, EAs and attributes of a path before and after a round trip. SetEa
// and SetAttr prepare what an ordinary file copy would lose. WriteArchive makes archives that
// ZIP.EXE did not write, some with names that climb out of the target. Dos calls take drive paths,
// libzip and the file helpers host paths, and HostOf leads from one to the other. The last two
// tests need no drives and call the EA and name functions directly.
class ArchiveTest : public cmdtest::CmdTest {
 protected:
  // Runs one stand-in program through the command processor.
  PlatCmdResult Run(const std::string& program, const std::string& args, const std::string& keys = {}) {
    // The outer quotes enclose program and arguments together, so args may hold quoted names of
    // its own.
    return PlatCmdTestRun("/C \"\"" + StandIn(program) + "\" " + args + "\"", keys);
  }
  void SetEa(const std::string& path, const std::string& name, const std::vector<BYTE>& value, BYTE flag = 0) {
    FEA fea;
    fea.fEA = flag;
    fea.szName = name;
    fea.value = value;
    ASSERT_EQ(DosSetPathEA(path.c_str(), fea, TRUE), NO_ERROR) << path;
  }
  void SetAttr(const std::string& path, ULONG attr) {
    FILESTATUS3 st{};
    st.attrFile = attr;
    ASSERT_EQ(DosSetPathInfo(path.c_str(), &st, 0), NO_ERROR) << path;
  }
  ULONG Attr(const std::string& path) {
    FILESTATUS3 st{};
    // EXPECT rather than ASSERT, since a gtest ASSERT can only stand in a function that returns
    // void.
    EXPECT_EQ(DosQueryPathInfo(path.c_str(), &st), NO_ERROR) << path;
    return st.attrFile;
  }
  std::vector<std::string> Members(const std::string& host) {
    std::vector<std::string> names;
    int err = 0;
    // An archive that cannot be opened gives an empty list, just like one without members. The
    // names keep the archive's order, which the update test relies on.
    zip_t* za = zip_open(host.c_str(), ZIP_RDONLY, &err);
    if (za == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
      names.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    zip_discard(za);
    return names;
  }
  // The desktop tree of the round trip: folders with EAs, hidden and
  // system files, a read-only one, and an EA too large for ext4's
  // attribute space.
  void BuildDesktop() {
    WriteText(C("DESKTOP/Readme.txt"), "plain text\n");
    // The length 5 is needed because the literal holds a zero byte; without it the string would
    // end after "MZ\x90".
    WriteText(C("DESKTOP/Programs/Tool.EXE"), std::string("MZ\x90\0\3", 5) + std::string(3000, '\xAB'));
    WriteText(C("DESKTOP/Programs/WP ROOT. SF"), std::string(600, '\0'));
    WriteText(C("DESKTOP/Nowhere/Deep/Locked.dat"), "locked");
    SetEa("C:\\DESKTOP", ".LONGNAME", AsciiEa("Desktop"));
    // This EA has both a large value and a flag other than 0, so the round trip must carry the
    // two.
    SetEa("C:\\DESKTOP\\Programs", ".ICON", std::vector<BYTE>(9000, 0x5A), 0x80);
    SetEa("C:\\DESKTOP\\Readme.txt", ".COMMENTS", AsciiEa("first"));
    SetEa("C:\\DESKTOP\\Readme.txt", ".SUBJECT", AsciiEa("second"));
    // Attributes are set last, because a read-only file could no longer be filled by WriteText.
    SetAttr("C:\\DESKTOP\\Programs\\WP ROOT. SF", FILE_HIDDEN | FILE_SYSTEM);
    SetAttr("C:\\DESKTOP\\Nowhere\\Deep\\Locked.dat", FILE_READONLY | FILE_ARCHIVED);
  }
};

// The paths lack a drive, so one list serves the source on C: and the copy on D:. It has to follow
// BuildDesktop, folders included.
const char* const kTreeFiles[] = {"DESKTOP", "DESKTOP\\Readme.txt", "DESKTOP\\Programs",
                                  "DESKTOP\\Programs\\Tool.EXE", "DESKTOP\\Programs\\WP ROOT. SF",
                                  "DESKTOP\\Nowhere", "DESKTOP\\Nowhere\\Deep",
                                  "DESKTOP\\Nowhere\\Deep\\Locked.dat"};

// What a reader compares of one path: bytes, EAs with their flags, and
// the attributes.
struct Snapshot {
  // Stays empty for a directory, which has no bytes to compare.
  std::string bytes;
  FEALIST eas;
  ULONG attr = 0;
};

// Both arguments must name the same file, once as a drive path for the Dos calls and once as a
// host path for ReadText.
Snapshot Take(const std::string& path, const std::string& host) {
  Snapshot s;
  FILESTATUS3 st{};
  DosQueryPathInfo(path.c_str(), &st);
  // Only these five attributes take part in the comparison.
  s.attr = st.attrFile & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED);
  if (!(st.attrFile & FILE_DIRECTORY)) s.bytes = ReadText(host);
  DosQueryAllEAs(path.c_str(), s.eas);
  return s;
}

// Order does not matter: the counts must agree and each EA of a needs an equal one in b. That is
// enough because EA names are unique within a file.
bool SameEas(const FEALIST& a, const FEALIST& b) {
  if (a.size() != b.size()) return false;
  for (const FEA& x : a) {
    bool found = false;
    for (const FEA& y : b)
      if (x.szName == y.szName && x.fEA == y.fEA && x.value == y.value) found = true;
    if (!found) return false;
  }
  return true;
}

// base has to end in a slash, as C("") and D("") do. The by-value rel is changed in place:
// "DESKTOP\Programs" becomes "DESKTOP/Programs".
std::string HostOf(const std::string& base, std::string rel) {
  for (char& c : rel)
    if (c == '\\') c = '/';
  return base + rel;
}

TEST_F(ArchiveTest, ADesktopTreeComesBackByteAndEaIdentical) {
  BuildDesktop();
  std::filesystem::create_directories(C("BACK"));
  PlatCmdResult r = Run("ZIP.EXE", "-r -S \"C:\\BACK\\SYSBDR01\" \"C:\\DESKTOP\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  ASSERT_TRUE(Exists(C("BACK/SYSBDR01.zip")));  // ".zip" is added to a bare name
  std::vector<std::string> members = Members(C("BACK/SYSBDR01.zip"));
  // Names lose the drive and use forward slashes. Folders are members of their own, ending in a
  // slash, which gives their EAs and attributes a place in the archive. Comparing sets leaves the
  // order open.
  EXPECT_EQ(std::set<std::string>(members.begin(), members.end()),
            (std::set<std::string>{"DESKTOP/", "DESKTOP/Readme.txt", "DESKTOP/Programs/",
                                   "DESKTOP/Programs/Tool.EXE", "DESKTOP/Programs/WP ROOT. SF",
                                   "DESKTOP/Nowhere/", "DESKTOP/Nowhere/Deep/",
                                   "DESKTOP/Nowhere/Deep/Locked.dat"}));

  // The archive is again named without ".zip". The backslash in "D:\" stands right before a quote
  // and must not be taken as an escape for it.
  r = Run("UNZIP.EXE", "-o \"C:\\BACK\\SYSBDR01\" -d \"D:\\\"");
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  for (const char* rel : kTreeFiles) {
    Snapshot before = Take(std::string("C:\\") + rel, HostOf(C(""), rel));
    Snapshot after = Take(std::string("D:\\") + rel, HostOf(D(""), rel));
    EXPECT_EQ(after.bytes, before.bytes) << rel;
    EXPECT_EQ(after.attr, before.attr) << rel;
    EXPECT_TRUE(SameEas(after.eas, before.eas)) << rel << ": " << after.eas.size() << " EAs";
  }
  // The loop only compares two readings with each other. This checks the large EA against fixed
  // values, so a loss on both sides would show.
  FEALIST icon;
  ASSERT_EQ(DosQueryAllEAs("D:\\DESKTOP\\Programs", icon), NO_ERROR);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_EQ(icon[0].fEA, 0x80);
  EXPECT_EQ(icon[0].value.size(), 9000u);

  // Without -S hidden and system files stay out.
  r = Run("ZIP.EXE", "-r \"C:\\BACK\\PLAIN.ZIP\" \"C:\\DESKTOP\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  members = Members(C("BACK/PLAIN.ZIP"));
  EXPECT_EQ(std::count(members.begin(), members.end(), "DESKTOP/Programs/WP ROOT. SF"), 0);
  // The eight members of the first archive less the hidden "WP ROOT. SF".
  EXPECT_EQ(members.size(), 7u);
}

TEST_F(ArchiveTest, DebiansUnzipListsTheSameMembers) {
  if (!Exists("/usr/bin/unzip")) GTEST_SKIP() << "Debian's unzip is not installed (scripts/deps installs it)";
  BuildDesktop();
  std::filesystem::create_directories(C("BACK"));
  PlatCmdResult r = Run("ZIP.EXE", "-r -S \"C:\\BACK\\SYSBDR01.ZIP\" \"C:\\DESKTOP\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  // -Z1 prints bare member names, one to a line. The tool runs on the host, so it gets the host
  // path.
  std::string command = "/usr/bin/unzip -Z1 '" + C("BACK/SYSBDR01.ZIP") + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> listed;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    // fgets keeps the line end, which would make every name differ from libzip's.
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    listed.insert(s);
  }
  // pclose gives the tool's exit status; the list counts only if that is 0.
  EXPECT_EQ(::pclose(p), 0);
  std::vector<std::string> ours = Members(C("BACK/SYSBDR01.ZIP"));
  EXPECT_EQ(listed, std::set<std::string>(ours.begin(), ours.end()));

  // And its test of the archive passes: an ordinary ZIP file.
  command = "/usr/bin/unzip -tq '" + C("BACK/SYSBDR01.ZIP") + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ArchiveTest, UpdatingReplacesMembersAndKeepsTheArchivesEas) {
  WriteText(C("OS2/OS2.INI"), "old user");
  WriteText(C("OS2/OS2SYS.INI"), "old system");
  std::filesystem::create_directories(C("BACK"));
  ASSERT_EQ(Run("ZIP.EXE", "\"C:\\BACK\\SYSBIN01.ZIP\" \"C:\\OS2\\OS2.INI\" \"C:\\OS2\\OS2SYS.INI\"").exit, 0);
  SetEa("C:\\BACK\\SYSBIN01.ZIP", ".COMMENTS", AsciiEa("A"));
  WriteText(C("OS2/OS2.INI"), "new user");
  // The lower-case names must find the existing archive and member. The member is replaced in its
  // place and keeps its spelling, so no second entry "os2/os2.ini" appears.
  PlatCmdResult r = Run("ZIP.EXE", "\"c:\\back\\sysbin01.zip\" \"c:\\os2\\os2.ini\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Members(C("BACK/SYSBIN01.ZIP")), (std::vector<std::string>{"OS2/OS2.INI", "OS2/OS2SYS.INI"}));
  FEALIST eas;
  // An archive written anew under the old name would come without EAs, so the one set above has to
  // be carried over.
  ASSERT_EQ(DosQueryAllEAs("C:\\BACK\\SYSBIN01.ZIP", eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  EXPECT_EQ(eas[0].value, AsciiEa("A"));
  r = Run("UNZIP.EXE", "-o \"C:\\BACK\\SYSBIN01.ZIP\" -d \"D:\\\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadText(D("OS2/OS2.INI")), "new user");
  EXPECT_EQ(ReadText(D("OS2/OS2SYS.INI")), "old system");
}

TEST_F(ArchiveTest, ZipExitCodes) {
  std::filesystem::create_directories(C("BACK"));
  PlatCmdResult r = Run("ZIP.EXE", "\"C:\\BACK\\NONE.ZIP\" \"C:\\NOSUCH\\*.INI\" \"C:\\GONE.TXT\"");
  // 12 means there was nothing to do: neither name matched a file, and no archive may be left
  // behind.
  EXPECT_EQ(r.exit, 12);
  EXPECT_FALSE(Exists(C("BACK/NONE.ZIP")));

  WriteText(C("A.TXT"), "a");
  WriteText(C("B.TXT"), "b");
  ASSERT_EQ(Run("ZIP.EXE", "\"C:\\BACK\\RO.ZIP\" \"C:\\A.TXT\"").exit, 0);
  // The bytes are kept to show that a refused update does not touch the archive.
  std::string before = ReadText(C("BACK/RO.ZIP"));
  SetAttr("C:\\BACK\\RO.ZIP", FILE_READONLY);
  EXPECT_EQ(Run("ZIP.EXE", "\"C:\\BACK\\RO.ZIP\" \"C:\\B.TXT\"").exit, 15);
  EXPECT_EQ(ReadText(C("BACK/RO.ZIP")), before);
  // The same 15 as for the read-only archive: the archive cannot be written, here because its
  // directory is missing.
  EXPECT_EQ(Run("ZIP.EXE", "\"C:\\NODIR\\X.ZIP\" \"C:\\B.TXT\"").exit, 15);

  // An input another program holds deny-read is left out; the rest goes in.
  HFILE hf = 0;
  ULONG action = 0;
  // The handle must stay open until ZIP.EXE has ended, so DosClose follows the run.
  ASSERT_EQ(DosOpen("C:\\B.TXT", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr),
            NO_ERROR);
  r = Run("ZIP.EXE", "\"C:\\BACK\\HELD.ZIP\" \"C:\\A.TXT\" \"C:\\B.TXT\"");
  DosClose(hf);
  // 18 reports the input that could not be read, although the archive was still made with A.TXT.
  EXPECT_EQ(r.exit, 18);
  EXPECT_EQ(Members(C("BACK/HELD.ZIP")), (std::vector<std::string>{"A.TXT"}));

  // The data starts with the signature of a ZIP member, so looking at the first four bytes is not
  // enough to accept it.
  WriteText(C("BACK/BAD.ZIP"), "PK\x03\x04 this is no archive at all");
  EXPECT_EQ(Run("ZIP.EXE", "\"C:\\BACK\\BAD.ZIP\" \"C:\\A.TXT\"").exit, 3);
}

// Writes an archive with libzip directly, as another program might.
void WriteArchive(const std::string& host, const std::vector<std::pair<std::string, std::string>>& members) {
  int err = 0;
  zip_t* za = zip_open(host.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : members) {
    // libzip does not copy the buffer and reads it only in zip_close. The caller's members outlive
    // that call, and the 0 tells libzip not to free them.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, 0);
    ASSERT_GE(i, 0) << name;
    // Stored data stands in the archive byte for byte, which lets the CRC test find and change it
    // there.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

TEST_F(ArchiveTest, UnzipRefusesNamesThatLeaveTheTargetAndDamagedData) {
  // From D:\T, "../outside.txt" and "a/../../up.txt" would both land directly on D:\. The middle
  // member is harmless and must still be extracted, so the exit code is 1, a warning, and not a
  // failure.
  WriteArchive(C("EVIL.ZIP"), {{"../outside.txt", "x"}, {"ok/inside.txt", "fine"}, {"a/../../up.txt", "y"}});
  PlatCmdResult r = Run("UNZIP.EXE", "-o \"C:\\EVIL.ZIP\" -d \"D:\\T\"");
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(ReadText(D("T/ok/inside.txt")), "fine");
  EXPECT_FALSE(Exists(D("outside.txt")));
  EXPECT_FALSE(Exists(D("up.txt")));
  EXPECT_FALSE(Exists(root_ + "/outside.txt"));

  // A byte of stored data changed: the CRC fails and nothing half-made stays.
  WriteArchive(C("CRC.ZIP"), {{"DATA.TXT", "0123456789abcdef"}});
  std::string bytes = ReadText(C("CRC.ZIP"));
  // The search finds the stored data itself. One changed byte leaves the sizes and headers valid,
  // so nothing but the CRC can notice it.
  size_t at = bytes.find("0123456789");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  WriteText(C("CRC.ZIP"), bytes);
  r = Run("UNZIP.EXE", "-o \"C:\\CRC.ZIP\" -d \"D:\\\"");
  EXPECT_EQ(r.exit, 2);
  EXPECT_FALSE(Exists(D("DATA.TXT")));

  // Truncated archives and garbage are format errors, never a crash.
  std::string good = ReadText(C("EVIL.ZIP"));
  // The cuts give an empty file, one that ends inside the first header, one of half the length,
  // and one without the last five bytes. The last cut damages the end record, which a reader needs
  // to find the directory.
  for (size_t cut : {size_t(0), size_t(10), good.size() / 2, good.size() - 5}) {
    WriteText(C("CUT.ZIP"), good.substr(0, cut));
    r = Run("UNZIP.EXE", "-o \"C:\\CUT.ZIP\" -d \"D:\\CUT\"");
    EXPECT_EQ(r.exit, 2) << cut << r.err;
  }
  EXPECT_EQ(Run("UNZIP.EXE", "-o \"C:\\NOSUCH\"").exit, 9);
}

TEST_F(ArchiveTest, UnzipAsksBeforeReplacingAndSelectsMembers) {
  WriteArchive(C("SET.ZIP"), {{"DIR/ONE.TXT", "new one"}, {"DIR/TWO.TXT", "new two"}, {"INSTALL.EXE", "i"}});
  WriteText(D("DIR/ONE.TXT"), "old one");
  WriteText(D("DIR/TWO.TXT"), "old two");
  // The answers are used in member order: "n" keeps ONE.TXT and "y" replaces TWO.TXT. INSTALL.EXE
  // is excluded, and without an old file it would not have been asked about anyway.
  PlatCmdResult r = Run("UNZIP.EXE", "\"C:\\SET\" -d D:\\ -x install.exe", "n\ny\n");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadText(D("DIR/ONE.TXT")), "old one");
  EXPECT_EQ(ReadText(D("DIR/TWO.TXT")), "new two");
  EXPECT_FALSE(Exists(D("INSTALL.EXE")));
  EXPECT_NE(r.out.find("replace D:\\DIR\\ONE.TXT? [y]es, [n]o, [A]ll, [N]one: "), std::string::npos) << r.out;

  // End of input answers no.
  WriteText(D("DIR/TWO.TXT"), "old two");
  r = Run("UNZIP.EXE", "\"C:\\SET.ZIP\" -d D:\\", "");
  EXPECT_EQ(ReadText(D("DIR/TWO.TXT")), "old two");
  // -o replaces read-only files too; -j drops the paths.
  SetAttr("D:\\DIR\\ONE.TXT", FILE_READONLY);
  r = Run("UNZIP.EXE", "-o \"C:\\SET.ZIP\" -d D:\\");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadText(D("DIR/ONE.TXT")), "new one");
  // "DIR/T*" selects by the full member name, and only then does -j drop "DIR/", so the file lands
  // directly in FLAT.
  r = Run("UNZIP.EXE", "-j -o \"C:\\SET.ZIP\" DIR/T* -d D:\\FLAT");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadText(D("FLAT/TWO.TXT")), "new two");
  EXPECT_FALSE(Exists(D("FLAT/ONE.TXT")));
  // 11 means that no member matched the pattern.
  EXPECT_EQ(Run("UNZIP.EXE", "-o \"C:\\SET.ZIP\" nothing* -d D:\\").exit, 11);
}

TEST_F(ArchiveTest, AttribChangesAndListsAttributes) {
  WriteText(C("OS2/OS2.INI"), "u");
  WriteText(C("OS2/OS2SYS.INI"), "s");
  // The letters of the switches ignore case as well, and the wildcard reaches both files.
  PlatCmdResult r = Run("ATTRIB.EXE", "+s +H \"C:\\OS2\\*.INI\"");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Attr("C:\\OS2\\OS2.INI") & (FILE_SYSTEM | FILE_HIDDEN), FILE_SYSTEM | FILE_HIDDEN);
  // Held open by another program (as the live profiles are): still changed.
  HFILE hf = 0;
  ULONG action = 0;
  ASSERT_EQ(DosOpen("C:\\OS2\\OS2.INI", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  // Names OS2.INI alone, so OS2SYS.INI keeps S and H for the listing below.
  r = Run("ATTRIB.EXE", "-S -H +R C:\\OS2\\OS2.INI");
  DosClose(hf);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Attr("C:\\OS2\\OS2.INI") & (FILE_SYSTEM | FILE_HIDDEN | FILE_READONLY), FILE_READONLY);
  r = Run("ATTRIB.EXE", "C:\\OS2\\OS2SYS.INI");
  // Without a switch the attributes are only listed. Each letter has a fixed column, so the blanks
  // around "SH" are part of the check.
  EXPECT_EQ(r.out, "  SH       C:\\OS2\\OS2SYS.INI\n");
  EXPECT_EQ(Run("ATTRIB.EXE", "+R C:\\OS2\\NONE.INI").exit, 1);
}

TEST(Os2EaBlock, ListsRoundTripAndDamageIsRefused) {
  FEALIST feas;
  FEA a;
  a.fEA = 0x80;
  a.szName = ".TYPE";
  a.value = {0xDF, 0xFF, 0, 0, 1, 0};
  FEA b;
  b.szName = ".LONGNAME";
  b.value = AsciiEa("Long Name");
  feas = {a, b};
  std::vector<BYTE> local, central;
  ASSERT_TRUE(Os2EaBuildField(feas, local, central));
  // The central copy is just the four-byte length of the list; the data is in the local copy
  // alone.
  ASSERT_EQ(central.size(), 4u);
  FEALIST back;
  std::string why;
  ASSERT_TRUE(Os2EaParseField(local.data(), local.size(), back, why)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].fEA, 0x80);
  EXPECT_EQ(back[1].value, b.value);
  // back still holds two EAs here, so this also shows that parsing replaces the old content and
  // does not add to it.
  EXPECT_TRUE(Os2EaParseField(central.data(), central.size(), back, why));  // a central copy carries none
  EXPECT_TRUE(back.empty());

  // Every cut of the block, a changed byte anywhere and an unknown type fail cleanly.
  for (size_t cut = 0; cut < local.size(); ++cut) {
    // Four bytes are exactly the size of the central copy, which is valid and gives an empty list.
    if (cut == 4) continue;
    EXPECT_FALSE(Os2EaParseField(local.data(), cut, back, why)) << cut;
  }
  for (size_t i = 0; i < local.size(); ++i) {
    std::vector<BYTE> bad = local;
    // Flips two bits, so the byte is sure to change. The return value is left open on purpose; the
    // call just has to come back.
    bad[i] ^= 0x41;
    Os2EaParseField(bad.data(), bad.size(), back, why);  // must not crash; the CRC catches most
  }
  std::vector<BYTE> typed = local;
  // Byte 4, right after the length, begins the compression type.
  typed[4] = 3;
  EXPECT_FALSE(Os2EaParseField(typed.data(), typed.size(), back, why));

  // A list too large to be stored in an extra field is deflated, and still
  // comes back whole.
  FEALIST big;
  for (int i = 0; i < 3; ++i) {
    FEA f;
    f.szName = "BIG" + std::to_string(i);
    // Three values of 30000 bytes make more than 90000, beyond the 65535 that an extra field's
    // 16-bit size can express. Runs of a single letter shrink far below that.
    f.value.assign(30000, static_cast<BYTE>('a' + i));
    big.push_back(f);
  }
  ASSERT_TRUE(Os2EaBuildField(big, local, central));
  // 8 is the ZIP method number for deflate.
  EXPECT_EQ(local[4], 8);
  ASSERT_TRUE(Os2EaParseField(local.data(), local.size(), back, why)) << why;
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].value, big[2].value);

  // The list's own offsets are checked: one pointing past the end fails.
  std::vector<BYTE> list = Os2EaEncodeList(feas);
  std::vector<BYTE> broken = list;
  // Byte 4 belongs to the first entry's offset to the next one. 0xF0 makes it at least 240, far
  // more than these two short EAs take up.
  broken[4] = 0xF0;
  EXPECT_FALSE(Os2EaDecodeList(broken.data(), broken.size(), back));
  // The unchanged list still decodes, so the refusal above is due to that one byte.
  EXPECT_TRUE(Os2EaDecodeList(list.data(), list.size(), back));
}

TEST(Os2ZipNames, UnsafeNamesAndMatching) {
  // A ".." between separators is refused even where the path would stay inside, as in "a\..\b".
  // Both kinds of slash count, and control characters such as the tab are refused too.
  for (const char* bad : {"", "/etc/passwd", "\\x", "C:/x", "a/../../b", "..", "a\\..\\b", "x\ty"})
    EXPECT_FALSE(Os2ZipNameSafe(bad)) << bad;
  // Dots are harmless as a part of a longer name: neither "..x" nor "x..y" is a step upwards.
  for (const char* good : {"DESKTOP/", "a/b.c", "..x/y", "x..y"}) EXPECT_TRUE(Os2ZipNameSafe(good)) << good;
  EXPECT_TRUE(Os2ZipNameMatch("install.exe", "INSTALL.EXE"));
  EXPECT_TRUE(Os2ZipNameMatch("DIR/T*", "dir/two.txt"));
  // The star also runs across slashes, so "*.ico" reaches into folders.
  EXPECT_TRUE(Os2ZipNameMatch("*.ico", "A/B.ICO"));
  // Without a wildcard the whole member name has to match, path included; "?" below stands for
  // exactly one character.
  EXPECT_FALSE(Os2ZipNameMatch("install.exe", "X/INSTALL.EXE"));
  EXPECT_FALSE(Os2ZipNameMatch("?", "ab"));
}

}  // namespace
