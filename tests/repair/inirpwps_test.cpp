// The WPS entry repair on a desktop written with the Workplace Shell
// stand-in's own encoder, with known faults planted beside its good
// entries: the handles taken from the keys, the verdicts and their
// reasons, the three-level lines, the removals of keys and value items
// with the Save INI copy taken once per key, Report Only leaving both
// profiles alone, the selection cascades and the dump.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/prf/prf.h"
#include "platform/wps/wps.h"
#include "repair/inirphan.h"
#include "repair/inirpobj.h"
#include "repair/inirpwps.h"
#include "tests/repair/reptest.h"
#include "tests/support/desktopbuilder.h"

namespace {

using reptest::IniRepWorkerTest;

// Packs each number as 4 bytes, low byte first, the layout of folder contents and locations:
// 0x10001 becomes 01 00 01 00.
fixture::Bytes Le(std::initializer_list<ULONG> items) {
  fixture::Bytes b;
  for (ULONG v : items) wps::Put32(b, v);
  return b;
}

// Each string keeps its NUL, so 65537 and 0 give 6 + 2 = 8 bytes, the layout of an association
// value.
fixture::Bytes Strings(std::initializer_list<const char*> items) {
  fixture::Bytes b;
  for (const char* s : items) b.insert(b.end(), s, s + std::strlen(s) + 1);
  return b;
}

std::string HexText(ULONG v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
  return buf;
}

TEST(IniRepWPSKeyHandle, EachApplicationReadsItsKeysAsItSays) {
  // app is the number of the application, which decides how a key turns into a handle. Folding
  // keeps the low 16 bits and puts 0x10000 over them: 5 gives 0x10005, and 262145, which is
  // 0x40001, gives 0x10001. Raising adds 0x30000: 2 gives 0x30002. A key without a handle gives 0,
  // but zz under 5 counts as the number 0 and gives 0x10000.
  struct Case {
    LONG app;
    const char* key;
    ULONG handle;
  } cases[] = {
      {0, "C:\\DESKTOP", 0},
      {1, "5", 0x10005},                  // folded up
      {1, "262145", 0x10001},             // 0x40001 folded down
      {2, "196609", 0x30001},             // unchanged
      {3, "*.TXT", 0},
      {5, "1A3", 0x101A3},                // hexadecimal, folded
      {5, "zz", 0x10000},                 // no digits: 0, folded
      {6, "0", 0x30000},                  // raised into the handle range
      {6, "1A3", 0x301A3},
      {7, "<WP_DESKTOP>", 0},
      {8, "131072", 0x20000},             // stays, and names the object 0x10000
      {9, "2", 0x30002},
      {10, "WPFolder", 0},                // no colon
      {10, "WPFolder:65537", 0x10001},
      {11, "196610@20", 0x30002},         // the digits before the first non-digit
      {11, "  -1", 0xFFFFFFFF},
      {11, "99999999999999", 0x7FFFFFFF},  // kept to a 32-bit long
  };
  for (const Case& c : cases) EXPECT_EQ(IniRepWPSKeyHandle(c.app, c.key), c.handle) << c.app << " " << c.key;
}

// A test plants its entries, reads them with Fill into prwMain, runs a pass over them and then
// compares the profiles, the Save INI file and the lines. Fill must come first, because the
// verdicts are set while the table is filled.
class IniRepWPSTest : public IniRepWorkerTest {
 protected:
  void SetUp() override {
    IniRepWorkerTest::SetUp();
    hwndPost = hwndRep;
  }

  void Put(HINI hini, const std::string& app, const std::string& key, const fixture::Bytes& value) {
    ASSERT_TRUE(PrfWriteProfileData(hini, app.c_str(), key.c_str(), value.data(), static_cast<ULONG>(value.size())));
  }

  // Two objects in C:\DESKTOP, good references to them and to the folder,
  // and the planted faults.
  void PlantedDesktop() {
    fixture::DesktopSpec spec;
    spec.cRoot = Host("");
    spec.objects = {{"WPProgram", "Editor", "OBJECTID=<ED>", "C:\\DESKTOP"},
                    {"WPShredder", "Shredder", "", "C:\\DESKTOP"}};
    std::string error;
    ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
    wps::HandleTable table = fixture::HandleTableOf(spec.folders);
    // The handle of a folder is its record number in the handle table plus 0x30000.
    desk_ = 0x30000u + table.records[static_cast<size_t>(wps::FindPathNode(table, "C:\\DESKTOP"))].number;
    // The keys of PM_Abstract:FldrContent are the low 16 bits of the folder handle in hexadecimal,
    // so the 0x30000 is taken off again.
    deskKey_ = HexText(desk_ & 0xFFFF);
    Put(HINI_SYSTEMPROFILE, "FolderWorkareaRunningObjects", "C:\\DESKTOP", fixture::Text("1"));
    Put(HINI_USERPROFILE, "PM_Abstract:Icons", "1", fixture::Bytes(8, 1));
    Put(HINI_USERPROFILE, "PM_Abstract:Icons", "63", fixture::Bytes(8, 1));               // no such object
    // Two good objects, the unknown 0x10063, and 0x20000, which is accepted as a dummy. In the
    // lines the items appear raised by 0x10000: 0x10063 shows as 20063 and 0x20000 as 30000.
    Put(HINI_USERPROFILE, "PM_Abstract:FldrContent", deskKey_, Le({0x10001, 0x10063, 0x10002, 0x20000}));
    Put(HINI_USERPROFILE, "PM_Abstract:FldrContent", "7F", Le({0x10001}));               // no such folder
    Put(HINI_USERPROFILE, "PM_Workplace:Location", "<GONE>", Le({0x20063}));
    // Unknown like <GONE>, but accepted as a transient object while the bypass for known errors is
    // on.
    Put(HINI_USERPROFILE, "PM_Workplace:Location", "<TRANS>", Le({0x10099}));
    Put(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.TXT", Strings({"65537", "0"}));       // item 0
    Put(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text", Strings({"65538"}));
    Put(HINI_USERPROFILE, "PM_Workplace:PalettePos", "65537", fixture::Bytes(4, 2));
    Put(HINI_USERPROFILE, "PM_Workplace:Templates", "WPFolder", fixture::Bytes(4, 2));
    Put(HINI_USERPROFILE, "PM_Workplace:Templates", "X:5", fixture::Bytes(4, 2));       // handle 5
    Put(HINI_USERPROFILE, "PM_Workplace:FolderPos", std::to_string(desk_) + "@10", fixture::Bytes(4, 2));
  }

  // Reads the handles, the objects and the WPS entries in this order, because a reference is
  // checked against the tables read before it. The first code other than 0 stops the rest and is
  // returned. With false the handle table is left out.
  ULONG Fill(bool handles = true) {
    ULONG code = 0;
    OnWorker([&] {
      if (handles) code = IniRepFillHandles(1, nullptr);
      if (code == 0) code = IniRepFillObjects();
      if (code == 0) code = IniRepFillWPS();
    });
    return code;
  }

  // Runs one pass on the worker thread with the Save INI file open, except for Report Only, which
  // gets hiniSave 0. The file is closed before the return so that Saved can open it afterwards.
  ULONG Pass(LONG mode, ULONG type, BOOL load, BOOL onlySel = FALSE) {
    REPREQUEST request{};
    request.Type = mode;
    request.Repair = type;
    request.LoadNeeded = load;
    request.OnlySel = onlySel;
    ULONG code = 0;
    OnWorker([&] {
      if (mode != static_cast<LONG>(INI_REP_REPORT)) request.hiniSave = PrfOpenProfile(0, "C:\\SAVE.INI");
      code = IniRepWPS(&request);
      if (request.hiniSave != 0) PrfCloseProfile(request.hiniSave);
    });
    return code;
  }

  // Gives the raw bytes, NULs included. A missing key gives (missing), so it can be told from an
  // empty value, which gives an empty string.
  static std::string Value(HINI hini, const std::string& app, const std::string& key, bool* there = nullptr) {
    ULONG size = 0;
    bool found = PrfQueryProfileSize(hini, app.c_str(), key.c_str(), &size);
    if (there != nullptr) *there = found;
    std::string v(size, '\0');
    if (found && size > 0) PrfQueryProfileData(hini, app.c_str(), key.c_str(), v.data(), &size);
    return found ? v : "(missing)";
  }
  // Returns (no file) when the profile cannot be opened and (missing) when it lacks the key.
  std::string Saved(const std::string& app, const std::string& key) {
    HINI save = PrfOpenProfile(habMain, "C:\\SAVE.INI");
    std::string v = save != 0 ? Value(save, app, key) : "(no file)";
    if (save != 0) PrfCloseProfile(save);
    return v;
  }
  static std::string Str(const fixture::Bytes& b) { return std::string(b.begin(), b.end()); }

  // Finds the first entry of a level: 1 is the application, where key is ignored, 2 the key, and 3
  // an item of the key's value, where lObj must match too. Returns -1 when there is none.
  static LONG Find(const std::string& app, const std::string& key, LONG lvl, ULONG lObj = 0) {
    for (LONG i = 0; i < sWPSCount; ++i) {
      const REPWPS& e = prwMain[i];
      if (e.Lvl == lvl && app == e.App && (lvl == 1 || key == e.Key) && (lvl != 3 || e.lObj == lObj)) return i;
    }
    return -1;
  }

  ULONG desk_ = 0;
  std::string deskKey_;
};

TEST_F(IniRepWPSTest, EachPlantedFaultIsFoundWithItsReasonAndNothingElse) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 12, TRUE), 0u);
  // An application or key without a fault of its own appears just as the heading of one: *.TXT and
  // the desktop folder are good themselves. Under 7F the editor is a good object and is reported
  // because its folder is unknown. FolderWorkareaRunningObjects and PM_Workplace:PalettePos have
  // no fault and so no line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Starting PMWP_ASSOC_FILTER",
                         "   *.TXT is associated with:",
                         "      Object 0 - ? - Invalid - Is an Invalid Object Value",
                         "Starting PM_Abstract:Icons",
                         "   63 is ? - Invalid - Is an Unknown Object",
                         "Starting PM_Abstract:FldrContent",
                         "   Folder " + deskKey_ + " is C:\\DESKTOP",
                         "      Object 20063 - ? - Invalid - Is an Unknown Object",
                         "   Folder 7F is ? - Invalid - Is an Unknown Object",
                         "      Object 20001 - Editor - Invalid - Parent is Invalid ",
                         "Starting PM_Workplace:Location",
                         "   <GONE> is ? - Invalid - Is an Unknown Object",
                         "Starting PM_Workplace:Templates",
                         "   X:5 is ? - Invalid - Is an Invalid Object Value",
                     }));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepWPSTest, ValidEntriesShowWithTheirNames) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 11, TRUE), 0u);
  auto lines = Lines();
  // The raise by 0x10000 is seen with folder contents: the stored 0x10002 shows as 20002. The
  // association holds the decimal text 65538 and shows as 10002.
  for (const std::string& want :
       {std::string("Starting FolderWorkareaRunningObjects"), std::string("   C:\\DESKTOP"),
        std::string("   1 is Editor"), std::string("      Object 30000 - Dummy Object"),
        std::string("      Object 20002 - Shredder"), std::string("   <ED> is Editor"),
        std::string("   <WP_DESKTOP> is C:\\DESKTOP"), std::string("   <TRANS> is Transient Object"),
        std::string("   Plain Text is associated with:"), std::string("      Object 10002 - Shredder"),
        std::string("   65537 is Editor"), std::string("   WPFolder is ?"),
        std::string("   " + std::to_string(desk_) + "@10 is C:\\DESKTOP")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  }
  for (const std::string& line : lines) EXPECT_EQ(line.find("Invalid"), std::string::npos) << line;
}

TEST_F(IniRepWPSTest, DoRepairRemovesExactlyTheFaultsAndSavesEachKeyOnce) {
  PlantedDesktop();
  std::string deskContent = Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", deskKey_);
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Pass(INI_REP_DO, 10, TRUE), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_TRUE(fRepChanged);
  // The faults are gone ...
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:Icons", "63"), "(missing)");
  // Just the unknown item is cut out and the rest closes up: 16 bytes become 12.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", deskKey_), Str(Le({0x10001, 0x10002, 0x20000})));
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", "7F"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<GONE>"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.TXT"), Str(Strings({"65537"})));
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Templates", "X:5"), "(missing)");
  // ... the good entries stay ...
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Abstract:Icons", "1"), "(missing)");
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<ED>"), "(missing)");
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Workplace:Templates", "WPFolder"), "(missing)");
  EXPECT_NE(Value(HINI_SYSTEMPROFILE, "FolderWorkareaRunningObjects", "C:\\DESKTOP"), "(missing)");
  // ... and the Save INI file holds each removed key's original value.
  EXPECT_EQ(Saved("PM_Abstract:Icons", "63"), Str(fixture::Bytes(8, 1)));
  // The copy has the four items as they were, so it was made before the cut.
  EXPECT_EQ(Saved("PM_Abstract:FldrContent", deskKey_), deskContent);
  EXPECT_EQ(Saved("PM_Abstract:FldrContent", "7F"), Str(Le({0x10001})));
  EXPECT_EQ(Saved("PM_Workplace:Location", "<GONE>"), Str(Le({0x20063})));
  EXPECT_EQ(Saved("PMWP_ASSOC_FILTER", "*.TXT"), Str(Strings({"65537", "0"})));
  // A key that was not touched is not saved.
  EXPECT_EQ(Saved("PM_Abstract:Icons", "1"), "(missing)");
  auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   63 is ? - Invalid - Is an Unknown Object *** Deleted"),
            lines.end());
  // The folder line stays unmarked: an item went, the key itself did not.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   Folder " + deskKey_ + " is C:\\DESKTOP"), lines.end());
  // The next pass drops the lines of what was removed.
  ASSERT_EQ(Pass(INI_REP_REPORT, 12, FALSE), 0u);
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("*** Deleted"), std::string::npos) << line;
}

TEST_F(IniRepWPSTest, ReportOnlyChangesNoByteOfEitherProfile) {
  PlantedDesktop();
  PrfTestForgetPair();
  fixture::Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  fixture::Bytes system = fixture::ReadFileBytes(Host("OS2SYS.INI"));
  ASSERT_EQ(Fill(), 0u);
  for (ULONG type : {0u, 10u, 12u, 13u}) {
    // One pass loads the lines and one reuses them; neither may write.
    ASSERT_EQ(Pass(INI_REP_REPORT, type, TRUE), 0u);
    ASSERT_EQ(Pass(INI_REP_REPORT, type, FALSE), 0u);
  }
  PrfTestForgetPair();
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2SYS.INI")), system);
  EXPECT_FALSE(fRepChanged);
}

TEST_F(IniRepWPSTest, KnownErrorsAreValidOnlyWithTheBypass) {
  PlantedDesktop();
  Put(HINI_USERPROFILE, "PM_Abstract:Icons", "0", fixture::Bytes(4, 1));
  Put(HINI_USERPROFILE, "PM_Workplace:Location", "<DM2Setup_A>", Le({0x20099}));
  Put(HINI_USERPROFILE, "PM_Workplace:Location", "<HIGH>", Le({0x20098}));
  ASSERT_EQ(Fill(), 0u);
  auto obj = [&](const char* app, const char* key, LONG lvl) {
    LONG i = Find(app, key, lvl, lvl == 3 ? 0u : 0u);
    // The items of a key follow it directly in prwMain, so the first item is the entry after the
    // key.
    if (lvl == 3) {
      i = Find(app, key, 2);
      ++i;
    }
    return i >= 0 ? std::string(prwMain[i].Obj) + "/" + std::to_string(prwMain[i].Rea) : std::string("none");
  };
  EXPECT_EQ(obj("PM_Abstract:Icons", "0", 2), "Deskman Icon/0");
  EXPECT_EQ(obj("PM_Workplace:Location", "<DM2Setup_A>", 3), "Deskman Setup/0");
  EXPECT_EQ(obj("PM_Workplace:Location", "<TRANS>", 3), "Transient Object/0");
  EXPECT_EQ(obj("PM_Workplace:Location", "<HIGH>", 3), "?/25");
  // The verdicts are made during the fill, so a change of fRepKnown takes effect once the tables
  // are dropped and read again.
  IniRepResetAll();
  // Without the bypass, the entries accepted above become ordinary unknown objects with reason 25.
  fRepKnown = 0;
  ASSERT_EQ(Fill(), 0u);
  EXPECT_EQ(obj("PM_Abstract:Icons", "0", 2), "?/25");
  EXPECT_EQ(obj("PM_Workplace:Location", "<DM2Setup_A>", 3), "?/25");
  EXPECT_EQ(obj("PM_Workplace:Location", "<TRANS>", 3), "?/25");
}

TEST_F(IniRepWPSTest, AskFirstYesOnAKeyTakesItsItemsAndCancelEndsTheRemovals) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  // Yes on the key "7F" takes its item along unasked; Cancel on the next
  // question ends the questions and the removals.
  PlatDriverExpectMessageBox("      Object 0 - ? - Invalid - Is an Invalid Object Value (PMWP_ASSOC_FILTER)\n\nDo "
                             "you want it Repaired?",
                             MBID_NO);
  PlatDriverExpectMessageBox("   63 is ? - Invalid - Is an Unknown Object (PM_Abstract:Icons)", MBID_NO);
  PlatDriverExpectMessageBox("Object 20063", MBID_NO);
  PlatDriverExpectMessageBox("   Folder 7F is ? - Invalid - Is an Unknown Object (PM_Abstract:FldrContent)", MBID_YES);
  PlatDriverExpectMessageBox("<GONE>", MBID_CANCEL);
  ASSERT_EQ(Pass(INI_REP_ASK, 10, TRUE), 0u);
  // X:5 would be the sixth question and is no longer asked.
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 5u);
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", "7F"), "(missing)");
  EXPECT_EQ(Saved("PM_Abstract:FldrContent", "7F"), Str(Le({0x10001})));
  // After Cancel nothing more went.
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Workplace:Templates", "X:5"), "(missing)");
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Abstract:Icons", "63"), "(missing)");
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<GONE>"), "(missing)");
  LONG key = Find("PM_Abstract:FldrContent", "7F", 2);
  ASSERT_GE(key, 0);
  // Del is set for the key and for its item, since the item is gone with the key.
  EXPECT_EQ(prwMain[key].Del, 1u);
  EXPECT_EQ(prwMain[key + 1].Del, 1u);
}

TEST_F(IniRepWPSTest, RemovalsLeaveEachApplicationsValueAsItsLayoutSays) {
  PlantedDesktop();
  // Three more values that are bad throughout, one per layout: a single string, a single folder
  // item, and a location with two bad items.
  Put(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.BAD", Strings({"0"}));
  Put(HINI_USERPROFILE, "PM_Abstract:FldrContent", "7E", Le({0x10077}));
  Put(HINI_USERPROFILE, "PM_Workplace:Location", "<TWO>", Le({0x20063, 0x20064}));
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Pass(INI_REP_DO, 10, TRUE), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  // The last string of a filter leaves one NUL byte.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.BAD"), std::string(1, '\0'));
  // The last item of a folder's contents deletes the key.
  bool there = true;
  Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", "7E", &there);
  EXPECT_FALSE(there);
  // A location key goes with its first bad item; the second finds it gone.
  Value(HINI_USERPROFILE, "PM_Workplace:Location", "<TWO>", &there);
  EXPECT_FALSE(there);
  // Both items are in the copy, so the key was saved whole before the first removal; the second
  // item had nothing left to save.
  EXPECT_EQ(Saved("PM_Workplace:Location", "<TWO>"), Str(Le({0x20063, 0x20064})));
}

TEST_F(IniRepWPSTest, AnUnreadableValueIsStillABoundedList) {
  // A filter whose last string has no NUL, and a location value of 6 bytes.
  Put(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.X", fixture::Bytes{'6', '5', '5', '3', '7', 0, '1', '2'});
  // The first 4 bytes are 0x30000 and the last 2 are no whole item.
  Put(HINI_USERPROFILE, "PM_Workplace:Location", "<ODD>", fixture::Bytes{0, 0, 3, 0, 9, 9});
  ASSERT_EQ(Fill(false), 0u);
  LONG key = Find("PMWP_ASSOC_FILTER", "*.X", 2);
  ASSERT_GE(key, 0);
  EXPECT_EQ(prwMain[key].lValBuf, 8u);
  EXPECT_EQ(prwMain[key + 1].lObj, 65537u);
  // The end of the value ends the number 12, as a NUL would.
  EXPECT_EQ(prwMain[key + 2].lObj, 12u);
  EXPECT_EQ(prwMain[key + 2].Rea, 26u);
  key = Find("PM_Workplace:Location", "<ODD>", 2);
  ASSERT_GE(key, 0);
  EXPECT_EQ(prwMain[key + 1].lObj, 0x30000u);
  EXPECT_STREQ(prwMain[key + 1].Obj, "Dummy Object");
  // The entry after the item must belong to something else or not exist; a third-level entry here
  // would have been read from the 2 leftover bytes.
  EXPECT_FALSE(key + 2 < sWPSCount && prwMain[key + 2].Lvl == 3);
}

TEST_F(IniRepWPSTest, NoApplicationsGiveTwelveEntriesAndNoInvalidLines) {
  ASSERT_EQ(Fill(false), 0u);
  // The twelve applications, 0 to 11, have an entry even when the profiles hold none of them.
  EXPECT_EQ(sWPSCount, 12);
  ASSERT_EQ(Pass(INI_REP_REPORT, 12, TRUE), 0u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(IniRepWPSTest, SelectionCascadesFollowTheLevels) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Pass(INI_REP_REPORT, 13, TRUE), 0u);
  LONG app = Find("PM_Abstract:FldrContent", "", 1);
  LONG key = Find("PM_Abstract:FldrContent", deskKey_, 2);
  ASSERT_GE(app, 0);
  ASSERT_GE(key, 0);
  auto selected = [](LONG i) { return (prwMain[i].prrRep->recc.flRecordAttr & CRA_SELECTED) != 0; };
  // The message marks just the one record in the container; IniRepSelectRecords then carries the
  // selection down to the lines below.
  WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&prwMain[app].prrRep->recc), MPFROM2SHORT(TRUE, CRA_SELECTED));
  IniRepSelectRecords(prwMain[app].prrRep);
  // The lines below an application reach up to the next entry of level 1.
  for (LONG i = app; i < sWPSCount && (i == app || prwMain[i].Lvl > 1); ++i)
    EXPECT_TRUE(selected(i)) << prwMain[i].Txt;
  LONG next = Find("PM_Workplace:Location", "", 1);
  EXPECT_FALSE(selected(next));
  // Deselecting a value line deselects its key and its application.
  WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&prwMain[key + 2].prrRep->recc),
             MPFROM2SHORT(FALSE, CRA_SELECTED));
  // A selected key stands for its whole content, so it cannot stay selected once an item is left
  // out; the sibling item is not affected.
  IniRepDeselectRecord(prwMain[key + 2].prrRep);
  EXPECT_FALSE(selected(key + 2));
  EXPECT_FALSE(selected(key));
  EXPECT_FALSE(selected(app));
  EXPECT_TRUE(selected(key + 1));
}

TEST_F(IniRepWPSTest, ObjectReferencesAreRemovedAndFoldersFound) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  // A start value other than 0 shows that the call itself sets 0 when no folder holds the object.
  ULONG folder = 1;
  EXPECT_EQ(IniRepFindFolder(0x10002, &folder), 0u);
  EXPECT_EQ(folder, desk_);
  // An object in no folder is not an error: the code is 0 and the folder is 0.
  EXPECT_EQ(IniRepFindFolder(0x10055, &folder), 0u);
  EXPECT_EQ(folder, 0u);
  REPREQUEST request{};
  request.Type = INI_REP_ASK;
  request.Repair = 15;
  ULONG code = 1;
  OnWorker([&] {
    request.hiniSave = PrfOpenProfile(0, "C:\\SAVE.INI");
    code = IniRepRemoveObject(0x10001, &request);
    PrfCloseProfile(request.hiniSave);
  });
  EXPECT_EQ(code, 0u);
  // Its icon, palette entry, location, folder item and association go.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:Icons", "1"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:PalettePos", "65537"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<ED>"), "(missing)");
  // The unknown 0x10063 stays: this call takes out references to the one object and does not
  // repair other faults.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", deskKey_), Str(Le({0x10063, 0x10002, 0x20000})));
  EXPECT_EQ(Value(HINI_USERPROFILE, "PMWP_ASSOC_FILTER", "*.TXT"), Str(Strings({"0"})));
  EXPECT_NE(Value(HINI_USERPROFILE, "PMWP_ASSOC_TYPE", "Plain Text"), "(missing)");
  // The search no longer finds the folder, so it does not answer from the state before the
  // removal.
  EXPECT_EQ(IniRepFindFolder(0x10001, &folder), 0u);
  EXPECT_EQ(folder, 0u);
}

TEST_F(IniRepWPSTest, DumpLines) {
  PlantedDesktop();
  ASSERT_EQ(Fill(), 0u);
  char line[360] = "unchanged";
  IniRepDumpWPS(line, 0);
  EXPECT_EQ(std::string(line).rfind("WPS Max=200 Count=" + std::to_string(sWPSCount) + " RepApp=11 ", 0), 0u) << line;
  LONG key = Find("PM_Abstract:Icons", "63", 2);
  // Index 0 is the header, so entry key is line key + 1.
  IniRepDumpWPS(line, key + 1);
  std::string text = line;
  // 65635 is 0x10063: the key 63 read as hexadecimal and folded.
  EXPECT_NE(text.find(" Val=No Rea=25 Del=No AutoRep=3 RepApp=5 Lvl=2 Savd=No lObj=65635 lValBuf=20 prrRep="),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" App=PM_Abstract:Icons Key=63 Obj=?"), std::string::npos) << text;
  std::strcpy(line, "unchanged");
  // One past the last entry leaves the buffer as it was.
  IniRepDumpWPS(line, sWPSCount + 1);
  EXPECT_STREQ(line, "unchanged");
}

// ---- The object passes, on the same desktop ------------------------------------------

class IniRepObjPassTest : public IniRepWPSTest {
 protected:
  void SetUp() override {
    IniRepWPSTest::SetUp();
    // The flag outlives a test and is set when an object is destroyed, so it has to start as
    // FALSE.
    fRepObject = FALSE;
    PlantedDesktop();
    // An object in no folder, its title in lower case, and one whose value is empty.
    Put(HINI_USERPROFILE, "PM_Abstract:Objects", "9", fixture::ObjectBytes("WPProgram", "aardvark", "OBJECTID=<AA>"));
    // A null data pointer would delete the key; a valid pointer with length 0 writes an empty
    // value.
    static const BYTE none = 0;
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", "5", &none, 0));
  }
  ULONG Run(ULONG (*pass)(REPREQUEST*), LONG mode, ULONG type, BOOL load) {
    REPREQUEST request{};
    request.Type = mode;
    request.Repair = type;
    request.LoadNeeded = load;
    ULONG code = 0;
    OnWorker([&] {
      if (mode != static_cast<LONG>(INI_REP_REPORT)) request.hiniSave = PrfOpenProfile(0, "C:\\SAVE.INI");
      code = pass(&request);
      if (request.hiniSave != 0) PrfCloseProfile(request.hiniSave);
    });
    return code;
  }
  // Selects the lines that begin with prefix straight in the container, where a run of type
  // INI_REP_SELECTED finds them.
  static void Select(const std::string& prefix) {
    for (const auto& r : PlatCtlCnrRecords(hwndRepListBox)) {
      if (r.text.rfind(prefix, 0) == 0) {
        WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(r.record), MPFROM2SHORT(TRUE, CRA_SELECTED));
      }
    }
  }
};

TEST_F(IniRepObjPassTest, ObjectsAreListedWithClassIdAndFolderSortedWithoutRegardToCase) {
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Run(IniRepObjects, INI_REP_REPORT, 16, TRUE), 0u);
  // By character code the lower-case aardvark would come after Shredder. The empty object 5 has
  // neither title nor class and shows question marks, and 9 lies in no folder, so that part is
  // left out.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Object ? (Class ?) (ID 5)",
                         "Object aardvark (Class WPProgram) (ID 9)",
                         "Object Editor (Class WPProgram) (ID 1) in Folder C:\\DESKTOP",
                         "Object Shredder (Class WPShredder) (ID 2) in Folder C:\\DESKTOP",
                     }));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepObjPassTest, DestroyingTwoChosenObjectsRemovesTheirKeysContentsAndLocations) {
  std::string editor = Value(HINI_USERPROFILE, "PM_Abstract:Objects", "1");
  ASSERT_EQ(Fill(), 0u);
  ASSERT_EQ(Run(IniRepObjects, INI_REP_REPORT, 15, TRUE), 0u);
  Select("Object Editor");
  Select("Object aardvark");
  ASSERT_EQ(Run(IniRepObjects, INI_REP_SELECTED, 15, FALSE), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_TRUE(fRepChanged);
  // fRepObject tells that an object was destroyed, apart from fRepChanged, which other repairs set
  // too.
  EXPECT_TRUE(fRepObject);
  for (const char* key : {"1", "9"}) EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:Objects", key), "(missing)");
  EXPECT_NE(Value(HINI_USERPROFILE, "PM_Abstract:Objects", "2"), "(missing)");
  EXPECT_EQ(Saved("PM_Abstract:Objects", "1"), editor);
  // The references to the editor went with it; those to the shredder stay.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:FldrContent", deskKey_), Str(Le({0x10063, 0x10002, 0x20000})));
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<ED>"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<AA>"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Abstract:Icons", "1"), "(missing)");
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:PalettePos", "65537"), "(missing)");
  // The location held 0x20001 for the object 0x10001.
  EXPECT_EQ(Saved("PM_Workplace:Location", "<ED>"), Str(Le({0x20001})));
  auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Object Editor (Class WPProgram) (ID 1) in Folder C:\\DESKTOP *** Deleted"),
            lines.end());
  // The entry must not be found after its object was destroyed, or later checks would take
  // references to it as good.
  EXPECT_EQ(IniRepFindObject(0x10001), nullptr);
  // The next pass drops their lines.
  PlatDriverExpectMessageBox("Object Shredder", MBID_NO);
  PlatDriverExpectMessageBox("Object ? (Class ?) (ID 5)", MBID_NO);
  ASSERT_EQ(Run(IniRepObjects, INI_REP_ASK, 15, FALSE), 0u);
  EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(IniRepObjPassTest, AskFirstCancelEndsTheQuestionsAndDoRepairDestroysNothing) {
  ASSERT_EQ(Fill(), 0u);
  PlatDriverExpectMessageBox("Object Editor (Class WPProgram) (ID 1) in Folder C:\\DESKTOP\n\nDo you want it Destroyed?",
                             MBID_NO);
  PlatDriverExpectMessageBox("Object Shredder", MBID_CANCEL);
  ASSERT_EQ(Run(IniRepObjects, INI_REP_ASK, 15, TRUE), 0u);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 2u);
  EXPECT_FALSE(fRepObject);
  // Do Repair would run over the whole list; for objects it does nothing, and destroying takes a
  // choice by Ask First or by selection.
  ASSERT_EQ(Run(IniRepObjects, INI_REP_DO, 15, FALSE), 0u);
  for (const char* key : {"1", "2", "5", "9"}) EXPECT_NE(Value(HINI_USERPROFILE, "PM_Abstract:Objects", key), "(missing)");
  EXPECT_FALSE(fRepChanged);
}

TEST_F(IniRepObjPassTest, MissingLocationsAreRestoredAndStayFound) {
  static const BYTE none = 0;
  // The editor's location is gone, the aardvark's is empty; the shredder has no id.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<ED>", nullptr, 0));
  // This call leaves the key with no bytes, while the null pointer above deletes it; both count as
  // a missing location.
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "PM_Workplace:Location", "<AA>", &none, 0));
  ASSERT_EQ(Fill(false), 0u);
  ASSERT_EQ(Run(IniRepLocation, INI_REP_REPORT, 18, TRUE), 0u);
  // The shredder has no id to restore and object 5 has no data, so neither is listed. The order is
  // not by title here.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Object Editor (Class WPProgram) (ID 1) Location <ED> Not in WPS Location Entry ",
                         "Object aardvark (Class WPProgram) (ID 9) Location <AA> Not in WPS Location Entry ",
                     }));
  ASSERT_EQ(Run(IniRepLocation, INI_REP_DO, 18, FALSE), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  // The restored value is the object handle, its key folded: 1 gives 0x10001 and 9 gives 0x10009.
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<ED>"), Str(Le({0x10001})));
  EXPECT_EQ(Value(HINI_USERPROFILE, "PM_Workplace:Location", "<AA>"), Str(Le({0x10009})));
  EXPECT_EQ(Lines()[0], "Object Editor (Class WPProgram) (ID 1) Location <ED> Not in WPS Location Entry  *** Restored");
  EXPECT_TRUE(fRepChanged);
  // Nothing was destroyed, so the object flag stays off.
  EXPECT_FALSE(fRepObject);
  EXPECT_EQ(Saved("PM_Workplace:Location", "<ED>"), "(missing)");
  // A restored object is still the object its references name.
  EXPECT_NE(IniRepFindObject(0x10001), nullptr);
  ASSERT_EQ(Run(IniRepLocation, INI_REP_DO, 18, FALSE), 0u);
  // A count of 0 removes all records and CMA_FREE frees them. The counter and the object table are
  // cleared as well, so that the next report reads the profile anew and would list a location
  // still missing.
  WinSendMsg(hwndRepListBox, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
  sRepListCurr = 0;
  IniRepClearObjects();
  ASSERT_EQ(Run(IniRepLocation, INI_REP_REPORT, 18, TRUE), 0u);
  EXPECT_TRUE(Lines().empty());
}

// An object made through the Workplace Shell stand-in, as the installer
// makes its program objects, is read by the object table and found in
// the folder it was made in.
TEST_F(IniRepObjPassTest, AProgramObjectMadeByTheShellStandInIsReadWithItsFolder) {
  HOBJECT object = WinCreateObject("WPProgram", "Backup Desktop", "EXENAME=C:\\TOOLS\\BACKUP.EXE;OBJECTID=<BT_BACKUP>",
                                   "<WP_DESKTOP>", CO_FAILIFEXISTS);
  ASSERT_NE(object, 0u);
  // The tables are read after the object was made; an earlier fill would not know it.
  ASSERT_EQ(Fill(), 0u);
  const REPOBJECT* found = IniRepFindObject(object);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->Cls, "WPProgram");
  EXPECT_STREQ(found->Nme, "Backup Desktop");
  EXPECT_STREQ(found->Loc, "<BT_BACKUP>");
  ULONG folder = 0;
  // The lookup goes from the object to the handle of its folder, and from that handle to the path
  // in the handle table.
  EXPECT_EQ(IniRepFindFolder(found->lHan, &folder), 0u);
  EXPECT_EQ(folder, desk_);
  const REPHANDLE* handle = IniRepFindHandle(folder);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(handle->Nme, "C:\\DESKTOP");
}

}  // namespace
