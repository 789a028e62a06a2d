// The object table on abstract objects written with the Workplace Shell
// stand-in's own encoder: handles from the keys, class, title and object
// identifier from the values, lookups that treat a handle from 0x20000
// up as the object 0x10000 lower, values too short or without their
// NULs read without harm, and the dump lines.
#include <cstring>
#include <string>

#include "platform/prf/prf.h"
#include "platform/wps/wps.h"
#include "repair/inirpobj.h"
#include "tests/repair/reptest.h"
#include "tests/support/desktopbuilder.h"

namespace {

using reptest::IniRepWorkerTest;

// Tests put abstract objects into the user profile, let IniRepFillObjects build the table proMain
// of sObjectsCount entries on the worker, and check its parts, handles, lookups and dump lines.
// The objects must be written before the first fill, since a later one keeps the table it finds.
// IniRepScanObject, which locates class, title and identifier inside a value, is also called
// directly with values built byte by byte. A part that is missing is a null pointer in the table
// and a negative offset in the scan; Str and the lambda part turn both into "(none)", so that they
// compare as text.
std::string Str(PCSZ p) { return p != nullptr ? p : "(none)"; }

fixture::Bytes Raw(const std::string& s) { return fixture::Bytes(s.begin(), s.end()); }

class IniRepObjTest : public IniRepWorkerTest {
 protected:
  void Put(const std::string& app, const std::string& key, const fixture::Bytes& value) {
    static const BYTE none = 0;  // a zero-length value, not a delete
    // The data pointer of an empty vector may be null, which the profile call would take as a
    // request to delete the key; hence the address of a dummy byte with size 0.
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, app.c_str(), key.c_str(), value.empty() ? &none : value.data(),
                                    static_cast<ULONG>(value.size())));
  }
  ULONG FillObjects() {
    ULONG code = 0;
    // The lambda writes to a local by reference, so this relies on OnWorker returning after the
    // lambda has finished.
    OnWorker([&] { code = IniRepFillObjects(); });
    return code;
  }
  // Searches by key text, so tests need not depend on the order of the entries. The result points
  // into proMain, and is null when no key matches.
  const REPOBJECT* ByKey(const std::string& key) const {
    for (LONG i = 0; i < sObjectsCount; ++i)
      if (key == proMain[i].Key) return &proMain[i];
    return nullptr;
  }
};

TEST_F(IniRepObjTest, ObjectsOfADesktopAreReadWithClassTitleAndId) {
  fixture::DesktopSpec spec;
  spec.objects = {{"WPShredder", "Shredder", "OBJECTID=<WP_SHRED>", "C:\\DESKTOP"},
                  {"WPProgram", "Editor", "EXENAME=E.EXE", "C:\\DESKTOP"}};
  std::string error;
  ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
  ASSERT_EQ(FillObjects(), 0u);
  ASSERT_EQ(sObjectsCount, 2);
  EXPECT_EQ(Str(proMain[0].Cls), "WPShredder");
  EXPECT_EQ(Str(proMain[0].Nme), "Shredder");
  EXPECT_EQ(Str(proMain[0].Loc), "<WP_SHRED>");
  EXPECT_EQ(proMain[0].lHan, 0x10001u);
  EXPECT_EQ(Str(proMain[1].Nme), "Editor");
  // The setup string of Editor has no OBJECTID, so its identifier is absent while class and title
  // are still read.
  EXPECT_EQ(Str(proMain[1].Loc), "(none)");
  // A second fill reads nothing anew.
  Put("PM_Abstract:Objects", "9", fixture::ObjectBytes("WPProgram", "Late", ""));
  // The object under key 9 was added after the table was built, so the count stays 2.
  ASSERT_EQ(FillObjects(), 0u);
  EXPECT_EQ(sObjectsCount, 2);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepObjTest, KeysGiveHandlesOfTheirLow16BitsAndBothAliasesFindTheObject) {
  Put("PM_Abstract:Objects", "1A3", fixture::ObjectBytes("WPDesktop", "Desktop", ""));
  Put("PM_Abstract:Objects", "201B4", fixture::ObjectBytes("WPProgram", "High", ""));
  Put("PM_Abstract:Objects", "zz", fixture::ObjectBytes("WPProgram", "No digits", ""));
  ASSERT_EQ(FillObjects(), 0u);
  const REPOBJECT* low = ByKey("1A3");
  const REPOBJECT* high = ByKey("201B4");
  const REPOBJECT* none = ByKey("zz");
  // The pointers are used below, so a missing entry has to end the test here.
  ASSERT_TRUE(low && high && none);
  EXPECT_EQ(low->sHan, 0x1A3u);
  EXPECT_EQ(low->lHan, 0x101A3u);
  // Of 0x201B4 the low 16 bits, 0x1B4, are kept, and adding 0x10000 gives 0x101B4; the upper part
  // of the key is lost.
  EXPECT_EQ(high->sHan, 0x1B4u);
  EXPECT_EQ(high->lHan, 0x101B4u);
  // A key without hexadecimal digits counts as 0 and is still listed, with the handle 0x10000.
  EXPECT_EQ(none->lHan, 0x10000u);
  EXPECT_EQ(IniRepFindObject(0x101A3), low);
  // 0x201A3 is lowered by 0x10000 to 0x101A3 and matches. Below, 0x301A3 is lowered once to
  // 0x201A3, which no entry has, and the short handle 0x1A3 is not raised to a long one.
  EXPECT_EQ(IniRepFindObject(0x201A3), low);
  EXPECT_EQ(IniRepFindObject(0x301A3), nullptr);
  EXPECT_EQ(IniRepFindObject(0x1A3), nullptr);
}

TEST_F(IniRepObjTest, NoObjectsApplicationGivesNoTable) {
  // A missing application is no error: the fill returns 0, and lookups without a table give null.
  ASSERT_EQ(FillObjects(), 0u);
  EXPECT_EQ(sObjectsCount, 0);
  EXPECT_EQ(IniRepFindObject(0x10001), nullptr);
}

// What the scan takes from values written byte by byte.
TEST(IniRepScanObject, TitleAndIdentifierRules) {
  auto head = [](const std::string& cls) {
    // The class name starts at offset 4, after four filler bytes, and ends at its NUL.
    std::string v(4, '\x01');
    return v + cls + '\0';
  };
  // The title 17 bytes after the block name's 'W'.
  auto abstract = [](const std::string& title) {
    // Ten letters, the NUL and six filler bytes make the 17 bytes before the title.
    return std::string("WPAbstract") + '\0' + std::string(6, '\x02') + title + '\0';
  };
  // Eight letters, the NUL and six filler bytes put the identifier 15 bytes after the block's 'W'.
  auto object = [](const std::string& id) { return std::string("WPObject") + '\0' + std::string(6, '\x03') + id + '\0'; };
  // A null expectation means that the part must not be found. The identifier is looked for after
  // WPAbstract, so a WPObject block without it, or ahead of it, gives none. A part whose NUL is
  // missing is dropped whole rather than cut at the end of the value.
  struct Case {
    const char* what;
    std::string value;
    const char* cls;
    const char* title;
    const char* id;
  } cases[] = {
      {"all three", head("WPProgram") + abstract("Title") + object("<AN_ID>") + std::string(8, '\0'), "WPProgram",
       "Title", "<AN_ID>"},
      {"no WPAbstract", head("WPProgram") + object("<AN_ID>") + std::string(20, '\0'), "WPProgram", nullptr, nullptr},
      {"WPObject only before WPAbstract", head("WPProgram") + object("<AN_ID>") + abstract("Title") + std::string(8, '\0'),
       "WPProgram", "Title", nullptr},
      {"an id of <> alone", head("C") + abstract("T") + object("<>") + std::string(20, '\0'), "C", "T", nullptr},
      {"an id with a control character", head("C") + abstract("T") + object("<A\x01>") + std::string(20, '\0'), "C",
       "T", nullptr},
      {"an id whose NUL is missing", head("C") + abstract("T") + std::string("WPObject") + '\0' + "<ID>", "C", "T",
       nullptr},
      {"a title running to the end", head("C") + std::string("WPAbstract") + '\0' + std::string(6, '\x02') + "Title",
       "C", nullptr, nullptr},
      {"a class running to the end", std::string(4, '\x01') + "WPProg", nullptr, nullptr, nullptr},
      {"three bytes", std::string(3, 'W'), nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    REPOBJSCAN scan;
    // The value in its own allocation, so that the sanitizers see any read past it.
    std::vector<BYTE> value(c.value.begin(), c.value.end());
    IniRepScanObject(value.data(), static_cast<ULONG>(value.size()), &scan);
    auto part = [&](LONG off, ULONG len) {
      // The lengths leave out the closing NUL, or the comparison with the plain text would fail.
      return off < 0 ? std::string("(none)") : std::string(c.value, static_cast<size_t>(off), len);
    };
    EXPECT_EQ(part(scan.clsOff, scan.clsLen), Str(c.cls)) << c.what;
    EXPECT_EQ(part(scan.nmeOff, scan.nmeLen), Str(c.title)) << c.what;
    EXPECT_EQ(part(scan.locOff, scan.locLen), Str(c.id)) << c.what;
  }
}

TEST_F(IniRepObjTest, EmptyAndDamagedValuesAreListedWithoutTheirParts) {
  Put("PM_Abstract:Objects", "2", fixture::Bytes{});
  // Raw takes the literal without its NUL, so the class name runs to the end of the value and is
  // not accepted.
  Put("PM_Abstract:Objects", "3", Raw("\x01\x01\x01\x01WPProgramWPAbstract"));
  ASSERT_EQ(FillObjects(), 0u);
  // Both keys get an entry although nothing could be read from their values.
  ASSERT_EQ(sObjectsCount, 2);
  for (LONG i = 0; i < 2; ++i) {
    EXPECT_EQ(proMain[i].Cls, nullptr);
    EXPECT_EQ(proMain[i].Nme, nullptr);
    EXPECT_EQ(proMain[i].Loc, nullptr);
  }
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepObjTest, DumpLines) {
  Put("PM_Abstract:Objects", "1A3", fixture::ObjectBytes("WPDesktop", "Desktop", "OBJECTID=<WP_DESKTOP>"));
  ASSERT_EQ(FillObjects(), 0u);
  char line[360] = "unchanged";
  IniRepDumpObj(line, 0);
  // As 0 gives the summary, 1 below gives the first entry.
  EXPECT_STREQ(line, "Obj Max=200 Count=1");
  IniRepDumpObj(line, 1);
  std::string text = line;
  EXPECT_EQ(text.rfind("Obj Seq=0/1 Loc=", 0), 0u);
  // The handles are printed in decimal: 0x1A3 is 419, and 65536 more is 65955.
  EXPECT_NE(text.find(" Del=No sHan=419 lHan=65955 prrRep="), std::string::npos) << text;
  // The identifier is stored without the OBJECTID= in front of it.
  EXPECT_NE(text.find(" Key=1A3 Cls=WPDesktop Nme=Desktop Loc=<WP_DESKTOP>"), std::string::npos) << text;
  std::strcpy(line, "unchanged");
  IniRepDumpObj(line, 2);
  EXPECT_STREQ(line, "unchanged");
}

}  // namespace
