// The pane fills and the hex value editor: the dump lines, the editor's
// cursor rules and byte changes in a real value pane, and whole fills of
// the lists and the pane through a window that performs the fill steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "browser/inifind.h"
#include "browser/inipos.h"
#include "core/inidump.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "tests/support/profilebuilder.h"

namespace {

// Formats a slice of bytes through IniBoxFormatLine and checks the returned length, which serves
// the plain line tests. The other tests run real list boxes and a real value pane under a small
// main window, whose TestMainProc passes the fill messages to IniBoxFillMessage and lets a
// selection start the next fill: applications, then keys, then the value. Fill threads depend on
// those messages, so a test has to call Settle before it looks at results. Holding back
// hevDoingOutput stops a value fill at a known point. The editor tests add typing, cursor keys and
// clicks on a shown value.
std::string Line(const std::vector<BYTE>& bytes, ULONG offset, ULONG length, MLELINE* out = nullptr) {
  MLELINE line{};
  ULONG n = IniBoxFormatLine(bytes.data() + offset, offset, length, &line);
  EXPECT_EQ(n, std::strlen(line.FullLine));
  if (out != nullptr) *out = line;
  return line.FullLine;
}

TEST(IniBoxLineTest, DumpLinesOfShortAndFullLines) {
  std::vector<BYTE> abcde = {0x41, 0x42, 0x43, 0x44, 0x45};
  EXPECT_EQ(Line(abcde, 0, 5), "0000: 4142 4344 45        \"ABCDE\"\n");
  // The opening quote is at column 26 and the characters start at 27, so a line is 27 + 5
  // characters + quote + line feed = 34 long. Eight bytes give 37 and four give 33.
  EXPECT_EQ(Line(abcde, 0, 5).size(), 34u);
  EXPECT_EQ(Line({0x00}, 0, 1), "0000: 00                  \".\"\n");

  std::vector<BYTE> twenty;
  // The bytes run up from 0x30, except for 0x7F at index 3, which has no printable form and shows
  // as a dot.
  for (int i = 0; i < 20; ++i) twenty.push_back(static_cast<BYTE>(i == 3 ? 0x7F : 0x30 + i));
  std::string l0 = Line(twenty, 0, 8), l1 = Line(twenty, 8, 8), l2 = Line(twenty, 16, 4);
  EXPECT_EQ(l0, "0000: 3031 327F 3435 3637 \"012.4567\"\n");
  EXPECT_EQ(l1, "0008: 3839 3A3B 3C3D 3E3F \"89:;<=>?\"\n");
  EXPECT_EQ(l2, "0010: 4041 4243           \"@ABC\"\n");
  EXPECT_EQ(l0.size(), 37u);
  EXPECT_EQ(l2.size(), 33u);

  MLELINE last{};
  std::vector<BYTE> big(65535, 0xFF);
  // 65535 bytes are 8191 full lines and 7 bytes more, so the last line starts at 65528, FFF8, and
  // four hex digits are enough for the offset.
  EXPECT_EQ(Line(big, 65528, 7, &last), "FFF8: FFFF FFFF FFFF FF   \".......\"\n");
  EXPECT_EQ(last.Length, 7u);
  EXPECT_EQ(IniBoxValueTitle(5), "User Data - Length in Hex=5 Decimal=5");
  EXPECT_EQ(IniBoxValueTitle(65535), "User Data - Length in Hex=FFFF Decimal=65535");
}

TEST(IniBoxLineTest, HexPairsMapToTheirBytes) {
  // The columns of the first digit of each byte: 6 + 2k + k/2, as there is a blank after every
  // second byte. For k = 3 that is 6 + 6 + 1 = 13. IniBoxHexPos gives the same without the 6 of
  // the offset field.
  const LONG first[] = {6, 8, 11, 13, 16, 18, 21, 23};
  for (LONG k = 0; k < 8; ++k) {
    EXPECT_EQ(IniBoxByteFromColumn(first[k]), k);
    EXPECT_EQ(static_cast<LONG>(IniBoxHexPos(static_cast<ULONG>(k))) + 6, first[k]);
  }
}

TEST(IniBoxLineTest, CursorColumnsOnFullAndShortLines) {
  MLELINE full{}, five{}, one{};
  std::vector<BYTE> bytes(8, 0x41);
  IniBoxFormatLine(bytes.data(), 0, 8, &full);
  // The offset affects just the printed number, so the same bytes serve for each line.
  IniBoxFormatLine(bytes.data(), 8, 5, &five);
  IniBoxFormatLine(bytes.data(), 16, 1, &one);
  struct Case {
    const MLELINE* line;
    LONG d;
    int dir;  // -1 back, 0 none, 1 forward
    LONG want;
  };
  // On a full line the digits end at column 24 and the characters fill 27 to 34. Column 10 is a
  // blank, so forward gives 11 and back gives 9; 25 and 26 lead to 27 or 24. With no direction a
  // blank goes forward, 20 to 21. Five bytes end at digit 17 and character 31, one byte at 7 and
  // 27.
  const Case cases[] = {
      {&full, 0, -1, 6},   {&full, 5, 1, 6},    {&full, 10, 1, 11},  {&full, 10, -1, 9},  {&full, 15, 1, 16},
      {&full, 20, -1, 19}, {&full, 25, 1, 27},  {&full, 25, -1, 24}, {&full, 26, -1, 24}, {&full, 26, 1, 27},
      {&full, 35, 1, 34},  {&full, 36, 1, 34},  {&full, 14, 1, 14},  {&full, 30, -1, 30}, {&full, 20, 0, 21},
      {&five, 18, 1, 27},  {&five, 26, -1, 17}, {&five, 33, 1, 31},  {&five, 32, -1, 31}, {&five, 21, -1, 17},
      {&one, 8, 1, 27},    {&one, 26, -1, 7},   {&one, 29, 1, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line->Length) + " bytes, column " + std::to_string(c.d));
    EXPECT_EQ(IniBoxCursorColumn(c.d, c.line, c.dir < 0, c.dir > 0), c.want);
  }
}

// ---- A window that performs the fill steps ------------------------------------

struct Seen {
  std::vector<ULONG> chunks;  // ImportLen of each WM_USER+13
  int writeTests = 0;
  int groupsEnds = 0;
};
// Null outside a running test, so the window procedures check it before they count.
Seen* gSeen = nullptr;

// Stands in for the dispatcher: the fill steps, and the list selections
// that start the next fill.
MRESULT TestMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The range test relies on the fill messages being numbered without a break from LISTBEGIN to
  // VALUEEND.
  if (msg >= INI_MSG_LISTBEGIN && msg <= INI_MSG_VALUEEND) {
    if (msg == INI_MSG_VALUECHUNK && gSeen != nullptr && mp1 != nullptr)
      gSeen->chunks.push_back(static_cast<FILLREQ*>(mp1)->ImportLen);
    return IniBoxFillMessage(hwnd, msg, mp1, mp2);
  }
  // The write test is counted but not carried out.
  if (msg == INI_MSG_WRITETEST) {
    if (gSeen != nullptr) ++gSeen->writeTests;
    return 0;
  }
  if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == LN_SELECT) {
    // Control 4 is the Applications list and any other sender is taken for the Keys list; SetUp
    // creates them with ids 4 and 5.
    BOOL app = SHORT1FROMMP(mp1) == 4;
    HWND list = app ? hwndAppListbox : hwndKeyListbox;
    // The cast to SHORT turns a 16-bit FFFF, no selection, into -1.
    LONG index = static_cast<SHORT>(LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
    LONG& old = app ? sOldAppSelect : sOldKeySelect;
    PSZ& text = app ? pchAppSelect : pchKeySelect;
    // An unchanged selection starts no fill, so setting the same entry again does no harm.
    if (index == old) return 0;
    // While a worker runs that does not allow it, the selection is refused with a beep and the
    // remembered index stays as it was.
    if (sThreadCount > 0 && !fThreadOkay) {
      WinAlarm(HWND_DESKTOP, WA_ERROR);
      return 0;
    }
    old = index;
    // Names of any length are taken whole.
    LONG len = static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(index), MPVOID)));
    // An error length below zero counts as zero, and one byte is added for the ending zero.
    std::string buffer(static_cast<size_t>(std::max<LONG>(len, 0)) + 1, '\0');
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(buffer.size())),
               MPFROMP(buffer.data()));
    IniFree(text);
    // The global owns its copy, which is why the old text is freed before the new one is stored.
    text = IniStrDup(buffer.c_str(), 0);
    if (app) {
      // The new application refills the Keys list; when that fill selects a key, the message comes
      // back here and starts the value fill.
      IniResetListbox(INI_FILL_KEYS, pchAppSelect);
    } else {
      IniResetMLE(pchKeySelect);
    }
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Counts the end message that a Groups fill sends to its dialog window.
MRESULT TestGroupsProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == INI_MSG_LISTEND && gSeen != nullptr) ++gSeen->groupsEnds;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A writable array because pchMainClass is not a pointer to const. It is not on the heap, so
// TearDown nulls the pointer without freeing it.
char szTitle[] = "Veltrane";

fixture::Bytes Bytes(const std::string& s) { return fixture::Bytes(s.begin(), s.end()); }

// Creates the windows and semaphores that the fills use, without the program's real main window. A
// test calls Open for its profile and then starts a fill itself.
class IniBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(PlatCtlRegisterClasses());
    ASSERT_TRUE(WinRegisterClass(hab_, "IniBoxTestMain", TestMainProc, 0, 0));
    ASSERT_TRUE(WinRegisterClass(hab_, "IniBoxTestGroups", TestGroupsProc, 0, 0));
    habMain = hab_;
    hmqMain = hmq_;
    ulMainThread = IniQueryThreadId();
    pchMainClass = szTitle;
    hwndMain = WinCreateWindow(HWND_DESKTOP, "IniBoxTestMain", "main", WS_VISIBLE, 0, 0, 640, 480, 0, HWND_TOP, 1,
                               nullptr, nullptr);
    ASSERT_NE(hwndMain, 0u);
    hwndPost = hwndMain;
    // The ids 4 and 5 of the two lists are what TestMainProc tells them apart by.
    hwndAppListbox = WinCreateWindow(hwndMain, WC_LISTBOX, "", WS_VISIBLE, 0, 240, 320, 240, hwndMain, HWND_TOP, 4,
                                     nullptr, nullptr);
    hwndKeyListbox = WinCreateWindow(hwndMain, WC_LISTBOX, "", WS_VISIBLE, 320, 240, 320, 240, hwndMain, HWND_TOP, 5,
                                     nullptr, nullptr);
    ASSERT_EQ(IniInitMle(), 0u);
    Place();
    // Created posted: a value fill waits for hevDoingOutput, so a reset one would stop the first
    // fill.
    for (HEV* phev : {&hevDoingOutput, &hevKeyFull, &hevMLEFull}) ASSERT_EQ(DosCreateEventSem(nullptr, phev, 0, TRUE), 0u);
    fMainVisible = TRUE;
    fOptionDispLoad = 0;
    fNameAlpha = 0;
    fSelectKeyItem = TRUE;
    fEACurrentFile = FALSE;
    fEADispControl = FALSE;
    fOptionAskChg = 0;
    fWriteTestPosted = TRUE;
    fESCHit = FALSE;
    dir_ = fixture::MakeTempDir("inibox");
    gSeen = &seen_;
  }

  void TearDown() override {
    // Fill threads use the profile, the semaphores and gSeen, so they have to be finished before
    // anything below is taken away.
    Settle();
    gSeen = nullptr;
    // Closes what Open left in hiniCurrent, so a test that swaps the handle has to put the good
    // one back.
    if (hiniCurrent != 0) PrfCloseProfile(hiniCurrent);
    hiniCurrent = 0;
    IniBoxForget();
    fIniUpdate = FALSE;
    IniFree(pchMLEAppSelect);
    IniFree(pchMLEKeySelect);
    pchMLEAppSelect = pchMLEKeySelect = nullptr;
    WinDestroyWindow(hwndMain);
    IniPosForget();
    hwndMain = hwndPost = 0;
    for (HEV* phev : {&hevDoingOutput, &hevKeyFull, &hevMLEFull}) {
      DosCloseEventSem(*phev);
      *phev = 0;
    }
    fSysLogErr = 0;
    fContinueError = FALSE;
    sErrTraceNext = 0;
    sThreadCount = 0;
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    habMain = 0;
    hmqMain = 0;
    pchMainClass = nullptr;
    PlatDriverStop();
  }

  static void Place() {
    WinSetWindowPos(hwndMLEFrame, HWND_TOP, 0, 0, 640, 240, SWP_SIZE | SWP_MOVE | SWP_SHOW);
  }

  // Writes and opens the profile but fills nothing; the test starts the fill.
  void Open(const std::vector<fixture::AppSpec>& apps) {
    std::string path = dir_ + "/TEST.INI";
    fixture::WriteFileBytes(path, fixture::BuildProfile(apps));
    hiniCurrent = PrfOpenProfile(hab_, path.c_str());
    ASSERT_NE(hiniCurrent, 0u);
  }

  // Pumps the window's messages until no fill runs and the fill threads
  // have given their last signals.
  static bool Settle(ULONG ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // sThreadCount drops before a thread gives its last signals, so five idle rounds in a row are
    // required, 2 ms apart. Any message or running worker starts the count again.
    int quiet = 0;
    while (std::chrono::steady_clock::now() < until) {
      ULONG n = PlatDriverPump();
      if (sThreadCount == 0 && n == 0) {
        if (++quiet >= 5) return true;
      } else {
        quiet = 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The time ran out with work still going on, which is why callers assert the result.
    return false;
  }

  static std::string Title() { return PlatDriverWindowText(hwndMLEFrame); }
  static std::string Pane() { return PlatCtlMleText(hwndDataMLE); }
  static LONG Cursor() { return PlatCtlMleSel(hwndDataMLE).cursor; }
  // The fill threads give their last signal just after the window's end
  // step.
  static BOOL Posted(HEV hev) { return DosWaitEventSem(hev, 5000) == 0; }

  // The error dump that a reported failure brings up: its logic code.
  static void ExpectDump(std::string* code) {
    PlatDriverExpectDialog(INI_DLG_DUMP, [code](HWND dlg) {
      *code = PlatDriverItemText(dlg, DID_DUMP_LOGIC);
      PlatDriverPressButton(dlg, DID_CANCEL);
    });
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::string dir_;
  Seen seen_;
};

// ---- Whole fills -----------------------------------------------------------------

TEST_F(IniBoxTest, AFileFillsBothListsAndShowsTheFirstValue) {
  // The applications and Zeta's keys are stored out of alphabetical order, so file order and
  // sorted order give different lists and different first values.
  Open({{"Zeta", {{"k2", Bytes("ABCDE")}, {"k1", Bytes("x")}}}, {"Alpha", {{"a", Bytes("1")}}}, {"Mid", {}}});
  for (LONG alpha : {0, 1}) {
    SCOPED_TRACE(alpha);
    fNameAlpha = alpha;
    // With -1 there is no remembered place, and the fills select the first entry of each list.
    sOldAppIndex = sOldKeyIndex = -1;
    fWriteTestPosted = FALSE;
    seen_ = Seen();
    ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
    ASSERT_TRUE(Settle());
    std::vector<std::string> apps = PlatCtlListItems(hwndAppListbox);
    std::vector<std::string> keys = PlatCtlListItems(hwndKeyListbox);
    if (alpha) {
      EXPECT_EQ(apps, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
      EXPECT_EQ(keys, (std::vector<std::string>{"a"}));
      // Sorting puts Alpha first, so its one-byte value is shown instead of the five bytes of
      // Zeta's k2.
      EXPECT_EQ(Title(), "User Data - Length in Hex=1 Decimal=1");
    } else {
      EXPECT_EQ(apps, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
      EXPECT_EQ(keys, (std::vector<std::string>{"k2", "k1"}));
      EXPECT_EQ(Title(), "User Data - Length in Hex=5 Decimal=5");
      EXPECT_EQ(Pane(), "0000: 4142 4344 45        \"ABCDE\"\n");
      EXPECT_EQ(std::string(pchMLEBuffer, ulMLEBufferLength), "ABCDE");
      EXPECT_STREQ(pchMLEKeySelect, "k2");
    }
    EXPECT_EQ(sAppCount, 3);
    EXPECT_EQ(PlatCtlListSelection(hwndAppListbox), (std::vector<LONG>{0}));
    EXPECT_EQ(PlatCtlListSelection(hwndKeyListbox), (std::vector<LONG>{0}));
    // The cursor starts on the first hex digit, after the six columns of the offset.
    EXPECT_EQ(Cursor(), 6);
    EXPECT_EQ(sMLECount, 1);
    EXPECT_EQ(sThreadCount, 0);
    EXPECT_TRUE(Posted(hevKeyFull));
    EXPECT_TRUE(Posted(hevMLEFull));
    EXPECT_EQ(seen_.writeTests, 1);
    EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
    EXPECT_EQ(fSysLogErr, 0u);
  }
}

TEST_F(IniBoxTest, TheRememberedPlaceIsSelectedAgainAndAKeysFillMaySelectNone) {
  Open({{"A", {{"k", Bytes("1")}}}, {"B", {{"k1", Bytes("1")}, {"k2", Bytes("22")}}}, {"C", {}}});
  sOldAppIndex = 0;
  sOldAppSelect = 1;
  sOldKeyIndex = 0;
  // With the two index fields no longer -1, the fills go back to entry 1 of each list, B and then
  // k2.
  sOldKeySelect = 1;
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_STREQ(pchAppSelect, "B");
  EXPECT_STREQ(pchKeySelect, "k2");
  EXPECT_EQ(Title(), "User Data - Length in Hex=2 Decimal=2");

  fSelectKeyItem = FALSE;
  // The list reports this selection to TestMainProc, which starts the Keys fill; with
  // fSelectKeyItem off that fill selects no key.
  WinSendMsg(hwndAppListbox, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"k"}));
  EXPECT_TRUE(PlatCtlListSelection(hwndKeyListbox).empty());
}

TEST_F(IniBoxTest, AnEmptyApplicationListShowsNone) {
  Open({});
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(PlatCtlListItems(hwndAppListbox).empty());
  // With no application there is nothing to select, so the Applications fill itself has to leave
  // the Keys list and the pane empty.
  EXPECT_TRUE(PlatCtlListItems(hwndKeyListbox).empty());
  EXPECT_EQ(Title(), "None");
  EXPECT_EQ(Pane(), "");
  EXPECT_EQ(sKeyCount, 0);
}

TEST_F(IniBoxTest, AnEAFileHidesItsControlEntriesUnlessAskedToShowThem) {
  // The entries carry "EA Control" as the whole name, at its start and at its end; each form is
  // hidden, and Plain shows that the others stay.
  Open({{"EA Control", {{"x", Bytes("1")}}},
        {"App", {{"EA Control Key", Bytes("1")}, {"My EA Control", Bytes("2")}, {"Plain", Bytes("3")}}}});
  fEACurrentFile = TRUE;
  for (BOOL show : {FALSE, TRUE}) {
    SCOPED_TRACE(show);
    fEADispControl = show;
    sOldAppIndex = 0;
    // App is at index 1 when the control entry is shown and at 0 when it is hidden, so the same
    // application is selected in both rounds.
    sOldAppSelect = show ? 1 : 0;
    sOldKeyIndex = -1;
    ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
    ASSERT_TRUE(Settle());
    if (show) {
      EXPECT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"EA Control", "App"}));
      EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"EA Control Key", "My EA Control", "Plain"}));
    } else {
      EXPECT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"App"}));
      EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"Plain"}));
    }
  }
}

TEST_F(IniBoxTest, LongNamesReachTheListsWhole) {
  // The lengths are far above a usual name buffer, so a name cut short anywhere on the way would
  // differ here.
  std::string app(2000, 'a');
  std::string key(1500, 'k');
  Open({{app, {{key, Bytes("VALUE")}}}});
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(PlatCtlListItems(hwndAppListbox), std::vector<std::string>{app});
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), std::vector<std::string>{key});
  EXPECT_EQ(std::string(pchMLEBuffer, ulMLEBufferLength), "VALUE");
}

TEST_F(IniBoxTest, TheLargestValueGoesToThePaneInChunks) {
  fixture::Bytes value(65535);
  // The bytes differ from line to line, so a chunk that is lost or out of order changes the text.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7);
  Open({{"Big", {{"v", value}}}});
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(sMLECount, 8192);
  std::string pane = Pane();
  // 8191 lines of 37 characters and a last one of 7 bytes, 27 + 7 + 2 = 36, make 303103.
  EXPECT_EQ(pane.size(), 8191u * 37 + 36);
  ASSERT_GE(seen_.chunks.size(), 2u);
  ULONG total = 0;
  for (ULONG n : seen_.chunks) {
    // A chunk stays below INI_FILL_CHUNK, and the chunks together make up the pane's text exactly.
    EXPECT_LT(n, INI_FILL_CHUNK);
    total += n;
  }
  EXPECT_EQ(total, pane.size());
  EXPECT_EQ(pane.substr(0, 37), std::string(pmleLines[0]->FullLine));
  EXPECT_EQ(pane.substr(8191u * 37), std::string(pmleLines[8191]->FullLine));
  EXPECT_EQ(Title(), "User Data - Length in Hex=FFFF Decimal=65535");
}

TEST_F(IniBoxTest, NoKeyOrAnEmptyValueShowsNoneWithoutAThread) {
  Open({{"A", {{"empty", {}}}}});
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Title(), "None");
  for (PCSZ key : {static_cast<PCSZ>("empty"), static_cast<PCSZ>(nullptr)}) {
    EXPECT_EQ(IniResetMLE(key), 0u);
    // Checked straight after the call, without settling, so a thread started for nothing would be
    // seen.
    EXPECT_EQ(sThreadCount, 0);
    EXPECT_EQ(Title(), "None");
    EXPECT_EQ(Cursor(), 0);
  }
}

TEST_F(IniBoxTest, EscapeDuringAValueFillShowsNone) {
  Open({{"A", {{"k", Bytes(std::string(4000, 'q'))}}}});
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  // 4000 bytes at 8 a line.
  ASSERT_EQ(sMLECount, 500);
  // The fill waits while a pane is written; Escape comes meanwhile.
  ASSERT_EQ(DosResetEventSem(hevDoingOutput, nullptr), 0u);
  // Reset so that the check at the end proves a new signal and not the one left by the first fill.
  ASSERT_EQ(DosResetEventSem(hevMLEFull, nullptr), 0u);
  ASSERT_EQ(IniResetMLE("k"), 0u);
  EXPECT_EQ(sThreadCount, 1);
  fESCHit = TRUE;
  // The flag is set before the thread is let go, so the fill is certain to find Escape already
  // hit.
  DosPostEventSem(hevDoingOutput);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Title(), "None");
  EXPECT_EQ(sMLECount, 0);
  EXPECT_EQ(pchMLEBuffer, nullptr);
  EXPECT_EQ(Pane(), "");
  EXPECT_TRUE(Posted(hevMLEFull));
}

TEST_F(IniBoxTest, AFailedInsertAsksAndCancelReports124) {
  Open({{"One", {}}, {"Two", {}}, {"Three", {}}});
  // Static because a window procedure has to be a lambda without captures.
  static PFNWP pfnList = nullptr;
  pfnList = WinSubclassWindow(hwndAppListbox, [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
    // The list refuses "Two": the names before it go in, none after it.
    if (msg == LM_INSERTMULTITEMS) {
      // The structure is copied, so the shortened count reaches the real list but not the caller's
      // data.
      LBOXINFO info = *static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1));
      const auto* texts = static_cast<const char* const*>(PVOIDFROMMP(mp2));
      for (ULONG i = 0; i < info.ulItemCount; ++i) {
        // Cutting the count to i keeps the names before "Two" and also ends the loop.
        if (std::strcmp(texts[i], "Two") == 0) info.ulItemCount = i;
      }
      return pfnList(hwnd, msg, MPFROMP(&info), mp2);
    }
    return pfnList(hwnd, msg, mp1, mp2);
  });
  for (ULONG button : {MBID_OK, MBID_CANCEL}) {
    SCOPED_TRACE(button);
    fSysLogErr = 0;
    sOldAppIndex = -1;
    PlatDriverExpectMessageBox("while filling the Application Listbox", button);
    std::string dump;
    // OK goes on with the part that was loaded and brings no dump; Cancel reports the failure, so
    // its dialog is expected in that round alone.
    if (button == MBID_CANCEL) ExpectDump(&dump);
    ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(PlatCtlListItems(hwndAppListbox), std::vector<std::string>{"One"});
    EXPECT_EQ(sAppCount, 2);
    EXPECT_EQ(sThreadCount, 0);
    if (button == MBID_CANCEL) {
      EXPECT_NE(dump.find("124"), std::string::npos) << dump;
    } else {
      EXPECT_EQ(dump, "");
      EXPECT_EQ(fSysLogErr, 0u);
    }
  }
  std::vector<PlatMsgBoxRecord> boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "An Error has occurred while filling the Application Listbox.\n\nDo you want to continue with as much "
            "information as could be loaded?");
}

TEST_F(IniBoxTest, AFailedFillGivesBackTheProgressBoxPointerAndWorkerCount) {
  Open({{"A", {{"k", Bytes("12345678")}}}});
  fOptionDispLoad = 1;
  ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(sMLECount, 1);

  // A Keys fill on a profile that cannot be read.
  HINI good = hiniCurrent;
  // A handle that stands for no open profile, so the size or data query of the fill fails.
  hiniCurrent = 0x7777;
  ASSERT_EQ(DosResetEventSem(hevKeyFull, nullptr), 0u);
  std::string dump;
  ExpectDump(&dump);
  ASSERT_EQ(IniResetListbox(INI_FILL_KEYS, "A"), 0u);
  // Looked up before settling, while the fill still waits for this thread; after the failure the
  // box has to be gone again.
  EXPECT_NE(PlatDriverFindWindow("", "Loading Listbox"), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_TRUE(Posted(hevKeyFull));
  EXPECT_NE(dump.find("1505"), std::string::npos) << dump;
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
  EXPECT_EQ(PlatDriverFindWindow("", "Loading Listbox"), 0u);
  // The first failure set the error flag; it is cleared so that the second one starts from a clean
  // state.
  fSysLogErr = 0;

  // A value fill whose profile goes away after the fill started.
  hiniCurrent = good;
  // The reset semaphore holds the value fill at its start, which gives the test time to swap the
  // profile handle under it.
  ASSERT_EQ(DosResetEventSem(hevDoingOutput, nullptr), 0u);
  ASSERT_EQ(DosResetEventSem(hevMLEFull, nullptr), 0u);
  dump.clear();
  ExpectDump(&dump);
  ASSERT_EQ(IniResetMLE("k"), 0u);
  EXPECT_NE(PlatDriverFindWindow("", "Loading MLE"), 0u);
  hiniCurrent = 0x7777;
  DosPostEventSem(hevDoingOutput);
  ASSERT_TRUE(Settle());
  // The good handle goes back before TearDown, which closes whatever hiniCurrent holds.
  hiniCurrent = good;
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_TRUE(Posted(hevMLEFull));
  EXPECT_NE(dump.find("1505"), std::string::npos) << dump;
  EXPECT_EQ(Title(), "None");
  EXPECT_EQ(sMLECount, 0);
  EXPECT_EQ(PlatDriverFindWindow("", "Loading MLE"), 0u);
}

TEST_F(IniBoxTest, TheGroupsListIsFilledAndItsDialogToldOfTheEnd) {
  Open({{"B", {}}, {"A", {}}});
  hwndLoad = WinCreateWindow(HWND_DESKTOP, "IniBoxTestGroups", "Group", 0, 0, 0, 300, 300, 0, HWND_TOP, 501, nullptr,
                             nullptr);
  HWND list = WinCreateWindow(hwndLoad, WC_LISTBOX, "", WS_VISIBLE, 0, 0, 300, 300, hwndLoad, HWND_TOP, 502, nullptr,
                              nullptr);
  fNameAlpha = 1;
  ASSERT_EQ(IniResetListbox(INI_FILL_GROUPS, nullptr), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(PlatCtlListItems(list), (std::vector<std::string>{"A", "B"}));
  // Unlike the Applications fill, this one selects nothing, so no Keys fill follows.
  EXPECT_TRUE(PlatCtlListSelection(list).empty());
  EXPECT_EQ(seen_.groupsEnds, 1);
  EXPECT_TRUE(PlatCtlListItems(hwndAppListbox).empty());
  // A window of its own on the desktop, not a child of hwndMain, so TearDown would not destroy it.
  WinDestroyWindow(hwndLoad);
  hwndLoad = 0;
}

// ---- The editor -------------------------------------------------------------------

class IniBoxEditTest : public IniBoxTest {
 protected:
  // "ABCDEFGH" on a full line and "ABCDE" on a short last line.
  void ShowValue() {
    // Thirteen bytes make a full line of 37 characters and a short one of 34, with digits up to
    // column 17 and characters in 27 to 31.
    Open({{"App", {{"Key", Bytes("ABCDEFGHABCDE")}}}});
    ASSERT_EQ(IniResetListbox(INI_FILL_APPS, nullptr), 0u);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(sMLECount, 2);
    Place();
  }
  // Anchor and cursor get the same position, so nothing is selected.
  void At(LONG pos) { WinSendMsg(hwndDataMLE, MLM_SETSEL, MPFROMLONG(static_cast<ULONG>(pos)), MPFROMLONG(static_cast<ULONG>(pos))); }
  void Char(char ch) {
    // Typing just queues the key; the pump after it lets the pane handle it.
    PlatDriverTypeChar(hwndDataMLE, ch);
    PlatDriverPump();
  }
  void Key(USHORT vk, USHORT shift = 0) {
    PlatDriverTypeKey(hwndDataMLE, vk, shift);
    PlatDriverPump();
  }
  static std::string Line0() { return Pane().substr(0, 37); }
  // Position of the second line's start in the pane text; adding a column gives a cursor position
  // there.
  static constexpr LONG kLine1 = 37;
};

TEST_F(IniBoxEditTest, TypingInTheHexAndCharacterFields) {
  ShowValue();
  struct Case {
    const char* what;
    LONG at;
    char ch;
    std::string line;  // line 0 afterwards
    LONG cursor;
    BYTE byte;          // the byte at index
    ULONG index;
    BOOL update;
  };
  // Byte 0 is 41, so 'a' on its first digit gives A1, shown as a dot. At column 9 '5' turns 42
  // into 45 and the cursor passes the blank at 10 to reach 11. At 24 '0' turns 48 into 40, and the
  // cursor moves on to the first character at 27. A letter that is no hex digit changes nothing
  // and leaves fIniUpdate clear.
  const Case cases[] = {
      {"nibble", 6, 'a', "0000: A142 4344 4546 4748 \".BCDEFGH\"\n", 7, 0xA1, 0, TRUE},
      {"not a digit", 6, 'g', "0000: 4142 4344 4546 4748 \"ABCDEFGH\"\n", 6, 0x41, 0, FALSE},
      {"second digit skips the blank", 9, '5', "0000: 4145 4344 4546 4748 \"AECDEFGH\"\n", 11, 0x45, 1, TRUE},
      {"last digit goes to the characters", 24, '0', "0000: 4142 4344 4546 4740 \"ABCDEFG@\"\n", 27, 0x40, 7, TRUE},
      {"character", 27, 'Q', "0000: 5142 4344 4546 4748 \"QBCDEFGH\"\n", 28, 'Q', 0, TRUE},
      {"last character stays", 34, 'z', "0000: 4142 4344 4546 477A \"ABCDEFGz\"\n", 34, 'z', 7, TRUE},
  };
  // The editor replaces text in either mode of the pane, so the results must not depend on it.
  for (BOOL insert : {TRUE, FALSE}) {
    PlatCtlMleSetInsertMode(hwndDataMLE, insert);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (insert ? " (insert mode)" : " (overwrite mode)"));
      fIniUpdate = FALSE;
      At(c.at);
      Char(c.ch);
      EXPECT_EQ(Line0(), c.line);
      EXPECT_EQ(Cursor(), c.cursor);
      EXPECT_EQ(static_cast<BYTE>(pchMLEBuffer[c.index]), c.byte);
      EXPECT_EQ(fIniUpdate, c.update);
      // The typed character has to show up in three places: the pane, the value buffer and the
      // kept dump line.
      EXPECT_EQ(std::string(pmleLines[0]->FullLine), c.line);
      // 37 + 34 = 71 characters as before: an edit never lengthens a line.
      EXPECT_EQ(Pane().size(), 37u + 34u);
      // Back to the original bytes for the next case.
      std::memcpy(pchMLEBuffer, "ABCDEFGH", 8);
      // Buffer, dump line and pane are restored together; the next case would otherwise start from
      // copies that disagree.
      IniBoxFormatLine(reinterpret_cast<const BYTE*>(pchMLEBuffer), 0, 8, pmleLines[0]);
      WinSendMsg(hwndDataMLE, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(37));
      // MLM_INSERT puts the text at the cursor, so that goes to 0 first.
      At(0);
      WinSendMsg(hwndDataMLE, MLM_INSERT, MPFROMP(pmleLines[0]->FullLine), MPVOID);
    }
  }
}

TEST_F(IniBoxEditTest, CursorKeysRestOnDigitsAndCharacters) {
  ShowValue();
  struct Case {
    LONG at;
    USHORT vk;
    USHORT shift;
    LONG want;
  };
  // Left from the first character, 27, goes back to the last digit, 24. On the short line the same
  // border lies between 17 and 27. Down from 34 lands on 31 because the second line ends there,
  // and Down on the last line goes to its last character. Ends such as 6 and 31 hold the cursor.
  const Case cases[] = {
      {27, VK_LEFT, 0, 24},
      {13, VK_HOME, 0, 6},
      {6, VK_END, 0, 34},
      {11, VK_LEFT, 0, 9},
      {9, VK_RIGHT, 0, 11},
      {7, VK_LEFT, 0, 6},
      {6, VK_LEFT, 0, 6},
      {kLine1 + 17, VK_RIGHT, 0, kLine1 + 27},
      {kLine1 + 27, VK_LEFT, 0, kLine1 + 17},
      {kLine1 + 31, VK_RIGHT, 0, kLine1 + 31},
      {34, VK_DOWN, 0, kLine1 + 31},
      {kLine1 + 6, VK_DOWN, 0, kLine1 + 31},
      {kLine1 + 6, VK_END, KC_CTRL, kLine1 + 31},
      {kLine1 + 9, VK_HOME, KC_CTRL, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + " key " + std::to_string(c.vk));
    At(c.at);
    Key(c.vk, c.shift);
    EXPECT_EQ(Cursor(), c.want);
    // An anchor equal to the cursor shows that no key left a selection behind.
    EXPECT_EQ(PlatCtlMleSel(hwndDataMLE).anchor, c.want);
  }
  EXPECT_FALSE(fIniUpdate);
}

TEST_F(IniBoxEditTest, AClickPastTheTextGoesToTheLastCharacter) {
  ShowValue();
  At(6);
  // Window coordinates count from the bottom, so y = 2 lies below both lines of text; the cursor
  // goes to 37 + 31 = 68.
  PlatDriverClick(hwndDataMLE, 5, 2);
  PlatDriverPump();
  EXPECT_EQ(Cursor(), kLine1 + 31);
  EXPECT_EQ(ulMLEClickPos, 0u);
  // A click on the offset of the first line lands on its first digit.
  LONG cy = 0;
  SWP swp;
  WinQueryWindowPos(hwndDataMLE, &swp);
  cy = swp.cy;
  // Just under the top edge and one character in, which is on the offset; the cursor moves on to
  // the first digit.
  PlatDriverClick(hwndDataMLE, 1 * CTL_CHAR_CX, cy - 2);
  PlatDriverPump();
  EXPECT_EQ(Cursor(), 6);
}

TEST_F(IniBoxEditTest, PasteKeysAreRefusedAndWorkersKeepTheEditorOut) {
  ShowValue();
  std::string before = Pane();
  At(6);
  PlatDriverClearBeeps();
  // Shift+Insert is the paste key. Pasted text could break the layout of the dump, so one beep is
  // the whole effect.
  Key(VK_INSERT, KC_SHIFT);
  EXPECT_EQ(Pane(), before);
  EXPECT_EQ(PlatDriverBeeps(), std::vector<ULONG>{WA_ERROR});
  EXPECT_EQ(Cursor(), 6);

  // The empty pane takes no typing at all.
  ASSERT_EQ(IniResetMLE(nullptr), 0u);
  Char('a');
  EXPECT_EQ(Pane(), "");
  EXPECT_EQ(Cursor(), 0);
}

TEST_F(IniBoxEditTest, AnEditIsWrittenBackBeforeTheNextValue) {
  ShowValue();
  // Column 27 is the first character, so the Z changes byte 0 from 41 to 5A.
  At(27);
  Char('Z');
  ASSERT_TRUE(fIniUpdate);
  // Loading the same key again has to write the edit first; if it read first, the old A would come
  // back.
  ASSERT_EQ(IniResetMLE("Key"), 0u);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(fIniUpdate);
  char value[32] = {};
  // Goes in as the size of the buffer and comes back as the length stored, 13.
  ULONG cb = sizeof value;
  ASSERT_TRUE(PrfQueryProfileData(hiniCurrent, "App", "Key", value, &cb));
  EXPECT_EQ(std::string(value, cb), "ZBCDEFGHABCDE");
  EXPECT_EQ(Line0(), "0000: 5A42 4344 4546 4748 \"ZBCDEFGH\"\n");
}

}  // namespace
