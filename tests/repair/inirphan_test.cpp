// The file-handle repair on handle sets made with the Workplace Shell
// stand-in's own encoder: the paths and verdicts of the collection, the
// lines, the deletes with their cascades bounded at a "\", the root
// renamed to its drive, the write-back in blocks into both sets, the
// Save INI copy, and a damaged stream refused without harm.
#include <filesystem>

#include "platform/wps/wps.h"
#include "repair/inirphan.h"
#include "tests/support/desktopbuilder.h"
#include "tests/repair/reptest.h"

namespace {

using reptest::IniRepWorkerTest;

// number is the low part of the handle and parent the number of the node above, 0 for a root. Only
// the low byte of subtree is kept, patched into the raw record after it is made.
wps::HandleRecord Node(USHORT number, ULONG parent, const std::string& name, ULONG subtree = 0) {
  wps::HandleRecord r = wps::NodeRecord(number, parent, name);
  r.raw[12] = static_cast<uint8_t>(subtree & 0xFF);
  return r;
}

class IniRepHandleTest : public IniRepWorkerTest {
 protected:
  void SetUp() override {
    IniRepWorkerTest::SetUp();
    // OS2X lies beside OS2 to share its prefix without being below it. Paths such as GONE, GONEX
    // and NOSUCH are left out, so a check against the disk finds them missing.
    for (const char* d : {"OS2", "OS2/APPS", "OS2X", "OS2X/SUB", "KEEP", "delete"}) std::filesystem::create_directories(Host(d));
    hwndPost = hwndRep;
  }
  // Tests pass check 1 to have the paths judged and 0 only to collect them. wanted is used both
  // ways: a handle goes in and its index in prhMain comes out.
  ULONG Fill(ULONG check, ULONG* wanted = nullptr) {
    ULONG code = 0;
    OnWorker([&] { code = IniRepFillHandles(check, wanted); });
    return code;
  }
  // mode is how to run (report, ask or do) and type is the repair number. With load FALSE, the
  // pass works over the lines an earlier pass has listed.
  ULONG Pass(LONG mode, ULONG type, BOOL load) {
    REPREQUEST request{};
    request.Type = mode;
    request.Repair = type;
    request.LoadNeeded = load;
    ULONG code = 0;
    OnWorker([&] {
      // Opened only for a mode that can change something, and closed again on the worker, so a
      // test can read the saved sets as soon as Pass returns.
      if (mode != static_cast<LONG>(INI_REP_REPORT)) request.hiniSave = PrfOpenProfile(0, "C:\\SAVE.INI");
      code = IniRepHandles(&request);
      if (request.hiniSave != 0) PrfCloseProfile(request.hiniSave);
    });
    return code;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (LONG i = 0; i < sHandlesCount; ++i) paths.push_back(prhMain[i].Nme);
    return paths;
  }
  // The paths of a stored set, as the stand-in reads it.
  std::vector<std::string> StoredPaths(const std::string& file, const std::string& set, ULONG* blocks = nullptr) {
    HINI hini = PrfOpenProfile(habMain, file.c_str());
    fixture::Bytes stream;
    ULONG n = 0;
    // Keys count from 1 and n from 0, so n is the number of blocks read when the first absent or
    // empty key ends the loop: with BLOCK1 and BLOCK2 present it stops at 2.
    for (;; ++n) {
      std::string key = "BLOCK" + std::to_string(n + 1);
      ULONG size = 0;
      if (!PrfQueryProfileSize(hini, set.c_str(), key.c_str(), &size) || size == 0) break;
      fixture::Bytes block(size);
      PrfQueryProfileData(hini, set.c_str(), key.c_str(), block.data(), &size);
      // A block may hold at most 64 KB, however large the whole stream is.
      EXPECT_LE(size, 65536u);
      stream.insert(stream.end(), block.begin(), block.end());
    }
    PrfCloseProfile(hini);
    if (blocks != nullptr) *blocks = n;
    wps::HandleTable table;
    // The blocks are joined before decoding, as the stream is one table cut into pieces.
    EXPECT_TRUE(wps::DecodeHandles(stream, table));
    std::vector<std::string> paths = wps::HandlePaths(table);
    for (size_t i = 0; i < paths.size(); ++i) {
      // A drive record and the root node below it would both read "C:"; the prefix tells them
      // apart.
      if (table.records[i].drive) paths[i] = "DRIV " + table.records[i].name;
    }
    return paths;
  }
};

TEST_F(IniRepHandleTest, PathsLinesAndOrphans) {
  wps::HandleTable table;
  // Parent 0x99 is not in the table, which makes 0x20 an orphan. 0x21 has a parent, but one that
  // is itself an orphan, so it gets the same reason.
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "C:"), Node(0x1A, 1, "OS2"), Node(0x1B, 0x1A, "APPS"),
                   Node(0x20, 0x99, "LOST"), Node(0x21, 0x20, "BELOW")};
  WriteSystem(table);
  ASSERT_EQ(Fill(1), 0u);
  EXPECT_EQ(Paths(), (std::vector<std::string>{"C:", "C:", "C:\\OS2", "C:\\OS2\\APPS", "LOST", "LOST\\BELOW"}));
  // The full handle is 0x30000 plus the node number: 0x1A becomes 0x3001A.
  EXPECT_EQ(prhMain[2].lHan, 0x3001Au);
  EXPECT_EQ(prhMain[4].Rea, 37u);
  EXPECT_EQ(prhMain[5].Rea, 37u);
  EXPECT_EQ(prhMain[3].Val, 1u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 9, TRUE), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Drive - C:", "   30001 is C:", "   3001A is C:\\OS2",
                                               "   3001B is C:\\OS2\\APPS",
                                               "   30020 is LOST - Invalid - Is an Orphan Handle ",
                                               "   30021 is LOST\\BELOW - Invalid - Is an Orphan Handle "}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepHandleTest, VerdictsByDriveAndPath) {
  // D: shows the same directory as C: but is marked as a CD drive, so D:\OS2 exists. X: is not
  // mapped at all.
  setenv("OS2_DRIVES", ("C=" + dir_ + "/c;D=" + dir_ + "/c,CDFS").c_str(), 1);
  wps::HandleTable table;
  table.records = {wps::DriveRecord("C:"),      Node(1, 0, "C:"),        Node(2, 1, "delete"), Node(3, 2, "x"),
                   Node(4, 1, "NOSUCH"),        wps::DriveRecord("D:"), Node(5, 0, "D:"),     Node(6, 5, "OS2"),
                   wps::DriveRecord("X:"),      Node(7, 0, "X:"),        Node(8, 7, "FOO")};
  WriteSystem(table);
  ASSERT_EQ(Fill(1), 0u);
  // x does not exist either, but the verdict is 23 and not the 11 of a missing path such as
  // C:\NOSUCH in the next check.
  EXPECT_EQ(prhMain[3].Rea, 23u);   // C:\delete\x
  EXPECT_EQ(prhMain[4].Rea, 11u);
  EXPECT_EQ(prhMain[5].Rea, 30u);   // a CD drive: its nodes judged one by one
  EXPECT_EQ(prhMain[7].Val, 1u);
  EXPECT_EQ(prhMain[10].Rea, 28u);  // the nodes of a drive that is not ready take its reason
  ASSERT_EQ(Pass(INI_REP_REPORT, 9, TRUE), 0u);
  auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Drive - D: is a CD-ROM Drive"), lines.end());
  // The reasons are kept in the table, so it is dropped and filled anew to be judged under the
  // changed option.
  IniRepResetHandles();
  // With the not-ready class set to Ignore nothing of X: is shown.
  fRepOptNrdy = 1;
  // A count of 0 removes all records. Lines left from the first pass would name X: and fail the
  // loop below.
  WinSendMsg(hwndRepListBox, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
  ASSERT_EQ(Fill(1), 0u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 9, TRUE), 0u);
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("X:"), std::string::npos) << line;
}

TEST_F(IniRepHandleTest, ARootNamedForAnotherDriveIsRenamedAndKeepsItsNodes) {
  wps::HandleTable table;
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "D:"), Node(2, 1, "OS2")};
  WriteSystem(table);
  ASSERT_EQ(Fill(1), 0u);
  EXPECT_EQ(prhMain[1].Rea, 40u);
  // The name is already the corrected one after the collection, so the path of the node below
  // starts with C: as well.
  EXPECT_STREQ(prhMain[1].Nme, "C:");
  ASSERT_EQ(Pass(INI_REP_REPORT, 9, TRUE), 0u);
  ASSERT_EQ(Lines(), (std::vector<std::string>{"Drive - C:", "   30001 is C: - Invalid - Invalid Root NODE , originally D:",
                                               "   30002 is C:\\OS2"}));
  // The records are freed first and the table's links to them cleared next; the pass then lists
  // the same table again, without a second Fill.
  WinSendMsg(hwndRepListBox, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
  IniRepClearHandles();
  ASSERT_EQ(Pass(INI_REP_DO, 6, TRUE), 0u);
  EXPECT_STREQ(prhMain[1].Txt, "   30001 is C: - Invalid - Invalid Root NODE , originally D: *** Repaired");
  EXPECT_EQ(StoredPaths(Host("OS2SYS.INI"), "PM_Workplace:Handles0"),
            (std::vector<std::string>{"DRIV C:", "C:", "C:\\OS2"}));
  EXPECT_EQ(StoredPaths(Host("OS2SYS.INI"), "PM_Workplace:Handles1"),
            (std::vector<std::string>{"DRIV C:", "C:", "C:\\OS2"}));
  // The Save INI file holds the original sets, both of them.
  EXPECT_EQ(StoredPaths(Host("SAVE.INI"), "PM_Workplace:Handles0")[1], "D:");
  // Index 1 is the root node, so "D:" shows that the copy was taken before the rename.
  EXPECT_EQ(StoredPaths(Host("SAVE.INI"), "PM_Workplace:Handles1")[1], "D:");
}

TEST_F(IniRepHandleTest, ADeletedSubtreeStopsAtTheBackslash) {
  wps::HandleTable table;
  // GONE has its subtree mark set, and GONEX begins with the same letters. A delete by plain
  // prefix would take GONEX and B too; only a path that goes on with a backslash belongs to GONE.
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "C:"),      Node(2, 1, "GONE", 1), Node(3, 2, "A"),
                   Node(4, 1, "GONEX"),    Node(5, 4, "B"),        Node(6, 1, "KEEP")};
  WriteSystem(table);
  ASSERT_EQ(Fill(1), 0u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 6, TRUE), 0u);
  ASSERT_EQ(Lines().size(), 6u);  // drive, root and the four missing nodes
  // One question: C:\GONE. Its subtree goes with it without asking; GONEX
  // is asked for on its own and kept, and so is its node.
  PlatDriverExpectMessageBox("C:\\GONE - Invalid", MBID_YES);
  PlatDriverExpectMessageBox("C:\\GONEX - Invalid", MBID_NO);
  PlatDriverExpectMessageBox("C:\\GONEX\\B - Invalid", MBID_NO);
  ASSERT_EQ(Pass(INI_REP_ASK, 6, FALSE), 0u);
  // Four nodes are missing but three questions are asked, since C:\GONE\A goes with its parent.
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 3u);
  // Five of the seven records are left: GONE and A are gone, and the others keep their order.
  EXPECT_EQ(StoredPaths(Host("OS2SYS.INI"), "PM_Workplace:Handles0"),
            (std::vector<std::string>{"DRIV C:", "C:", "C:\\GONEX", "C:\\GONEX\\B", "C:\\KEEP"}));
}

TEST_F(IniRepHandleTest, ALargeTableIsWrittenInBlocksIntoBothSets) {
  wps::HandleTable table;
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "C:"), Node(2, 1, "KEEP"), Node(3, 1, "GONE", 1)};
  // The 400 names of 302 or 303 characters come to about 121000 bytes even without the record
  // headers, enough to need more than one block.
  std::string longName(300, 'N');
  for (USHORT n = 10; n < 210; ++n) table.records.push_back(Node(n, 2, longName + std::to_string(n)));
  for (USHORT n = 300; n < 500; ++n) table.records.push_back(Node(n, 3, longName + std::to_string(n)));
  ASSERT_EQ(wps::EncodeHandleBlocks(table).size(), 3u);
  WriteSystem(table);
  ASSERT_EQ(Fill(0), 0u);
  // Everything below C:\GONE is taken as missing, without asking the disk.
  for (LONG i = 3; i < sHandlesCount; ++i) {
    // C:\GONE itself is entry 3 and does not count as below itself, so it is named separately.
    if (IniRepPathBelow(prhMain[i].Nme, "C:\\GONE") || i == 3) {
      prhMain[i].Val = 0;
      // The node itself gets the reason of a missing path, and those under it a reason of their
      // own.
      prhMain[i].Rea = i == 3 ? 11 : 39;
    }
  }
  ASSERT_EQ(Pass(INI_REP_DO, 6, TRUE), 0u);
  for (const char* set : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"}) {
    ULONG blocks = 0;
    std::vector<std::string> paths = StoredPaths(Host("OS2SYS.INI"), set, &blocks);
    EXPECT_EQ(blocks, 2u) << set;  // the former BLOCK3 is gone
    // The drive, the root, KEEP and the 200 nodes under it.
    EXPECT_EQ(paths.size(), 203u) << set;
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "C:\\GONE"), paths.end());
  }
}

TEST_F(IniRepHandleTest, AWantedHandleAndAnAbsentOne) {
  wps::HandleTable table;
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "C:"), Node(2, 1, "OS2")};
  WriteSystem(table);
  // Node 2 comes third, after the drive record and the root, so the handle 0x30002 is answered
  // with index 2.
  ULONG wanted = 0x30002;
  ASSERT_EQ(Fill(0, &wanted), 0u);
  EXPECT_EQ(wanted, 2u);
  EXPECT_FALSE(IniRepHandlesJudged());  // stopped early: collected anew for a repair
  IniRepResetHandles();
  wanted = 0x30009;
  ASSERT_EQ(Fill(0, &wanted), 0u);
  EXPECT_EQ(wanted, INI_HANDLE_NOT_FOUND);
  // A table read only up to a wanted handle is never written back.
  IniRepResetHandles();
  // The reading stops at the root, so OS2 is not in the table; writing this back would lose it
  // from both sets.
  wanted = 0x30001;
  ASSERT_EQ(Fill(0, &wanted), 0u);
  // The refusal raises dialog 101, which has to be expected before the worker runs.
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  ULONG update = 0;
  OnWorker([&] { update = IniRepUpdateHandles(); });
  EXPECT_NE(update, 0u);
  ResetErrors();
  EXPECT_EQ(StoredPaths(Host("OS2SYS.INI"), "PM_Workplace:Handles0"),
            (std::vector<std::string>{"DRIV C:", "C:", "C:\\OS2"}));
  IniRepResetHandles();
  // With 0 no handle is wanted and the reading goes to the end, as the lookup of the last node
  // shows.
  wanted = 0;
  ASSERT_EQ(Fill(0, &wanted), 0u);
  ASSERT_NE(IniRepFindHandle(0x30002), nullptr);
  EXPECT_STREQ(IniRepFindHandle(0x30002)->Nme, "C:\\OS2");
  EXPECT_EQ(IniRepFindHandle(0x30009), nullptr);
}

TEST_F(IniRepHandleTest, ADamagedStreamIsRefused) {
  wps::HandleTable table;
  table.records = {wps::DriveRecord("C:"), Node(1, 0, "C:"), Node(2, 1, "OS2")};
  std::vector<fixture::Bytes> blocks = wps::EncodeHandleBlocks(table);
  // One cut takes the last three bytes, the others leave only 26 and 6 bytes, so the stream ends
  // early in three different places.
  for (size_t cut : {blocks[0].size() - 3, size_t{26}, size_t{6}}) {
    fixture::Bytes bad(blocks[0].begin(), blocks[0].begin() + static_cast<long>(cut));
    fixture::WriteFileBytes(Host("OS2SYS.INI"),
                            fixture::BuildProfile({{"PM_Workplace:Handles0", {{"BLOCK1", bad}}},
                                                   {"PM_Workplace:ActiveHandles",
                                                    {{"HandlesAppName", fixture::Text("PM_Workplace:Handles0")}}}}));
    PrfTestForgetPair();
    PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
    EXPECT_EQ(Fill(0), 1114u) << cut;
    // Clears the table and then the error state, so the next cut is read from its file and judged
    // by itself.
    IniRepResetHandles();
    ResetErrors();
  }
}

}  // namespace

namespace {

// The tools folder the installer makes through the Workplace Shell
// stand-in is read back by the collection: its node follows the desktop's,
// and the handle it got names that path.
TEST_F(IniRepHandleTest, AFolderMadeByTheShellStandInIsCollected) {
  fixture::DesktopSpec spec;
  spec.cRoot = Host("");
  std::string error;
  ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
  // The title holds spaces and mixed case, and both must come through unchanged in the path.
  HOBJECT folder = WinCreateObject("WPFolder", "Tools for Veltrane", "OBJECTID=<BRANK_TOOLS>", "<WP_DESKTOP>",
                                   CO_FAILIFEXISTS);
  ASSERT_NE(folder, 0u);
  ULONG wanted = folder;
  ASSERT_EQ(Fill(0, &wanted), 0u);
  // Checked before prhMain is indexed, so a folder that was not found ends the test here.
  ASSERT_LT(wanted, static_cast<ULONG>(sHandlesCount));
  EXPECT_STREQ(prhMain[wanted].Nme, "C:\\DESKTOP\\Tools for Veltrane");
  EXPECT_EQ(prhMain[wanted].lHan, folder);
  // The next check looks at the entry before this one, which must exist.
  ASSERT_GT(wanted, 0u);
  EXPECT_STREQ(prhMain[wanted - 1].Nme, "C:\\DESKTOP");
  IniRepResetHandles();
}

}  // namespace
