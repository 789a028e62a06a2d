// The Workplace Shell object calls on a fixture desktop: what they write
// into the live pair and onto the disk, their refusals, and the desktop
// restart that a pair reset records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/dos/dosea.h"
#include "tests/support/sampledesk.h"
#include "tests/wps/wpstest.h"

using fixture::Bytes;

namespace {

constexpr const char* kTools = "Tools for Veltrane";
// Repeats kTools as the TITLE value; the two must stay equal, because the tests look for the
// directory under kTools.
constexpr const char* kFolderSetup = "TITLE=Tools for Veltrane;OBJECTID=<BRANK_TOOLS>";

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Counts the direct subdirectories only: each entry adds 1 when it is a directory and 0 when it is
// a file.
size_t CountDirectories(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_directory();
  return n;
}

// The icon's directory is a parameter, while the file name TLBACKUP.ICO is fixed and has to match
// the file that Icons() writes.
std::string ProgramSetup(const std::string& iconDir) {
  return "TITLE=Backup INI File;ICONFILE=" + iconDir +
         "\\TLBACKUP.ICO;PROGTYPE=PM;EXENAME=C:\\VELTRANE\\VELTRANE.EXE;STARTUPDIR=C:\\VELTRANE;"
         "PARAMETERS=/Backup;OBJECTID=<BT_BACKUP>";
}

class WpsCallTest : public WpsTest {
 protected:
  // The default flag refuses a second object, so a plain second call serves as the "already there"
  // case and the other flags are passed by hand.
  HOBJECT Folder(ULONG flags = CO_FAILIFEXISTS) {
    return WinCreateObject("WPFolder", kTools, kFolderSetup, "<WP_DESKTOP>", flags);
  }
  // Its location is the id that Folder() assigns, so Folder() must have succeeded first; otherwise
  // there is no folder to put the program in.
  HOBJECT Program(ULONG flags = CO_FAILIFEXISTS) {
    return WinCreateObject("WPProgram", "Backup INI File", ProgramSetup("C:\\ICONS").c_str(), "<BRANK_TOOLS>", flags);
  }
  // Call it before Program() when the test expects an icon, since the setup string names this
  // file. The short text stands in for icon data and is compared byte for byte later.
  void Icons() {
    std::filesystem::create_directories(c + "/ICONS");
    std::ofstream(c + "/ICONS/TLBACKUP.ICO", std::ios::binary) << "BA icon bytes";
  }
};

// Follows one new folder through all the places that must agree: the directory on disk, the id in
// the Location list, the node in the handle table, and the answer of the object query.
TEST_F(WpsCallTest, FolderAtTheDesktopGetsItsDirectoryHandleAndId) {
  Desktop();
  HOBJECT folder = Folder();
  ASSERT_NE(folder, 0u) << std::hex << LastError();
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/" + kTools));
  EXPECT_EQ(Location("<BRANK_TOOLS>"), folder);
  // The high word 3 marks a file system object; the low word is its number in the handle table,
  // which is why FindNode below gets the lower 16 bits.
  EXPECT_EQ(folder & 0xFFFF0000u, 0x30000u);

  wps::HandleTable table = Handles();
  long at = wps::FindNode(table, static_cast<USHORT>(folder & 0xFFFF));
  // The lookup gives an index, negative when the number is unknown, so this must hold before the
  // cast to size_t.
  ASSERT_GE(at, 0);
  EXPECT_EQ(wps::HandlePath(table, static_cast<size_t>(at)), std::string("C:\\DESKTOP\\") + kTools);
  EXPECT_EQ(at, wps::FindPathNode(table, "C:\\DESKTOP") + 1);  // right after its parent
  // Both sets hold the same table, and the other objects kept their numbers.
  EXPECT_EQ(wps::EncodeHandleBlocks(Handles("PM_Workplace:Handles1")), wps::EncodeHandleBlocks(table));
  EXPECT_EQ(WinQueryObject("<WP_INFO>"), Location("<WP_INFO>"));

  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(folder, info));
  EXPECT_EQ(info.cls, "WPFolder");
  EXPECT_EQ(info.title, kTools);
  EXPECT_EQ(info.id, "<BRANK_TOOLS>");
  EXPECT_EQ(info.folder, "C:\\DESKTOP");
}

// Runs the same creation through all three flags, first with the id in place and then with the id
// deleted, and expects the same handle and the same number of directories throughout.
TEST_F(WpsCallTest, FailThenUpdateMakesNoSecondDirectory) {
  Desktop();
  HOBJECT folder = Folder();
  ASSERT_NE(folder, 0u);
  // Counted after the first creation, so that any later call that makes another directory shows up
  // at the end.
  size_t dirs = CountDirectories(c + "/DESKTOP");
  // Clears the error state, so that the code read after the next call comes from that call.
  WinGetLastError(0);
  EXPECT_EQ(Folder(), 0u);
  EXPECT_EQ(LastError(), WPERR_ALREADY_EXISTS);
  EXPECT_EQ(Folder(CO_UPDATEIFEXISTS), folder);
  EXPECT_EQ(Folder(CO_REPLACEIFEXISTS), folder);  // a folder is never removed
  // Found by its directory too, when the id does not resolve.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<BRANK_TOOLS>", nullptr, 0));
  // The empty setup carries no id, so only the directory name can reveal that the folder exists.
  EXPECT_EQ(WinCreateObject("WPFolder", kTools, "", "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
  EXPECT_EQ(LastError(), WPERR_ALREADY_EXISTS);
  EXPECT_EQ(Folder(CO_UPDATEIFEXISTS), folder);
  // The update wrote back the id that was deleted above.
  EXPECT_EQ(Location("<BRANK_TOOLS>"), folder);
  EXPECT_EQ(CountDirectories(c + "/DESKTOP"), dirs);
}

// Reads the raw profile bytes at fixed offsets instead of going through the wps decoder, so a
// change of the stored layout fails here even if the encoder and decoder still agree with each
// other.
TEST_F(WpsCallTest, ProgramObjectIsReadableWhereTheRepairAndExplainLook) {
  Desktop();
  Icons();
  HOBJECT folder = Folder();
  HOBJECT program = Program();
  ASSERT_NE(program, 0u) << std::hex << LastError();
  // The high word 2 marks an abstract object, one that lives in the user profile and has no file.
  // Its low word is the number that names its keys.
  EXPECT_EQ(program & 0xFFFF0000u, 0x20000u);
  EXPECT_EQ(WinQueryObject("<BT_BACKUP>"), program);

  // The object data under "%X" of its number: class at byte 4, the title
  // 17 bytes after "WPAbstract", the id after "WPObject".
  const USHORT n = static_cast<USHORT>(program & 0xFFFF);
  // A 16-bit number has at most four hex digits, so with the zero five bytes are enough.
  char key[8];
  std::snprintf(key, sizeof key, "%X", n);
  auto data = Value(HINI_USERPROFILE, "PM_Abstract:Objects", key);
  ASSERT_TRUE(data);
  std::string s = Str(*data);
  EXPECT_STREQ(s.c_str() + 4, "WPProgram");
  // The length 11 takes in the closing zero, so a longer name that merely begins with "WPAbstract"
  // does not match.
  size_t w = s.find(std::string("WPAbstract\0", 11));
  ASSERT_NE(w, std::string::npos);
  // The class name and its zero fill 11 bytes and 6 more bytes follow, which puts the title at 17.
  EXPECT_STREQ(s.c_str() + w + 17, "Backup INI File");
  // The inner find gives the start of the outer one, so an id stored before "WPObject" would not
  // count.
  EXPECT_NE(s.find("<BT_BACKUP>", s.find("WPObject")), std::string::npos);

  // Listed in the folder's contents as the handle less 0x10000.
  std::snprintf(key, sizeof key, "%X", folder & 0xFFFF);
  auto items = Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", key);
  ASSERT_TRUE(items);
  // Four bytes are one item. For a program 0x20001 the value would be 0x20001 - 0x10000 = 0x10001.
  ASSERT_EQ(items->size(), 4u);
  EXPECT_EQ(fixture::Get32(*items, 0), program - 0x10000u);
  std::snprintf(key, sizeof key, "%X", n);
  auto icon = Value(HINI_USERPROFILE, "PM_Abstract:Icons", key);
  ASSERT_TRUE(icon);
  EXPECT_EQ(Str(*icon), "BA icon bytes");

  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(program, info));
  EXPECT_EQ(info.cls, "WPProgram");
  EXPECT_EQ(info.title, "Backup INI File");
  EXPECT_EQ(info.id, "<BT_BACKUP>");
  EXPECT_EQ(info.folder, std::string("C:\\DESKTOP\\") + kTools);
  const wps::Block* block = wps::FindBlock(info.data, "WPProgram");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(wps::RecordText(*wps::FindRecord(*block, wps::kRecParameters)), "/Backup");

  // The 0x1xxxx form names the same object.
  EXPECT_TRUE(PlatWpsQueryObject(program - 0x10000u, info));
}

// Icons() is left out, so the file that ICONFILE names does not exist. The creation still
// succeeds, but neither icon data nor an icon file record may be stored, as the record would point
// at nothing.
TEST_F(WpsCallTest, AMissingIconFileWritesNoIcon) {
  Desktop();
  ASSERT_NE(Folder(), 0u);
  HOBJECT program = Program();
  ASSERT_NE(program, 0u);
  EXPECT_TRUE(Keys(HINI_USERPROFILE, "PM_Abstract:Icons").empty());
  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(program, info));
  const wps::Block* object = wps::FindBlock(info.data, "WPObject");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(wps::FindRecord(*object, wps::kRecIconFile), nullptr);
}

// After a replace, traces of the first object could survive in the object data, the icons, the
// folder contents or the id list; each of these is counted and must come to one.
TEST_F(WpsCallTest, ReplaceLeavesOneOfEverything) {
  Desktop();
  Icons();
  ASSERT_NE(Folder(), 0u);
  HOBJECT first = Program();
  ASSERT_NE(first, 0u);
  WinGetLastError(0);
  EXPECT_EQ(Program(), 0u);
  EXPECT_EQ(LastError(), WPERR_ALREADY_EXISTS);
  HOBJECT second = Program(CO_REPLACEIFEXISTS);
  ASSERT_NE(second, 0u) << std::hex << LastError();

  EXPECT_EQ(Keys(HINI_USERPROFILE, "PM_Abstract:Objects").size(), 1u);
  EXPECT_EQ(Keys(HINI_USERPROFILE, "PM_Abstract:Icons").size(), 1u);
  // Adds up the entries of all folders at four bytes each, so an item left behind in another
  // folder's list is found too.
  size_t items = 0;
  for (const std::string& k : Keys(HINI_USERPROFILE, "PM_Abstract:FldrContent"))
    items += Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", k)->size() / 4;
  EXPECT_EQ(items, 1u);
  // Counts the ids that point at the new program. Folders are numbered separately, so 0x30005 and
  // 0x20005 can exist side by side with equal low words; the limit 0x30000 keeps such a folder out
  // of the count.
  size_t holders = 0;
  for (const std::string& k : Keys(HINI_USERPROFILE, "PM_Workplace:Location"))
    holders += (Location(k) & 0xFFFF) == (second & 0xFFFF) && Location(k) < 0x30000;
  EXPECT_EQ(holders, 1u);
  EXPECT_EQ(WinQueryObject("<BT_BACKUP>"), second);

  // Update keeps the object and changes its records.
  HOBJECT updated = WinCreateObject("WPProgram", "Backup INI File", "PARAMETERS=/Copy;OBJECTID=<BT_BACKUP>",
                                    "<BRANK_TOOLS>", CO_UPDATEIFEXISTS);
  // The same handle shows that the object was changed in place; replacing is allowed to give a new
  // one, so no such comparison is made for second and first.
  EXPECT_EQ(updated, second);
  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(second, info));
  EXPECT_EQ(wps::RecordText(*wps::FindRecord(*wps::FindBlock(info.data, "WPProgram"), wps::kRecParameters)), "/Copy");
  EXPECT_EQ(Keys(HINI_USERPROFILE, "PM_Abstract:Objects").size(), 1u);
}

// A directory without a handle gets one on the first query. Each later spelling must find that
// handle again, or every query would add a node to the table.
TEST_F(WpsCallTest, PathHandlesAreStableAndWrittenToBothSets) {
  Desktop();
  std::filesystem::create_directories(c + "/DATA/Sub");
  // The spellings differ in letter case here, in a closing backslash next, and in forward slashes
  // after that.
  HOBJECT h = WinQueryObject("C:\\data\\SUB");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(WinQueryObject("C:\\DATA\\Sub\\"), h);
  EXPECT_EQ(WinQueryObject("c:/data/sub"), h);
  EXPECT_EQ(WinQueryObject("C:\\DESKTOP"), Location("<WP_DESKTOP>"));
  wps::HandleTable table = Handles();
  long at = wps::FindNode(table, static_cast<USHORT>(h & 0xFFFF));
  ASSERT_GE(at, 0);
  EXPECT_EQ(wps::HandlePath(table, static_cast<size_t>(at)), "C:\\DATA\\Sub");  // as spelled on disk
  EXPECT_EQ(wps::EncodeHandleBlocks(Handles("PM_Workplace:Handles1")), wps::EncodeHandleBlocks(table));
  // With two sets in use, the single set of older systems must stay empty.
  EXPECT_FALSE(Value(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1"));
}

// The reverse of the test above: under the older version number the new node goes into the single
// set, and neither the numbered set nor the entry that names the active one may appear.
TEST_F(WpsCallTest, BeforeVersionTwoPointOneThereIsOneSet) {
  ::setenv("OS2_VERSION", "20.00", 1);
  fixture::DesktopSpec spec = Spec();
  spec.twoSets = false;
  Desktop(spec);
  std::filesystem::create_directories(c + "/DATA");
  HOBJECT h = WinQueryObject("C:\\DATA");
  ASSERT_NE(h, 0u);
  EXPECT_GE(wps::FindPathNode(Handles("PM_Workplace:Handles"), "C:\\DATA"), 0);
  EXPECT_FALSE(Value(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1"));
  EXPECT_FALSE(Value(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName"));
}

// Loads a table that was split into three blocks, forces a rewrite by asking for a new handle, and
// checks that the rewrite packs it into two and deletes the third in both sets.
TEST_F(WpsCallTest, ALargeTableIsCutIntoBlocksAndAStaleBlockGoes) {
  fixture::DesktopSpec spec = Spec();
  // 1400 long names push the table past the 65536 bytes one block may hold, so a split cannot be
  // avoided.
  for (int i = 0; i < 1400; ++i) spec.folders.push_back("C:\\DIRECTORY_NAME_" + std::to_string(i));
  spec.cRoot = c;
  Desktop(spec);
  // The same table stored in three smaller blocks, as a writer with a
  // lower block limit would leave it.
  wps::HandleTable stored = Handles();
  // The head belongs to the first block alone; the blocks that follow start directly with a
  // record.
  std::vector<Bytes> three(1, stored.head);
  for (const wps::HandleRecord& r : stored.records) {
    // A new block starts before the record that would pass 30000 bytes, so no record is cut in
    // two.
    if (three.back().size() + r.raw.size() > 30000) three.emplace_back();
    three.back().insert(three.back().end(), r.raw.begin(), r.raw.end());
  }
  ASSERT_EQ(three.size(), 3u);
  for (const char* set : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"})
    for (size_t i = 0; i < 3; ++i)
      ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, set, ("BLOCK" + std::to_string(i + 1)).c_str(),
                                      three[i].data(), static_cast<ULONG>(three[i].size())));
  std::filesystem::create_directories(c + "/NEW");
  // The directory has no node yet, so this query has to add one and write the whole table again.
  ASSERT_NE(WinQueryObject("C:\\NEW"), 0u);
  for (const char* set : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"}) {
    std::vector<size_t> after;
    wps::HandleTable table = Handles(set, &after);
    ASSERT_EQ(after.size(), 2u) << set;
    // Together with the limit per block, this proves that two blocks are really needed: 70000
    // bytes do not fit into 65536.
    EXPECT_GT(after[0] + after[1], 70000u);
    for (size_t s : after) EXPECT_LE(s, 65536u);
    EXPECT_GE(wps::FindPathNode(table, "C:\\NEW"), 0);
    // A left-over third block would still hold old records for any reader that goes on through the
    // numbered blocks.
    EXPECT_FALSE(Value(HINI_SYSTEMPROFILE, set, "BLOCK3")) << set;
  }
}

TEST_F(WpsCallTest, ObjectsThatAreNotThereAreNotFound) {
  Desktop();
  ASSERT_NE(Folder(), 0u);
  ASSERT_NE(Program(), 0u);
  // The folder's id and handle stay in the profiles; only the directory goes, so the query must
  // also look at the disk.
  std::filesystem::remove_all(c + "/DESKTOP/Information");
  struct Case {
    const char* what;
    const char* name;
  };
  // The object's key goes, so its id no longer resolves.
  for (const std::string& k : Keys(HINI_USERPROFILE, "PM_Abstract:Objects"))
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", k.c_str(), nullptr, 0));
  for (const Case& k : {Case{"missing path", "C:\\NOWHERE"}, Case{"unknown id", "<NO_SUCH_ID>"},
                        Case{"object key gone", "<BT_BACKUP>"}, Case{"directory gone", "<WP_INFO>"},
                        Case{"missing drive", "Q:\\X"}}) {
    // Cleared for each case, so an error left by the previous one cannot satisfy the check.
    WinGetLastError(0);
    EXPECT_EQ(WinQueryObject(k.name), 0u) << k.what;
    EXPECT_EQ(LastError(), WPERR_INVALID_OBJECT) << k.what;
  }
  // The counterpart to the refusals: the folder was not touched and is still found.
  EXPECT_NE(WinQueryObject("<BRANK_TOOLS>"), 0u);
}

// An id belongs to one handle and a handle has one id. Setting an id therefore has to overwrite
// the stale value stored under that id and remove any other id that names the same handle.
TEST_F(WpsCallTest, ObjectIdMovesToTheHandleItIsSetOn) {
  Desktop();
  HOBJECT desktop = WinQueryObject("C:\\DESKTOP");
  ASSERT_NE(desktop, 0u);
  // A stale id and a second id on the same handle.
  Bytes other = {0x99, 0x00, 0x03, 0x00};
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>", other.data(), 4));
  // Handles are stored low byte first: 0x30002 becomes 02 00 03 00.
  Bytes same = {static_cast<uint8_t>(desktop), static_cast<uint8_t>(desktop >> 8), 3, 0};
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<OLD_DESK>", same.data(), 4));
  // The stale value 0x30099 names no node, so the id does not resolve until it is set again.
  EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 0u);
  // The keyword is in lower case on purpose: setup keywords are matched without regard to case,
  // unlike class names.
  ASSERT_TRUE(WinSetObjectData(desktop, "objectid=<WP_DESKTOP>"));
  EXPECT_EQ(Location("<WP_DESKTOP>"), desktop);
  EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), desktop);
  EXPECT_FALSE(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<OLD_DESK>"));

  // A write that fails passes its profile error on.
  PrfTestFailWrites(1);
  WinGetLastError(0);
  EXPECT_FALSE(WinSetObjectData(desktop, "OBJECTID=<WP_DESKTOP>"));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  // Switched off again before the refusals below, which have to report their own errors and not
  // the injected one.
  PrfTestFailWrites(0);

  // Covers a zero handle, a folder number and an object number that are not in use, and a high
  // word that belongs to neither kind.
  for (HOBJECT unknown : {0u, 0x3FFFFu, 0x2FFFFu, 0x40000u}) {
    WinGetLastError(0);
    EXPECT_FALSE(WinSetObjectData(unknown, "OBJECTID=<X>")) << std::hex << unknown;
    EXPECT_EQ(LastError(), WPERR_INVALID_OBJECT);
  }
  EXPECT_FALSE(WinSetObjectData(desktop, "no equals sign"));
  EXPECT_EQ(LastError(), PMERR_INVALID_PARAMETER);
}

// A folder's title is also its directory name, so retitling it renames the directory, while a
// program's title is only a record in its data. Both keep their handles.
TEST_F(WpsCallTest, TitlesRenameFoldersAndRetitleObjects) {
  Desktop();
  Icons();
  HOBJECT folder = Folder();
  HOBJECT program = Program();
  ASSERT_NE(program, 0u);
  ASSERT_TRUE(WinSetObjectData(folder, "TITLE=Veltrane Tools;ICONFILE=C:\\ICONS\\TLBACKUP.ICO"));
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/Veltrane Tools"));
  EXPECT_FALSE(std::filesystem::exists(c + "/DESKTOP/" + std::string(kTools)));
  EXPECT_EQ(WinQueryObject("C:\\DESKTOP\\Veltrane Tools"), folder);  // the node went with it
  EXPECT_EQ(WinQueryObject("<BRANK_TOOLS>"), folder);
  FEALIST eas;
  ASSERT_EQ(DosQueryPathEAs("C:\\DESKTOP\\Veltrane Tools", {".ICON"}, eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  // The value begins with a type word and a length word, so the data starts at byte 4; fewer bytes
  // would make the reads below run past the end.
  ASSERT_GE(eas[0].value.size(), 4u);
  // Joins two bytes stored low byte first: F9 FF gives 0xFFF9, the type for icon data.
  EXPECT_EQ(eas[0].value[0] | (eas[0].value[1] << 8), 0xFFF9);
  EXPECT_EQ(std::string(eas[0].value.begin() + 4, eas[0].value.end()), "BA icon bytes");
  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(program, info));
  // The program was not touched, yet its folder path is the new one, because it is found through
  // the folder's handle.
  EXPECT_EQ(info.folder, "C:\\DESKTOP\\Veltrane Tools");

  // A name in use is refused and changes nothing.
  WinGetLastError(0);
  // The desktop already has an Information directory. The refusal must come before the rename, so
  // the old name is still there afterwards.
  EXPECT_FALSE(WinSetObjectData(folder, "TITLE=Information"));
  EXPECT_EQ(LastError(), WPERR_ALREADY_EXISTS);
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/Veltrane Tools"));

  ASSERT_TRUE(WinSetObjectData(program, "TITLE=Back Up"));
  ASSERT_TRUE(PlatWpsQueryObject(program, info));
  EXPECT_EQ(info.title, "Back Up");
}

TEST_F(WpsCallTest, FolderNamesAreMadeFromTitles) {
  Desktop();
  HOBJECT h = WinCreateObject("WPFolder", "A/B:C*D?^E|F", "", "C:\\DESKTOP", CO_FAILIFEXISTS);
  ASSERT_NE(h, 0u) << std::hex << LastError();
  // Traced through the title: "/", ":", "*", "?" and "|" each become "_", while "^", the line
  // break in a title, becomes a blank.
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/A_B_C_D_ E_F"));
}

TEST_F(WpsCallTest, OnFatAFolderGetsAShortNameAndItsLongName) {
  ::setenv("OS2_DRIVES", ("C=" + c + ",FAT").c_str(), 1);
  Desktop();
  HOBJECT h = Folder();
  ASSERT_NE(h, 0u) << std::hex << LastError();
  // "Tools for Veltrane" loses its blanks, turns to upper case and is cut to eight letters:
  // TOOLSFOR. The full title is kept in the .LONGNAME attribute.
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/TOOLSFOR"));
  FEALIST eas;
  ASSERT_EQ(DosQueryPathEAs("C:\\DESKTOP\\TOOLSFOR", {".LONGNAME"}, eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);
  // Skips the type and length words in front of the text.
  EXPECT_EQ(std::string(eas[0].value.begin() + 4, eas[0].value.end()), kTools);
  // Found again by its long name, and a second title of the same start
  // gets a name of its own.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<BRANK_TOOLS>", nullptr, 0));
  // With the id deleted and none in the setup, only the long name can lead back to the directory.
  EXPECT_EQ(WinCreateObject("WPFolder", kTools, "", "<WP_DESKTOP>", CO_UPDATEIFEXISTS), h);
  HOBJECT second = WinCreateObject("WPFolder", "Tools for Others", "", "<WP_DESKTOP>", CO_FAILIFEXISTS);
  ASSERT_NE(second, 0u);
  // "Tools for Others" shortens to TOOLSFOR as well. That name is taken, so the last letter gives
  // way to a digit.
  EXPECT_TRUE(std::filesystem::is_directory(c + "/DESKTOP/TOOLSFO1"));
}

// Each case breaks one argument and leaves the others valid, so the error code shows which check
// refused the call.
TEST_F(WpsCallTest, ClassesAndLocationsAreChecked) {
  Desktop();
  std::ofstream(c + "/DESKTOP/FILE.TXT") << "x";
  struct Case {
    const char* what;
    const char* cls;
    const char* location;
    ULONG flags;
    const char* setup;
    ULONG error;
  };
  // The flag 0 is the fail-if-exists choice; 3 lies beyond the three defined values 0 to 2. The
  // setup "EXENAME" has no equals sign and so is no keyword with a value.
  for (const Case& k : {
           Case{"unregistered class", "WPNoSuchClass", "<WP_DESKTOP>", 0, "", WPERR_INVALID_CLASS},
           Case{"class names are exact", "wpprogram", "<WP_DESKTOP>", 0, "", WPERR_INVALID_CLASS},
           Case{"unknown id", "WPProgram", "<NO_FOLDER>", 0, "", WPERR_INVALID_FOLDER},
           Case{"missing path", "WPProgram", "C:\\NOWHERE", 0, "", WPERR_INVALID_FOLDER},
           Case{"a file", "WPProgram", "C:\\DESKTOP\\FILE.TXT", 0, "", WPERR_INVALID_FOLDER},
           Case{"bad flags", "WPProgram", "<WP_DESKTOP>", 3, "", PMERR_INVALID_PARAMETER},
           Case{"bad setup", "WPProgram", "<WP_DESKTOP>", 0, "EXENAME", PMERR_INVALID_PARAMETER},
       }) {
    WinGetLastError(0);
    EXPECT_EQ(WinCreateObject(k.cls, "T", k.setup, k.location, k.flags), 0u) << k.what;
    EXPECT_EQ(LastError(), k.error) << k.what;
  }
  // A program's id is no folder.
  HOBJECT program = WinCreateObject("WPProgram", "P", "OBJECTID=<P>", "C:\\DESKTOP", CO_FAILIFEXISTS);
  ASSERT_NE(program, 0u);
  EXPECT_EQ(WinCreateObject("WPProgram", "Q", "", "<P>", CO_FAILIFEXISTS), 0u);
  EXPECT_EQ(LastError(), WPERR_INVALID_FOLDER);

  // Without a class table only folders and programs are known.
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", nullptr, 0));
  EXPECT_EQ(WinCreateObject("WPShredder", "S", "", "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
  EXPECT_EQ(LastError(), WPERR_INVALID_CLASS);
  // The same call with WPShredder failed just above, so the class alone decides the outcome.
  EXPECT_NE(WinCreateObject("WPProgram", "S", "", "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
}

// The desktop directory exists, but no id leads to it. The creation must stop before it touches
// the disk, so the count stays at the one directory the fixture made.
TEST_F(WpsCallTest, APairWithoutADesktopGetsNoFolder) {
  fixture::DesktopSpec spec = Spec();
  spec.ids = {};
  Desktop(spec);
  WinGetLastError(0);
  EXPECT_EQ(Folder(), 0u);
  EXPECT_EQ(LastError(), WPERR_INVALID_FOLDER);
  EXPECT_EQ(CountDirectories(c + "/DESKTOP"), 1u);
}

// Takes one class out and checks three things: the other records keep their order, a second
// removal is refused, and objects of the class can no longer be created.
TEST_F(WpsCallTest, DeregisterRemovesOneRecord) {
  Desktop();
  Bytes before = *Value(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable");
  ASSERT_TRUE(WinDeregisterObjectClass("WPProgram"));
  Bytes after = *Value(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable");
  wps::ClassTable table;
  ASSERT_TRUE(wps::DecodeClassTable(after.data(), after.size(), table));
  std::vector<std::string> names;
  for (const wps::ClassRecord& r : table.records) names.push_back(r.name);
  std::vector<std::string> expected = fixture::kDesktopClasses;
  // Taking the name out of the fixture's own list keeps the order of the rest, so the comparison
  // also catches a reordered table.
  expected.erase(std::find(expected.begin(), expected.end(), "WPProgram"));
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 8, after.begin()));  // the header stays
  WinGetLastError(0);
  EXPECT_FALSE(WinDeregisterObjectClass("WPProgram"));
  EXPECT_EQ(LastError(), WPERR_INVALID_CLASS);
  EXPECT_EQ(WinCreateObject("WPProgram", "P", "", "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
  EXPECT_EQ(LastError(), WPERR_INVALID_CLASS);

  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", nullptr, 0));
  // With the table deleted there is no record to remove, so even a class that WinCreateObject
  // still knows is refused.
  EXPECT_FALSE(WinDeregisterObjectClass("WPFolder"));
  EXPECT_EQ(LastError(), WPERR_INVALID_CLASS);
}

TEST_F(WpsCallTest, DamagedDataFailsTheCallAndWritesNothing) {
  Desktop();
  std::filesystem::create_directories(c + "/DATA");
  // Four head bytes and the start of a node record that breaks off after one more byte, so the
  // table cannot be decoded.
  Bytes damaged = {0, 0, 0, 0, 'N', 'O', 'D', 'E', 1};
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1", damaged.data(),
                                  static_cast<ULONG>(damaged.size())));
  Bytes system = fixture::ReadFileBytes(c + "/OS2/OS2SYS.INI");
  Bytes user = fixture::ReadFileBytes(c + "/OS2/OS2.INI");
  WinGetLastError(0);
  EXPECT_EQ(WinQueryObject("C:\\DATA"), 0u);
  EXPECT_EQ(LastError(), PMERR_INI_FILE_CORRUPT);
  // Creating the folder needs a new handle, so it meets the same damaged table as the path query.
  EXPECT_EQ(Folder(), 0u);
  EXPECT_EQ(LastError(), PMERR_INI_FILE_CORRUPT);

  Bytes table = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};  // a record length under 9
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Objects", "ClassTable", table.data(), 12));
  // Read again because the test itself has just changed the system profile; the user profile was
  // not written, so its first copy serves to the end.
  system = fixture::ReadFileBytes(c + "/OS2/OS2SYS.INI");
  EXPECT_FALSE(WinDeregisterObjectClass("WPFolder"));
  EXPECT_EQ(LastError(), PMERR_INI_FILE_CORRUPT);
  EXPECT_EQ(fixture::ReadFileBytes(c + "/OS2/OS2SYS.INI"), system);
  // Compared with the copy taken before the first failing call, so this covers the query, the
  // creation and the deregistration together.
  EXPECT_EQ(fixture::ReadFileBytes(c + "/OS2/OS2.INI"), user);
}

TEST_F(WpsCallTest, DosSettingsAreFoundAsAddDosLooksForThem) {
  Desktop();
  HOBJECT h = WinCreateObject("WPProgram", "DOS", "EXENAME=*;PROGTYPE=VDM;SET DOS_AUTOEXEC=C:\\DOS\\AUTOEXEC.BAT",
                              "<WP_DESKTOP>", CO_FAILIFEXISTS);
  ASSERT_NE(h, 0u);
  char key[8];
  std::snprintf(key, sizeof key, "%X", h & 0xFFFF);
  std::string s = Str(*Value(HINI_USERPROFILE, "PM_Abstract:Objects", key));
  // Twelve letters and their zero make 13 bytes; the setting's text has to follow directly after
  // them.
  size_t at = s.find(std::string("DOS_AUTOEXEC\0", 13));
  ASSERT_NE(at, std::string::npos);
  EXPECT_STREQ(s.c_str() + at + 13, "C:\\DOS\\AUTOEXEC.BAT");
}

// Takes the pair through three resets that succeed and two that are refused, and checks the event
// list after each stage and the journal at the end.
TEST_F(WpsCallTest, ResetsAreRecordedOnThePairTheyLeave) {
  Desktop();
  std::string journal = dir + "/journal.txt";
  ::setenv("OS2_WPS_JOURNAL", journal.c_str(), 1);
  Bytes user = fixture::ReadFileBytes(c + "/OS2/OS2.INI");
  Bytes system = fixture::ReadFileBytes(c + "/OS2/OS2SYS.INI");
  std::string userName = "C:\\OS2\\OS2.INI", systemName = "C:\\OS2\\OS2SYS.INI";
  // The structure takes writable pointers, hence the std::string copies, which must outlive each
  // reset that uses the pair.
  PRFPROFILE pair{0, userName.data(), 0, systemName.data()};
  ASSERT_TRUE(PrfReset(0, &pair));
  std::vector<WPSRESETEVENT> events = PlatWpsEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].samePair);
  EXPECT_EQ(events[0].state, "ok");
  EXPECT_EQ(events[0].desktop, "C:\\DESKTOP");
  EXPECT_EQ(events[0].user, userName);
  EXPECT_EQ(events[0].system, systemName);
  EXPECT_TRUE(events[0].missingClasses.empty());
  // A reset onto the same pair only records an event; both files must stay the same byte for byte.
  EXPECT_EQ(fixture::ReadFileBytes(c + "/OS2/OS2.INI"), user);
  EXPECT_EQ(fixture::ReadFileBytes(c + "/OS2/OS2SYS.INI"), system);

  // A new pair without a desktop, and with a class table that lacks the
  // desktop's classes.
  fixture::WriteFileBytes(c + "/U2.INI", {});
  fixture::WriteFileBytes(c + "/S2.INI",
                          fixture::BuildProfile({{"PM_Objects", {{"ClassTable", fixture::ClassTableBytes({"WPObject", "WPFolder"})}}}}));
  std::string u2 = "C:\\U2.INI", s2 = "C:\\S2.INI";
  PRFPROFILE other{0, u2.data(), 0, s2.data()};
  ASSERT_TRUE(PrfReset(0, &other));
  events = PlatWpsEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(events[1].samePair);
  EXPECT_EQ(events[1].seq, events[0].seq + 1);
  EXPECT_EQ(events[1].state, "no location");
  // The second table holds just WPObject and WPFolder, so the two other classes that a desktop
  // needs are reported, in this order.
  EXPECT_EQ(events[1].missingClasses, (std::vector<std::string>{"WPFileSystem", "WPDesktop"}));
  EXPECT_EQ(WinQueryObject("<WP_DESKTOP>"), 0u);  // the new pair is read

  // Refusals record nothing: a missing file, and one file for both.
  std::string missing = "C:\\MISSING.INI";
  // The first pair names a file that does not exist, the second uses one existing file in both
  // places.
  for (PRFPROFILE bad : {PRFPROFILE{0, missing.data(), 0, s2.data()}, PRFPROFILE{0, s2.data(), 0, s2.data()}}) {
    WinGetLastError(0);
    EXPECT_FALSE(PrfReset(0, &bad));
    EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
  }
  EXPECT_EQ(PlatWpsEvents().size(), 2u);

  // Back onto the desktop, whose directory has gone meanwhile.
  std::filesystem::remove_all(c + "/DESKTOP");
  ASSERT_TRUE(PrfReset(0, &pair));
  // The location still resolves in the profiles, but the directory is gone, which gives a state of
  // its own, different from "no location".
  EXPECT_EQ(PlatWpsEvents().back().state, "no directory");

  std::ifstream in(journal);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line for each reset that succeeded; the two refusals left none.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 tests for a prefix: it gives 0 only when the line begins with the text.
  EXPECT_EQ(lines[0].rfind("reset\tseq=", 0), 0u);
  EXPECT_NE(lines[0].find("\tsamePair=1\t"), std::string::npos);
  EXPECT_NE(lines[0].find("\tstate=ok"), std::string::npos);
  EXPECT_NE(lines[1].find("\tmissingClasses=WPFileSystem,WPDesktop"), std::string::npos);
}

// Unlike refused resets, a refused creation does get its line: four calls, four lines, the second
// with result 0 and its error code.
TEST_F(WpsCallTest, TheJournalRecordsCreateSetAndDeregister) {
  Desktop();
  std::string journal = dir + "/journal.txt";
  ::setenv("OS2_WPS_JOURNAL", journal.c_str(), 1);
  HOBJECT folder = Folder();
  EXPECT_EQ(Folder(), 0u);
  WinSetObjectData(folder, "OBJECTID=<BRANK_TOOLS>");
  WinDeregisterObjectClass("WPShredder");
  std::ifstream in(journal);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  char result[32];
  // The handle differs with the fixture, so the expected text is built from the real one, in
  // upper-case hex.
  std::snprintf(result, sizeof result, "\tresult=%X\terror=0", folder);
  EXPECT_EQ(lines[0].rfind("create\tclass=WPFolder\ttitle=Tools for Veltrane\t", 0), 0u);
  EXPECT_NE(lines[0].find(result), std::string::npos);
  // 1718 is how the journal shows WPERR_ALREADY_EXISTS, the answer to a second creation under the
  // fail flag.
  EXPECT_NE(lines[1].find("\tresult=0\terror=1718"), std::string::npos);
  EXPECT_EQ(lines[2].rfind("set\t", 0), 0u);
  EXPECT_EQ(lines[3], "deregister\tclass=WPShredder\tresult=1\terror=0");
}

// Built on the plain fixture without Desktop(), because the sample brings its own directories and
// profiles. It guards the values fixed as text in the sample, above all the desktop's handle.
TEST_F(WpsTest, TheSampleDesktopHoldsWhatTheCallsRead) {
  std::string error;
  PrfTestForgetPair();
  ASSERT_TRUE(fixture::BuildSampleDesktop(c, &error, 0)) << error;
  // Called on both sides of the build, which deletes and rewrites the two profile files; the calls
  // below must read the new ones.
  PrfTestForgetPair();
  HOBJECT desktop = WinQueryObject("<WP_DESKTOP>");
  ASSERT_NE(desktop, 0u) << std::hex << LastError();
  EXPECT_EQ(WinQueryObject("C:\\DESKTOP"), desktop);
  // The shell's start-up list names the desktop by its handle in hex, as
  // the shell and the entry repair read that list.
  char keys[256] = {};
  // Goes in as the buffer size and comes back as the number of bytes filled. The null key asks for
  // the names of all keys, one after another, with an extra zero at the end.
  ULONG size = sizeof keys;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "PM_Workplace:Startup", nullptr, keys, &size));
  // An empty list would let the loop below pass without a single comparison.
  ASSERT_GT(size, 1u);
  // Steps over each name and its zero; the empty name at the end stops the walk.
  for (const char* k = keys; *k != '\0'; k += std::strlen(k) + 1)
    EXPECT_EQ(std::strtoul(k, nullptr, 16), desktop) << k;
  for (const char* id : {"<WP_OS2SYS>", "<WP_CONFIG>", "<WP_PROMPTS>", "<WP_TEMPS>", "<WP_INFO>"})
    EXPECT_NE(WinQueryObject(id), 0u) << id;
  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(WinQueryObject("<WP_DOSFS>"), info));
  EXPECT_EQ(info.cls, "WPProgram");
  EXPECT_EQ(info.folder, "C:\\DESKTOP\\OS!2 System\\Command Prompts");
  ASSERT_TRUE(PlatWpsQueryObject(WinQueryObject("<WP_SHRED>"), info));
  EXPECT_EQ(info.title, "Shredder");
  EXPECT_EQ(info.folder, "C:\\DESKTOP");
  // The installer's folder can be made there.
  EXPECT_NE(WinCreateObject("WPFolder", kTools, kFolderSetup, "<WP_DESKTOP>", CO_FAILIFEXISTS), 0u);
  std::string u = "C:\\OS2\\OS2.INI", s = "C:\\OS2\\OS2SYS.INI";
  PRFPROFILE pair{0, u.data(), 0, s.data()};
  ASSERT_TRUE(PrfReset(0, &pair));
  EXPECT_EQ(PlatWpsEvents().back().state, "ok");
  EXPECT_TRUE(PlatWpsEvents().back().missingClasses.empty());
}

}  // namespace
