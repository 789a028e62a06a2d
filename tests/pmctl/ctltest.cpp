/*
 * Runs the control tests against a fresh headless window system and an owner window that stores
 * what reaches it in global lists. SetUp starts the driver, then makes the anchor block, queue,
 * classes and owner; TearDown takes them down in reverse. Controls from Make are children of that
 * owner, so their WM_CONTROL messages pass through gCtlOnControl into gCtlNotices, which Codes
 * filters by control id.
 */
#include "tests/pmctl/ctltest.h"

std::vector<CtlNotice> gCtlNotices;
std::vector<QMSG> gCtlCommands;
std::vector<USHORT> gCtlChars;
MRESULT (*gCtlOnControl)(HWND hwnd, MPARAM mp1, MPARAM mp2) = nullptr;

namespace {

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CONTROL) {
    MRESULT r = gCtlOnControl ? gCtlOnControl(hwnd, mp1, mp2) : nullptr;
    gCtlNotices.push_back(CtlNotice{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp2});
    return r;
  }
  if (msg == WM_CHAR) {
    gCtlChars.push_back(SHORT2FROMMP(mp2));
    return MRFROMLONG(TRUE);
  }
  if (msg == WM_COMMAND || msg == WM_HELP) {
    QMSG q;
    q.hwnd = hwnd;
    q.msg = msg;
    q.mp1 = mp1;
    q.mp2 = mp2;
    gCtlCommands.push_back(q);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void CtlTest::SetUp() {
  PlatDriverOptions options;
  options.modalLimitMs = 10000;
  PlatDriverStart(options);
  hab = WinInitialize(0);
  hmq = WinCreateMsgQueue(hab, 0);
  ASSERT_NE(hmq, 0u);
  ASSERT_TRUE(PlatCtlRegisterClasses());
  ASSERT_TRUE(WinRegisterClass(hab, "CtlTestOwner", OwnerProc, 0, 0));
  owner = WinCreateWindow(HWND_DESKTOP, "CtlTestOwner", "owner", WS_VISIBLE, 0, 0, 400, 300, 0, HWND_TOP, 1, nullptr,
                          nullptr);
  ASSERT_NE(owner, 0u);
  // Cleared last, so that messages from creating the owner don't count in a test.
  gCtlNotices.clear();
  gCtlCommands.clear();
  gCtlOnControl = nullptr;
}

void CtlTest::TearDown() {
  // Destroying the owner also destroys its child controls, while the queue still exists.
  WinDestroyWindow(owner);
  gCtlOnControl = nullptr;
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  PlatDriverStop();
}

HWND CtlTest::Make(PCSZ cls, ULONG id, ULONG style, PCSZ text, LONG cx, LONG cy) {
  return WinCreateWindow(owner, cls, text, style | WS_VISIBLE, 0, 0, cx, cy, owner, HWND_TOP, id, nullptr, nullptr);
}

std::vector<USHORT> CtlTest::Codes(USHORT id) const {
  std::vector<USHORT> out;
  for (const auto& n : gCtlNotices) {
    if (n.id == id) out.push_back(n.code);
  }
  return out;
}
