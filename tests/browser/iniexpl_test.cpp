// Explain: the knowledge tables and their matching, the texts of object
// handles, and the dialog run from the panes' commands on a shown profile
// with a file-handle table in the system profile, with Write.
#include <cstring>
#include <fstream>

#include "browser/iniexpl.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/spl/splbackend.h"
#include "tests/support/printerbuilder.h"
#include "platform/wps/wps.h"
#include "platform/wps/wpsobject.h"
#include "repair/inirphan.h"
#include "tests/browser/browsertest.h"
#include "tests/support/desktopbuilder.h"

namespace {

// Builds handles, object data and a handle table by hand and checks what Explain makes of them,
// first through the lookups alone and then through the dialog. The high word of a handle tells its
// kind. With 3 the low word is looked up in the table that SetUp writes to the system profile, and
// with 1 or 2 it is, in hex, the key under PM_Abstract:Objects in the shown file. SetUp leaves the
// low words of its three paths in numbers_, and tests add 0x30000 to them. Bytes are stored lowest
// first.
fixture::Bytes Handle(ULONG h) {
  fixture::Bytes b(4);
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(h >> (8 * i));
  return b;
}

// An abstract object's data: the class name, and the title 17 bytes after it.
fixture::Bytes Abstract(const std::string& title) {
  // Both lengths are given because the parts contain zeros that would otherwise end them early.
  // The 11 takes in the terminator of the class name.
  std::string text = std::string("\x01\x00\x00\x00", 4) + std::string("WPAbstract", 11);
  // The text is 15 bytes long so far. Six zeros bring it to 21, the offset where the title has to
  // start.
  text.resize(4 + 17, '\0');
  text += title;
  text.append(9, '\0');
  return fixture::Bytes(text.begin(), text.end());
}

class IniExplainTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ulOS2Version = 245;
    hiniSystem = HINI_SYSTEMPROFILE;
    // The semaphore has no name and is created in the posted state, so a first wait on it does not
    // block.
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevPrintLine, 0, TRUE), 0u);
    wps::HandleTable table = fixture::HandleTableOf({"C:\\OS2", "C:\\DESKTOP", "C:\\DELETE\\OLD"}, &numbers_);
    std::vector<fixture::Bytes> blocks = wps::EncodeHandleBlocks(table);
    // Both sets get the same block, and the entry written after the loop names the first as the
    // active one. Numbers and paths therefore agree whichever set is read.
    for (const char* set : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"}) {
      ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, set, "BLOCK1", blocks[0].data(),
                                      static_cast<ULONG>(blocks[0].size())));
    }
    ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                                      "PM_Workplace:Handles0"));
  }
  void TearDown() override {
    IniRepResetHandles();
    DosCloseEventSem(hevPrintLine);
    hevPrintLine = 0;
    IniFree(pchExplainWriteFile);
    // The pointer is global and outlives the test, so it must not keep pointing at the freed text
    // when the next test starts.
    pchExplainWriteFile = nullptr;
    BrowserTest::TearDown();
  }
  // Runs Explain for a command and returns the list.
  std::vector<std::string> Explain(USHORT command, const std::function<void(HWND)>& more = nullptr) {
    // The lines are copied while the dialog is up, because its list is gone when Command returns.
    // Extra steps run after the copy and before OK, so they cannot change what is returned.
    std::vector<std::string> lines;
    PlatDriverExpectDialog(INI_DLG_EXPLAIN, [&](HWND dlg) {
      lines = PlatCtlListItems(WinWindowFromID(dlg, INI_EXPLAIN_LIST));
      if (more) more(dlg);
      PlatDriverPressButton(dlg, DID_OK);
    });
    Command(command);
    Settle();
    return lines;
  }
  std::vector<USHORT> numbers_;
};

TEST(IniExplainTables, EntriesAndTheirLineCounts) {
  const std::vector<size_t> mainLines = {11, 11, 8, 9, 9, 7, 7, 8, 10, 8, 7, 8, 8, 9, 7, 11, 15, 15, 3, 7,
                                         10, 8, 8, 3, 8, 10, 10, 14, 7, 7, 8, 7, 10, 2, 2, 2, 6, 10, 6, 8};
  const std::vector<size_t> eaLines = {3, 1, 2, 3, 6, 3, 8, 2, 5, 2, 6, 5};
  // The counts must agree before the loops run, since they use one index for the table and for the
  // expected numbers.
  ASSERT_EQ(edMain.size(), mainLines.size());
  ASSERT_EQ(edEAKey.size(), eaLines.size());
  for (size_t i = 0; i < edMain.size(); ++i) {
    EXPECT_EQ(edMain[i].lines.size(), mainLines[i]) << edMain[i].name;
    // The compare length has to be the full length of the name. A shorter one would let an entry
    // match names that merely begin alike.
    EXPECT_EQ(std::strlen(edMain[i].name), edMain[i].compareLength) << edMain[i].name;
    for (PCSZ line : edMain[i].lines) EXPECT_LE(std::strlen(line), 60u) << line;
  }
  for (size_t i = 0; i < edEAKey.size(); ++i) {
    EXPECT_EQ(edEAKey[i].lines.size(), eaLines[i]) << edEAKey[i].name;
    // The code of an attribute entry is its own position, so inserting an entry means renumbering
    // those behind it.
    EXPECT_EQ(edEAKey[i].code, i);
  }
}

TEST(IniExplainTables, Matching) {
  EXPECT_EQ(IniExplainFind(edMain, "PM_Scheme_Colors", TRUE), 39);
  EXPECT_EQ(IniExplainFind(edMain, "PM_Other", TRUE), -1);
  // The name with the digit and the bare name have entries of their own, and neither may be found
  // in place of the other.
  EXPECT_EQ(IniExplainFind(edMain, "PM_Workplace:Handles0", TRUE), 16);
  EXPECT_EQ(IniExplainFind(edMain, "PM_Workplace:Handles", TRUE), 18);
  // Case does not matter in this lookup: the lower case name finds the same entry as
  // PM_Abstract:FldrContent would.
  EXPECT_EQ(IniExplainFind(edMain, "pm_abstract:fldrcontent", TRUE), 6);
  EXPECT_EQ(IniExplainFind(edMain, "PM_Colors", TRUE), 25);
  // The suffix in brackets does not stand in the way of a match, so any numbered key of an
  // attribute leads to its entry.
  EXPECT_EQ(IniExplainFind(edEAKey, ".LONGNAME(0)", FALSE), 6);
  EXPECT_EQ(IniExplainFind(edEAKey, ".UNKNOWN", FALSE), -1);
}

TEST_F(IniExplainTest, HandleTexts) {
  // Key 7 holds three bytes, too few for a class name and a title. It is there to tell a damaged
  // object from a missing one such as 9.
  Show({{"PM_Abstract:Objects", {{"5", Abstract("Shredder")}, {"0", Abstract("Zero")}, {"7", fixture::Bytes{1, 2, 3}}}}});
  std::string text;
  // 0x40000 lies just above the last possible file handle, 0x3FFFF. 0x30000 has a low word of zero
  // and is a dummy, while 0x3FFF0 is in range but not in the table. 0x20005 and 0x10005 both lead
  // to key 5, and a low word of zero is a real key for these two kinds.
  struct Case {
    ULONG handle;
    std::string text;
  } cases[] = {
      {0x40000, "Unknown - Object value out of Range"},
      {0x30000, "Dummy File Handle"},
      {static_cast<ULONG>(0x30000 + numbers_[0]), "C:\\OS2"},
      {0x3FFF0, "Unknown - File Handle not found"},
      {0x20005, "Shredder"},
      {0x10005, "Shredder"},
      {0x10000, "Zero"},
      {0x20000, "Zero"},
      {0x20007, "Unknown - Format error in Object Value"},
      {0x20009, "Unknown - Object not found"},
  };
  for (const Case& c : cases) {
    // An unknown handle is not an error: the call still returns 0, and the text itself says what
    // was wrong.
    EXPECT_EQ(IniBoxGetObject(c.handle, text), 0u);
    EXPECT_EQ(text, c.text) << std::hex << c.handle;
  }
}

TEST_F(IniExplainTest, FolderContentsOnTheApplicationsAndTheKeysPane) {
  char key[8];
  // A 16-bit number has at most four hex digits, so it fits the buffer. Keys are written in upper
  // case without leading zeros.
  std::snprintf(key, sizeof key, "%X", numbers_[1]);
  // A folder's value is a plain row of four-byte handles without a count. This one is eight bytes
  // long: a file handle for C:\OS2, then the abstract object 5.
  fixture::Bytes items = Handle(0x30000 + numbers_[0]);
  fixture::Bytes second = Handle(0x20005);
  items.insert(items.end(), second.begin(), second.end());
  Show({{"PM_Abstract:FldrContent", {{key, items}}}, {"PM_Abstract:Objects", {{"5", Abstract("Shredder")}}}});
  SelectKey("PM_Abstract:FldrContent", key);
  std::vector<std::string> apps = Explain(3303);
  // Four heading lines name the selection, and the seven lines of the table's entry for this
  // application follow.
  ASSERT_EQ(apps.size(), 11u);
  EXPECT_EQ(apps[0], "The Currently Selected Application is: PM_Abstract:FldrContent");
  EXPECT_EQ(apps[2], std::string("The Currently Selected Key Name is: ") + key);
  EXPECT_EQ(apps[4], "There is one entry in this Application for each Folder on");
  std::vector<std::string> keys = Explain(3313);
  // The keys pane adds six lines: a blank, the folder itself, another blank, the heading and one
  // line for each of the two objects.
  ASSERT_EQ(keys.size(), 11u + 6u);
  EXPECT_EQ(keys[11], " ");
  EXPECT_EQ(keys[12], std::string("Object ") + key + " is C:\\DESKTOP");
  EXPECT_EQ(keys[13], " ");
  EXPECT_EQ(keys[14], "Folder contains:");
  char line[80];
  std::snprintf(line, sizeof line, "   Object %X is C:\\OS2", 0x30000 + numbers_[0]);
  EXPECT_EQ(keys[15], line);
  EXPECT_EQ(keys[16], "   Object 20005 is Shredder");
  EXPECT_EQ(prhMain, nullptr);  // the table the fill loaded is freed
}

TEST_F(IniExplainTest, UnknownApplicationsVersionsAndAssociations) {
  // The handles are decimal texts, each ended by a zero byte, with an empty one between the two.
  // The second handle belongs to C:\DELETE\OLD.
  std::string list = std::to_string(0x30000 + numbers_[0]) + '\0' + '\0' + std::to_string(0x30000 + numbers_[2]) + '\0';
  Show({{"PM_Other", {{"K", fixture::Text("v")}}},
        {"PM_INFO", {{"Version", fixture::Text("2.45")}}},
        {"PMWP_ASSOC_FILTER", {{"*.TXT", fixture::Bytes(list.begin(), list.end())}}}});
  SelectKey("PM_Other", "K");
  std::vector<std::string> lines = Explain(3313);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "The Selected Application is not recognized by the");
  EXPECT_EQ(lines[5], "current Explain implementation.");
  SelectKey("PM_INFO", "Version");
  lines = Explain(3323);
  EXPECT_EQ(lines.back(), "The Current Version is 2.45");
  SelectKey("PMWP_ASSOC_FILTER", "*.TXT");
  lines = Explain(3313);
  ASSERT_GE(lines.size(), 3u);
  char first[80];
  std::snprintf(first, sizeof first, "   Object %X is C:\\OS2", 0x30000 + numbers_[0]);
  // The heading is the last line but one, so exactly one object follows it.
  EXPECT_EQ(lines[lines.size() - 2], "Associations are:");
  EXPECT_EQ(lines.back(), first);  // the deleted object is left out
}

TEST_F(IniExplainTest, WriteReplacesTheFileWithTheHeaderAndTheLines) {
  Show({{"PM_Other", {{"K", fixture::Text("v")}}}});
  SelectKey("PM_Other", "K");
  // If the write added to the file, "old contents" would still be its first line, where the header
  // is looked for.
  std::ofstream(dir_ + "/EXPLAIN.TXT") << "old contents\nmore\nand more\nand more\nand more\nand more\nand more\n";
  // Write opens this file dialog from inside the Explain dialog, so its handler is queued before
  // the command as well.
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "C:\\EXPLAIN.TXT");
    PlatDriverPressButton(dlg, DID_OK);
  });
  std::vector<std::string> lines;
  PlatDriverExpectDialog(INI_DLG_EXPLAIN, [&](HWND dlg) {
    lines = PlatCtlListItems(WinWindowFromID(dlg, INI_EXPLAIN_LIST));
    PlatDriverPressButton(dlg, INI_EXPLAIN_WRITE);
    // The writing is done on a thread of its own. The test waits until no thread is left before it
    // closes the dialog, so the file is complete when it is read.
    ASSERT_TRUE(PumpUntil([] { return sThreadCount == 0; }));
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(3313);
  Settle();
  std::ifstream in(dir_ + "/EXPLAIN.TXT");
  std::string header, line;
  std::getline(in, header);
  EXPECT_EQ(header.rfind("Explain Listbox Contents on ", 0), 0u) << header;
  std::vector<std::string> written;
  while (std::getline(in, line)) written.push_back(line);
  EXPECT_EQ(written, lines);
  char stored[INI_OPTN_TEXT] = {};
  IniOptnGet(75, stored, sizeof stored);
  EXPECT_STREQ(stored, "C:\\EXPLAIN.TXT");
}

}  // namespace

namespace {

TEST_F(IniExplainTest, AnEAFileExplainsEveryApplicationAndItsAttributes) {
  Show({{"C:\\DATA\\FILE.TXT", {{".LONGNAME(0)", fixture::Text("A long name")}}}});
  SelectKey("C:\\DATA\\FILE.TXT", ".LONGNAME(0)");
  fEACurrentFile = TRUE;
  std::vector<std::string> lines = Explain(3313);
  // The flag is global and is reset ahead of the checks, because a failed ASSERT leaves the test
  // at once and would skip a later reset.
  fEACurrentFile = FALSE;
  // Four heading lines, nine on extended attributes in general and the eight of the .LONGNAME
  // entry. The attribute's own text thus begins at index 13, which is 4 plus 9.
  ASSERT_EQ(lines.size(), 4u + 9u + 8u);
  EXPECT_EQ(lines[4], "The Current File Contains Extended Attributes (EAs) so the");
  EXPECT_EQ(lines[13], "This Extended Attribute holds the long name of a file or");
}

TEST_F(IniExplainTest, PrintPutsTheHeaderAndTheLinesOnThePrinter) {
  // Jobs go to a recorder, so the test can read back what would have been printed. It is in place
  // before the printer is set up and before Print is pressed.
  PlatSplUseRecorder();
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  Show({{"PM_Other", {{"K", fixture::Text("v")}}}});
  SelectKey("PM_Other", "K");
  std::vector<std::string> lines;
  PlatDriverExpectDialog(INI_DLG_EXPLAIN, [&](HWND dlg) {
    lines = PlatCtlListItems(WinWindowFromID(dlg, INI_EXPLAIN_LIST));
    PlatDriverPressButton(dlg, INI_EXPLAIN_PRINT);
    ASSERT_TRUE(PumpUntil([] { return sThreadCount == 0; }));
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(3313);
  Settle();
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  auto texts = PlatSplJobTexts(jobs[0]);
  ASSERT_EQ(texts.size(), lines.size() + 1);
  EXPECT_EQ(texts[0].rfind("Explain Listbox Contents on ", 0), 0u);
  EXPECT_EQ(texts[1], lines[0]);
  PlatSplSetBackend(nullptr);
}

}  // namespace

namespace {

// An object the installer makes through the Workplace Shell stand-in shows
// its title in Explain.
TEST_F(IniExplainTest, AnObjectMadeByTheShellStandInShowsItsTitle) {
  std::filesystem::create_directories(dir_ + "/DESKTOP");
  // The new object's location is given as <WP_DESKTOP>, so this entry has to exist before the
  // object is created. It leads to the handle of C:\DESKTOP, the second path of the table.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<WP_DESKTOP>",
                                  Handle(0x30000 + numbers_[1]).data(), 4));
  HOBJECT program = WinCreateObject("WPProgram", "Backup INI File",
                                    "EXENAME=C:\\VELTRANE\\VELTRANE.EXE;PARAMETERS=/Backup;OBJECTID=<BT_BACKUP>",
                                    "<WP_DESKTOP>", CO_FAILIFEXISTS);
  ASSERT_NE(program, 0u);
  char key[8];
  // The high word only tells the kind of object, so it is masked off: the key is the low word in
  // hex.
  std::snprintf(key, sizeof key, "%X", program & 0xFFFF);
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", key, &size));
  fixture::Bytes value(size);
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", key, value.data(), &size));
  // The data is copied into the shown file, because that is where the handle lookup searches for
  // objects, not in the user profile the shell wrote to.
  Show({{"PM_Abstract:Objects", {{key, value}}}});
  std::string text;
  EXPECT_EQ(IniBoxGetObject(program, text), 0u);
  EXPECT_EQ(text, "Backup INI File");
}

}  // namespace
