// Containers: records with the caller's bytes, insertion at the end,
// removal with free, the query walk, emphasis with its synchronous notice
// and sorting with a comparator.
#include <cstring>
#include <string>
#include <thread>

#include "tests/pmctl/ctltest.h"

namespace {

// RECORDCORE must stay the first member: the container hands out PRECORDCORE pointers, and the
// tests cast them to LineRecord and back.
struct LineRecord {
  RECORDCORE core;
  void* pEntry;
  ULONG LineKind;
  ULONG Index;
};


class CnrFixture : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    cnr = Make(WC_CONTAINER, 1704, CCS_READONLY | CCS_EXTENDSEL);
    ASSERT_NE(cnr, 0u);
    CNRINFO ci;
    ci.flWindowAttr = CV_TEXT;
    // CMA_FLWINDOWATTR names the one member of CNRINFO that is meant to be taken over here.
    ASSERT_TRUE(WinSendMsg(cnr, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(CMA_FLWINDOWATTR)));
  }
  // Allocates one record, fills it and inserts it at the end. The container owns the memory; the
  // returned pointer is valid until the record is removed with CMA_FREE. Gives nullptr if
  // allocation or insertion fails.
  LineRecord* Add(const char* text, ULONG kind) {
    auto* r = static_cast<LineRecord*>(PVOIDFROMMR(WinSendMsg(
        cnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(LineRecord) - sizeof(RECORDCORE)), MPFROMSHORT(1))));
    if (!r) return nullptr;
    std::string* keep = new std::string(text);  // the caller's text, gone after the insert
    r->core.pszText = keep->data();
    r->LineKind = kind;
    // gtest builds a new fixture object for each test, so numbering restarts at 0 and the second
    // record gets Index 1.
    r->Index = next++;
    RECORDINSERT ri;
    // pRecordOrder holds either a record address or a constant such as CMA_END, hence the cast
    // from number to pointer.
    ri.pRecordOrder = reinterpret_cast<PRECORDCORE>(static_cast<uintptr_t>(CMA_END));
    ri.zOrder = CMA_TOP;
    ri.fInvalidateRecord = FALSE;
    ri.cRecordsInsert = 1;
    // The answer is the number of records in the container, so 0 means that nothing was inserted.
    ULONG n = LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(r), MPFROMP(&ri)));
    // Overwriting the text before freeing it makes a container that kept only the pointer show X's
    // instead of passing by luck.
    std::memset(keep->data(), 'X', keep->size());
    delete keep;
    return n ? r : nullptr;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (auto& r : PlatCtlCnrRecords(cnr)) v.push_back(r.text);
    return v;
  }
  HWND cnr = 0;
  ULONG next = 0;
};

TEST_F(CnrFixture, RecordsKeepCopiesOfTheirTextAndTheCallersBytes) {
  LineRecord* a = Add("Drive C:", 1);
  LineRecord* b = Add("Object <WP_DESKTOP>", 3);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Drive C:", "Object <WP_DESKTOP>"}));
  // The record's own pszText must be readable too, although the buffer it was given in Add is gone
  // by now.
  EXPECT_STREQ(b->core.pszText, "Object <WP_DESKTOP>");
  EXPECT_EQ(b->LineKind, 3u);
  EXPECT_EQ(b->Index, 1u);

  // A changed text is taken again when the record is invalidated.
  std::string changed = "Drive C: (checked)";
  a->core.pszText = changed.data();
  // The message takes an array of record pointers, with its length in the low half of mp2.
  PRECORDCORE list[] = {&a->core};
  EXPECT_TRUE(WinSendMsg(cnr, CM_INVALIDATERECORD, MPFROMP(list), MPFROM2SHORT(1, CMA_TEXTCHANGED)));
  changed.assign("gone");
  EXPECT_EQ(Texts()[0], "Drive C: (checked)");

  // Another thread reads the records.
  std::vector<std::string> seen;
  // The join comes before seen is read, so the two threads never touch the vector at the same
  // time.
  std::thread([&] { seen = Texts(); }).join();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CnrFixture, QueryWalkAndRemoval) {
  LineRecord* a = Add("a", 0);
  LineRecord* b = Add("b", 0);
  LineRecord* c = Add("c", 0);
  auto query = [&](PRECORDCORE p, USHORT cmd) {
    return static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(p), MPFROM2SHORT(cmd, CMA_ITEMORDER))));
  };
  // The walk starts from a null record with CMA_FIRST, and steps past the end give nullptr.
  EXPECT_EQ(query(nullptr, CMA_FIRST), &a->core);
  EXPECT_EQ(query(&a->core, CMA_NEXT), &b->core);
  EXPECT_EQ(query(&c->core, CMA_NEXT), nullptr);
  EXPECT_EQ(query(&b->core, CMA_PREV), &a->core);

  PRECORDCORE one[] = {&b->core};
  // The answer is the number of records left: 3 minus 1 is 2. The cast to LONG lets the failure
  // value below compare as -1.
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_FREE)))), 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c"}));
  // The freed record is no longer the container's.
  EXPECT_EQ(static_cast<LONG>(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_FREE)))), -1);
  // A count of 0 with no array removes all the records, leaving 0.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE))), 0u);
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(query(nullptr, CMA_FIRST), nullptr);
}

TEST_F(CnrFixture, EmphasisIsAnnouncedAtOnceAlsoForTheProgramsChanges) {
  LineRecord* a = Add("a", 0);
  LineRecord* b = Add("b", 0);
  std::vector<std::pair<PRECORDCORE, bool>> seen;
  // The handler cannot capture, so this static points it at the local list.
  static std::vector<std::pair<PRECORDCORE, bool>>* pSeen;
  pSeen = &seen;
  gCtlOnControl = [](HWND, MPARAM mp1, MPARAM mp2) -> MRESULT {
    if (SHORT2FROMMP(mp1) == CN_EMPHASIS) {
      auto* n = static_cast<NOTIFYRECORDEMPHASIS*>(PVOIDFROMMP(mp2));
      // The attribute is read inside the notice, which shows that the container updates the record
      // before it tells the owner.
      pSeen->emplace_back(n->pRecord, (n->pRecord->flRecordAttr & CRA_SELECTED) != 0);
    }
    return nullptr;
  };
  EXPECT_TRUE(WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&b->core), MPFROM2SHORT(TRUE, CRA_SELECTED)));
  ASSERT_EQ(seen.size(), 1u);  // before the send returned
  EXPECT_EQ(seen[0].first, &b->core);
  EXPECT_TRUE(seen[0].second);
  // Extended selection: a second selected record keeps the first.
  WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&a->core), MPFROM2SHORT(TRUE, CRA_SELECTED));
  auto first = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
      cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(reinterpret_cast<PRECORDCORE>(static_cast<uintptr_t>(CMA_FIRST))), MPFROMSHORT(CRA_SELECTED))));
  // Although b was selected first, the query gives a first: it follows the order of the records,
  // not that of selection.
  EXPECT_EQ(first, &a->core);
  auto second = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, MPFROMP(first), MPFROMSHORT(CRA_SELECTED))));
  EXPECT_EQ(second, &b->core);
  // Removing emphasis that is not there tells nothing.
  seen.clear();
  // Two calls, one notice: the first clears the emphasis, the second finds nothing to change.
  WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&a->core), MPFROM2SHORT(FALSE, CRA_SELECTED));
  WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(&a->core), MPFROM2SHORT(FALSE, CRA_SELECTED));
  EXPECT_EQ(seen.size(), 1u);
  // The user's selection comes the same way.
  seen.clear();
  ASSERT_TRUE(PlatCtlUserSelectRecord(cnr, &a->core, TRUE));
  PlatDriverPump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].second);
}

// Gives 0 unless both records are of kind 3; those compare by text without regard to case. Only
// the sign of the result matters, so "zeta" against "Alpha" is positive and they swap.
SHORT CompareObjects(PRECORDCORE p1, PRECORDCORE p2, PVOID) {
  auto* a = reinterpret_cast<LineRecord*>(p1);
  auto* b = reinterpret_cast<LineRecord*>(p2);
  if (a->LineKind != 3 || b->LineKind != 3) return 0;
  return static_cast<SHORT>(strcasecmp(p1->pszText, p2->pszText));
}

TEST_F(CnrFixture, SortWithTheCallersComparatorKeepsEqualsInOrder) {
  Add("Drive D:", 1);
  Add("zeta", 3);
  Add("Alpha", 3);
  Add("beta", 3);
  EXPECT_TRUE(WinSendMsg(cnr, CM_SORTRECORD, MPFROMP(reinterpret_cast<void*>(CompareObjects)), MPVOID));
  // Only object lines compare; the drive line compares equal to all and
  // keeps its place before them.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Drive D:", "Alpha", "beta", "zeta"}));
}

}  // namespace
