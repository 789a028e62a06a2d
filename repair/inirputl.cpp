// The repair model shared by every repair kind: the types and their
// families, the reason codes, the line functions by which a worker has the
// dialog thread change the repair window, the common display and repair
// pass, and the dump lines of the request.
//
// A worker never touches the window: each line function fills a request
// on its own stack and waits until the dialog has performed it, so at most
// one request is in flight and the window always holds exactly
// sRepListCurr lines. The container keeps its own copy of every line's
// text, so an entry's text may change or go as soon as a call returns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "repair/inirep.h"

// The position in this table is the repair type number that the functions below switch on, so
// moving a line changes what it does. Type 6, for example, is the handle repair, and its partner
// in IniRepPairPartner is 8, the display of invalid handles.
PCSZ const pchRepairType[INI_REP_TYPES] = {
    "Do All WPS, PM and File Handle Repairs",
    "Do All Individual INI File Repairs",
    "Repair Both WPS and Handle Entries",
    "Display All Valid WPS and Handle Entries",
    "Display All Invalid WPS and Handle Entries",
    "Display All WPS and Handle Entries",
    "Repair Dir/File Handles",
    "Display Valid Dir/File Handles",
    "Display Invalid Dir/File Handles",
    "Display All Dir/File Handles",
    "Repair WPS Entries",
    "Display Valid WPS Entries",
    "Display Invalid WPS Entries",
    "Display All WPS Entries",
    "Delete Unused Printer Entries",
    "Destroy Objects",
    "Display Objects",
    "Remove Old PM_ProgramList Entries",
    "Restore Missing Location Entries",
    "Check Path and File Names",
    "Look For Zero Length Key Values",
};

REPREQUEST reMain = {};
PSZ pchRepLog = nullptr;
PSZ pchRepSaveFile = nullptr;
PSZ pchRepListFile = nullptr;
ULONG fRepairNew = INI_REP_NONE;
ULONG fRepairCurr = INI_REP_NONE;
ULONG fRepairCtr = INI_REP_NONE;
std::atomic<BOOL> fRepForceReset{FALSE};
std::atomic<BOOL> fRepChanged{FALSE};
std::atomic<BOOL> fRepObject{FALSE};
BOOL fHandleAsked = FALSE;
BOOL fObjectAsked = FALSE;
// Goes up in IniRepInsertRecord and down in IniRepDeleteRecord, in both after the window has
// confirmed the change, so a failed call leaves the count alone.
std::atomic<LONG> sRepListCurr{0};
HWND hwndRep = 0;
HWND hwndRepListBox = 0;
HWND hwndDisplay = 0;
BOOL fRepDialogReady = FALSE;
BOOL fRepWorking = FALSE;
ULONG idRepModeChecked = INI_REP_REPORT;

// A type listed here puts up lines but changes nothing: IniRepRunPass and IniRepWPS test it ahead
// of the repair steps, whatever mode the request carries. A new display type has to be added here,
// or a pass in a repair mode would act on its lines.
BOOL IniRepDisplayOnly(ULONG type) {
  switch (type) {
    case 3: case 4: case 5: case 7: case 8: case 9: case 11: case 12: case 13: case 16:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL IniRepFileSpecific(ULONG type) { return type == 1 || type == 19 || type == 20; }

// The relation runs both ways: 10 gives 12 and 12 gives 10. Partners draw on the same entries, as
// IniRepWPSShown does for 10 and 12, where both take the invalid ones. A type without a partner
// gives INI_REP_NONE.
ULONG IniRepPairPartner(ULONG type) {
  switch (type) {
    case 2: return 4;
    case 4: return 2;
    case 6: return 8;
    case 8: return 6;
    case 10: return 12;
    case 12: return 10;
    case 15: return 16;
    case 16: return 15;
    default: return INI_REP_NONE;
  }
}

// ---- Reasons --------------------------------------------------------------------------

LONG IniRepAutoRepair(ULONG reason) {
  // The answer becomes an entry's AutoRep. The passes leave an entry with 1 out altogether, repair
  // one with 3 unasked in the INI_REP_DO mode, and take other values up in the asking and
  // selecting modes. Reason 0 of a valid entry gives 3 as well, which is why IniRepWPS also tests
  // Val.
  switch (reason) {
    case 13: case 14: return fRepOptFlop;
    case 17: case 18: return fRepOptUnkn;
    case 19: case 20: return fRepOptInvl;
    case 21: case 22: case 28: case 29: return fRepOptNrdy;
    case 30: case 31: return fRepOptCdrom;
    case 32: case 33: return fRepOptVdisk;
    case 35: case 36: return fRepOptNwork;
    default: return 3;
  }
}

PCSZ IniRepErrorReason(ULONG reason) {
  switch (reason) {
    case 11: case 12: return "Path or File Not Found ";
    case 13: case 14: return "Is on Removable Media ";
    case 15: case 16: return "Is on a Tape Drive ";
    case 17: case 18: return "Is on an Unknown Device Type ";
    case 19: case 20: return "Is on an Invalid Device ";
    case 21: case 22: return "Is on an Access Denied Drive ";
    case 23: return "Is a Deleted File";
    case 24: return "Has a Zero Length Key Value";
    case 25: return "Is an Unknown Object";
    case 26: return "Is an Invalid Object Value";
    case 28: case 29: return "Is on Drive that is Not Ready ";
    case 30: case 31: return "Is on a CD-ROM Drive ";
    case 32: case 33: return "Is on Virtual Disk Drive ";
    case 34: return "Parent is Invalid ";
    case 35: case 36: return "Is on a Network Entry ";
    case 37: return "Is an Orphan Handle ";
    case 38: return "Is not a Valid Name ";
    case 39: return "Has an Invalid Parent ";
    case 40: return "Invalid Root NODE ";
    default: return "Reason Unknown ";
  }
}

// ---- Line functions ----------------------------------------------------------------------

ULONG IniPostRepMsg(SENDREQUEST* pRequest, ULONG msg) {
  return IniPostRequest(hwndRep, msg, pRequest, 1101, 1125, 62);
}

namespace {

// One window operation on the worker's behalf: a request with a semaphore
// of its own, sent to the repair window. 0 or the code of the failure.
ULONG IniRepSend(ULONG msg, MPARAM mp1, MPARAM mp2, ULONG* pulResult) {
  SENDREQUEST request{};
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) return 1101;
  request.hwnd = hwndRepListBox;
  request.msg = msg;
  request.mp1 = mp1;
  request.mp2 = mp2;
  ULONG code = IniPostRepMsg(&request, WM_USER + 16);
  // The first failure is the one reported: a failed close counts when the operation itself went
  // well.
  if (DosCloseEventSem(request.hev) != NO_ERROR && code == 0) code = 1101;
  if (pulResult != nullptr) *pulResult = request.result;
  return code;
}

}  // namespace

// The container's answers travel in the request's 32-bit result, which
// cannot hold a record's address; so records are fetched through a send
// to the dialog, which stores the full answer.
MRESULT IniRepAnswerQuery(MPARAM mp1) {
  // mp1 points at the REPQUERY on the stack of the worker inside IniRepQuery, so the answer is
  // written straight to where that worker reads it. The TRUE that goes back through the request
  // carries no part of it.
  auto* query = static_cast<REPQUERY*>(PVOIDFROMMP(mp1));
  query->answer = WinSendMsg(hwndRepListBox, query->msg, query->mp1, query->mp2);
  return MRFROMLONG(TRUE);
}

namespace {

// The request goes to hwndRep, and the real container message rides inside the query. If the
// semaphore cannot be created, pAnswer is left untouched, so callers preset it and look at the
// code first.
ULONG IniRepQuery(ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* pAnswer) {
  REPQUERY query{msg, mp1, mp2, nullptr};
  SENDREQUEST request{};
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) return 1101;
  request.hwnd = hwndRep;
  request.msg = INI_MSG_REPQUERY;
  request.mp1 = MPFROMP(&query);
  ULONG code = IniPostRepMsg(&request, WM_USER + 16);
  if (DosCloseEventSem(request.hev) != NO_ERROR && code == 0) code = 1101;
  *pAnswer = query.answer;
  return code;
}

}  // namespace

// Allocates a record, fills it, inserts it and counts it, and gives null after a failure. pEntry
// is kept as a bare address beside the index, so the table behind it must not move while the line
// stands.
PREPRECORD IniRepInsertRecord(PCSZ pszText, PVOID pEntry, ULONG ulLineKind, ULONG ulIndex) {
  MRESULT answer = nullptr;
  // CM_ALLOCRECORD takes the number of bytes wanted beyond the RECORDCORE, which is the room for
  // pEntry, LineKind and Index.
  ULONG code = IniRepQuery(CM_ALLOCRECORD, MPFROMLONG(sizeof(REPRECORD) - sizeof(RECORDCORE)), MPFROMSHORT(1),
                           &answer);
  auto* record = static_cast<PREPRECORD>(PVOIDFROMMR(answer));
  if (code == 0 && record == nullptr) code = 1121;
  if (code == 0) {
    record->recc.pszText = const_cast<PSZ>(pszText != nullptr ? pszText : "");
    record->pEntry = pEntry;
    record->LineKind = ulLineKind;
    record->Index = ulIndex;
    RECORDINSERT insert;
    // CMA_END is a constant passed in a pointer field; it appends the line, so the window's order
    // is the order of the calls.
    insert.pRecordOrder = reinterpret_cast<PRECORDCORE>(static_cast<uintptr_t>(CMA_END));
    insert.pRecordParent = nullptr;
    insert.zOrder = CMA_TOP;
    insert.cRecordsInsert = 1;
    insert.fInvalidateRecord = FALSE;
    ULONG result = 0;
    code = IniRepSend(CM_INSERTRECORD, MPFROMP(&record->recc), MPFROMP(&insert), &result);
    if (code == 0 && result == 0) code = 1122;
    if (code == 0) {
      ++sRepListCurr;
    } else {
      // A record that never joined the window goes back to the container.
      PRECORDCORE free[1] = {&record->recc};
      // The result is dropped so that code still names the failure that led here.
      IniRepQuery(CM_FREERECORD, MPFROMP(free), MPFROMSHORT(1), &answer);
    }
  }
  IniThreadErrorExit(code, 77);
  return code == 0 ? record : nullptr;
}

// A null record is no error, so an entry without a line can have its text changed too. The record
// holds the caller's pointer while the message is out, so pszText has to live until the call is
// back.
ULONG IniRepReplaceRecord(PSZ pszText, PREPRECORD pRecord) {
  ULONG code = 0;
  if (pRecord != nullptr) {
    pRecord->recc.pszText = pszText;
    PRECORDCORE records[1] = {&pRecord->recc};
    ULONG result = 0;
    code = IniRepSend(CM_INVALIDATERECORD, MPFROMP(records), MPFROM2SHORT(1, CMA_TEXTCHANGED), &result);
    if (code == 0 && result == FALSE) code = 1122;
  }
  IniThreadErrorExit(code, 78);
  return code;
}

// CMA_FREE gives the record's memory back as well, so the pointer is dead after success and
// callers set theirs to null. CM_REMOVERECORD answers with the number of records left; 0 is
// therefore a good answer for the last line, and -1 is the failure.
ULONG IniRepDeleteRecord(PREPRECORD pRecord) {
  ULONG code = 0;
  if (pRecord != nullptr) {
    PRECORDCORE records[1] = {&pRecord->recc};
    ULONG result = 0;
    code = IniRepSend(CM_REMOVERECORD, MPFROMP(records), MPFROM2SHORT(1, CMA_FREE), &result);
    if (code == 0 && result == static_cast<ULONG>(-1)) code = 1122;
    if (code == 0) --sRepListCurr;
  }
  IniThreadErrorExit(code, 79);
  return code;
}

ULONG IniRepRemoveEmphasis(PREPRECORD pRecord) {
  ULONG code = 0;
  if (pRecord != nullptr) {
    ULONG result = 0;
    code = IniRepSend(CM_SETRECORDEMPHASIS, MPFROMP(&pRecord->recc), MPFROM2SHORT(FALSE, CRA_SELECTED), &result);
    if (code == 0 && result == FALSE) code = 1122;
  }
  IniThreadErrorExit(code, 80);
  return code;
}

// Walks the selection by handing the record last found back as the place to go on from. With lines
// A and B selected, CMA_FIRST gives A, A gives B, and B gives null, which ends the list. The
// passes take this list once at their start, so a later change of the selection does not alter
// their choice.
ULONG IniRepQuerySelected(std::vector<PREPRECORD>& selected) {
  selected.clear();
  MRESULT answer = nullptr;
  PVOID after = reinterpret_cast<PVOID>(static_cast<uintptr_t>(CMA_FIRST));
  ULONG code = 0;
  for (;;) {
    code = IniRepQuery(CM_QUERYRECORDEMPHASIS, MPFROMP(after), MPFROMSHORT(CRA_SELECTED), &answer);
    if (code != 0) break;
    PVOID record = PVOIDFROMMR(answer);
    if (record == nullptr) break;
    // -1 is the container's error answer and must be caught before it is stored as a record.
    if (reinterpret_cast<intptr_t>(record) == -1) {
      code = 1122;
      break;
    }
    selected.push_back(static_cast<PREPRECORD>(record));
    after = record;
  }
  IniThreadErrorExit(code, 80);
  return code;
}

// Gives the answer to the question, or 0 when it could not be put; callers must treat 0 as a
// failure and not as No. Here msg carries ulKind and mp1 the text, and WM_USER + 27 sets this
// apart from the container operations under WM_USER + 16.
ULONG IniRepAsk(PCSZ pszText, ULONG ulKind) {
  SENDREQUEST request{};
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) {
    IniThreadErrorExit(1101, 62);
    return 0;
  }
  request.msg = ulKind;
  request.mp1 = MPFROMP(const_cast<PSZ>(pszText));
  ULONG code = IniPostRepMsg(&request, WM_USER + 27);
  if (DosCloseEventSem(request.hev) != NO_ERROR && code == 0) {
    code = 1101;
    IniThreadErrorExit(code, 62);
  }
  return code == 0 ? request.result : 0;
}

// ---- Selections on the dialog thread ------------------------------------------------------

ULONG IniRepSelectRecords(PREPRECORD pRecord) {
  // A line whose table was reset stands as text only.
  if (pRecord != nullptr && pRecord->pEntry != nullptr) {
    if (pRecord->LineKind == INI_REP_HANDLES) IniRepSelectHandles(pRecord);
    if (pRecord->LineKind == INI_REP_WPS) IniRepSelectWPSs(pRecord);
  }
  IniErrorExit(0, 113);
  return 0;
}

ULONG IniRepDeselectRecord(PREPRECORD pRecord) {
  if (pRecord != nullptr && pRecord->pEntry != nullptr) {
    if (pRecord->LineKind == INI_REP_HANDLES) IniRepDeselectHandle(pRecord);
    if (pRecord->LineKind == INI_REP_WPS) IniRepDeselectWPS(pRecord);
  }
  IniErrorExit(0, 112);
  return 0;
}

// ---- The dump -------------------------------------------------------------------------------

namespace {
PCSZ YesNo(ULONG flag) { return flag == 1 ? "Yes" : "No"; }
}  // namespace

// pszBuffer needs room for 360 bytes. The request has two lines, 0 and 1; another seq leaves the
// buffer as it was.
void IniRepDumpGen(PSZ pszBuffer, LONG seq) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360, "GenRep Type=%d Repair=%u hiniSave=%X LoadNeeded=%s OnlySel=%s",
                  static_cast<int>(reMain.Type), static_cast<unsigned>(reMain.Repair),
                  static_cast<unsigned>(reMain.hiniSave), YesNo(reMain.LoadNeeded), YesNo(reMain.OnlySel));
  } else if (seq == 1) {
    std::snprintf(pszBuffer, 360,
                  "GenRep hwndRep=%X hwndDisp=%X RepCur=%s RepNew=%s RepCtr=%s HanAsked=%s ObjAsked=%s",
                  static_cast<unsigned>(hwndRep), static_cast<unsigned>(hwndDisplay), YesNo(fRepairCurr),
                  YesNo(fRepairNew), YesNo(fRepairCtr), YesNo(fHandleAsked), YesNo(fObjectAsked));
  }
}

// ---- The common pass ------------------------------------------------------------------------

ULONG IniRepRunPass(REPREQUEST* pRequest, const REPPASS& pass) {
  // One pass over a kind's entries, in one of two forms. With LoadNeeded it builds and inserts
  // lines and may repair an entry in the same round; without it the lines already stand and it
  // walks them. The kind supplies fields, text, filter and repair through pass, and f holds
  // addresses, so writes through it land in the kind's own entry.
  ULONG code = 0;
  BOOL fStopAsking = FALSE;
  BOOL fWalk = !pRequest->LoadNeeded;
  // The selection matters only where the lines stand and the mode takes
  // the selected ones.
  std::vector<PREPRECORD> selected;
  BOOL fBySelection = fWalk && (pRequest->Type == static_cast<LONG>(INI_REP_SELECTED) || pRequest->OnlySel);
  // A report over standing lines ends here for a kind that sets fEndInReport, before its deleted
  // entries lose their lines.
  if (fWalk && pRequest->Type == static_cast<LONG>(INI_REP_REPORT) && pass.fEndInReport) return 0;
  if (fBySelection) code = IniRepQuerySelected(selected);
  BOOL fRepairs = pRequest->Type != static_cast<LONG>(INI_REP_REPORT) && !IniRepDisplayOnly(pRequest->Repair);
  for (ULONG index = 0; code == 0 && index < pass.ulCount; ++index) {
    REPFIELDS f = pass.pfnFields(pass.pContext, index);
    // A repaired entry keeps its line, with the done text, until a later pass comes by and takes
    // it away here.
    if (*f.pDel == 1) {
      if (*f.pprrRep != nullptr) {
        code = IniRepDeleteRecord(*f.pprrRep);
        *f.pprrRep = nullptr;
      }
      continue;
    }
    // This stands before the display part, so an entry with AutoRep 1 gets no line either.
    if (*f.pAutoRep == 1) continue;
    if (!fWalk) {
      if (pass.pfnShown != nullptr && !pass.pfnShown(pass.pContext, index, pRequest->Repair)) continue;
      PSZ text = pass.pfnText(pass.pContext, index);
      if (text == nullptr) {
        code = 1;
        break;
      }
      IniFree(*f.ppTxt);
      *f.ppTxt = text;
      *f.pprrRep = IniRepInsertRecord(text, f.pEntry, pass.ulKind, index);
      if (*f.pprrRep == nullptr) {
        code = 1;
        break;
      }
    } else {
      if (pRequest->Type == static_cast<LONG>(INI_REP_REPORT)) continue;
      // Without a line the entry is not on view, so it is not repaired.
      if (*f.pprrRep == nullptr) continue;
      if (fBySelection && std::find(selected.begin(), selected.end(), *f.pprrRep) == selected.end()) continue;
    }
    if (!fRepairs) continue;
    if (pRequest->Type == static_cast<LONG>(INI_REP_DO) && *f.pAutoRep != 3) continue;
    if (pRequest->Type == static_cast<LONG>(INI_REP_ASK)) {
      // After Cancel the loop runs on without questions, so in a loading pass the remaining lines
      // still appear.
      if (fStopAsking) continue;
      std::string question = std::string(*f.ppTxt != nullptr ? *f.ppTxt : "") + "\n\nDo you want it Repaired?";
      ULONG answer = IniRepAsk(question.c_str(), 2);
      if (answer == 0) {
        code = 1;
        break;
      }
      if (answer == MBID_CANCEL) fStopAsking = TRUE;
      if (answer != MBID_YES) continue;
    }
    *f.pDel = 1;
    // Del is already 1 while pfnRepair runs. INI_REP_NOT_DONE takes it back and goes on with the
    // next entry; INI_REP_END_PASS takes it back and ends the pass as a success.
    code = pass.pfnRepair(pass.pContext, index, pRequest);
    if (code == INI_REP_NOT_DONE || code == INI_REP_END_PASS) {
      *f.pDel = 0;
      if (code == INI_REP_NOT_DONE) {
        code = 0;
        continue;
      }
      code = 0;
      break;
    }
    if (code != 0) break;
    fRepChanged = TRUE;
    std::string done = std::string(*f.ppTxt != nullptr ? *f.ppTxt : "") + pass.pszDone;
    PSZ text = IniStrDup(done.c_str(), 1104);
    if (text == nullptr) {
      code = 1;
      break;
    }
    // The line takes its copy of the new text before the old one goes.
    code = IniRepReplaceRecord(text, *f.pprrRep);
    IniFree(*f.ppTxt);
    *f.ppTxt = text;
  }
  IniThreadErrorExit(code, pass.ulRoutine);
  return code;
}

// ---- The kinds ------------------------------------------------------------------------------

namespace {
// These wrappers give the fills one signature for the table below. The handle fill is the one that
// looks at fJudge; the others ignore it.
ULONG IniRepFillHandlesFor(BOOL fJudge) { return IniRepFillHandles(fJudge ? 1 : 0, nullptr); }
ULONG IniRepFillNamesFor(BOOL) { return IniRepFillNames(); }
ULONG IniRepFillObjectsFor(BOOL) { return IniRepFillObjects(); }
ULONG IniRepFillWPSFor(BOOL) { return IniRepFillWPS(); }
ULONG IniRepFillZeroLenFor(BOOL) { return IniRepFillZeroLen(); }
ULONG IniRepFillPMProgFor(BOOL) { return IniRepFillPMProg(); }
ULONG IniRepFillPrinterFor(BOOL) { return IniRepFillPrinter(); }
}  // namespace

// Indexed by the kind constants, so the rows must stay in their order. The empty first row holds
// null functions and must not be called through; the object row alone fills the fifth field, with
// IniRepLocation.
REPKIND rkRepKinds[INI_REP_KINDS] = {
    {"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Dir/File Handle", IniRepFillHandlesFor, IniRepHaveHandles, IniRepHandles, nullptr, IniRepClearHandles,
     IniRepResetHandles},
    {"Path and File Name", IniRepFillNamesFor, IniRepHaveNames, IniRepNames, nullptr, IniRepClearNames,
     IniRepResetNames},
    {"Object", IniRepFillObjectsFor, IniRepHaveObjects, IniRepObjects, IniRepLocation, IniRepClearObjects,
     IniRepResetObjects},
    {"WPS Entry", IniRepFillWPSFor, IniRepHaveWPS, IniRepWPS, nullptr, IniRepClearWPS, IniRepResetWPS},
    {"Zero Length Key Value", IniRepFillZeroLenFor, IniRepHaveZeroLen, IniRepZeroLen, nullptr, IniRepClearZeroLen,
     IniRepResetZeroLen},
    {"Old PM_ProgramList", IniRepFillPMProgFor, IniRepHavePMProg, IniRepPMProg, nullptr, IniRepClearPMProg,
     IniRepResetPMProg},
    {"Printer", IniRepFillPrinterFor, IniRepHavePrinter, IniRepPrinter, nullptr, IniRepClearPrinter,
     IniRepResetPrinter},
};

void IniRepResetAll() {
  // The order of the dialog's closing: handles, objects, WPS entries,
  // path names, zero-length values, program lists, printers.
  for (ULONG kind : {INI_REP_HANDLES, INI_REP_OBJECTS, INI_REP_WPS, INI_REP_NAMES, INI_REP_ZEROLEN, INI_REP_PMPROG,
                     INI_REP_PRINTER}) {
    rkRepKinds[kind].pfnReset();
  }
}
