// The settings store with the program's own string table: values written
// back with their defaults, strings never, the "error" rule, deletes,
// Safe Mode and the failure codes.
#include <cstring>
#include <string>

#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;

// StoredBytes asks the profile directly and not through IniOptnGet, because reading a missing
// value that way would write its default and hide whether anything had been stored.
class IniOptnTest : public IniCoreTest {
 protected:
  // The stored bytes of a setting, or "missing".
  static std::string StoredBytes(PCSZ key) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, "Veltrane", key, &size)) return "missing";
    // The string takes the full stored size, so zero bytes inside a binary value are kept and can
    // be compared.
    std::string bytes(size, '\0');
    PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", key, bytes.data(), &size);
    return bytes;
  }
};

// A setting is known by its number alone. The table gives its key text, tells values from strings,
// and holds the default for values only.
TEST_F(IniOptnTest, KeyTextsComeFromTheStringTable) {
  struct Case {
    ULONG id;
    PCSZ key;
    BOOL value;
    LONG lDefault;
  };
  const Case cases[] = {
      {1, "Veltrane", TRUE, 0},
      {3, "Dump File", FALSE, 0},
      {9, "Options Display Initial Logo", TRUE, 1},
      {37, "Repair Option CDROM", TRUE, 3},
      {57, "Options Max Recall", TRUE, 10},
      {72, "WPS Restore Existing Obj", TRUE, 3809},
      {95, "Supplemetal Backup", FALSE, 0},
      {108, "WPS Display Filter Current", TRUE, 10282},
      {136, "Uninstall Ask Desktop Reset", TRUE, 1},
      {137, "WPS Agent Diagnostic", FALSE, 0},
  };
  for (const auto& c : cases) {
    char key[INI_OPTN_TEXT];
    ASSERT_TRUE(IniOptnKeyText(c.id, key, sizeof key)) << c.id;
    EXPECT_STREQ(key, c.key);
    // The preset of -1 shows that the default was really written: id 1 has default 0, which an
    // untouched zero would also satisfy.
    LONG lDefault = -1;
    EXPECT_EQ(IniOptnIsValue(c.id, &lDefault), c.value) << c.id;
    if (c.value) {
      EXPECT_EQ(lDefault, c.lDefault) << c.id;
    }
  }
  char key[INI_OPTN_TEXT];
  // Zero, gaps in the numbering and ids past the last setting have no key text, and the lookup
  // reports FALSE for them.
  for (ULONG id : {0u, 16u, 17u, 43u, 70u, 81u, 138u, 139u, 143u, 144u}) {
    EXPECT_FALSE(IniOptnKeyText(id, key, sizeof key)) << id;
  }
  // Id 137 has a key but is a string, so it is no value either. The null pointer shows that the
  // default need not be asked for.
  for (ULONG id = 137; id <= 143; ++id) EXPECT_FALSE(IniOptnIsValue(id, nullptr)) << id;
}

TEST_F(IniOptnTest, MissingValueReadsItsDefaultAndWritesItBack) {
  LONG value = 0;
  EXPECT_EQ(IniOptnGet(57, &value, 0), 0u);
  EXPECT_EQ(value, 10);
  // The length of 4 is given because the constant holds zero bytes, which would otherwise end it
  // after the first byte. Default 10 is stored as 0A 00 00 00, low byte first.
  EXPECT_EQ(StoredBytes("Options Max Recall"), std::string("\x0A\x00\x00\x00", 4));
  // A second read finds the stored value.
  LONG seven = 7;
  EXPECT_EQ(IniOptnPut(57, &seven), 0u);
  EXPECT_EQ(IniOptnGet(57, &value, 0), 0u);
  EXPECT_EQ(value, 7);
}

TEST_F(IniOptnTest, MissingStringReadsEmptyAndWritesNothing) {
  // The junk text proves that a missing string is answered by emptying the buffer, not by leaving
  // it alone.
  char text[INI_OPTN_TEXT] = "junk";
  EXPECT_EQ(IniOptnGet(3, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(StoredBytes("Dump File"), "missing");
}

TEST_F(IniOptnTest, TextsBeginningWithLowerCaseErrorReadEmpty) {
  struct Case {
    PCSZ stored;
    PCSZ read;
  };
  // The match is case-sensitive and looks only at the start: "errorlog.txt" reads empty, while
  // "Error.log" and "my error" come back whole. The put succeeds in all four cases, so the rule
  // acts on reading.
  const Case cases[] = {{"errorlog.txt", ""}, {"error", ""}, {"Error.log", "Error.log"}, {"my error", "my error"}};
  for (const auto& c : cases) {
    ASSERT_EQ(IniOptnPut(3, c.stored), 0u);
    char text[INI_OPTN_TEXT];
    EXPECT_EQ(IniOptnGet(3, text, sizeof text), 0u);
    EXPECT_STREQ(text, c.read) << c.stored;
  }
}

TEST_F(IniOptnTest, StringWithTheCallersKeyAndCutToTheBuffer) {
  ASSERT_EQ(IniOptnDeleteAdd("RecallFile001", "C:\\A\\LONGNAME.INI"), 0u);
  char buffer[INI_OPTN_TEXT];
  // With id 0 the buffer works both ways: it brings the key in and takes the string out, so it
  // must be filled again before each such read.
  std::strcpy(buffer, "RecallFile001");
  EXPECT_EQ(IniOptnGet(0, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "C:\\A\\LONGNAME.INI");
  char small[8];
  std::strcpy(small, "Dump");
  ASSERT_EQ(IniOptnPut(3, "C:\\DUMPFILE.TXT"), 0u);
  // The 15 characters of the stored path are cut to 7, which leaves the eighth byte for the
  // terminator. With id 3 the key comes from the table, so the "Dump" in the buffer plays no part.
  EXPECT_EQ(IniOptnGet(3, small, sizeof small), 0u);
  EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(IniOptnTest, NullDeletesAndAMissingComposedKeyDeletesWithoutError) {
  ASSERT_EQ(IniOptnPut(3, "dump.txt"), 0u);
  EXPECT_EQ(IniOptnPut(3, nullptr), 0u);
  EXPECT_EQ(StoredBytes("Dump File"), "missing");
  // Deleting a key that was never stored counts as success and leaves no error code behind.
  EXPECT_EQ(IniOptnDeleteAdd("RecallFile007", nullptr), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniOptnTest, SafeModeReadsDefaultsAndStoresNothing) {
  fSafe = TRUE;
  LONG value = 0;
  EXPECT_EQ(IniOptnGet(9, &value, 0), 0u);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(StoredBytes("Options Display Initial Logo"), "missing");
  LONG zero = 0;
  // Both writing calls still return 0 in Safe Mode, so callers see success although nothing
  // reaches the profile.
  EXPECT_EQ(IniOptnPut(9, &zero), 0u);
  EXPECT_EQ(IniOptnDeleteAdd("RecallFile001", "X"), 0u);
  EXPECT_EQ(StoredBytes("Options Display Initial Logo"), "missing");
  EXPECT_EQ(StoredBytes("RecallFile001"), "missing");
}

TEST_F(IniOptnTest, ShortAndLongStoredValues) {
  // Fewer than 4 bytes read zero-extended, more read as their first 4.
  PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Max Recall", "\x05", 1);
  // Starting from -1 exposes a read that copies only the stored byte: it would leave FFFFFF05 and
  // not 5.
  LONG value = -1;
  EXPECT_EQ(IniOptnGet(57, &value, 0), 0u);
  EXPECT_EQ(value, 5);
  PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Max Recall", "\x06\x00\x00\x00\x09", 5);
  EXPECT_EQ(IniOptnGet(57, &value, 0), 0u);
  EXPECT_EQ(value, 6);
}

TEST_F(IniOptnTest, FailuresReportTheirCodes) {
  struct Case {
    ULONG id;
    BOOL failWrite;
    ULONG expected;
  };
  // Id 16 has no key and fails without any help. The other two are missing values whose default
  // has to be written back, so a failing write is enough to make the read fail.
  const Case cases[] = {{16, FALSE, 301}, {57, TRUE, 302}, {1, TRUE, 303}};
  for (const auto& c : cases) {
    ResetState();
    CancelDumps();
    if (c.failWrite) PrfTestFailWrites(1);
    LONG value = 1234;
    EXPECT_EQ(IniOptnGet(c.id, &value, 0), 1u);
    // A failed default write has reported its own code first.
    EXPECT_EQ(IniErrorLastCode(), c.expected) << c.id;
    EXPECT_EQ(value, 1234) << c.id;  // left as it was
    PrfTestFailWrites(0);
  }
  struct PutCase {
    ULONG id;
    PCSZ text;
    ULONG expected;
  };
  LONG four = 4;
  const PutCase puts[] = {{16, nullptr, 305}, {57, nullptr, 306}, {1, nullptr, 307}, {3, "x", 308}};
  for (const auto& p : puts) {
    ResetState();
    CancelDumps();
    // Code 305 comes from the id without a key, so that case needs no failing write.
    if (p.expected != 305) PrfTestFailWrites(1);
    // The pointer means different things by id: the characters themselves for a string, the
    // address of a LONG for a value.
    EXPECT_EQ(IniOptnPut(p.id, p.text ? static_cast<const void*>(p.text) : &four), 1u);
    EXPECT_EQ(fSysLogErr, p.expected) << p.id;
    PrfTestFailWrites(0);
  }
  ResetState();
  CancelDumps();
  PrfTestFailWrites(1, PMERR_INI_WRITE_FAILED);
  EXPECT_EQ(IniOptnDeleteAdd("RecallFile001", "x"), 1u);
  EXPECT_EQ(fSysLogErr, 309u);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());  // no fix offer from a settings write
}

}  // namespace
