// The printer repair over a system profile of the test's own: what is in
// use follows from a printer object, the printers and the installed
// drivers; unused driver applications and spooler keys are listed and
// deleted; missing spooler information and a missing null printer stop
// the fill with their messages; a refused delete leaves its line unmarked.
#include <filesystem>

#include "platform/prf/prftest.h"
#include "repair/inirpprt.h"
#include "tests/repair/repruntest.h"

namespace {

using reptest::IniRepRunTest;

// Appends the low 16 bits of v, low byte first: 0x0107 becomes 07 01. Higher bits are dropped, so
// a length passed here must stay below 65536.
void Put16(fixture::Bytes& b, size_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void PutString(fixture::Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

struct Record {
  uint16_t kind;
  fixture::Bytes data;
};
struct Block {
  std::string name;
  std::vector<Record> records;
};

// An object value: 4 bytes, the class name, 12 bytes, the total length of
// the blocks, and the blocks with their detail records.
fixture::Bytes ObjectValue(const std::string& cls, const std::vector<Block>& blocks) {
  // The value is built from the inside out because a length stands before the bytes it counts.
  fixture::Bytes body;
  for (const Block& block : blocks) {
    fixture::Bytes data;
    for (const Record& r : block.records) {
      // A record is 6 bytes of header (7, kind, data length) and its data.
      Put16(data, 7);
      Put16(data, r.kind);
      Put16(data, r.data.size());
      data.insert(data.end(), r.data.begin(), r.data.end());
    }
    // The length in a block's header counts its records and leaves out the name that stands
    // between them: PrintDest with 19 bytes of records has 19 here, and takes 4 + 10 + 19 = 33
    // bytes of the body.
    Put16(body, 1);
    Put16(body, data.size());
    PutString(body, block.name);
    body.insert(body.end(), data.begin(), data.end());
  }
  fixture::Bytes value = {1, 2, 3, 4};
  PutString(value, cls);
  value.insert(value.end(), 12, 0x55);
  // The two 16-bit halves form a 32-bit total, low half first; the high half is 0, so the body
  // must stay below 65536 bytes.
  Put16(value, body.size());
  Put16(value, 0);
  value.insert(value.end(), body.begin(), body.end());
  return value;
}

// Both blocks hold decoys: a kind 3 record under WPObject and a kind 1 record under PrintDest. A
// reader that checks just the block or just the kind returns the wrong text.
fixture::Bytes Printer(const std::string& dest) {
  return ObjectValue("WPPrinter", {{"WPObject", {{3, fixture::Text("not this")}}},
                                   {"PrintDest", {{1, fixture::Text("x")}, {3, fixture::Text(dest)}}}});
}

class IniRepPrinterTest : public IniRepRunTest {
 protected:
  void SetUp() override {
    IniRepRunTest::SetUp();
    fixture::Bytes damaged = Printer("PRQ2");
    // The last record ends with a 2-byte length and 5 bytes of data (PRQ2 and its NUL), so the
    // seventh byte from the end is the low byte of the length, and 5 becomes 255.
    damaged[damaged.size() - 7] = 0xFF;  // a record longer than its block
    // Of these objects just 1234 makes a queue used, and it spells prq1 in lower case, so the
    // match must ignore case. 1235 names PRQ2 but is a folder, 1236 is damaged and 1237 is too
    // short to hold a class name. If 1235 or 1236 counted, PRN2 would not be listed.
    fixture::WriteFileBytes(Host("OS2.INI"),
                            fixture::BuildProfile({{"PM_Abstract:Objects",
                                                    {{"1234", Printer("prq1")},
                                                     {"1235", ObjectValue("WPFolder", {{"PrintDest", {{3, fixture::Text("PRQ2")}}}})},
                                                     {"1236", damaged},
                                                     {"1237", fixture::Bytes{1, 2}}}}}));
    PrfTestForgetPair();
  }

  // The system profile: printer PRN1 prints to PRQ1, which an object
  // uses; PRN2 to PRQ2, which none uses; queue PRQ3 has a driver that is
  // not installed; FOO stands in three spooler applications.
  static std::vector<fixture::AppSpec> System() {
    using fixture::Text;
    // A printer value reads port, driver, queue. PRN1 therefore keeps LPT1, LASER.X and PRQ1 in
    // use, and IBMNULL keeps LPT3, which the status key lpt3 matches in lower case. No object
    // names NULLQ, and IBMNULL stays all the same.
    return {{"PM_SPOOLER_DD", {{"IBMNULL.IBMNULL", Text("IBMNULL.DRV;;")}, {"LASER.X", Text("LASER.DRV;;")}}},
            {"PM_SPOOLER_PRINTER",
             {{"PRN1", Text("LPT1;LASER.X;PRQ1;;")},
              {"PRN2", Text("LPT2;LASER.X;PRQ2;;")},
              {"IBMNULL", Text("LPT3;IBMNULL.IBMNULL;NULLQ;;")}}},
            {"PM_SPOOLER_PRINTER_DESCR", {{"PRN1", Text("one")}, {"PRN2", Text("two")}, {"IBMNULL", Text("null")}}},
            {"PM_SPOOLER_QUEUE",
             {{"PRQ1", Text("q")}, {"PRQ2", Text("q")}, {"PRQ3", Text("q")}, {"NULLQ", Text("q")}, {"FOO", Text("f1")}}},
            {"PM_SPOOLER_QUEUE_DD",
             {{"PRQ1", Text("LASER.X;")},
              {"PRQ2", Text("LASER.X;;")},
              {"PRQ3", Text("GONE.DRV;")},
              {"NULLQ", Text("IBMNULL.IBMNULL;")}}},
            {"PM_SPOOLER_QUEUE_STATUS", {{"LPT1", Text("s")}, {"lpt3", Text("s")}, {"FOO", Text("f2")}}},
            {"PM_SPOOLER_QUEUE_TYPE", {{"FOO", Text("f3")}, {"NULLQ", Text("t")}}},
            {"PM_DD_PRN1,LASER.X", {{"DEVICE", Text("d1")}}},
            {"PM_DD_PRN2,LASER.X", {{"DEVICE", Text("d2")}, {"FORM", Text("A4")}}},
            {"PM_DD_PRN9,DRVX", {{"DEVICE", Text("d9")}}},
            {"PM_DD_NOCOMMA", {{"DEVICE", Text("dn")}}},
            {"PM_Other", {{"FOO", Text("kept")}}}};
  }
  void WriteSystem(const std::vector<fixture::AppSpec>& apps) {
    fixture::WriteFileBytes(Host("OS2SYS.INI"), fixture::BuildProfile(apps));
    PrfTestForgetPair();
  }
  static bool Sys(const char* app, const char* key) { return HasKey(HINI_SYSTEMPROFILE, app, key); }
};

// The applications come before the keys. A key has one line however many spooler applications hold
// it: PRN2 stands in two and FOO in three.
const std::vector<std::string> kLines = {
    "PM_DD_PRN2,LASER.X - Invalid - Not Installed",
    "PM_DD_PRN9,DRVX - Invalid - Not Installed",
    "PRN2 - Invalid - Not Installed",
    "PRQ3 - Invalid - Not Installed",
    "FOO - Invalid - Not Installed",
};

TEST_F(IniRepPrinterTest, UnusedEntriesAreListedAndReportOnlyChangesNoByte) {
  WriteSystem(System());
  // Both files are kept as bytes, so a write that puts back the same values in another layout
  // would be noticed too.
  fixture::Bytes user = fixture::ReadFileBytes(Host("OS2.INI"));
  fixture::Bytes system = fixture::ReadFileBytes(Host("OS2SYS.INI"));
  Run(INI_REP_REPORT, 14);
  EXPECT_EQ(Lines(), kLines);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2.INI")), user);
  EXPECT_EQ(fixture::ReadFileBytes(Host("OS2SYS.INI")), system);
  EXPECT_FALSE(std::filesystem::exists(Host("SAVE.INI")));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepPrinterTest, DoRepairDeletesEveryListedEntryAfterSavingIt) {
  WriteSystem(System());
  Run(INI_REP_DO, 14);
  std::vector<std::string> expected;
  for (const std::string& line : kLines) expected.push_back(line + " *** Deleted");
  EXPECT_EQ(Lines(), expected);
  EXPECT_FALSE(Sys("PM_DD_PRN2,LASER.X", nullptr));
  EXPECT_FALSE(Sys("PM_DD_PRN9,DRVX", nullptr));
  for (const char* app : {"PM_SPOOLER_QUEUE", "PM_SPOOLER_QUEUE_STATUS", "PM_SPOOLER_QUEUE_TYPE"}) {
    EXPECT_FALSE(Sys(app, "FOO")) << app;
  }
  EXPECT_FALSE(Sys("PM_SPOOLER_PRINTER", "PRN2"));
  EXPECT_FALSE(Sys("PM_SPOOLER_QUEUE_DD", "PRQ3"));
  // What is in use stays.
  EXPECT_TRUE(Sys("PM_DD_PRN1,LASER.X", "DEVICE"));
  // Without a comma the name has no printer and driver to look up, and the entry is left alone.
  EXPECT_TRUE(Sys("PM_DD_NOCOMMA", "DEVICE"));
  EXPECT_TRUE(Sys("PM_SPOOLER_PRINTER", "PRN1"));
  // No object uses PRQ2, but its driver LASER.X is installed, and that keeps the queue while the
  // printer PRN2 goes.
  EXPECT_TRUE(Sys("PM_SPOOLER_QUEUE", "PRQ2"));
  EXPECT_TRUE(Sys("PM_SPOOLER_QUEUE_STATUS", "LPT1"));
  EXPECT_TRUE(Sys("PM_SPOOLER_QUEUE_STATUS", "lpt3"));
  EXPECT_TRUE(Sys("PM_SPOOLER_PRINTER", "IBMNULL"));
  EXPECT_TRUE(Sys("PM_Other", "FOO"));
  bool found = false;
  // The three values differ, so a copy taken from the wrong application would show.
  EXPECT_EQ(SavedValue("PM_SPOOLER_QUEUE", "FOO", &found), fixture::Text("f1"));
  EXPECT_EQ(SavedValue("PM_SPOOLER_QUEUE_STATUS", "FOO", &found), fixture::Text("f2"));
  EXPECT_EQ(SavedValue("PM_SPOOLER_QUEUE_TYPE", "FOO", &found), fixture::Text("f3"));
  EXPECT_EQ(SavedValue("PM_DD_PRN2,LASER.X", "FORM", &found), fixture::Text("A4"));
  EXPECT_TRUE(found);
  SavedValue("PM_Other", "FOO", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(fRepChanged);
  EXPECT_EQ(fSysLogErr, 0u);
}

// Each case stops the fill at a different stage: no spooler applications, no drivers, no queue
// drivers, no null printer. A repair run must then delete nothing, not even the FOO queue, which
// would be listed on a complete profile.
TEST_F(IniRepPrinterTest, MissingSpoolerInformationAndAMissingNullPrinterOfferNothing) {
  struct Case {
    std::vector<fixture::AppSpec> apps;
    const char* message;  // none: no printer message
  } cases[] = {
      {{{"PM_Other", {{"A", fixture::Text("1")}}}}, nullptr},
      {{{"PM_SPOOLER_PRINTER", {{"PRN1", fixture::Text("LPT1;LASER.X;PRQ1;;")}}}},
       "Critical Printer Information is missing from the OS2SYS.INI file."},
      {{{"PM_SPOOLER_DD", {{"LASER.X", fixture::Text("d")}}}, {"PM_SPOOLER_QUEUE", {{"FOO", fixture::Text("f")}}}},
       "Critical Printer Information"},  // no queue drivers
      {{{"PM_SPOOLER_DD", {{"LASER.X", fixture::Text("d")}}},
        {"PM_SPOOLER_QUEUE_DD", {{"PRQ1", fixture::Text("LASER.X;")}}},
        {"PM_SPOOLER_QUEUE", {{"FOO", fixture::Text("f")}}}},
       "IBMNULL Printer was not found."},
  };
  // The box count runs on over the cases: 1, 3, 5, 7.
  size_t boxes = 0;
  for (const Case& c : cases) {
    WriteSystem(c.apps);
    if (c.message != nullptr) PlatDriverExpectMessageBox(c.message, MBID_OK);
    PlatDriverExpectMessageBox("There is nothing to Repair or Display", MBID_OK);
    Run(INI_REP_DO, 14);
    boxes += c.message != nullptr ? 2 : 1;
    ASSERT_EQ(Boxes(), boxes) << (c.message ? c.message : "none");
    EXPECT_EQ(PlatDriverMessageBoxes().back().text, "There is nothing to Repair or Display");
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(IniRepHavePrinter());
    EXPECT_TRUE(Sys(c.apps.back().name.c_str(), c.apps.back().keys[0].name.c_str()));
  }
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepPrinterTest, ARefusedDeleteLeavesItsLineUnmarked) {
  WriteSystem(System());
  fRepNoSaveDeleted = 1;  // the delete is the first write
  Run(INI_REP_REPORT, 14);
  // Yes goes on with the next entry; the refused one stays as it was.
  PrfTestFailWrites(1);
  PlatDriverExpectMessageBox("PM_DD_PRN2,LASER.X Could not be Deleted.\n\nDo You want to continue?", MBID_YES);
  Run(INI_REP_DO, 14, FALSE);
  PrfTestFailWrites(0);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kLines[0]);
  // The refusal holds for one write: after Yes the delete of the second entry succeeds.
  EXPECT_EQ(lines[1], kLines[1] + " *** Deleted");
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_TRUE(Sys("PM_DD_PRN2,LASER.X", "DEVICE"));
  // Del has to agree with the unmarked line, so it stays 0.
  EXPECT_EQ(prtMain[0].Del, 0u);

}

TEST_F(IniRepPrinterTest, NoToARefusedApplicationDeleteEndsThePass) {
  WriteSystem(System());
  fRepNoSaveDeleted = 1;
  Run(INI_REP_REPORT, 14);
  PrfTestFailWrites(1);
  PlatDriverExpectMessageBox("PM_DD_PRN2,LASER.X Could not be Deleted.", MBID_NO);
  Run(INI_REP_DO, 14, FALSE);
  PrfTestFailWrites(0);
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_EQ(Lines(), kLines);
  EXPECT_TRUE(Sys("PM_DD_PRN9,DRVX", "DEVICE"));
  EXPECT_TRUE(Sys("PM_SPOOLER_PRINTER", "PRN2"));
  EXPECT_FALSE(fRepChanged);
}

TEST_F(IniRepPrinterTest, AKeyWithOneRefusedDeleteOfSeveralStaysUnmarked) {
  WriteSystem(System());
  fRepNoSaveDeleted = 1;
  IniRepResetPrinter();
  Run(INI_REP_REPORT, 14);
  // Deselect the applications: only the key lines run, FOO last.
  prtMain[0].AutoRep = prtMain[1].AutoRep = prtMain[2].AutoRep = prtMain[3].AutoRep = 0;
  // With AutoRep 0 in the first four entries, PRN2 and PRQ3 among them, the first write is the
  // delete of FOO in PM_SPOOLER_QUEUE, and that is the one refused.
  PrfTestFailWrites(1);
  PlatDriverExpectMessageBox("PM_SPOOLER_QUEUE/FOO Could not be Deleted.", MBID_YES);
  Run(INI_REP_DO, 14, FALSE);
  PrfTestFailWrites(0);
  EXPECT_EQ(Lines().back(), "FOO - Invalid - Not Installed");
  EXPECT_TRUE(Sys("PM_SPOOLER_QUEUE", "FOO"));
  // Yes goes on with the other deletes of the same key, yet one refusal out of three is enough to
  // keep the entry unmarked.
  EXPECT_FALSE(Sys("PM_SPOOLER_QUEUE_STATUS", "FOO"));
  EXPECT_FALSE(Sys("PM_SPOOLER_QUEUE_TYPE", "FOO"));
  EXPECT_EQ(prtMain[4].Del, 0u);
}

TEST_F(IniRepPrinterTest, ThePrintDestinationIsReadWithBounds) {
  std::string dest;
  fixture::Bytes good = Printer("PRQ7");
  ASSERT_TRUE(IniRepPrintDest(good.data(), static_cast<ULONG>(good.size()), dest));
  EXPECT_EQ(dest, "PRQ7");
  fixture::Bytes remote = ObjectValue("WPRPrinter", {{"PrintDest", {{3, fixture::Bytes{0}}}}});
  EXPECT_FALSE(IniRepPrintDest(remote.data(), static_cast<ULONG>(remote.size()), dest));  // one byte: none
  remote = ObjectValue("WPRPrinter", {{"PrintDest", {{3, fixture::Text("RQ")}}}});
  EXPECT_TRUE(IniRepPrintDest(remote.data(), static_cast<ULONG>(remote.size()), dest));
  // Every cut of the value is refused or read inside it.
  for (size_t n = 0; n < good.size(); ++n) {
    fixture::Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(IniRepPrintDest(cut.data(), static_cast<ULONG>(cut.size()), dest)) << n;
  }
  // A block that claims more than the total is not followed.
  fixture::Bytes big = good;
  // The total stands behind 4 bytes, WPPrinter with its NUL (10) and 12 more bytes, at offset 26.
  // The first block needs 13 bytes for its header and name alone, so it cannot fit into 8.
  big[4 + 10 + 12] = 8;  // the total: 8 bytes
  EXPECT_FALSE(IniRepPrintDest(big.data(), static_cast<ULONG>(big.size()), dest));
}

TEST_F(IniRepPrinterTest, DumpLines) {
  WriteSystem(System());
  Run(INI_REP_REPORT, 14);
  char line[360] = {};
  IniRepDumpPrt(line, 0);
  EXPECT_STREQ(line, "Prt Max=10 Count=5");
  // Index 5 is the fifth entry, prtMain[4], and prints as 4/5.
  IniRepDumpPrt(line, 5);
  std::string entry = line;
  EXPECT_NE(entry.find("Prt Seq=4/5 "), std::string::npos) << entry;
  EXPECT_NE(entry.find("Del=No AutoRep=Yes"), std::string::npos) << entry;
  EXPECT_NE(entry.find(" Key=FOO Txt=FOO - Invalid - Not Installed"), std::string::npos) << entry;
  // A key entry has no application name, and the field is left out.
  EXPECT_EQ(entry.find(" App="), std::string::npos) << entry;
}

}  // namespace
