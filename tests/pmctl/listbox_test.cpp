// List boxes and drop-down lists: sorted insertion, the string search with
// wrap-around, the selection walk and the notices of selections the
// program makes.
#include <string>

#include "platform/pm/winctl_listbox.h"
#include "tests/pmctl/ctltest.h"

namespace {

// Only the text is filled in. The other fields keep their defaults, so a test that needs a
// selection or a handle sets it on the items afterwards.
std::vector<PlatListItem> Items(std::initializer_list<const char*> texts) {
  std::vector<PlatListItem> v;
  for (const char* t : texts) {
    PlatListItem it;
    it.text = t;
    v.push_back(it);
  }
  return v;
}

// Reduces the items to their texts so that a whole order can be compared at once. Handles and
// selection marks are dropped and have to be checked separately.
std::vector<std::string> Texts(const std::vector<PlatListItem>& items) {
  std::vector<std::string> v;
  for (auto& it : items) v.push_back(it.text);
  return v;
}

// "PM_ABC" is inserted after "pm_abc" yet ends up before it: the two are equal without case, so
// the bytes decide, and 'P' (0x50) is below 'p' (0x70). Both come before "PM_Colors" because 'a'
// precedes 'c' once case is ignored.
TEST(ListRules, SortedInsertIgnoresCaseThenOrdersByBytes) {
  std::vector<PlatListItem> items;
  for (const char* t : {"PM_Colors", "pm_abc", "Alpha", "PM_ABC", "beta", "alpha"}) {
    ASSERT_GE(PlatLbInsert(items, LIT_SORTASCENDING, t), 0);
  }
  EXPECT_EQ(Texts(items), (std::vector<std::string>{"Alpha", "alpha", "beta", "PM_ABC", "pm_abc", "PM_Colors"}));
  // Descending is the mirror.
  std::vector<PlatListItem> down;
  for (const char* t : {"b", "C", "a"}) PlatLbInsert(down, LIT_SORTDESCENDING, t);
  EXPECT_EQ(Texts(down), (std::vector<std::string>{"C", "b", "a"}));
}

TEST(ListRules, InsertAtIndexAndErrors) {
  auto items = Items({"a", "c"});
  // The return value is the index the new item received. Index 1 pushes "c" to 2, and LIT_END then
  // reports 3, the new last index.
  EXPECT_EQ(PlatLbInsert(items, 1, "b"), 1);
  EXPECT_EQ(PlatLbInsert(items, LIT_END, "d"), 3);
  EXPECT_EQ(Texts(items), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Four items are in the list, so 9 lies past the end, and -7 is none of the special negative
  // places. Neither call may change the list.
  EXPECT_EQ(PlatLbInsert(items, 9, "x"), LIT_ERROR);
  EXPECT_EQ(PlatLbInsert(items, -7, "x"), LIT_ERROR);
  EXPECT_EQ(PlatLbInsert(items, LIT_END, std::string(LIST_MAX_ITEM + 1, 'x')), LIT_ERROR);
  // A list already holding LIST_MAX_ITEMS entries gives LIT_MEMERROR, which callers can tell apart
  // from the LIT_ERROR of a bad index or text.
  std::vector<PlatListItem> full(LIST_MAX_ITEMS);
  EXPECT_EQ(PlatLbInsert(full, LIT_END, "one more"), LIT_MEMERROR);
}

TEST(ListRules, ABatchInsertLeavesWhatSingleInsertsLeave) {
  // Names differing in case only, repeated names and names equal to items
  // already there: a batch gives the order that single inserts give, for
  // every place, and the cursor stays on its item.
  std::vector<std::string> batch;
  // 101 is prime, so i * 37 runs through all 101 remainders before one repeats. Numbers therefore
  // return 101 steps later, often in the other case: i = 0 gives "name0", i = 101 and i = 202 both
  // give "Name0". That yields exact repeats as well as names differing only in case.
  for (int i = 0; i < 300; ++i) {
    std::string t = "Name" + std::to_string((i * 37) % 101);
    if (i % 3 == 0) t = "name" + t.substr(4);
    batch.push_back(t);
  }
  batch.push_back("Name5");
  std::vector<const char*> texts;
  // These pointers refer to the strings inside batch, so batch must not grow or change from here
  // on.
  for (const std::string& t : batch) texts.push_back(t.c_str());
  for (LONG where : {LONG{LIT_SORTASCENDING}, LONG{LIT_SORTDESCENDING}, LONG{LIT_END}, LONG{0}, LONG{2}}) {
    SCOPED_TRACE(where);
    std::vector<PlatListItem> single;
    // The sorted places need a list already in that order, so the three starting items go in by
    // the same rule. For the index places 0 and 2 they are simply appended.
    for (const char* t : {"Name5", "name50", "Zed"}) PlatLbInsert(single, where < 0 ? where : LIT_END, t);
    // Index 1 is "name50" in every starting order: Name5, name50, Zed or the reverse. The handle
    // identifies that very item later, which its text could not do, since the batch contains
    // "name50" too.
    single[1].handle = 77;  // marks the cursor's item
    std::vector<PlatListItem> many = single;
    LONG cursor = 1;
    // At an index the batch keeps its order: single inserts at index,
    // index + 1 and so on.
    LONG at = where;
    for (const char* t : texts) PlatLbInsert(single, where >= 0 ? at++ : where, t);
    // The cursor goes in as 1 and comes back as the marked item's new index. With where = 0 all
    // 301 texts land ahead of it and it becomes 302; with where = 2 they land behind it and it
    // stays 1.
    EXPECT_EQ(PlatLbInsertMany(many, where, texts.data(), texts.size(), &cursor), texts.size());
    EXPECT_EQ(Texts(many), Texts(single));
    // Must hold before the next line, where a negative cursor cast to size_t would index far
    // outside the list.
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(many[static_cast<size_t>(cursor)].handle, 77u);
  }
}

TEST(ListRules, ABatchInsertStopsWhereASingleInsertWouldFail) {
  std::string tooLong(LIST_MAX_ITEM + 1, 'x');
  const char* texts[] = {"b", "a", tooLong.c_str(), "c"};
  std::vector<PlatListItem> items;
  // The return value counts the items inserted. "b" and "a" stay in, the over-long third text ends
  // the batch, and "c" is not tried although it would fit.
  EXPECT_EQ(PlatLbInsertMany(items, LIT_SORTASCENDING, texts, 4, nullptr), 2u);
  EXPECT_EQ(Texts(items), (std::vector<std::string>{"a", "b"}));
  const char* withNull[] = {"d", nullptr, "e"};
  // A null pointer ends the batch just as an over-long text does: "d" is added, "e" is not.
  EXPECT_EQ(PlatLbInsertMany(items, LIT_END, withNull, 3, nullptr), 1u);
  EXPECT_EQ(PlatLbInsertMany(items, 9, texts, 2, nullptr), 0u);
  // A list with room for two more takes the first two of the batch, in
  // the batch's order, not the two that sort first.
  std::vector<PlatListItem> nearlyFull(LIST_MAX_ITEMS - 2);
  const char* three[] = {"z", "y", "a"};
  EXPECT_EQ(PlatLbInsertMany(nearlyFull, LIT_SORTASCENDING, three, 3, nullptr), 2u);
  EXPECT_EQ(nearlyFull.size(), size_t{LIST_MAX_ITEMS});
  // The filler items sort ahead of both new texts, so these end up last, "y" before "z". "a" would
  // sort before them but came third, when the list was full.
  EXPECT_EQ(nearlyFull.back().text, "z");
  EXPECT_EQ(nearlyFull[nearlyFull.size() - 2].text, "y");
}

TEST(ListRules, SearchWrapsAroundOnceFromAfterTheStart) {
  auto items = Items({"Keys", "PM_Fonts", "pm_colors", "Other", "PM_Fonts2"});
  // The search begins with the item after start, and LIT_FIRST makes it begin at index 0. LIT_NONE
  // means nothing matched; LIT_ERROR means start itself was unusable, as 5 is in a list whose last
  // index is 4. With start 2 the order is 3, 4, 0, 1, 2, which is why "colors" is still found at
  // 2.
  struct Case {
    USHORT flags;
    LONG start;
    const char* text;
    LONG want;
  } cases[] = {
      {LSS_SUBSTRING, LIT_FIRST, "Fonts", 1},
      {LSS_SUBSTRING, 1, "Fonts", 4},                      // after the start
      {LSS_SUBSTRING, 4, "Fonts", 1},                      // wraps to the front
      {LSS_SUBSTRING | LSS_CASESENSITIVE, 1, "PM_", 4},
      {LSS_SUBSTRING | LSS_CASESENSITIVE, 4, "pm_", 2},    // wrapped, case kept
      {LSS_SUBSTRING, 2, "colors", 2},                     // the start item itself, last
      {LSS_SUBSTRING | LSS_CASESENSITIVE, 0, "COLORS", LIT_NONE},
      {LSS_PREFIX, LIT_FIRST, "pm_f", 1},
      {LSS_PREFIX, LIT_FIRST, "Fonts", LIT_NONE},
      {0, LIT_FIRST, "other", 3},                          // whole text
      {0, LIT_FIRST, "Othe", LIT_NONE},
      {LSS_SUBSTRING, 5, "Keys", LIT_ERROR},               // start beyond the list
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlatLbSearch(items, c.flags, c.start, c.text), c.want) << c.text << " from " << c.start;
  }
  // In an empty list LIT_FIRST is still a valid start, so the answer is LIT_NONE and not
  // LIT_ERROR.
  EXPECT_EQ(PlatLbSearch({}, LSS_SUBSTRING, LIT_FIRST, "x"), LIT_NONE);
}

TEST(ListRules, SelectionWalkIncludesTheFirst) {
  auto items = Items({"a", "b", "c", "d"});
  items[0].selected = items[2].selected = true;
  // LIT_FIRST lets item 0 itself be returned, while a real index is excluded from its own search.
  // A caller can therefore pass each result back in to get the next one.
  EXPECT_EQ(PlatLbNextSelected(items, LIT_FIRST), 0);
  EXPECT_EQ(PlatLbNextSelected(items, 0), 2);
  EXPECT_EQ(PlatLbNextSelected(items, 2), LIT_NONE);
}

using ListBoxTest = CtlTest;

// Message parameters carry 16 bits here, so a negative place such as LIT_END travels as an
// unsigned short. The reply is cast back to SHORT to restore its sign: 0xFFFF becomes -1 and not
// 65535, without which no comparison with a LIT_ code would work.
LONG Insert(HWND lb, SHORT where, const char* text) {
  return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(where)), MPFROMP(text))));
}

TEST_F(ListBoxTest, MessagesInsertQueryDeleteAndSelect) {
  HWND lb = Make(WC_LISTBOX, 4);
  ASSERT_NE(lb, 0u);
  EXPECT_EQ(Insert(lb, LIT_END, "Zeta"), 0);
  EXPECT_EQ(Insert(lb, LIT_SORTASCENDING, "alpha"), 0);
  EXPECT_EQ(Insert(lb, LIT_SORTASCENDING, "Mid"), 1);
  // A null text is refused, and the count of 3 on the next line shows that no blank item was
  // added.
  EXPECT_EQ(Insert(lb, LIT_END, nullptr), LIT_ERROR);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 3u);
  EXPECT_EQ(PlatCtlListItems(lb), (std::vector<std::string>{"alpha", "Mid", "Zeta"}));

  // Item text with a length limit: at most cchMax - 1 characters.
  char buf[8];
  // The first short is the item, the second the buffer size including the terminating zero. A size
  // of 4 leaves room for "alp", and the reply counts those 3 characters only.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYITEMTEXT, MPFROM2SHORT(0, 4), MPFROMP(buf))), 3);
  EXPECT_STREQ(buf, "alp");
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(2), MPVOID)), 4);

  // A selection made by the program is announced with LN_SELECT.
  EXPECT_TRUE(WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE)));
  EXPECT_EQ(Codes(4), (std::vector<USHORT>{LN_SELECT}));
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID))), 1);
  // Single selection: selecting another moves it.
  WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
  EXPECT_EQ(PlatCtlListSelection(lb), (std::vector<LONG>{2}));
  EXPECT_FALSE(WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(7), MPFROMLONG(TRUE)));

  // The reply is the number of items left. The selection stays with "Zeta", whose index drops from
  // 2 to 1 because an item ahead of it went away.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(lb, LM_DELETEITEM, MPFROMSHORT(0), MPVOID)), 2u);
  EXPECT_EQ(PlatCtlListSelection(lb), (std::vector<LONG>{1}));
  EXPECT_TRUE(WinSendMsg(lb, LM_DELETEALL, MPVOID, MPVOID));
  EXPECT_TRUE(PlatCtlListItems(lb).empty());

  // Many items in one message, sorted into the list.
  Insert(lb, LIT_END, "m");
  const char* texts[] = {"z", "B", "a"};
  // The first two values are the place and the number of texts; the count must match the array,
  // which has no end mark.
  LBOXINFO info{LIT_SORTASCENDING, 3, 0, 0};
  EXPECT_EQ(LONGFROMMR(WinSendMsg(lb, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts))), 3u);
  EXPECT_EQ(PlatCtlListItems(lb), (std::vector<std::string>{"a", "B", "m", "z"}));
  EXPECT_EQ(LONGFROMMR(WinSendMsg(lb, LM_INSERTMULTITEMS, MPVOID, MPFROMP(texts))), 0u);
  EXPECT_TRUE(WinSendMsg(lb, LM_DELETEALL, MPVOID, MPVOID));
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID))), LIT_NONE);
}

TEST_F(ListBoxTest, MultipleSelectionWalkAndDeselect) {
  HWND lb = Make(WC_LISTBOX, 502, LS_MULTIPLESEL);
  for (const char* t : {"a", "b", "c", "d"}) Insert(lb, LIT_END, t);
  WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
  WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(3), MPFROMLONG(TRUE));
  std::vector<LONG> walk;
  SHORT i = LIT_FIRST;
  // Each index found is the start of the next query, so the walk goes 0, 3 and then LIT_NONE. The
  // cast to SHORT is what lets the loop end: without it the reply would be 65535 and never equal
  // LIT_NONE.
  while ((i = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID)))) != LIT_NONE) {
    walk.push_back(i);
  }
  EXPECT_EQ(walk, (std::vector<LONG>{0, 3}));
  WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(FALSE));
  EXPECT_EQ(PlatCtlListSelection(lb), (std::vector<LONG>{3}));
  // With LIT_NONE as the item, the deselection applies to the whole list and not to one entry.
  WinSendMsg(lb, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMLONG(FALSE));
  EXPECT_TRUE(PlatCtlListSelection(lb).empty());
}

TEST_F(ListBoxTest, UserSelectionGivesSelectAndEnter) {
  HWND lb = Make(WC_LISTBOX, 5);
  for (const char* t : {"a", "b"}) Insert(lb, LIT_END, t);
  ASSERT_TRUE(PlatCtlUserSelectItem(lb, 1, TRUE));
  PlatDriverPump();
  // The user's click takes the focus first, as in PM.
  EXPECT_EQ(Codes(5), (std::vector<USHORT>{LN_SETFOCUS, LN_SELECT, LN_ENTER}));
  EXPECT_EQ(PlatCtlListSelection(lb), (std::vector<LONG>{1}));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), lb);
}

TEST_F(ListBoxTest, ScrollGoesThroughTheListsOwnProcedure) {
  // The height holds four rows. With 20 items the last useful top index is therefore 20 - 4 = 16,
  // the value the slider request for 500 is cut to below.
  HWND lb = Make(WC_LISTBOX, 6, LS_HORZSCROLL, "", 200, 4 * CTL_CHAR_CY);
  for (int i = 0; i < 20; ++i) Insert(lb, LIT_END, ("item " + std::to_string(i)).c_str());
  WinSendMsg(lb, WM_VSCROLL, MPVOID, MPFROM2SHORT(7, SB_SLIDERPOSITION));
  EXPECT_EQ(PlatCtlListTopIndex(lb), 7);
  // A line step works from the current top index, 7 to 8, and ignores the position 0 passed with
  // it. SB_ENDSCROLL likewise leaves the 0 unused.
  WinSendMsg(lb, WM_VSCROLL, MPVOID, MPFROM2SHORT(0, SB_LINEDOWN));
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(lb, LM_QUERYTOPINDEX, MPVOID, MPVOID))), 8);
  WinSendMsg(lb, WM_VSCROLL, MPVOID, MPFROM2SHORT(0, SB_ENDSCROLL));
  EXPECT_EQ(PlatCtlListTopIndex(lb), 8);
  // Never past the last page.
  WinSendMsg(lb, WM_VSCROLL, MPVOID, MPFROM2SHORT(500, SB_SLIDERPOSITION));
  EXPECT_EQ(PlatCtlListTopIndex(lb), 16);
  WinSendMsg(lb, WM_HSCROLL, MPVOID, MPFROM2SHORT(3, SB_SLIDERPOSITION));
  EXPECT_EQ(PlatCtlListHorzOffset(lb), 3);
  EXPECT_TRUE(WinSendMsg(lb, LM_SETTOPINDEX, MPFROMSHORT(2), MPVOID));
  EXPECT_EQ(PlatCtlListTopIndex(lb), 2);
}

TEST_F(ListBoxTest, SearchMessage) {
  HWND lb = Make(WC_LISTBOX, 7);
  for (const char* t : {"PM_Fonts", "Other", "pm_fonts"}) Insert(lb, LIT_END, t);
  auto search = [&](USHORT flags, SHORT start, const char* text) {
    return static_cast<SHORT>(SHORT1FROMMR(
        WinSendMsg(lb, LM_SEARCHSTRING, MPFROM2SHORT(flags, static_cast<USHORT>(start)), MPFROMP(text))));
  };
  EXPECT_EQ(search(LSS_SUBSTRING | LSS_CASESENSITIVE, LIT_FIRST, "fonts"), 2);
  // Starting at 0 skips item 0 even though it matches, so item 2 is found first. Starting at 2
  // wraps round and finds item 0.
  EXPECT_EQ(search(LSS_SUBSTRING, 0, "FONTS"), 2);
  EXPECT_EQ(search(LSS_SUBSTRING, 2, "FONTS"), 0);
}

TEST_F(ListBoxTest, DropDownListAnnouncesProgramSelections) {
  HWND cb = Make(WC_COMBOBOX, 1714, CBS_DROPDOWNLIST);
  for (const char* t : {"Handles", "Objects"}) {
    EXPECT_GE(Insert(cb, LIT_END, t), 0);
  }
  WinSendMsg(cb, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
  // The selection is announced before the change of the entry text, so an owner handling the first
  // notice must not expect the second to have arrived.
  EXPECT_EQ(Codes(1714), (std::vector<USHORT>{CBN_LBSELECT, CBN_EFCHANGE}));
  EXPECT_EQ(PlatDriverWindowText(cb), "Objects");
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(cb, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID))), 1);
  // Setting the shown item again changes no text: no second change notice.
  gCtlNotices.clear();
  WinSendMsg(cb, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
  EXPECT_EQ(Codes(1714), (std::vector<USHORT>{CBN_LBSELECT}));
}

}  // namespace

namespace {

using FocusTest = CtlTest;

TEST_F(FocusTest, ListTellsWhenItLosesTheFocus) {
  HWND lb = Make(WC_LISTBOX, 4);
  HWND other = Make(WC_ENTRYFIELD, 9);
  WinSetFocus(HWND_DESKTOP, lb);
  PlatDriverPump();
  WinSetFocus(HWND_DESKTOP, other);
  PlatDriverPump();
  // Codes picks out the notices of id 4, so those of the entry field, id 9, do not disturb the
  // comparison.
  EXPECT_EQ(Codes(4), (std::vector<USHORT>{LN_SETFOCUS, LN_KILLFOCUS}));
}

}  // namespace
