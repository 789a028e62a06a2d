// The EA file layout: control record, keys per attribute and node, the
// read-back of trees and values, and the reader's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/inieacom.h"
#include "core/inihost.h"
#include "platform/prf/prf.h"
#include "tests/support/eabuilder.h"
#include "tests/support/testhost.h"

using fixture::Bytes;
using fixture::EAAscii;
using fixture::EABody;
using fixture::EAMvmt;
using fixture::EAMvst;
using fixture::EASimple;

namespace {

// Writes attributes held in an EAT to a temporary profile and rebuilds them from it, checking both
// the stored keys and the rebuilt bytes. Hold puts an attribute on eat.Holds, IniEAAddToIni turns
// that list into keys under the name in eat.Current, and ReadBack drops the list and has
// IniEAGetFromIni make a new one. Put writes keys directly, for orders and contents a test chooses
// itself. The tests share eat, the profile handle and the global fEAFileNo.
constexpr const char* kApp = "C:\\DATA\\FILE.TXT";

// The memory comes from IniMalloc because it is later released with IniFree or together with the
// held list.
PSZ Copy(const std::string& s) {
  PSZ p = static_cast<PSZ>(IniMalloc(s.size() + 1, 0));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

class EAFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    dir = fixture::MakeTempDir("eafile");
    hini = PrfOpenProfile(0, (dir + "/x.ea").c_str());
    ASSERT_NE(hini, 0);
    eat.hiniEA1 = hini;
    eat.Current = Copy(kApp);
    fEAFileNo = 0;
  }
  // Also frees strings that a call has put into eat, such as the Target filled in by
  // IniEAGetControl. fEAFileNo is global and would otherwise carry over into the next test.
  void TearDown() override {
    IniEAFreeHoldEA(&eat);
    IniFree(eat.Current);
    IniFree(eat.Matched);
    IniFree(eat.Source);
    IniFree(eat.Target);
    PrfCloseProfile(hini);
    fEAFileNo = 0;
  }

  // Appends an attribute with its decode tree to the request.
  void Hold(const std::string& name, const Bytes& value, BYTE flag = 0) {
    auto* hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), 0));
    hold->Flag = flag;
    hold->Name = Copy(name);
    hold->NameLen = static_cast<BYTE>(name.size());
    hold->ValueLen = static_cast<USHORT>(value.size());
    hold->Value = static_cast<BYTE*>(IniMalloc(value.size(), 0));
    std::memcpy(hold->Value, value.data(), value.size());
    // Makes the decode tree from which IniEAAddToIni derives its keys, so it has to run before the
    // attribute joins the request.
    ASSERT_EQ(IniEAValidateEA(hold), 0u);
    HoldFEA** tail = &eat.Holds;
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = hold;
  }

  std::vector<std::string> Keys(const char* app = kApp) {
    std::vector<std::string> keys;
    ULONG size = 0;
    if (!PrfQueryProfileSize(hini, app, nullptr, &size)) return keys;
    // A null key asks for the key names, each ended by a zero and the list by one more. The spare
    // zero bytes make the loop below end in any case.
    std::vector<char> list(size + 2, '\0');
    PrfQueryProfileData(hini, app, nullptr, list.data(), &size);
    for (const char* p = list.data(); *p != '\0'; p += std::strlen(p) + 1) keys.push_back(p);
    return keys;
  }

  Bytes Value(const std::string& key, const char* app = kApp) {
    ULONG size = 0;
    if (!PrfQueryProfileSize(hini, app, key.c_str(), &size)) return {};
    Bytes b(size);
    PrfQueryProfileData(hini, app, key.c_str(), b.data(), &size);
    return b;
  }

  void Put(const std::string& key, const Bytes& value, const char* app = kApp) {
    ASSERT_TRUE(PrfWriteProfileData(hini, app, key.c_str(), value.data(), static_cast<ULONG>(value.size())));
  }

  // Saves the held attributes, then reads them back into a fresh list and
  // returns (name, flag, rebuilt value) of each.
  struct Back {
    std::string name;
    BYTE flag;
    Bytes value;
    bool operator==(const Back&) const = default;
  };
  std::vector<Back> ReadBack(ULONG expect = 1) {
    // The old list goes first, so that what is compared can come only from the profile.
    IniEAFreeHoldEA(&eat);
    // 1 means that the name was found, even if it has no attributes; 0 means that the profile
    // holds nothing for it.
    EXPECT_EQ(IniEAGetFromIni(&eat, hini, 3), expect);
    std::vector<Back> out;
    for (const HoldFEA* p = eat.Holds; p != nullptr; p = p->Next)
      out.push_back({p->Name, p->Flag, Bytes(p->Value, p->Value + p->ValueLen)});
    return out;
  }

  std::string dir;
  HINI hini = 0;
  EAT eat{};
};

}  // namespace

TEST_F(EAFile, ControlRecordRoundTrip) {
  EXPECT_EQ(IniEAGetControl(&eat, 1), 1326u);
  ASSERT_EQ(IniEAAddControl(hini, 8, "C:\\DATA\\"), 0u);
  EXPECT_EQ(Value("Type", "EA Control"), (Bytes{8, 0, 0, 0}));
  EXPECT_EQ(Value("Name", "EA Control"), fixture::Text("C:\\DATA\\"));
  // Side 2 reads through hiniEA2 and puts the path into Target, while Source must stay null.
  eat.hiniEA2 = hini;
  ASSERT_EQ(IniEAGetControl(&eat, 2), 0u);
  EXPECT_STREQ(eat.Target, "C:\\DATA\\");
  EXPECT_EQ(eat.Scope, 8u);
  EXPECT_EQ(eat.Source, nullptr);
}

TEST_F(EAFile, NameWithoutAttributes) {
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  // The marker key lets a reader tell a name without attributes from one that was never recorded.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"No Extended Attributes"}));
  EXPECT_EQ(Value("No Extended Attributes"), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(ReadBack(), std::vector<Back>{});

  // View with "EA Ignore No EAs" writes nothing for such a name.
  fEAFileNo = 1;
  eat.Function = 1;
  IniFree(eat.Current);
  eat.Current = Copy("C:\\OTHER");
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  EXPECT_TRUE(Keys("C:\\OTHER").empty());
  EXPECT_EQ(IniEAGetFromIni(&eat, hini, 3), 0u);
}

TEST_F(EAFile, RequestChecks) {
  // Each request breaks one rule: side 2 has no profile handle, then the handle is 0, the last
  // argument is 4, and finally the name is missing.
  EXPECT_EQ(IniEAAddToIni(&eat, 2), 1347u);
  EXPECT_EQ(IniEAGetFromIni(&eat, 0, 3), 1338u);
  EXPECT_EQ(IniEAGetFromIni(&eat, hini, 4), 1334u);
  IniFree(eat.Current);
  // Cleared after the free, so that TearDown does not free the same string again.
  eat.Current = nullptr;
  EXPECT_EQ(IniEAAddToIni(&eat, 1), 1333u);
}

TEST_F(EAFile, KeysOfAListOfTwoAsciiValues) {
  Hold("X", EAMvmt(0, {EAAscii("a"), EAAscii("bc")}), 0x80);
  // The control key has number 0 and the list itself 01. Its entries go on from 02, so the entry
  // at index i gets i + 2.
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"X(0)(EA Control)", "X(01)(Multiple Mixed)", "X(02)(Ascii)",
                                              "X(03)(Ascii)"}));
  // The flag 0x80 comes first and the root's type 0xFFDF last, low byte first.
  EXPECT_EQ(Value("X(0)(EA Control)"), (Bytes{0x80, 1, 0, 0, 0, 2, 0, 0, 0, 0xDF, 0xFF}));
  EXPECT_EQ(Value("X(01)(Multiple Mixed)"), (Bytes{0, 0, 2, 0}));
  EXPECT_EQ(Value("X(02)(Ascii)"), fixture::Text("a", false));
  EXPECT_EQ(Value("X(03)(Ascii)"), fixture::Text("bc", false));
}

TEST_F(EAFile, NestedListNumbersAndReadsBack) {
  const Bytes value = EAMvmt(0, {EAAscii("a"), EAMvmt(0, {EAAscii("b"), EAAscii("c")}), EAAscii("d")});
  Hold("X", value);
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  // The inner list takes number 03 and counts its own entries below it, as 03.01 and 03.02; the
  // outer count then resumes with 04.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"X(0)(EA Control)", "X(01)(Multiple Mixed)", "X(02)(Ascii)",
                                              "X(03)(Multiple Mixed)", "X(03.01)(Ascii)", "X(03.02)(Ascii)",
                                              "X(04)(Ascii)"}));
  const auto back = ReadBack();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, value);
  const EDC* root = eat.Holds->Decode;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->NumEntry, 3);
  // The second entry of the outer list. Direct entries are at level 1 and those of the inner list
  // at 2, as many as the numbers in a key such as 03.01.
  const EDC* inner = root->Child->Next;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Type, 0xFFDF);
  EXPECT_EQ(inner->Level, 1u);
  ASSERT_NE(inner->Child, nullptr);
  EXPECT_EQ(inner->Child->Level, 2u);
  EXPECT_EQ(inner->NumEntry, 2);
}

TEST_F(EAFile, EveryKindOfValueRoundTrips) {
  const Bytes asn1 = EASimple(0xFFDD, Bytes{0x30, 0x03, 0x02, 0x01, 0x05});
  const std::vector<std::pair<std::string, Bytes>> values = {
      {".LONGNAME", EAAscii("My File")},
      {".TYPE", EAMvmt(437, {EAAscii("Plain Text"), EAAscii("OS/2 Command File")})},
      {".ICON", EASimple(0xFFF9, Bytes(3000, 0xA5))},
      {".BITMAP", EASimple(0xFFFB, Bytes{0, 1, 2})},
      {".META", EASimple(0xFFFA, Bytes{7})},
      {".BIN", EASimple(0xFFFE, Bytes{0, 0xFF})},
      {".EA", EASimple(0xFFEE, fixture::Text("ref", false))},
      {".HISTORY", EAMvst(0, 0xFFFD, {EABody(fixture::Text("one", false)), EABody(fixture::Text("two", false))})},
      {".DEEP", EAMvmt(0, {EAAscii("t"), EAMvmt(0, {EAMvmt(0, {EAAscii("x")}), EAAscii("y")}), EAAscii("z")})},
      {".OPAQUELIST", EAMvmt(0, {EAAscii("a"), asn1})},
      {".OPAQUEMVST", EAMvst(0, 0xFFDD, {EABody(Bytes{1})})},
      {".ASN1", asn1},
      {".UNKNOWN", EASimple(0xFFFC, Bytes{1, 2, 3})},
      {".EMPTY", EAAscii("")},
      {".BADASCII", EAAscii("tab\there")},
  };
  for (const auto& [name, value] : values) Hold(name, value, name == ".ICON" ? 0x80 : 0);
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  std::vector<Back> expected;
  for (const auto& [name, value] : values) expected.push_back({name, BYTE(name == ".ICON" ? 0x80 : 0), value});
  // Attributes come back in key order, not in the order they were held, so the expected list is
  // sorted by name.
  std::sort(expected.begin(), expected.end(), [](const Back& a, const Back& b) { return a.name < b.name; });
  EXPECT_EQ(ReadBack(), expected);
  for (const HoldFEA* p = eat.Holds; p != nullptr; p = p->Next) {
    const std::string name = p->Name;
    // One 0xFFDD entry gives the whole attribute type 5, even in a list that also holds plain
    // text.
    EXPECT_EQ(p->MyType == 5u, name.rfind(".OPAQUE", 0) == 0 || name == ".ASN1" || name == ".UNKNOWN") << name;
    // The tab gives .BADASCII a 3, yet its bytes still have to come back unchanged.
    EXPECT_EQ(p->ValidVal, name == ".BADASCII" ? 3u : 1u) << name;
  }
}

TEST_F(EAFile, ZeroLengthValueUsesTheMarker) {
  Hold("E", EAAscii(""));
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  // The reader refuses an empty value with 1322, as ReaderRefusals shows, so this text is stored
  // in its place.
  EXPECT_EQ(Value("E(01)(Ascii)"), fixture::Text("Zero Length EA"));
  const auto back = ReadBack();
  ASSERT_EQ(back.size(), 1u);
  // The marker must not be taken for content: what comes back is type 0xFFFD with length 0.
  EXPECT_EQ(back[0].value, (Bytes{0xFD, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(eat.Holds->Decode->ValueLen, 0);
}

TEST_F(EAFile, AnyWriteOrderReadsBackTheSame) {
  const std::vector<std::pair<std::string, Bytes>> keys = {
      {"X(0)(EA Control)", {0, 1, 0, 0, 0, 2, 0, 0, 0, 0xDF, 0xFF}},
      {"X(01)(Multiple Mixed)", {0, 0, 3, 0}},
      {"X(02)(Ascii)", fixture::Text("a", false)},
      {"X(03)(Multiple Mixed)", {0, 0, 2, 0}},
      {"X(03.01)(Ascii)", fixture::Text("b", false)},
      {"X(03.02)(Ascii)", fixture::Text("c", false)},
      {"X(04)(Ascii)", fixture::Text("d", false)},
  };
  const Bytes value = EAMvmt(0, {EAAscii("a"), EAMvmt(0, {EAAscii("b"), EAAscii("c")}), EAAscii("d")});
  // Stored last to first, so entries reach the profile ahead of the list they belong to, and the
  // reader must arrange them by number.
  for (const auto& [k, v] : std::vector(keys.rbegin(), keys.rend())) Put(k, v);
  EXPECT_EQ(ReadBack(), (std::vector<Back>{{"X", 0, value}}));
}

TEST_F(EAFile, MoreThan99EntriesKeepTheirOrder) {
  std::vector<Bytes> bodies;
  // Entry i gets number i + 2, so e97 is 99, e98 is 100 and e149 is 151. Sorted as text, 100 would
  // come before 99.
  for (int i = 0; i < 150; ++i) bodies.push_back(EABody(fixture::Text("e" + std::to_string(i), false)));
  const Bytes value = EAMvst(0, 0xFFFD, bodies);
  Hold("L", value);
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  EXPECT_EQ(Value("L(151)(Ascii)"), fixture::Text("e149", false));
  const auto back = ReadBack();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, value);
}

TEST_F(EAFile, KeyOrder) {
  // A plain text comparison would fail here: X(99) precedes X(100) by number, the attribute name
  // counts before the number, and bytes compare unsigned, so 0x7F precedes 0xC0.
  struct Row {
    const char* a;
    const char* b;
  };
  // Each a sorts before its b.
  const Row rows[] = {
      {"X(0)(EA Control)", "X(01)(Ascii)"}, {"X(03)(Ascii)", "X(03.01)(Ascii)"}, {"X(03.02)(Ascii)", "X(04)(Ascii)"},
      {"X(99)(Ascii)", "X(100)(Ascii)"},    {"X(11)(Ascii)", "X(100)(Ascii)"},   {"X(99)(Ascii)", "XY(0)(EA Control)"},
      {"X(02.99)(Ascii)", "X(02.100)(Ascii)"}, {"A", "B"}, {"AB", "ABC"}, {"\x7F", "\xC0"},
  };
  for (const Row& r : rows) {
    PCSZ a = r.a;
    PCSZ b = r.b;
    EXPECT_LT(IniQsort(&a, &b), 0) << r.a << " " << r.b;
    EXPECT_GT(IniQsort(&b, &a), 0) << r.a << " " << r.b;
    EXPECT_EQ(IniQsort(&a, &a), 0) << r.a;
  }
}

TEST_F(EAFile, ReaderRefusals) {
  const Bytes control{0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFD, 0xFF};
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> keys;
    ULONG rc;
  };
  // 1321 is for keys or control records that are malformed or out of place, 1322 for an empty
  // value, 1323 for a node that fits nowhere in the tree. Thus 02.01.01 straight below the root
  // list skips a level.
  const Row rows[] = {
      {"key without parentheses", {{"Plain", {1}}}, 1321},
      {"no type text", {{"X(0)", control}}, 1321},
      {"text after the type", {{"X(0)(EA Control)x", control}}, 1321},
      {"sequence not numbers", {{"X(0)(EA Control)", control}, {"X(a1)(Ascii)", {1}}}, 1321},
      {"empty value", {{"X(0)(EA Control)", control}, {"X(01)(Ascii)", {}}}, 1322},
      {"node before its control key", {{"X(01)(Ascii)", {1}}}, 1321},
      {"node of another attribute", {{"A(0)(EA Control)", control}, {"B(01)(Ascii)", {1}}}, 1321},
      {"short control record", {{"X(0)(EA Control)", {0, 1, 0}}}, 1321},
      {"nesting past six levels",
       {{"X(0)(EA Control)", control}, {"X(01)(Multiple Mixed)", {0, 0, 1, 0}}, {"X(02.01.01.01.01.01.01)(Ascii)", {1}}},
       1323},
      {"level that fits no node above",
       {{"X(0)(EA Control)", control},
        {"X(01)(Multiple Mixed)", {0, 0, 2, 0}},
        {"X(02.01.01)(Ascii)", {1}},
        {"X(03.01)(Ascii)", {1}}},
       1323},
  };
  int n = 0;
  for (const Row& r : rows) {
    // A name of its own for each row keeps the keys of earlier rows out of the reading.
    const std::string app = "APP" + std::to_string(n++);
    for (const auto& [k, v] : r.keys) {
      if (v.empty()) {
        // An empty vector may give a null data pointer, which PrfWriteProfileData takes as an
        // order to delete the key. An empty string with length 0 stores an empty value.
        ASSERT_TRUE(PrfWriteProfileData(hini, app.c_str(), k.c_str(), "", 0)) << r.what;
      } else {
        Put(k, v, app.c_str());
      }
    }
    IniFree(eat.Current);
    eat.Current = Copy(app);
    IniEAFreeHoldEA(&eat);
    EXPECT_EQ(IniEAGetFromIni(&eat, hini, 3), r.rc) << r.what;
  }
}

TEST_F(EAFile, WriterRefusesWhatAReaderCannotHold) {
  // A tree nested deeper than a reader can place.
  auto* hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), 0));
  hold->Name = Copy("D");
  EDC* node = IniEAAllocEDC(nullptr, nullptr, 0xFFDF, 2);
  hold->Decode = node;
  // Each new list becomes the parent of the next, so the last one ends up EA_MAX_DEPTH + 1 levels
  // below the root.
  for (ULONG i = 0; i < EA_MAX_DEPTH + 1; ++i) node = IniEAAllocEDC(node, nullptr, 0xFFDF, 2);
  eat.Holds = hold;
  EXPECT_EQ(IniEAAddToIni(&eat, 1), 1312u);
  IniEAFreeHoldEA(&eat);

  // A key longer than 255 characters.
  Hold(std::string(250, 'N'), EAAscii("v"));
  // The name alone would fit, but with "(0)(EA Control)" the key has 250 + 15 = 265 characters.
  EXPECT_EQ(IniEAAddToIni(&eat, 1), 1312u);
}

TEST_F(EAFile, ValueThatWouldPass65535BytesIsNotRebuilt) {
  const Bytes control{0, 1, 0, 0, 0, 2, 0, 0, 0, 0xDF, 0xFF};
  Put("X(0)(EA Control)", control);
  Put("X(01)(Multiple Mixed)", {0, 0, 2, 0});
  // Either part fits in 16 bits, but 40000 + 40000 = 80000 does not. The keys are written directly
  // because ValueLen in HoldFEA is a USHORT and could not carry such a value.
  Put("X(02)(Binary)", Bytes(40000, 1));
  Put("X(03)(Binary)", Bytes(40000, 2));
  EXPECT_EQ(IniEAGetFromIni(&eat, hini, 3), 1323u);
}

TEST_F(EAFile, MemoryFailuresWhileReadingLeaveAFreeableList) {
  Hold("X", EAMvmt(0, {EAAscii("a"), EAMvmt(0, {EAAscii("b")}), EAAscii("c")}));
  Hold("Y", EAAscii("y"));
  ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
  IniEAFreeHoldEA(&eat);
  const long blocks = testhost::LiveBlocks();
  for (int n = 0;; ++n) {
    // The failing allocation moves on by one each round, until a read gets through and returns 1.
    testhost::FailAllocationAfter(n);
    const ULONG rc = IniEAGetFromIni(&eat, hini, 3);
    // Switched off again before the clean-up, so that the failure is confined to the read.
    testhost::FailAllocationAfter(-1);
    IniEAFreeHoldEA(&eat);
    // A higher count would mean that freeing did not reach some block of the partly built list.
    EXPECT_EQ(testhost::LiveBlocks(), blocks) << n;
    if (rc == 1) break;
    EXPECT_EQ(rc, 1303u) << n;
    ASSERT_LT(n, 200);
  }
}
