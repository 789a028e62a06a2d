// Decoding, validation, rebuild and freeing of EA values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/inieacom.h"
#include "core/inihost.h"
#include "tests/support/eabuilder.h"
#include "tests/support/testhost.h"

using fixture::Bytes;
using fixture::EAAscii;
using fixture::EABody;
using fixture::EACat;
using fixture::EAMvmt;
using fixture::EAMvmtNoCodePage;
using fixture::EAMvst;
using fixture::EASimple;
using fixture::EAWord;

namespace {

// A held attribute with a copy of the value, freed with its tree.
struct Held {
  // Zeroed so that Decode and Next start null; IniEAValidateEA later hangs the decoded tree on
  // Decode.
  HoldFEA hold{};
  explicit Held(const Bytes& value) {
    hold.ValueLen = static_cast<USHORT>(value.size());
    // One byte more than the value, so that an empty value still asks for a real block. The copy
    // is then skipped, since data() of an empty vector may be null.
    hold.Value = static_cast<BYTE*>(IniMalloc(value.size() + 1, 0));
    if (!value.empty()) std::memcpy(hold.Value, value.data(), value.size());
  }
  // The value and the tree are separate allocations, so each needs its own release. The destructor
  // also takes whatever block Rebuilt left in hold.Value.
  ~Held() {
    IniFree(hold.Value);
    IniEAFreeEDC(&hold);
  }
  EDC* root() const { return hold.Decode; }
};

// Copies a node's own bytes. For a simple value these are the contents without the type and length
// words, for a list they are its header words.
Bytes NodeBytes(const EDC* pedc) { return Bytes(pedc->Value, pedc->Value + pedc->ValueLen); }

// Frees the stored value before the rebuild, so the result can come only from the decoded tree and
// shows that the nodes keep no pointer into the old block. IniEABuildEA puts the new block into
// the hold, which still owns it.
Bytes Rebuilt(Held& held) {
  IniFree(held.hold.Value);
  held.hold.Value = nullptr;
  held.hold.ValueLen = 0;
  EXPECT_EQ(IniEABuildEA(&held.hold), 0u);
  return Bytes(held.hold.Value, held.hold.Value + held.hold.ValueLen);
}

// The characters of s with no terminating zero, to compare with node bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compares the count of live host blocks before and after each test, so every test here is a leak
// test too. Held objects are locals of the test body and are gone before TearDown counts.
class EAValue : public ::testing::Test {
 protected:
  // The reset comes before the count, so the baseline belongs to this test and not to what an
  // earlier one left in the host.
  void SetUp() override { testhost::Reset(); blocks = testhost::LiveBlocks(); }
  void TearDown() override { EXPECT_EQ(testhost::LiveBlocks(), blocks); }
  long blocks = 0;
};

}  // namespace

TEST_F(EAValue, TypeTables) {
  struct Row {
    USHORT type;
    ULONG cls;
    const char* name;
  };
  // The classes run from 1 for a single value, 2 and 3 for the two list forms and 4 for ASN1 to 5
  // for the rest. 0xFFFC lies between known types and still has to fall into class 5.
  const Row rows[] = {
      {0xFFFE, 1, "Binary"},         {0xFFFD, 1, "Ascii"},           {0xFFFB, 1, "Bitmap"},
      {0xFFFA, 1, "Meta File"},      {0xFFF9, 1, "Icon"},            {0xFFEE, 1, "EA"},
      {0xFFDF, 2, "Multiple Mixed"}, {0xFFDE, 3, "Multiple Simple"}, {0xFFDD, 4, "ASN1"},
      {0xFFFC, 5, "Unknown"},        {0xFFFF, 5, "Unknown"},         {0x0000, 5, "Unknown"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IniEAGetType(r.type), r.cls) << r.name;
    EXPECT_STREQ(IniEAReturnType(r.type), r.name);
  }
  EXPECT_STREQ(IniEAErrorName(2), "Incorrect Length");
  EXPECT_STREQ(IniEAErrorName(3), "Invalid Format");
  EXPECT_STREQ(IniEAErrorName(4), "Zero Entries");
  // Codes without a name of their own share one text, the depth code included.
  EXPECT_STREQ(IniEAErrorName(0), "Invalid");
  EXPECT_STREQ(IniEAErrorName(EA_TOO_DEEP), "Invalid");
}

TEST_F(EAValue, AsciiDecodesAndRebuildsToTheSameBytes) {
  const Bytes value = EAAscii("ab");
  // Words are stored low byte first: type 0xFFFD gives FD FF, length 2 gives 02 00, and the two
  // characters follow.
  ASSERT_EQ(value, (Bytes{0xFD, 0xFF, 0x02, 0x00, 'a', 'b'}));
  Held held(value);
  // The return value tells only whether the decoder could run; the verdict on the value is left in
  // ValidVal, where 1 means valid. That is why faulty values below still expect 0 here.
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  EXPECT_EQ(held.hold.EAType, 0xFFFD);
  EXPECT_EQ(held.hold.MyType, 1u);
  EXPECT_EQ(held.hold.ValidVal, 1u);
  ASSERT_NE(held.root(), nullptr);
  // The node holds the two characters alone. The rebuild has to put the type and length words back
  // from the node's fields.
  EXPECT_EQ(NodeBytes(held.root()), Text("ab"));
  EXPECT_EQ(held.root()->Child, nullptr);
  EXPECT_EQ(Rebuilt(held), value);
}

// The text types accept line feed, carriage return and 0x20 to 0x7E; a tab, a 0x01 or a 0x80 gives
// code 3. Binary and Icon accept any byte. The length is right in each row, so only the contents
// decide.
TEST_F(EAValue, SimpleValidityByContent) {
  struct Row {
    const char* what;
    Bytes value;
    ULONG valid;
  };
  const Row rows[] = {
      {"tab in Ascii", EAAscii("a\tb"), 3},
      {"byte above 0x7E in Ascii", EAAscii("a\x80"), 3},
      {"line feed and carriage return", EAAscii("a\r\nb"), 1},
      {"printable range", EAAscii(" ~!0Az"), 1},
      {"control byte in EA type", EASimple(0xFFEE, Bytes{'x', 0x01}), 3},
      {"any byte in Binary", EASimple(0xFFFE, Bytes{0x00, 0x09, 0xFF}), 1},
      {"any byte in Icon", EASimple(0xFFF9, Bytes{0x00, 0x09, 0xFF}), 1},
      {"zero-length Ascii", EAAscii(""), 1},
  };
  for (const Row& r : rows) {
    Held held(r.value);
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u) << r.what;
    EXPECT_EQ(held.hold.ValidVal, r.valid) << r.what;
    // The verdict is kept twice, on the node and on the hold, and the two have to agree.
    EXPECT_EQ(held.root()->ValidVal, r.valid) << r.what;
  }
}

TEST_F(EAValue, LengthPastTheEndKeepsEverythingAfterTheLengthWord) {
  const Bytes value{0xFE, 0xFF, 0x10, 0x00, 'x'};
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  // The length word says 16 and one byte follows, so the code is 2 and that byte is kept.
  EXPECT_EQ(held.hold.ValidVal, 2u);
  EXPECT_EQ(NodeBytes(held.root()), Text("x"));
  // The rebuild corrects the length word to the bytes taken.
  EXPECT_EQ(Rebuilt(held), (Bytes{0xFE, 0xFF, 0x01, 0x00, 'x'}));
}

TEST_F(EAValue, LengthNearTheLimitDoesNotWrapPastTheCheck) {
  // 0xFFFF + 4 wraps to 3 in 16 bits, which would pass a 16-bit check.
  const Bytes value{0xFE, 0xFF, 0xFF, 0xFF, 'x', 'y'};
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  // Added without wrapping, 65535 + 4 is 65539, far more than the six bytes stored, so the length
  // is found wrong and the two bytes after it are taken.
  EXPECT_EQ(held.hold.ValidVal, 2u);
  EXPECT_EQ(NodeBytes(held.root()), Text("xy"));
}

// A single value needs four bytes for its type and length words, and a list needs at least a count
// after its type. These values end inside those words, one of them inside the type word itself.
TEST_F(EAValue, ValuesShorterThanTheirFixedPart) {
  for (const Bytes& value : {Bytes{0xFD}, Bytes{0xFD, 0xFF}, Bytes{0xFD, 0xFF, 0x01}, Bytes{0xDF, 0xFF, 0x01},
                             Bytes{0xDE, 0xFF}}) {
    Held held(value);
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
    EXPECT_NE(held.hold.ValidVal, 1u) << value.size();
    const Bytes rebuilt = Rebuilt(held);
    // The rebuild may complete the type and length words, which makes four bytes even from a value
    // of one, but it must not add contents.
    EXPECT_LE(rebuilt.size(), 4u);
  }
}

TEST_F(EAValue, MultipleMixedWithCodePage) {
  const Bytes value = EAMvmt(0, {EAAscii("one"), EASimple(0xFFFE, Bytes{1, 2, 3})});
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  const EDC* root = held.root();
  EXPECT_EQ(held.hold.MyType, 2u);
  EXPECT_EQ(held.hold.ValidVal, 1u);
  EXPECT_EQ(root->CodePage, 0);
  EXPECT_EQ(root->NumEntry, 2);
  // A list node keeps its code page and count words, here 0 and 2, but not its type word, which is
  // in Type.
  EXPECT_EQ(NodeBytes(root), (Bytes{0, 0, 2, 0}));
  ASSERT_NE(root->Child, nullptr);
  // Entries hang below the root in stored order: Child is the first, Next leads to the following
  // one, and each points back to the root through Parent.
  const EDC* first = root->Child;
  ASSERT_NE(first->Next, nullptr);
  const EDC* second = first->Next;
  EXPECT_EQ(first->Type, 0xFFFD);
  EXPECT_EQ(first->ValidVal, 1u);
  EXPECT_EQ(NodeBytes(first), Text("one"));
  EXPECT_EQ(second->Type, 0xFFFE);
  EXPECT_EQ(NodeBytes(second), (Bytes{1, 2, 3}));
  EXPECT_EQ(second->Next, nullptr);
  EXPECT_EQ(first->Parent, root);
  EXPECT_EQ(second->Parent, root);
  // Equal bytes mean the rebuild wrote the header once and each entry with its own type and length
  // words.
  EXPECT_EQ(Rebuilt(held), value);
}

// The code page word may be absent, and then the header is the count alone. A count of zero gives
// code 4, and a count of one with a single byte behind it gives code 2.
TEST_F(EAValue, MultipleMixedHeaders) {
  struct Row {
    const char* what;
    Bytes value;
    ULONG valid;
    USHORT codePage;
    Bytes header;
  };
  const Row rows[] = {
      {"count without code page", EAMvmtNoCodePage({EAAscii("a")}), 1, 0, EAWord(1)},
      {"code page 850", EAMvmt(850, {EAAscii("a")}), 1, 850, EACat({EAWord(850), EAWord(1)})},
      {"zero entries", EAMvmt(0, {}), 4, 0, Bytes{}},
      {"header without room for an entry", EACat({EAWord(0xFFDF), EAWord(0), EAWord(1), Bytes{0xFD}}), 2,
       0, Bytes{}},
  };
  for (const Row& r : rows) {
    Held held(r.value);
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u) << r.what;
    EXPECT_EQ(held.hold.ValidVal, r.valid) << r.what;
    EXPECT_EQ(held.root()->CodePage, r.codePage) << r.what;
    // The faulty rows carry an empty header only as a filler, so it is not compared.
    if (r.valid == 1) {
      EXPECT_EQ(NodeBytes(held.root()), r.header) << r.what;
    }
    // Valid or not, the rebuild never reaches past the stored bytes.
    const Bytes rebuilt = Rebuilt(held);
    // Together with the next check this says that the rebuilt bytes are a leading part of the
    // stored ones, or all of them.
    EXPECT_LE(rebuilt.size(), r.value.size()) << r.what;
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), r.value.begin())) << r.what;
  }
}

TEST_F(EAValue, MultipleSimpleHasNoInnerTypeWords) {
  const Bytes value = EAMvst(0, 0xFFFD, {EABody(Text("ab")), EABody(Text("cde"))});
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  EXPECT_EQ(held.hold.MyType, 3u);
  EXPECT_EQ(held.hold.ValidVal, 1u);
  const EDC* root = held.root();
  EXPECT_EQ(root->NumEntry, 2);
  // The type shared by the entries, 0xFFFD, stands once after the count and belongs to the header.
  // Each entry is then only a length word and its bytes.
  EXPECT_EQ(NodeBytes(root), (Bytes{0, 0, 2, 0, 0xFD, 0xFF}));
  ASSERT_NE(root->Child, nullptr);
  EXPECT_EQ(NodeBytes(root->Child), Text("ab"));
  ASSERT_NE(root->Child->Next, nullptr);
  EXPECT_EQ(NodeBytes(root->Child->Next), Text("cde"));
  EXPECT_EQ(Rebuilt(held), value);
}

TEST_F(EAValue, FaultyEntryPassesItsCodeUp) {
  // The second entry claims more than follows: it takes the rest.
  const Bytes value = EAMvmt(0, {EAAscii("ok"), EACat({EAWord(0xFFFD), EAWord(50), Text("zz")})});
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  // The second entry says 50 and has two bytes. Its code 2 goes up to the root and the hold, while
  // the sound first entry keeps its 1.
  EXPECT_EQ(held.hold.ValidVal, 2u);
  EXPECT_EQ(held.root()->ValidVal, 2u);
  ASSERT_NE(held.root()->Child, nullptr);
  EXPECT_EQ(held.root()->Child->ValidVal, 1u);
  ASSERT_NE(held.root()->Child->Next, nullptr);
  EXPECT_EQ(NodeBytes(held.root()->Child->Next), Text("zz"));
}

// An entry that cannot be decoded, ASN1 or an unknown type, turns the whole value into one class 5
// node at whatever depth it sits. In the second value it lies one list down with an entry after
// it, so the nodes already built have to go.
TEST_F(EAValue, OpaqueEntryMakesTheWholeValueOpaque) {
  const Bytes asn1 = EASimple(0xFFDD, Text("der"));
  for (const Bytes& value : {EAMvmt(0, {EAAscii("a"), asn1}),
                             EAMvmt(0, {EAAscii("a"), EAMvmt(0, {asn1}), EAAscii("b")}),
                             EAMvst(0, 0xFFFC, {EABody(Text("x"))}), EASimple(0xFFFC, Text("raw")),
                             asn1}) {
    Held held(value);
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
    EXPECT_EQ(held.hold.MyType, 5u);
    // Opaque contents are not checked, so they count as valid.
    EXPECT_EQ(held.hold.ValidVal, 1u);
    const EDC* root = held.root();
    EXPECT_EQ(root->MyType, 5u);
    EXPECT_EQ(root->Child, nullptr);
    // Type still tells the stored type word, 0xFFDF for a mixed list, although the class became 5.
    EXPECT_EQ(root->Type, fixture::Get16(value, 0));
    // Unlike other nodes, an opaque one holds the complete value with its type word, so the
    // rebuild has to copy it without adding words in front.
    EXPECT_EQ(NodeBytes(root), value);
    EXPECT_EQ(Rebuilt(held), value);
  }
}

TEST_F(EAValue, ThreeLevelsRebuildCompletely) {
  const Bytes value = EAMvmt(
      0, {EAAscii("top"),
          EAMvmt(0, {EAAscii("mid"), EAMvmt(437, {EAAscii("deep1"), EAAscii("deep2")}), EAAscii("after")}),
          EASimple(0xFFFE, Bytes{9}), EAMvst(0, 0xFFFE, {EABody(Bytes{1}), EABody(Bytes{2, 3})})});
  Held held(value);
  ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
  EXPECT_EQ(held.hold.ValidVal, 1u);
  EXPECT_EQ(held.hold.MyType, 2u);
  // The first child is "top", and its neighbour is the middle list. Inside that list the code page
  // 437 list is the second entry and "after" the third, so the rebuild has to climb back from a
  // nested list and go on with the next sibling.
  const EDC* mid = held.root()->Child->Next;
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->Type, 0xFFDF);
  ASSERT_NE(mid->Child->Next, nullptr);
  EXPECT_EQ(mid->Child->Next->CodePage, 437);
  EXPECT_EQ(Rebuilt(held), value);
}

TEST_F(EAValue, NestingIsCappedAtTheDepthAnEAFileCanNumber) {
  // Lists nested one inside the other, an Ascii value innermost.
  auto nested = [](int levels) {
    Bytes v = EAAscii("core");
    for (int i = 0; i < levels; ++i) v = EAMvmt(0, {v});
    return v;
  };
  {
    // Exactly EA_MAX_DEPTH lists around the text are still valid; one more gives EA_TOO_DEEP, as a
    // verdict on the value and not as a failed call.
    Held held(nested(static_cast<int>(EA_MAX_DEPTH)));
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
    EXPECT_EQ(held.hold.ValidVal, 1u);
  }
  {
    Held held(nested(static_cast<int>(EA_MAX_DEPTH) + 1));
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
    EXPECT_EQ(held.hold.ValidVal, EA_TOO_DEEP);
  }
  {
    // A value of nothing but nested headers, as deep as 64 KB allows.
    Bytes v;
    while (v.size() + 6 <= 0xFFFF) v = EACat({EAWord(0xFFDF), EAWord(0), EAWord(1), v});
    // Each turn puts six bytes in front, so the loop ends at 65532 bytes and 10922 headers, which
    // still fits the 16-bit ValueLen.
    Held held(v);
    ASSERT_EQ(IniEAValidateEA(&held.hold), 0u);
    // The innermost header promises an entry that is not there, so the value is faulty for two
    // reasons and the test leaves open which code wins. What matters is that the decoder comes
    // back from such depth.
    EXPECT_NE(held.hold.ValidVal, 1u);
  }
}

TEST_F(EAValue, RebuildPast65535BytesIsRefused) {
  // The tree is made by hand because no stored value of at most 65535 bytes could decode into one
  // this large.
  HoldFEA hold{};
  EDC* root = IniEAAllocEDC(nullptr, nullptr, 0xFFDF, 2);
  hold.Decode = root;
  EDC* last = nullptr;
  for (int i = 0; i < 2; ++i) {
    // Passing the node before as sibling makes a chain; the first round passes null and so becomes
    // the root's Child.
    last = IniEAAllocEDC(root, last, 0xFFFE, 1);
    last->ValueLen = 40000;
    // The node owns this block, so it has to come from the host allocator that IniEAFreeEDC gives
    // it back to.
    last->Value = static_cast<BYTE*>(IniCalloc(40000, 1, 0));
  }
  // Two entries of 40000 bytes make 80000, more than ValueLen can hold. The build has to refuse
  // with 2 and leave the hold empty, not store a wrapped length.
  EXPECT_EQ(IniEABuildEA(&hold), 2u);
  EXPECT_EQ(hold.Value, nullptr);
  EXPECT_EQ(hold.ValueLen, 0);
  IniEAFreeEDC(&hold);
}

TEST_F(EAValue, AllocLinksParentAndSibling) {
  HoldFEA hold{};
  EDC* root = IniEAAllocEDC(nullptr, nullptr, 0xFFDF, 2);
  // The root has no parent to hold it, so the hold must take it or IniEAFreeEDC would not find the
  // tree.
  hold.Decode = root;
  // With no sibling given, the new node becomes the parent's Child; the next call names this one
  // and is linked behind it.
  EDC* a = IniEAAllocEDC(root, nullptr, 0xFFFD, 1);
  EDC* b = IniEAAllocEDC(root, a, 0xFFFE, 1);
  EXPECT_EQ(root->Child, a);
  EXPECT_EQ(a->Next, b);
  EXPECT_EQ(b->Parent, root);
  EXPECT_EQ(a->ValidVal, 1u);
  EXPECT_EQ(b->Type, 0xFFFE);
  EXPECT_EQ(b->MyType, 1u);
  IniEAFreeEDC(&hold);
  EXPECT_EQ(hold.Decode, nullptr);
}

TEST_F(EAValue, MemoryFailureStopsTheDecoderAndLeavesAFreeableTree) {
  const Bytes value = EAMvmt(0, {EAAscii("a"), EAMvmt(0, {EAAscii("b"), EAAscii("c")})});
  // Moves the failure one allocation further each round, so the decoder is stopped at every step
  // in turn until a round gets through.
  for (int n = 0; n < 8; ++n) {
    Held held(value);
    // Armed only after Held has made its own copy, and disarmed right after the call, so that only
    // the decoder can meet the failure.
    testhost::FailAllocationAfter(n);
    const ULONG rc = IniEAValidateEA(&held.hold);
    testhost::FailAllocationAfter(-1);
    if (rc == 0) break;
    EXPECT_EQ(rc, 1u);
    ASSERT_FALSE(testhost::Reports().empty());
    EXPECT_EQ(testhost::Reports().back().code, 1303u);
    // Clears the report, so the next round cannot pass on this one's.
    testhost::Reset();
  }
}

TEST_F(EAValue, FreeHoldListEmptiesTheRequest) {
  EAT eat{};
  // Points at the link to fill next, first the list head and then each record's Next, so records
  // are appended in order without a special case for the first.
  HoldFEA** tail = &eat.Holds;
  for (const Bytes& value : {EAAscii("x"), EAMvmt(0, {EAAscii("y")})}) {
    auto* hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), 0));
    hold->Name = static_cast<PSZ>(IniMalloc(2, 0));
    std::strcpy(hold->Name, "n");
    hold->ValueLen = static_cast<USHORT>(value.size());
    hold->Value = static_cast<BYTE*>(IniMalloc(value.size(), 0));
    std::memcpy(hold->Value, value.data(), value.size());
    ASSERT_EQ(IniEAValidateEA(hold), 0u);
    *tail = hold;
    tail = &hold->Next;
  }
  // Has to free names, values, trees and records alike; the block count in TearDown shows whether
  // any was left.
  IniEAFreeHoldEA(&eat);
  EXPECT_EQ(eat.Holds, nullptr);
}
