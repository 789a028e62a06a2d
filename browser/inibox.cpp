// The pane fills: the starters, the list and value threads, and the
// window's side of each fill step.
#include "browser/inibox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "browser/inidisp.h"
#include "browser/inifind.h"
#include "browser/inipos.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

MLELINE** pmleLines = nullptr;
LONG sMLECount = 0;
LONG sAppCount = 0;
LONG sKeyCount = 0;
LONG sOldAppSelect = -1;
LONG sOldKeySelect = -1;
PSZ pchAppSelect = nullptr;
PSZ pchKeySelect = nullptr;
LONG sOldAppIndex = -1;
LONG sOldKeyIndex = -1;
ULONG ulMLEClickPos = 0;
std::atomic<LONG> sFillsRunning{0};

namespace {

constexpr ULONG INI_ROUTINE_RESETLISTBOX = 1;
constexpr ULONG INI_ROUTINE_RESETMLE = 2;
constexpr ULONG INI_ROUTINE_LISTTHREAD = 4;
constexpr ULONG INI_ROUTINE_MLETHREAD = 5;
constexpr ULONG INI_ROUTINE_WINDOW = 106;
constexpr ULONG INI_FILL_STACK = 180000;
constexpr int INI_FILL_SPIN = 200;
// Names per list step, and bytes of names: a step takes a few
// milliseconds of the window's time at most.
constexpr size_t INI_FILL_BATCH = 4096;
constexpr size_t INI_FILL_BATCH_BYTES = 256 * 1024;
constexpr ULONG INI_GROUPS_LIST = 502;
constexpr PCSZ INI_EA_CONTROL = "EA Control";

void IniBoxFreeLines(MLELINE** ppLines, LONG count) {
  if (ppLines == nullptr) return;
  for (LONG i = 0; i < count; ++i) IniFree(ppLines[i]);
  IniFree(ppLines);
}

// The request's record lives in memory of the program's allocator.
FILLREQ* IniBoxNewRequest(ULONG type, ULONG* pCode) {
  void* p = IniCalloc(1, sizeof(FILLREQ), 0);
  if (p == nullptr) {
    *pCode = 1501;
    return nullptr;
  }
  FILLREQ* pReq = new (p) FILLREQ();
  pReq->Type = type;
  if (DosCreateEventSem(nullptr, &pReq->hev, 0, TRUE) != NO_ERROR) {
    pReq->hev = 0;
    pReq->~FILLREQ();
    IniFree(p);
    *pCode = 1504;
    return nullptr;
  }
  return pReq;
}

void IniBoxFreeRequest(FILLREQ* pReq) {
  if (pReq == nullptr) return;
  if (pReq->hev != 0) DosCloseEventSem(pReq->hev);
  IniBoxFreeLines(pReq->ppLines, pReq->sLines);
  IniFree(pReq->pchValue);
  IniFree(pReq->pchImport);
  pReq->~FILLREQ();
  IniFree(pReq);
}

// The progress box, the wait pointer and the worker count of a fill are
// given back by the window when the fill ends, and by the starter when
// the thread never ran.
void IniBoxRelease(FILLREQ* pReq) {
  if (pReq->hwndWorking != 0) {
    WinDestroyWindow(pReq->hwndWorking);
    pReq->hwndWorking = 0;
  }
  IniUtilResetPointer();
  // The window and, when the window is gone, a failing thread both give
  // back a count; neither may take it below zero.
  LONG count = sThreadCount.load();
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  LONG fills = sFillsRunning.load();
  while (fills > 0 && !sFillsRunning.compare_exchange_weak(fills, fills - 1)) {
  }
}

// Shows the progress box when wanted, sets the wait pointer, raises the
// worker count and starts the thread. On failure nothing of it remains and
// the request is freed.
ULONG IniBoxStartThread(FILLREQ* pReq, PCSZ pszTitle, PFNTHREAD pfnThread) {
  ULONG code = 0;
  if (fMainVisible && fOptionDispLoad) {
    // The progress box clears the Escape flag when it starts; a find that
    // runs keeps its own.
    BOOL escape = fESCHit;
    pReq->hwndWorking = WinLoadDlg(HWND_DESKTOP, hwndMain, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                                   const_cast<char*>(pszTitle));
    if (fFindInProgress) fESCHit = escape;
    if (pReq->hwndWorking == 0) code = 1502;
  }
  if (code == 0) {
    IniUtilSetWaitPointer();
    ++sThreadCount;
    ++sFillsRunning;
    ULONG ticket = IniUtilTicket(pReq);
    TID tid = 0;
    if (DosCreateThread(&tid, pfnThread, ticket, CREATE_READY, INI_FILL_STACK) != NO_ERROR) {
      IniUtilRedeem(ticket);
      code = 1503;
    }
  }
  if (code != 0) {
    if (code == 1503) {
      IniBoxRelease(pReq);
    } else {
      IniUtilResetPointer();
    }
    IniBoxFreeRequest(pReq);
  }
  return code;
}

// One step: the thread resets the semaphore, posts the step and waits
// until the window has performed it.
ULONG IniBoxStep(FILLREQ* pReq, ULONG msg) {
  ULONG post = 0;
  APIRET rc = DosResetEventSem(pReq->hev, &post);
  if (rc != NO_ERROR) {
    aprDosErr = rc;
    return 1504;
  }
  if (!WinPostMsg(hwndPost, msg, MPFROMP(pReq), MPVOID)) {
    // The window never saw the step; the semaphore stays usable.
    DosPostEventSem(pReq->hev);
    return 1506;
  }
  // The window answers a step within microseconds; a short look before
  // sleeping saves most of a thread switch per list item.
  for (int spin = 0; spin < INI_FILL_SPIN; ++spin) {
    ULONG posts = 0;
    if (DosQueryEventSem(pReq->hev, &posts) == NO_ERROR && posts != 0) return 0;
    std::this_thread::yield();
  }
  rc = DosWaitEventSem(pReq->hev, SEM_INDEFINITE_WAIT);
  if (rc != NO_ERROR) {
    aprDosErr = rc;
    return 1504;
  }
  return 0;
}

// The end step after a failure: the window must still give back the
// progress box, the pointer and the worker count, so when the post is
// not possible the end is sent, and when the window is gone the thread
// gives them back itself.
void IniBoxFailedEnd(FILLREQ* pReq, ULONG msg, ULONG code) {
  pReq->Failed = code;
  if (IniBoxStep(pReq, msg) == 0) return;
  if (LONGFROMMR(WinSendMsg(hwndPost, msg, MPFROMP(pReq), MPVOID)) == TRUE) return;
  IniBoxRelease(pReq);
}

// Answers a step: the waiting thread goes on whatever the step's outcome.
void IniBoxAnswer(FILLREQ* pReq) {
  APIRET rc = DosPostEventSem(pReq->hev);
  if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) {
    aprDosErr = rc;
    IniErrorExit(111, INI_ROUTINE_WINDOW);
  }
}

PSZ IniBoxListText(HWND hwndList, LONG index) {
  if (hwndList == 0 || index < 0) return nullptr;
  LONG len = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(index), MPVOID)));
  if (len < 0) return nullptr;
  PSZ text = static_cast<PSZ>(IniMalloc(static_cast<size_t>(len) + 1, 0));
  if (text == nullptr) return nullptr;
  text[0] = '\0';
  WinSendMsg(hwndList, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(std::min<LONG>(len + 1, 0xFFFF))),
             MPFROMP(text));
  return text;
}

void IniBoxFreeDump() {
  IniBoxFreeLines(pmleLines, sMLECount);
  pmleLines = nullptr;
  sMLECount = 0;
  IniFree(pchMLEBuffer);
  pchMLEBuffer = nullptr;
  ulMLEBufferLength = 0;
}

PCSZ IniBoxListWord(ULONG type) {
  switch (type) {
    case INI_FILL_APPS: return "Application";
    case INI_FILL_KEYS: return "Key";
    default: return "Groups";
  }
}

// ---- The window's side -------------------------------------------------------

void IniBoxListBegin(FILLREQ* pReq) {
  WinEnableWindowUpdate(pReq->hwndList, FALSE);
  WinSendMsg(pReq->hwndList, LM_DELETEALL, MPVOID, MPVOID);
  // The list's selection is forgotten here, on the window thread, so that
  // a pane command running meanwhile never reads a freed name.
  if (pReq->Type == INI_FILL_APPS) {
    sAppCount = 0;
    sOldAppSelect = -1;
    IniFree(pchAppSelect);
    pchAppSelect = nullptr;
  } else if (pReq->Type == INI_FILL_KEYS) {
    sKeyCount = 0;
    sOldKeySelect = -1;
    IniFree(pchKeySelect);
    pchKeySelect = nullptr;
  }
}

ULONG IniBoxListItem(HWND hwnd, FILLREQ* pReq) {
  pReq->Taken = 0;
  if (pReq->Stop != 0) return 0;
  // The step's names go in with one insert, sorted ones merged in, so a
  // long list costs neither a round trip nor a move of the list per name.
  std::vector<const char*> texts;
  texts.reserve(pReq->Names.size());
  for (const std::string& name : pReq->Names) texts.push_back(name.c_str());
  LBOXINFO info{};
  info.lItemIndex = fNameAlpha ? LIT_SORTASCENDING : LIT_END;
  info.ulItemCount = static_cast<ULONG>(texts.size());
  ULONG inserted = texts.empty() ? 0
                                 : static_cast<ULONG>(LONGFROMMR(
                                       WinSendMsg(pReq->hwndList, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts.data()))));
  if (inserted >= texts.size()) {
    pReq->Taken = static_cast<ULONG>(texts.size());
    return 0;
  }
  // The first name refused ends the fill; it still counts as handed over.
  pReq->Taken = inserted + 1;
  pReq->Stop = 124;
  std::string text = std::string("An Error has occurred while filling the ") + IniBoxListWord(pReq->Type) +
                     " Listbox.\n\nDo you want to continue with as much information as could be loaded?";
  ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), pchMainClass, 0, MB_OKCANCEL | MB_QUERY | MB_MOVEABLE);
  return answer == MBID_CANCEL ? 124 : 0;
}

ULONG IniBoxListEnd(FILLREQ* pReq) {
  ULONG code = 0;
  IniBoxRelease(pReq);
  if (pReq->hwndList != 0) WinEnableWindowUpdate(pReq->hwndList, TRUE);
  if (pReq->Type == INI_FILL_GROUPS) {
    HWND parent = pReq->hwndList != 0 ? WinQueryWindow(pReq->hwndList, QW_PARENT) : hwndLoad;
    if (parent != 0) WinSendMsg(parent, INI_MSG_LISTEND, MPVOID, MPVOID);
    return 0;
  }
  if (pReq->Failed != 0) return 0;
  fThreadOkay = TRUE;
  if (pReq->Type == INI_FILL_APPS && sAppCount == 0) {
    IniResetListbox(INI_FILL_KEYS, nullptr);
  } else if (pReq->Type == INI_FILL_KEYS && sKeyCount == 0) {
    IniResetMLE(pchKeySelect);
  } else if (pReq->Type == INI_FILL_APPS || fSelectKeyItem) {
    if (!WinSendMsg(pReq->hwndList, LM_SELECTITEM, MPFROMSHORT(static_cast<SHORT>(pReq->Select)),
                    MPFROMSHORT(TRUE))) {
      code = 125;
    } else {
      WinSendMsg(pReq->hwndList, LM_SETTOPINDEX, MPFROMSHORT(static_cast<SHORT>(pReq->Top)), MPVOID);
    }
  }
  fThreadOkay = FALSE;
  return code;
}

void IniBoxValueBegin(FILLREQ* pReq) {
  // The value and the names it belongs to become the shown value here,
  // so that the window thread alone changes what the panes' readers see.
  IniFree(pchMLEBuffer);
  pchMLEBuffer = pReq->pchValue;
  ulMLEBufferLength = pReq->ulValueLength;
  pReq->pchValue = nullptr;
  IniFree(pchMLEAppSelect);
  IniFree(pchMLEKeySelect);
  pchMLEAppSelect = pchAppSelect != nullptr ? IniStrDup(pchAppSelect, 0) : nullptr;
  pchMLEKeySelect = pchKeySelect != nullptr ? IniStrDup(pchKeySelect, 0) : nullptr;

  WinSetWindowText(hwndMLEFrame, pReq->App.c_str());
  WinSendMsg(hwndDataMLE, MLM_FORMAT, MPFROMLONG(MLFIE_NOTRANS), MPVOID);
  WinSendMsg(hwndDataMLE, MLM_SETIMPORTEXPORT, MPFROMP(pReq->pchImport), MPFROMLONG(INI_FILL_CHUNK));
}

void IniBoxValueChunk(FILLREQ* pReq) {
  WinSendMsg(hwndDataMLE, MLM_IMPORT, MPFROMP(&pReq->ImportPos), MPFROMLONG(pReq->ImportLen));
}

ULONG IniBoxValueEnd(HWND hwnd, FILLREQ* pReq) {
  ULONG code = 0;
  if (pReq != nullptr) {
    IniBoxRelease(pReq);
    if (pReq->Failed == 0 && !pReq->Cancelled) {
      pmleLines = pReq->ppLines;
      sMLECount = pReq->sLines;
      pReq->ppLines = nullptr;
      pReq->sLines = 0;
    } else {
      // A fill that did not finish shows nothing of the value.
      IniBoxFreeDump();
    }
    WinSendMsg(hwndDataMLE, MLM_SETSEL, MPFROMLONG(6), MPFROMLONG(6));
  }
  if (pReq == nullptr || sMLECount == 0) {
    LONG len = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndDataMLE, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID)));
    WinSendMsg(hwndDataMLE, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(static_cast<ULONG>(len)));
    WinSendMsg(hwndDataMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    WinSetWindowText(hwndMLEFrame, "None");
  }
  WinEnableWindowUpdate(hwndDataMLE, TRUE);
  WinSendMsg(hwndDataMLE, MLM_ENABLEREFRESH, MPVOID, MPVOID);
  if (!fMainVisible) {
    // Set before the frame is shown, as its moves and sizes read it; whoever
    // waits for the window waits for the frame itself.
    fMainVisible = TRUE;
    IniSetPosition(0, 1);
  }
  if (!fWriteTestPosted) {
    fWriteTestPosted = TRUE;
    if (!WinPostMsg(hwnd, INI_MSG_WRITETEST, MPVOID, MPVOID)) code = 117;
  }
  return code;
}

// ---- The threads' pieces -------------------------------------------------------

// Names from a profile's name list: zero-terminated, ending with an empty
// name or with the bytes that were read.
template <typename Fn>
void IniBoxEachName(const char* pchNames, ULONG cb, Fn fn) {
  ULONG pos = 0;
  while (pos < cb && pchNames[pos] != '\0') {
    const void* end = std::memchr(pchNames + pos, '\0', cb - pos);
    ULONG len = end != nullptr ? static_cast<ULONG>(static_cast<const char*>(end) - (pchNames + pos)) : cb - pos;
    if (!fn(std::string(pchNames + pos, len))) return;
    pos += len + 1;
  }
}

BOOL IniBoxSkipName(ULONG type, const std::string& name) {
  if (fEADispControl || !fEACurrentFile) return FALSE;
  if (type == INI_FILL_APPS) return name == INI_EA_CONTROL;
  if (type == INI_FILL_KEYS) return name.find(INI_EA_CONTROL) != std::string::npos;
  return FALSE;
}

ULONG IniBoxListWork(FILLREQ* pReq, char** ppchNames) {
  // Where the list is and where it was left.
  LONG top = 0;
  LONG select = 0;
  if (pReq->Type == INI_FILL_GROUPS) {
    pReq->hwndList = WinWindowFromID(hwndLoad, INI_GROUPS_LIST);
  } else if (pReq->Type == INI_FILL_APPS) {
    pReq->hwndList = hwndAppListbox;
    top = sOldAppIndex;
    select = sOldAppSelect;
    if (top == -1) {
      IniFindReset(0);
      IniFindReset(5);
      IniFindReset(4);
    }
    sOldAppIndex = -1;
  } else {
    pReq->hwndList = hwndKeyListbox;
    top = sOldKeyIndex;
    select = sOldKeySelect;
    if (top == -1) {
      IniFindReset(3);
      IniFindReset(1);
    }
    sOldKeyIndex = -1;
  }
  if (top < 0) select = top = 0;

  ULONG code = IniBoxStep(pReq, INI_MSG_LISTBEGIN);
  if (code != 0) return code;

  PCSZ app = pReq->App.empty() ? nullptr : pReq->App.c_str();
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, app, nullptr, &size)) return 1505;
  ULONG got = 0;
  if (size > 0) {
    *ppchNames = static_cast<char*>(IniMalloc(size, 0));
    if (*ppchNames == nullptr) return 1501;
    got = size;
    if (!PrfQueryProfileData(hiniCurrent, app, nullptr, *ppchNames, &got)) return 1507;
    got = std::min(got, size);
  }

  // The names go to the window in batches: one step per batch rather than
  // per name, each small enough that the window stays responsive.
  LONG count = 0;
  size_t batchBytes = 0;
  auto flush = [&]() {
    if (pReq->Names.empty()) return true;
    code = IniBoxStep(pReq, INI_MSG_LISTITEM);
    if (code == 0) count += static_cast<LONG>(pReq->Taken);
    pReq->Names.clear();
    batchBytes = 0;
    return code == 0 && pReq->Stop == 0;
  };
  IniBoxEachName(*ppchNames, got, [&](const std::string& name) {
    if (IniBoxSkipName(pReq->Type, name)) return true;
    batchBytes += name.size() + 1;
    pReq->Names.push_back(name);
    if (pReq->Names.size() < INI_FILL_BATCH && batchBytes < INI_FILL_BATCH_BYTES) return true;
    return flush();
  });
  if (code == 0 && pReq->Stop == 0) flush();
  if (code != 0) return code;

  if (pReq->Type == INI_FILL_APPS) sAppCount = count;
  if (pReq->Type == INI_FILL_KEYS) sKeyCount = count;
  pReq->Select = std::min(select, count - 1);
  pReq->Top = std::min(top, count - 1);
  return IniBoxStep(pReq, INI_MSG_LISTEND);
}

ULONG IniBoxValueWork(FILLREQ* pReq) {
  pReq->pchImport = static_cast<char*>(IniMalloc(INI_FILL_CHUNK, 0));
  if (pReq->pchImport == nullptr) return 1501;

  PCSZ app = pReq->App.empty() ? nullptr : pReq->App.c_str();
  PCSZ key = pReq->Key.empty() ? nullptr : pReq->Key.c_str();
  ULONG length = 0;
  if (!IniQueryProfileSize(hiniCurrent, app, key, &length)) return 1505;
  pReq->pchValue = static_cast<char*>(IniMalloc(std::max<ULONG>(length, 1), 0));
  if (pReq->pchValue == nullptr) return 1501;
  ULONG got = length;
  if (length > 0 && (!PrfQueryProfileData(hiniCurrent, app, key, pReq->pchValue, &got) || got != length)) return 1507;
  pReq->ulValueLength = length;
  const BYTE* value = reinterpret_cast<const BYTE*>(pReq->pchValue);

  pReq->App = IniBoxValueTitle(length);
  ULONG code = IniBoxStep(pReq, INI_MSG_VALUEBEGIN);
  if (code != 0) return code;
  // The window has taken the value over; it stays alive until the next
  // value fill, which cannot start before this one has ended.

  LONG count = static_cast<LONG>((length + 7) / 8);
  pReq->ppLines = static_cast<MLELINE**>(IniCalloc(static_cast<size_t>(std::max<LONG>(count, 1)), sizeof(MLELINE*), 0));
  if (pReq->ppLines == nullptr) return 1501;
  pReq->ImportPos = 0;
  ULONG fill = 0;
  for (LONG i = 0; i < count; ++i) {
    if (fESCHit) {
      pReq->Cancelled = TRUE;
      return 0;
    }
    auto* line = static_cast<MLELINE*>(IniCalloc(1, sizeof(MLELINE), 0));
    if (line == nullptr) return 1501;
    pReq->ppLines[i] = line;
    pReq->sLines = i + 1;
    ULONG offset = static_cast<ULONG>(i) * 8;
    ULONG n = IniBoxFormatLine(value + offset, offset, std::min<ULONG>(8, length - offset), line);
    if (fill + n >= INI_FILL_CHUNK) {
      pReq->ImportLen = fill;
      code = IniBoxStep(pReq, INI_MSG_VALUECHUNK);
      if (code != 0) return code;
      fill = 0;
    }
    // Below the chunk size after the flush above, so the zero fits too.
    std::memcpy(pReq->pchImport + fill, line->FullLine, n + 1);
    fill += n;
  }
  if (fill > 0) {
    pReq->ImportLen = fill;
    code = IniBoxStep(pReq, INI_MSG_VALUECHUNK);
  }
  return code;
}

}  // namespace

// ---- Starters ---------------------------------------------------------------

ULONG IniResetListbox(ULONG ulType, PCSZ pszApp) {
  ULONG code = 0;
  FILLREQ* pReq = IniBoxNewRequest(ulType, &code);
  if (pReq != nullptr) {
    if (pszApp != nullptr) pReq->App = pszApp;
    code = IniBoxStartThread(pReq, "Loading Listbox", IniListboxThread);
  }
  // A find waiting for this fill must not wait for a thread that never ran.
  if (code != 0 && ulType == INI_FILL_KEYS) DosPostEventSem(hevKeyFull);
  IniErrorExit(code, INI_ROUTINE_RESETLISTBOX);
  return code;
}

ULONG IniResetMLE(PCSZ pszKey) {
  if (IniUpdatePrf(1) != 0) {
    DosPostEventSem(hevMLEFull);
    IniErrorExit(1, INI_ROUTINE_RESETMLE);
    return 1;
  }
  fIniUpdate = FALSE;
  if (!fFindInProgress) fESCHit = FALSE;
  // A press held over the old value means nothing to the new one.
  ulMLEClickPos = 0;

  ULONG code = 0;
  if (sMLECount > 0) {
    // A fresh pane forgets the old text, its undo and its marks at once.
    if (hwndMLEFrame != 0) WinDestroyWindow(hwndMLEFrame);
    hwndMLEFrame = 0;
    hwndDataMLE = 0;
    if (IniInitMle() != 0) {
      code = 1;
    } else {
      IniPosMle(fMainVisible);
      if (fMainVisible) IniSetColor(1);
    }
    IniBoxFreeDump();
    IniFindReset(2);
  }
  WinEnableWindowUpdate(hwndDataMLE, FALSE);
  WinSendMsg(hwndDataMLE, MLM_DISABLEREFRESH, MPVOID, MPVOID);

  ULONG size = 0;
  PSZ app = nullptr;
  // A selection that arrives after the shown file was closed shows "None".
  if (code == 0 && pszKey != nullptr && hiniCurrent != 0) {
    app = IniBoxListText(hwndAppListbox, sOldAppSelect);
    // Without an application a key names nothing.
    if (app != nullptr && app[0] != '\0' && !IniQueryProfileSize(hiniCurrent, app, pszKey, &size)) code = 1505;
  }
  BOOL started = FALSE;
  if (code == 0 && pszKey != nullptr && size > 0) {
    FILLREQ* pReq = IniBoxNewRequest(INI_FILL_VALUE, &code);
    if (pReq != nullptr) {
      pReq->App = app;
      pReq->Key = pszKey;
      code = IniBoxStartThread(pReq, "Loading MLE", IniMLEThread);
      started = code == 0;
    }
  }
  IniFree(app);
  // Without a fill the pane shows "None", also after a failure, so that
  // it paints again.
  if (!started) {
    WinSendMsg(hwndPost, INI_MSG_VALUEEND, MPVOID, MPVOID);
    // No fill follows, so a find waiting for one goes on.
    DosPostEventSem(hevMLEFull);
  }
  IniErrorExit(code, INI_ROUTINE_RESETMLE);
  return code;
}

// ---- Threads ------------------------------------------------------------------

void IniListboxThread(ULONG ulRequest) {
  FILLREQ* pReq = static_cast<FILLREQ*>(IniUtilRedeem(ulRequest));
  if (pReq == nullptr) return;
  HAB hab = 0;
  HMQ hmq = 0;
  char* pchNames = nullptr;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0 && DosWaitEventSem(hevDoingOutput, SEM_INDEFINITE_WAIT) != NO_ERROR) code = 1504;
  if (code == 0) code = IniBoxListWork(pReq, &pchNames);
  if (code != 0) IniBoxFailedEnd(pReq, INI_MSG_LISTEND, code);
  // A find waiting for this Keys list goes on, whatever became of it.
  if (pReq->Type == INI_FILL_KEYS) DosPostEventSem(hevKeyFull);
  IniThreadErrorExit(code, INI_ROUTINE_LISTTHREAD);
  IniFree(pchNames);
  IniBoxFreeRequest(pReq);
  IniThreadEnd(hab, hmq);
}

void IniMLEThread(ULONG ulRequest) {
  FILLREQ* pReq = static_cast<FILLREQ*>(IniUtilRedeem(ulRequest));
  if (pReq == nullptr) return;
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0 && DosWaitEventSem(hevDoingOutput, SEM_INDEFINITE_WAIT) != NO_ERROR) code = 1504;
  if (code == 0) code = IniBoxValueWork(pReq);
  if (code == 0) {
    code = IniBoxStep(pReq, INI_MSG_VALUEEND);
    if (code != 0) IniBoxFailedEnd(pReq, INI_MSG_VALUEEND, code);
  } else {
    IniBoxFailedEnd(pReq, INI_MSG_VALUEEND, code);
  }
  IniThreadErrorExit(code, INI_ROUTINE_MLETHREAD);
  IniBoxFreeRequest(pReq);
  DosPostEventSem(hevMLEFull);
  IniThreadEnd(hab, hmq);
}

// ---- The window's side ----------------------------------------------------------

MRESULT IniBoxFillMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM) {
  auto* pReq = static_cast<FILLREQ*>(PVOIDFROMMP(mp1));
  if (pReq == nullptr && msg != INI_MSG_VALUEEND) return MRFROMLONG(FALSE);
  ULONG code = 0;
  switch (msg) {
    case INI_MSG_LISTBEGIN: IniBoxListBegin(pReq); break;
    case INI_MSG_LISTITEM: code = IniBoxListItem(hwnd, pReq); break;
    case INI_MSG_LISTEND: code = IniBoxListEnd(pReq); break;
    case INI_MSG_VALUEBEGIN: IniBoxValueBegin(pReq); break;
    case INI_MSG_VALUECHUNK: IniBoxValueChunk(pReq); break;
    case INI_MSG_VALUEEND: code = IniBoxValueEnd(hwnd, pReq); break;
    default: return MRFROMLONG(FALSE);
  }
  if (pReq != nullptr) IniBoxAnswer(pReq);
  if (code != 0) IniErrorExit(code, INI_ROUTINE_WINDOW);
  return MRFROMLONG(TRUE);
}

// ---- Title colours ----------------------------------------------------------------

ULONG IniSetColor(ULONG ulState) {
  ULONG result = ulState;
  for (HWND title : {hwndAppTitle, hwndKeyTitle, hwndMLETitle}) {
    if (title == 0) continue;
    BOOL lit = LONGFROMMR(WinSendMsg(title, TBM_QUERYHILITE, MPVOID, MPVOID)) != 0;
    if (lit == (ulState != 0)) continue;
    ULONG answer = LONGFROMMR(WinSendMsg(title, TBM_SETHILITE, MPFROMSHORT(static_cast<USHORT>(ulState)), MPVOID));
    if (title == hwndMLETitle) result = answer;
  }
  return result;
}

void IniBoxForget() {
  IniBoxFreeDump();
  IniFree(pchAppSelect);
  IniFree(pchKeySelect);
  pchAppSelect = pchKeySelect = nullptr;
  sAppCount = sKeyCount = 0;
  sOldAppSelect = sOldKeySelect = sOldAppIndex = sOldKeyIndex = -1;
  sFillsRunning = 0;
  ulMLEClickPos = 0;
}
