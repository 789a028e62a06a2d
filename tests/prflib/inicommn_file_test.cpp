// The binary profile-file functions: reading record by record, with every
// damaged field a hostile file can carry, and writing a packed copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "platform/dos/dosfile.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Bytes;
using fixture::KeySpec;

// Saves profiles built as raw bytes in a temporary directory, reads them through the IniFile calls
// and compares the content or the final result code with what is expected. Walk and WalkOpen
// flatten a file into the same ReadApp lists that Expected makes from the specs. Pack copies a
// profile item by item, and its output is examined on the bare bytes by ExpectPacked and on the
// content by Walk. Opening an input also sets the global fEAFile.
struct ReadKey {
  std::string name;
  Bytes value;
  bool operator==(const ReadKey&) const = default;
};
struct ReadApp {
  std::string name;
  std::vector<ReadKey> keys;
  bool operator==(const ReadApp&) const = default;
};

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = fixture::MakeTempDir("inifile"); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    fixture::WriteFileBytes(path, bytes);
    return path;
  }

  // Walks every application and key; returns the result that ended the walk.
  LONG Walk(const std::string& path, std::vector<ReadApp>* apps) {
    HFILE hf = 0;
    ULONG type = 0;
    APIRET rc = IniFileOpenInput(path.c_str(), &hf, &type);
    if (rc != 0) return static_cast<LONG>(rc);
    LONG result = WalkOpen(hf, apps);
    DosClose(hf);
    return result;
  }

  // Returns the first code that is not 0: INI_FILE_END after a whole walk, otherwise the error
  // that stopped it. The buffers are reused, so names and values are copied out before the next
  // call.
  static LONG WalkOpen(HFILE hf, std::vector<ReadApp>* apps) {
    IniAppRecord app{};
    std::vector<char> appName(INI_FILE_NAME_MAX), keyName(INI_FILE_NAME_MAX);
    std::vector<BYTE> value(INI_FILE_VALUE_MAX);
    for (;;) {
      LONG rc = IniFileGetApp(hf, &app, appName.data());
      if (rc != 0) return rc;
      ReadApp read{appName.data(), {}};
      IniKeyRecord key{};
      // IniFileGetKey follows the link in the record it is given, so a new application's chain is
      // started by placing its first key's offset there.
      key.ulNextKey = app.ulFirstKey;
      for (;;) {
        rc = IniFileGetKey(hf, &key, keyName.data(), value.data());
        if (rc == INI_FILE_END) break;
        // An error still hands over the keys read before it, then ends the whole walk and not just
        // this application.
        if (rc != 0) {
          if (apps) apps->push_back(read);
          return rc;
        }
        // The buffer may hold the tail of an earlier, longer value, so the record's length decides
        // how much is taken.
        read.keys.push_back({keyName.data(), Bytes(value.begin(), value.begin() + key.usValueLen2)});
      }
      if (apps) apps->push_back(read);
    }
  }

  static std::vector<ReadApp> Expected(const std::vector<AppSpec>& specs) {
    std::vector<ReadApp> out;
    for (const auto& a : specs) {
      ReadApp r{a.name, {}};
      for (const auto& k : a.keys) r.keys.push_back({k.name, k.value});
      out.push_back(r);
    }
    return out;
  }

  // Packs the input into a new file the way the fast copy does.
  static APIRET Pack(const std::string& in, const std::string& out, const char* bypass = nullptr) {
    HFILE hin = 0, hout = 0;
    ULONG type = 0;
    APIRET rc = IniFileOpenInput(in.c_str(), &hin, &type);
    if (rc != 0) return rc;
    rc = IniFileOpenOutput(out.c_str(), &hout);
    if (rc != 0) return rc;
    IniHeader header{};
    rc = IniFileInit(hout, &header);
    // From here on size is the offset of the next free byte. It starts behind the header, at 20,
    // where ExpectPacked looks for the first record.
    ULONG size = header.ulFileSize;
    IniAppRecord app{}, appOut{};
    IniKeyRecord key{}, keyOut{};
    std::vector<char> appName(INI_FILE_NAME_MAX), keyName(INI_FILE_NAME_MAX);
    std::vector<BYTE> value(INI_FILE_VALUE_MAX);
    bool written = false;
    ULONG lastPlace = 0;
    std::string lastName;
    LONG got = 0;
    while (rc == 0 && (got = IniFileGetApp(hin, &app, appName.data())) == 0) {
      // A prefix test without regard to case: "pm_" skips PM_Colors and PM_Fonts. It comes before
      // anything is reserved, so a skipped application leaves no gap.
      if (bypass && strncasecmp(appName.data(), bypass, std::strlen(bypass)) == 0) continue;
      // Kept because reserving moves size past the record and its name. With PM_Colors at 20, size
      // becomes 20 + 20 + 10 = 50, the name's zero included.
      ULONG place = size;
      rc = IniFileReserveApp(hout, appName.data(), &size);
      appOut = app;
      key.ulNextKey = app.ulFirstKey;
      // The input's offset means nothing in the output, so the link becomes the end of the
      // reserved space. It stays 0 for an application without keys.
      appOut.ulFirstKey = app.ulFirstKey != 0 ? size : 0;
      LONG k = 0;
      while (rc == 0 && (k = IniFileGetKey(hin, &key, keyName.data(), value.data())) == 0) {
        keyOut = key;
        rc = IniFilePutKey(hout, &keyOut, keyName.data(), value.data(), &size);
      }
      // The loop also ends on a read error, and taking over its code keeps a damaged input from
      // passing as a finished copy.
      if (rc == 0 && k != INI_FILE_END) rc = static_cast<APIRET>(k);
      // The record is filled in only now, since the place of the next application is known only
      // after the keys are written.
      if (rc == 0) rc = IniFilePutApp(hout, &appOut, appName.data(), place, size);
      written = true;
      lastPlace = place;
      // Later names overwrite appName, even those of skipped applications, so the last written one
      // is kept apart.
      lastName = appName.data();
    }
    if (rc == 0 && got != INI_FILE_END) rc = static_cast<APIRET>(got);
    // A link other than 0 means that more applications followed in the input and were bypassed.
    // The last record is put again with link 0, or the chain would lead to the end of the file,
    // where no record stands.
    if (rc == 0 && written && appOut.ulNextApp != 0) {
      appOut.ulNextApp = 0;
      rc = IniFilePutApp(hout, &appOut, lastName.c_str(), lastPlace, size);
    }
    if (!written) header.ulFirstApp = 0;
    header.ulFileSize = size;
    if (rc == 0) rc = IniFileSetSize(hout, &header);
    DosClose(hin);
    DosClose(hout);
    return rc;
  }

  // Checks that a file is packed: every record right after the item before
  // it, the last links 0, the size field the file's length.
  static void ExpectPacked(const Bytes& b) {
    ASSERT_GE(b.size(), 20u);
    EXPECT_EQ(fixture::Get32(b, 8), b.size());
    uint32_t next = fixture::Get32(b, 4);
    uint32_t expectedPlace = 20;
    if (next == 0) {
      EXPECT_EQ(b.size(), 20u);
      return;
    }
    while (next != 0) {
      // Going on from a wrong link would read unrelated bytes as a record. Since the expected
      // places only grow, this also stops a looping chain.
      ASSERT_EQ(next, expectedPlace);
      uint32_t r = next;
      uint16_t nameLen = fixture::Get16(b, r + 14);
      EXPECT_EQ(fixture::Get16(b, r + 12), nameLen);
      EXPECT_EQ(fixture::Get32(b, r + 16), r + 20);
      expectedPlace = r + 20 + nameLen;
      uint32_t key = fixture::Get32(b, r + 4);
      if (key != 0) {
        EXPECT_EQ(key, expectedPlace);
      }
      while (key != 0) {
        ASSERT_EQ(key, expectedPlace);
        uint16_t kl = fixture::Get16(b, key + 10);
        uint16_t vl = fixture::Get16(b, key + 18);
        EXPECT_EQ(fixture::Get32(b, key + 12), key + 24);
        EXPECT_EQ(fixture::Get32(b, key + 20), key + 24 + kl);
        // A key takes its record, its name with the zero and its value: "A" with 1, 2, 3 needs 24
        // + 2 + 3 = 29 bytes.
        expectedPlace = key + 24 + kl + vl;
        uint32_t nk = fixture::Get32(b, key);
        if (nk != 0) {
          EXPECT_EQ(nk, expectedPlace);
        }
        key = nk;
      }
      uint32_t na = fixture::Get32(b, r);
      if (na != 0) {
        EXPECT_EQ(na, expectedPlace);
      }
      next = na;
    }
    EXPECT_EQ(expectedPlace, b.size());
  }

  std::string dir;
};

// The damage cases address these parts by index: apps[1].keys[0] is "A", stored with length 2, so
// 5 is too long and 1 too short.
const std::vector<AppSpec> kTwoByTwo = {
    {"PM_Colors", {{"Background", fixture::Text("255 255 255")}, {"Empty", {}}}},
    {"Second", {{"A", {1, 2, 3}}, {"B", fixture::Text("bee")}}},
};

TEST_F(IniFileTest, SignaturesGiveLayoutTypeAndEAFlag) {
  // Signatures are stored low byte first, so 00 00 FF FF is 0xFFFF0000. An empty file counts as
  // layout 2, while one of two bytes is refused.
  struct Case {
    Bytes bytes;
    APIRET rc;
    ULONG type;
    BOOL ea;
  } cases[] = {
      {{}, 0, INI_FILE_LAYOUT2, FALSE},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0, INI_FILE_LAYOUT1, FALSE},
      {{0x00, 0x00, 0xFF, 0xFF}, 0, INI_FILE_LAYOUT1, TRUE},
      {{0xDD, 0xCC, 0xBB, 0xAA}, 0, INI_FILE_LAYOUT2, FALSE},
      {{0x01, 0x00, 0xFF, 0xFF}, INI_FILE_NOT_PROFILE, 0, FALSE},
      {{0xFF, 0xFF}, INI_FILE_NOT_PROFILE, 0, FALSE},
  };
  for (const auto& c : cases) {
    std::string path = Write("sig", c.bytes);
    // Cleared for each case, so that TRUE can come only from the open that follows.
    fEAFile = FALSE;
    HFILE hf = 0;
    ULONG type = 0;
    EXPECT_EQ(IniFileOpenInput(path.c_str(), &hf, &type), c.rc);
    EXPECT_EQ(type, c.type);
    if (c.rc == 0 && c.type == INI_FILE_LAYOUT1) {
      EXPECT_EQ(fEAFile, c.ea);
    }
    DosClose(hf);
  }
  HFILE hf = 0;
  ULONG type = 0;
  // Opened only when it exists: the open fails as OS/2 reports it.
  EXPECT_EQ(IniFileOpenInput((dir + "/missing").c_str(), &hf, &type), ERROR_OPEN_FAILED);
}

TEST_F(IniFileTest, HeaderOnlyEndsAtOnce) {
  std::vector<ReadApp> apps;
  EXPECT_EQ(Walk(Write("empty.ini", fixture::BuildProfile({})), &apps), INI_FILE_END);
  EXPECT_TRUE(apps.empty());
}

// Where the records lie must not matter: following the links has to give the same content in the
// same order for each arrangement.
TEST_F(IniFileTest, ReadsWhatOS2Writes) {
  struct Case {
    const char* what;
    fixture::BuildOptions options;
  } cases[] = {
      {"packed", {}},
      {"gaps", {.gap = 7}},
      {"reverse", {.reverse = true}},
      {"skip block", {.skipBlock = true}},
      {"skip block and gaps", {.gap = 3, .skipBlock = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ReadApp> apps;
    EXPECT_EQ(Walk(Write("in.ini", fixture::BuildProfile(kTwoByTwo, c.options)), &apps), INI_FILE_END);
    EXPECT_EQ(apps, Expected(kTwoByTwo));
  }
}

// A damaged field in the first application's first key, or in the
// application itself, with the result the reader must give.
TEST_F(IniFileTest, DamagedFieldsGiveErrorsNotOverReads) {
  struct Case {
    const char* what;
    // A damaged link shows up one step after the record that holds it: with the link in keys[0]
    // changed, "A" itself still reads well.
    void (*damage)(Bytes&, const fixture::Layout&);
    LONG rc;
  } cases[] = {
      {"key name length 5 for 3 characters",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[1].keys[0].record + 10, 5); },
       INI_FILE_BAD_NAME},
      {"key name length 1001",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[1].keys[0].record + 10, 1001); },
       INI_FILE_NAME_TOO_LONG},
      {"app name length 1001",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[0].record + 14, 1001); },
       INI_FILE_NAME_TOO_LONG},
      {"app name length 0",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[0].record + 14, 0); },
       INI_FILE_BAD_NAME},
      {"key name length 0",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[1].keys[0].record + 10, 0); },
       INI_FILE_BAD_NAME},
      {"key name length shorter than the name",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[1].keys[0].record + 10, 1); },
       INI_FILE_BAD_NAME},
      {"app name without a zero up to 1000 bytes",
       [](Bytes& b, const fixture::Layout& l) {
         // 1000 is still within the name limit, so the refusal can come only from the missing
         // zero.
         fixture::Put16(b, l.apps[1].record + 14, 1000);
         // Grown so that 1000 name bytes exist in the file. resize fills just the added bytes, so
         // the memset is needed to wipe the zeros in the old part.
         b.resize(l.apps[1].name + 2000, 'x');
         std::memset(b.data() + l.apps[1].name, 'x', 1000);
       },
       INI_FILE_BAD_NAME},
      {"value past the end of the file",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[1].keys[1].record + 20, 0x7FFFFF00u); },
       INI_FILE_BAD_NAME},
      {"value length past the end of the file",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put16(b, l.apps[1].keys[1].record + 18, 0xFFFF); },
       INI_FILE_BAD_NAME},
      {"key record past the end of the file",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[1].keys[0].record, 0xFFFFFFF0u); },
       INI_FILE_BAD_NAME},
      {"app record cut off by the end of the file",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[0].record, static_cast<uint32_t>(b.size() - 10)); },
       INI_FILE_BAD_NAME},
      {"app name offset 0",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[1].record + 16, 0); },
       INI_FILE_BAD_NAME},
      {"app chain loops back to the first",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[1].record, l.apps[0].record); },
       INI_FILE_BAD_NAME},
      {"key chain loops onto itself",
       [](Bytes& b, const fixture::Layout& l) { fixture::Put32(b, l.apps[1].keys[1].record, l.apps[1].keys[0].record); },
       INI_FILE_BAD_NAME},
      {"file cut inside a value",
       [](Bytes& b, const fixture::Layout& l) { b.resize(l.apps[1].keys[1].value + 1); },
       INI_FILE_BAD_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::Layout layout;
    Bytes bytes = fixture::BuildProfile(kTwoByTwo, {}, &layout);
    c.damage(bytes, layout);
    std::vector<ReadApp> apps;
    // For the looping chains the call must also come back at all, which it does only if the reader
    // notices the loop.
    EXPECT_EQ(Walk(Write("bad.ini", bytes), &apps), c.rc);
  }
}

TEST_F(IniFileTest, NamesOfEveryLengthUpToTheLimitAreReadWhole) {
  // 999 letters and the zero make 1000 bytes, the longest name accepted. The short application
  // behind it shows that nothing of the long name or value is left in the reused buffers.
  std::string longest(999, 'n');
  std::vector<AppSpec> specs = {{longest, {{longest, Bytes(INI_FILE_VALUE_MAX, 0x5A)}}}, {"x", {{"y", {}}}}};
  std::vector<ReadApp> apps;
  EXPECT_EQ(Walk(Write("long.ini", fixture::BuildProfile(specs)), &apps), INI_FILE_END);
  EXPECT_EQ(apps, Expected(specs));
}

TEST_F(IniFileTest, PackedCopyReadsBackIdentically) {
  struct Case {
    const char* what;
    fixture::BuildOptions options;
  } cases[] = {
      {"packed", {}},
      {"gaps and reverse order", {.gap = 5, .reverse = true}},
      {"skip block", {.skipBlock = true}},
      {"EA file", {.signature = INI_SIG_EAFILE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string in = Write("in.ini", fixture::BuildProfile(kTwoByTwo, c.options));
    std::string out = dir + "/out.ini";
    ASSERT_EQ(Pack(in, out), 0u);
    Bytes b = fixture::ReadFileBytes(out);
    // Pack hands on no signature, so it must reach the output header from what opening the input
    // left behind.
    EXPECT_EQ(fixture::Get32(b, 0), c.options.signature);
    ExpectPacked(b);
    std::vector<ReadApp> apps;
    EXPECT_EQ(Walk(out, &apps), INI_FILE_END);
    EXPECT_EQ(apps, Expected(kTwoByTwo));
  }
}

TEST_F(IniFileTest, PackedCopyOfManyKeysAndEmptyApps) {
  std::vector<AppSpec> specs;
  // Applications 0, 3 and so on up to 27 stay empty; the other 20 get 400 keys each. The values
  // alone add up to 196,000 bytes, so offsets go beyond 16 bits.
  for (int a = 0; a < 30; ++a) {
    AppSpec app{"App" + std::to_string(a), {}};
    // Every third application has no keys at all.
    if (a % 3 != 0)
      for (int k = 0; k < 400; ++k) app.keys.push_back({"Key" + std::to_string(k), Bytes(k % 50, 'v')});
    specs.push_back(app);
  }
  std::string in = Write("many.ini", fixture::BuildProfile(specs));
  std::string out = dir + "/out.ini";
  ASSERT_EQ(Pack(in, out), 0u);
  Bytes b = fixture::ReadFileBytes(out);
  ExpectPacked(b);
  std::vector<ReadApp> apps;
  EXPECT_EQ(Walk(out, &apps), INI_FILE_END);
  EXPECT_EQ(apps, Expected(specs));
}

TEST_F(IniFileTest, SkippingTheLastApplicationEndsTheChainAtTheLastWritten) {
  std::vector<AppSpec> specs = kTwoByTwo;
  specs.push_back({"PM_Fonts", {{"k", fixture::Text("v")}}});
  std::string in = Write("in.ini", fixture::BuildProfile(specs));
  std::string out = dir + "/out.ini";
  // Both ends of the chain are cut: "Second" must move up to offset 20, and its link, which led to
  // PM_Fonts in the input, must become 0.
  ASSERT_EQ(Pack(in, out, "pm_"), 0u);
  Bytes b = fixture::ReadFileBytes(out);
  ExpectPacked(b);
  std::vector<ReadApp> apps;
  EXPECT_EQ(Walk(out, &apps), INI_FILE_END);
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].name, "Second");
}

TEST_F(IniFileTest, CopyOfAnEmptyProfileHasNoApplications) {
  std::string in = Write("in.ini", fixture::BuildProfile({}));
  std::string out = dir + "/out.ini";
  ASSERT_EQ(Pack(in, out), 0u);
  Bytes b = fixture::ReadFileBytes(out);
  EXPECT_EQ(b.size(), 20u);
  EXPECT_EQ(fixture::Get32(b, 4), 0u);
  ExpectPacked(b);
}

}  // namespace
