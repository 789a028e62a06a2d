// The EA worker: walks the names of the request's scope and carries out
// its function on each, asks the window thread for every question, notice
// and dialog, and at its end closes the EA files, opens the shown file
// again and hands the results to the main window.
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inidisp.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"

namespace {

// Carries out one EA request on a thread of its own. The thread picks the walk from the function:
// Join and Update bring stored attributes back onto names, the others go over the source, and
// Compare then goes over the target too. The steps share a Walk, whose single request block and
// semaphore serve all messages to the window thread, so its fields must be filled again before
// each post. A failure travels up as a code, while a user's cancel sets walk.stopped and returns
// 0. Whatever the outcome, a fixed closing sequence then closes files, reopens the shown one and
// passes on the results.
constexpr ULONG RTN_WORKER = 34;
constexpr ULONG RTN_LOGEA = 35;

constexpr ULONG ERR_SEM = 1309;
constexpr ULONG ERR_POST = 1325;
constexpr ULONG ERR_SHARING = 1324;
constexpr ULONG ERR_DELETE = 1315;
constexpr ULONG ERR_PATH = 1346;

constexpr ULONG MSG_BOX = WM_USER + 27;
constexpr ULONG MSG_CLOSE = WM_USER + 29;
constexpr ULONG MSG_LOADTEST = WM_USER + 31;
constexpr ULONG MSG_RUNTEST = WM_USER + 33;

constexpr ULONG ANSWER_YES = 6;
constexpr ULONG ANSWER_NO = 7;
constexpr ULONG ANSWER_CANCEL = 2;

// The walk's state beside the request.
struct Walk {
  EAT* peat = nullptr;
  SENDREQUEST request{};
  // Stays 0 until the first name to be listed makes the window thread load the dialog.
  HWND hwndTest = 0;
  ULONG sent = 0;      // names sent to the test dialog
  ULONG written = 0;   // names written into the first EA file
  bool stopped = false;  // the walk ended early without a failure
};

ULONG IniEAAsk(Walk& walk, ULONG kind, const std::string& text, ULONG* pAnswer) {
  walk.request.hwnd = 0;
  walk.request.msg = kind;
  walk.request.mp1 = MPFROMP(const_cast<char*>(text.c_str()));
  walk.request.mp2 = MPVOID;
  // Cleared so that an old answer in the shared block cannot pass for a new one. Every posting
  // failure is returned as 1.
  walk.request.result = 0;
  ULONG code = IniPostEAMsg(&walk.request, MSG_BOX);
  *pAnswer = walk.request.result;
  return code == 0 ? 0 : 1;
}

// The progress box shows the name; the window thread sets the text while
// the worker waits, so the walker may free the name afterwards.
ULONG IniEAShowName(Walk& walk) {
  // Having no progress box or no name is not an error, so callers need not check first.
  if (walk.peat->hwndProgress == 0 || walk.peat->Current == nullptr) return 0;
  walk.request.hwnd = walk.peat->hwndProgress;
  walk.request.msg = INI_MSG_PROGRESS_LEFT;
  walk.request.mp1 = MPFROMP(walk.peat->Current);
  walk.request.mp2 = MPVOID;
  return IniPostListboxMsg(&walk.request) == 0 ? 0 : 1;
}

ULONG IniEACloseProgress(Walk& walk) {
  walk.request.mp1 = MPFROMHWND(walk.peat->hwndProgress);
  walk.request.mp2 = MPVOID;
  // The handle is cleared before the post, so later names skip the box and the closing sequence
  // does not try to close it a second time.
  walk.peat->hwndProgress = 0;
  return IniPostEAMsg(&walk.request, MSG_CLOSE) == 0 ? 0 : 1;
}

// Reads the current name's attributes, asking after a sharing error. 0 read,
// 1 skip this name (*pSkip), or a code; *pCancel ends the function quietly.
ULONG IniEARead(Walk& walk, bool* pSkip, bool* pCancel) {
  *pSkip = *pCancel = false;
  for (;;) {
    ULONG rc = IniEAGetEA(walk.peat);
    if (IniEALog("Return from EA Get = %lu", static_cast<unsigned long>(rc)) != 0) return 1;
    if (IniEALogEA(walk.peat->Holds, TRUE) != 0) return 1;
    if (rc != ERR_SHARING) return rc;
    // Whatever the failed read gathered is dropped before the question, so a retry, a skip or a
    // cancel starts from an empty list.
    IniEAFreeHoldEA(walk.peat);
    ULONG answer = IniEAShareError(&walk.request, walk.peat->Current, 2);
    if (answer == ANSWER_YES) continue;
    if (answer == ANSWER_NO) {
      *pSkip = true;
      return 0;
    }
    *pCancel = true;
    return 0;
  }
}

ULONG IniEAValidate(Walk& walk) {
  ULONG rc = 0;
  // Stops at the first attribute whose check returns a code. The list is then logged without the
  // raw values, which IniEARead has already logged.
  for (HoldFEA* p = walk.peat->Holds; p != nullptr && rc == 0; p = p->Next) rc = IniEAValidateEA(p);
  if (IniEALog("Return from EA Validate = %lu", static_cast<unsigned long>(rc)) != 0) return 1;
  if (IniEALogEA(walk.peat->Holds, FALSE) != 0) return 1;
  return rc;
}

// Opens EA file 1 (and 2) before the first name is written: an existing
// file that is replaced goes first, then each file gets its control record.
ULONG IniEAOpenFiles(Walk& walk) {
  EAT* peat = walk.peat;
  // Called for each name to be written, but an open first file means the work is done.
  if (peat->hiniEA1 != 0) return 0;
  // The old file is deleted only now, when a name has been read and is about to be written. A walk
  // that finds no names leaves it on disk.
  if (pchEAReplace != nullptr) {
    APIRET rc = DosDelete(pchEAReplace);
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND) {
      aprDosErr = rc;
      return ERR_DELETE;
    }
    IniFree(pchEAReplace);
    pchEAReplace = nullptr;
  }
  fEANewFile = TRUE;
  peat->hiniEA1 = IniEAOpenPrf(peat->EAFile1, TRUE);
  if (peat->hiniEA1 == 0) return 1;
  ULONG rc = IniEAAddControl(peat->hiniEA1, peat->Scope, peat->Source);
  if (rc != 0) return rc;
  if (peat->EAFile2 != nullptr && peat->hiniEA2 == 0) {
    fEANewFile = TRUE;
    peat->hiniEA2 = IniEAOpenPrf(peat->EAFile2, TRUE);
    if (peat->hiniEA2 == 0) return 1;
    // Only Compare writes a control record for the target here; another function with a second
    // file just gets it opened.
    if (peat->Function == EA_FUNC_COMPARE && peat->Target != nullptr) {
      rc = IniEAAddControl(peat->hiniEA2, peat->Scope, peat->Target);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

// Deletes every attribute of the current name.
ULONG IniEADeleteAll(Walk& walk) {
  EAT* peat = walk.peat;
  // The name's own list is set aside, because the delete call needs Holds empty and adds records
  // of its own. It is put back at the end, so the caller can still free it.
  HoldFEA* kept = peat->Holds;
  ULONG rc = 0;
  for (;;) {
    peat->Holds = nullptr;
    rc = IniEAAddToFile(peat, 3);
    IniEAFreeHoldEA(peat);  // the deletion records it appended
    if (rc != ERR_SHARING) break;
    ULONG answer = IniEAShareError(&walk.request, peat->Current, 3);
    if (answer == ANSWER_YES) continue;
    // Skip and cancel both return 0 and leave the attributes in place; cancel also ends the walk.
    if (answer == ANSWER_CANCEL) walk.stopped = true;
    rc = 0;
    break;
  }
  peat->Holds = kept;
  return rc;
}

// Copy and Move: the name's attributes onto its counterpart on the target.
// *pCopied when they were set there.
ULONG IniEACopyOne(Walk& walk, bool* pCopied) {
  EAT* peat = walk.peat;
  *pCopied = false;
  ULONG rc = IniEAFindMatch(peat, TRUE);
  // Code 1336 and a missing match are treated alike: the user is asked whether to go on. Yes moves
  // to the next name, and any other answer stops the walk.
  if (rc == 1336 || (rc == 0 && peat->Matched == nullptr)) {
    std::string text = std::string("No Match for \n") + (peat->Current != nullptr ? peat->Current : "") +
                       "\n was Found on the Target";
    std::string withTarget = text + "\n" + (peat->Target != nullptr ? peat->Target : "");
    // The target is named only if the text stays under 440 characters: at 430 it is included, at
    // 450 the shorter text is used.
    if (withTarget.size() < 440) text = withTarget;
    text += "\nDo You Want to Continue?";
    ULONG answer = 0;
    if (IniEAAsk(walk, 1, text, &answer) != 0) return 1;
    if (answer != ANSWER_YES) walk.stopped = true;
    return 0;
  }
  if (rc != 0) return rc;
  for (;;) {
    rc = IniEAAddToFile(peat, 4);
    if (rc != ERR_SHARING) break;
    ULONG answer = IniEAShareError(&walk.request, peat->Matched, 1);
    if (answer == ANSWER_YES) continue;
    if (answer == ANSWER_CANCEL) walk.stopped = true;
    // *pCopied is still false here, as it is after a missing match, and that keeps Move from
    // deleting source attributes that were not copied.
    return 0;
  }
  if (rc == 0) *pCopied = true;
  return rc;
}

ULONG IniEATestName(Walk& walk) {
  EAT* peat = walk.peat;
  // With this option on, names without attributes are left out, and they do not cause the dialog
  // to be loaded either.
  if (fEAFileNo && peat->Holds == nullptr) return 0;
  if (walk.hwndTest == 0) {
    // The progress box is closed before the test dialog is loaded. The new dialog's handle comes
    // back in mp1, and 0 counts as a failure.
    if (peat->hwndProgress != 0 && IniEACloseProgress(walk) != 0) return 1;
    walk.request.mp1 = MPVOID;
    walk.request.mp2 = MPVOID;
    walk.request.result = 0;
    if (IniPostEAMsg(&walk.request, MSG_LOADTEST) != 0) return 1;
    walk.hwndTest = HWNDFROMMP(walk.request.mp1);
    if (walk.hwndTest == 0) return 1;
  }
  walk.request.hwnd = walk.hwndTest;
  walk.request.mp1 = MPFROMHWND(walk.hwndTest);
  walk.request.mp2 = MPFROMP(peat);
  if (IniPostEAMsg(&walk.request, INI_MSG_EATEST_NAME) != 0) return 1;
  ++walk.sent;
  return 0;
}

// Where a walk stands after its next name: no more names or stopped, the
// user skipped the name, or a name whose EAs are read and checked.
enum class WalkStep { End, Skip, Name };

// The next name of side 1 (the source) or 2 (the target): logged, shown,
// its EAs read and checked. 0 with the step, or the failure's code.
ULONG IniEAWalkNext(Walk& walk, BOOL first, ULONG side, WalkStep* pStep) {
  EAT* peat = walk.peat;
  *pStep = WalkStep::End;
  LONG next = IniEAGetNextName(first, side, peat);
  if (next == 0) return 0;
  PCSZ root = side == 1 ? peat->Source : peat->Target;
  // A result of 1 is a name and 0 the end of the names. Of the rest, -1 becomes the general
  // failure 1 and others pass through as codes, with the root path as error text if none is set.
  if (next != 1) {
    if (pchErrorText == nullptr && root != nullptr) pchErrorText = IniStrDup(root, 0);
    return next == -1 ? 1 : static_cast<ULONG>(next);
  }
  // Esc is looked at between names, so the name in hand is finished before the walk stops.
  if (fESCHit) {
    walk.stopped = true;
    return 0;
  }
  if (IniEALog("%s Name - %s", side == 1 ? "Source" : "Target", peat->Current) != 0 || IniEAShowName(walk) != 0) {
    return 1;
  }
  bool skip = false, cancel = false;
  ULONG rc = IniEARead(walk, &skip, &cancel);
  if (rc != 0) return rc;
  if (cancel) {
    walk.stopped = true;
    return 0;
  }
  if (skip) {
    *pStep = WalkStep::Skip;
    return 0;
  }
  rc = IniEAValidate(walk);
  // The step becomes Name only after a clean check; a failed one returns its code with the step
  // still at End.
  if (rc == 0) *pStep = WalkStep::Name;
  return rc;
}

// The source walk of every function but Join and Update.
ULONG IniEASourceWalk(Walk& walk) {
  EAT* peat = walk.peat;
  const ULONG f = peat->Function;
  for (BOOL first = TRUE;; first = FALSE) {
    WalkStep step = WalkStep::End;
    ULONG rc = IniEAWalkNext(walk, first, 1, &step);
    if (rc != 0 || step == WalkStep::End) return rc;
    if (step == WalkStep::Skip) continue;
    bool copied = true;
    switch (f) {
      case EA_FUNC_VIEW:
      case EA_FUNC_SAVE:
      case EA_FUNC_SPLIT:
      case EA_FUNC_COMPARE:
      case EA_FUNC_COMPSAVE:
        // Such a name is passed over before IniEAOpenFiles, so if no name has attributes, no file
        // is made and written stays 0.
        if (f == EA_FUNC_VIEW && fEAFileNo && peat->Holds == nullptr) break;
        rc = IniEAOpenFiles(walk);
        if (rc == 0) rc = IniEAAddToIni(peat, 1);
        if (rc == 0) ++walk.written;
        break;
      case EA_FUNC_COPY:
      case EA_FUNC_MOVE:
        rc = IniEACopyOne(walk, &copied);
        break;
      case EA_FUNC_TEST:
        rc = IniEATestName(walk);
        break;
      default:
        // Delete has nothing to do in the switch; its work is the step below.
        break;
    }
    if (rc != 0) return rc;
    if (walk.stopped) return 0;
    // Deleting comes last on purpose: Split has by now written the attributes to the EA file and
    // Move has set them on the target. A failure or a stop before this point returns first and
    // leaves the source's attributes alone.
    if ((f == EA_FUNC_MOVE && copied) || f == EA_FUNC_SPLIT || f == EA_FUNC_DELETE) {
      rc = IniEADeleteAll(walk);
      if (rc != 0) return rc;
      if (walk.stopped) return 0;
    }
    // Frees the list before the next name. On an early return it stays with the request, and
    // IniEAFreeRequest frees it if the request is released.
    IniEAFreeHoldEA(peat);
  }
}

// Compare's second walk, over the target.
ULONG IniEATargetWalk(Walk& walk) {
  EAT* peat = walk.peat;
  for (BOOL first = TRUE;; first = FALSE) {
    WalkStep step = WalkStep::End;
    ULONG rc = IniEAWalkNext(walk, first, 2, &step);
    if (rc != 0 || step == WalkStep::End) return rc;
    if (step == WalkStep::Skip) continue;
    // The target's file is opened with the source's, at its first name;
    // a walk of the source without names opens both here.
    rc = IniEAOpenFiles(walk);
    if (rc == 0 && peat->hiniEA2 != 0) rc = IniEAAddToIni(peat, 2);
    if (rc != 0) return rc;
    IniEAFreeHoldEA(peat);
  }
}

// Join and Update: the attributes stored in the EA file back onto the names.
ULONG IniEAJoinWalk(Walk& walk) {
  EAT* peat = walk.peat;
  for (BOOL first = TRUE;; first = FALSE) {
    LONG next = IniEAGetNextName(first, 1, peat);
    if (next == 0) return 0;
    if (next != 1) {
      if (pchErrorText == nullptr && peat->Source != nullptr) pchErrorText = IniStrDup(peat->Source, 0);
      return next == -1 ? 1 : static_cast<ULONG>(next);
    }
    if (fESCHit) {
      walk.stopped = true;
      return 0;
    }
    if (IniEALog("Join/Update Name - %s", peat->Current) != 0 || IniEAShowName(walk) != 0) return 1;
    ULONG rc = 0;
    // Join looks up the counterpart of the name before it reads the stored attributes; Update
    // reads them for the name directly.
    if (peat->Function == EA_FUNC_JOIN) {
      rc = IniEAFindMatch(peat, FALSE);
      if (rc != 0) return rc;
      rc = IniEAGetFromIni(peat, peat->hiniEA1, 4);
    } else {
      rc = IniEAGetFromIni(peat, peat->hiniEA1, 3);
    }
    if (rc != 0) {
      if (IniEALog("Return from INI Get = %lu", static_cast<unsigned long>(rc)) != 0) return 1;
      if (IniEALogEA(peat->Holds, TRUE) != 0) return 1;
    }
    // Here 1 is not a failure: it means attributes were fetched and are to be set. 0 passes on to
    // the next name, and any other value ends the walk.
    if (rc == 1) {
      for (;;) {
        ULONG set = IniEAAddToFile(peat, 3);
        if (set == 0) break;
        // In Update a name whose path is not found brings a notice and the walk goes on. In Join
        // the same code ends the function.
        if (set == ERR_PATH && peat->Function == EA_FUNC_UPDATE) {
          ULONG answer = 0;
          if (IniEAAsk(walk, 0, std::string("EA not Updated, Could not Find - ") + peat->Current, &answer) != 0)
            return 1;
          break;
        }
        if (set != ERR_SHARING) return set;
        ULONG answer = IniEAShareError(&walk.request, peat->Current, 1);
        if (answer == ANSWER_YES) continue;
        if (answer == ANSWER_CANCEL) {
          walk.stopped = true;
          return 0;
        }
        break;
      }
    } else if (rc != 0) {
      return rc;
    }
    IniEAFreeHoldEA(peat);
  }
}

void IniEAFreeRequest(EAT* peat) {
  // The list is freed first because it is reached through the request. The EA files are not closed
  // here, so their handles must be dealt with beforehand.
  IniEAFreeHoldEA(peat);
  for (PSZ psz : {peat->Source, peat->Target, peat->EAFile1, peat->EAFile2, peat->Current, peat->Matched}) IniFree(psz);
  IniFree(peat);
}

}  // namespace

ULONG IniEAShareError(SENDREQUEST* pRequest, PCSZ pszName, ULONG ulAction) {
  // With this default set, sharing errors bring no question: the name is skipped, as if the user
  // had answered No.
  if (fEADefShare) return ANSWER_NO;
  PCSZ word = ulAction == 1 ? "Writing" : ulAction == 2 ? "Getting" : "Deleting";
  std::string text = std::string(pszName != nullptr ? pszName : "") + "\nSharing Error " + word +
                     " EAs\nDo you want to retry?";
  pRequest->hwnd = 0;
  pRequest->msg = 2;
  pRequest->mp1 = MPFROMP(text.data());
  pRequest->mp2 = MPVOID;
  // Preset to cancel, so a question that gets no answer ends the function instead of retrying
  // forever.
  pRequest->result = ANSWER_CANCEL;
  if (IniPostEAMsg(pRequest, MSG_BOX) != 0) return ANSWER_CANCEL;
  return pRequest->result;
}

ULONG IniEALogEA(const HoldFEA* phfea, BOOL fValues) {
  if (pfEALog == nullptr) return 0;
  ULONG code = 0;
  int sequence = 0;
  char text[400];
  // Writes the text buffer unless an earlier write failed; the first failure sticks and ends the
  // loops.
  auto line = [&code, &text]() {
    if (code == 0 && IniLogLine(text, pfEALog) != 0) code = 1;
  };
  for (const HoldFEA* p = phfea; p != nullptr && code == 0; p = p->Next, ++sequence) {
    std::snprintf(text, sizeof text, "Logging EA Hold Structure - Sequence = %d", sequence);
    line();
    std::snprintf(text, sizeof text, "EA Name is %s", p->Name != nullptr ? p->Name : "NULL");
    line();
    std::snprintf(text, sizeof text, "Loc=%p NameLen=%u Flag=%u ValueLen=%u Type=%lu Valid=%s ValidVal=%lu",
                  static_cast<const void*>(p), p->NameLen, p->Flag, p->ValueLen, static_cast<unsigned long>(p->MyType),
                  p->ValidVal == 1 ? "Yes" : "No", static_cast<unsigned long>(p->ValidVal));
    line();
    if (fValues && code == 0 && IniHexDump("EA Value", p->Value, p->ValueLen, pfEALog) != 0) code = 1;
    int node = 0;
    // The loop header moves only the counter, while the body moves e. With a node A that has a
    // child B and a next sibling C, the order is A, B, then up to A and on to C. A null parent
    // ends the climb.
    for (const EDC* e = p->Decode; e != nullptr && code == 0; ++node) {
      std::snprintf(text, sizeof text, "Logging Decode Structure - Sequence = %d", node);
      line();
      std::snprintf(text, sizeof text,
                    "Loc=%p Type=%u MyType=%lu Valid=%s ValidVal=%lu ValueLen=%u NumEntry=%d CodePage=%u",
                    static_cast<const void*>(e), e->Type, static_cast<unsigned long>(e->MyType),
                    e->ValidVal == 1 ? "Yes" : "No", static_cast<unsigned long>(e->ValidVal), e->ValueLen,
                    e->NumEntry, e->CodePage);
      line();
      std::snprintf(text, sizeof text, "Next=%p Child=%p Parent=%p ", static_cast<const void*>(e->Next),
                    static_cast<const void*>(e->Child), static_cast<const void*>(e->Parent));
      line();
      if (code == 0 && IniHexDump("EA Value", e->Value, e->ValueLen, pfEALog) != 0) code = 1;
      // Pre-order: first child, else next sibling, else the next sibling
      // of the nearest ancestor that has one.
      if (e->Child != nullptr) {
        e = e->Child;
      } else {
        while (e != nullptr && e->Next == nullptr) e = e->Parent;
        if (e != nullptr) e = e->Next;
      }
    }
  }
  return IniErrorExit(code, RTN_LOGEA);
}

void IniEAFuncThread(ULONG) {
  Walk walk;
  walk.peat = peatRoot;
  EAT* peat = walk.peat;
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0 && DosCreateEventSem(nullptr, &walk.request.hev, 0, TRUE) != NO_ERROR) {
    walk.request.hev = 0;
    code = ERR_SEM;
  }
  if (peat == nullptr && code == 0) code = 1;
  // Clears an Esc from an earlier run, which would stop this walk at its first name.
  fESCHit = FALSE;
  if (code == 0) {
    switch (peat->Function) {
      case EA_FUNC_JOIN:
      case EA_FUNC_UPDATE: code = IniEAJoinWalk(walk); break;
      default:
        code = IniEASourceWalk(walk);
        // The target is walked only after a complete source walk, not after a cancel or a failure.
        if (code == 0 && !walk.stopped && peat->Function == EA_FUNC_COMPARE) code = IniEATargetWalk(walk);
        break;
    }
  }
  IniEAFreeDirTree();

  // The end, always in this order.
  if (code != 0 && code != 1 && pchErrorText == nullptr && peat != nullptr && peat->Current != nullptr)
    pchErrorText = IniStrDup(peat->Current, 0);
  if (code != 0) IniThreadErrorExit(code, RTN_WORKER);
  // Remembers what was just reported, so the last call does not report it twice. A walk that
  // failed with 1324 passes 1 at the end, while a good walk whose later post failed passes 1325.
  const ULONG reported = code;
  // Keeps the first failure: a later one counts only while code is still 0, and the remaining
  // closing steps run anyway.
  auto later = [&code](ULONG failed) {
    if (failed != 0 && code == 0) code = failed;
  };
  if (peat != nullptr && peat->hwndProgress != 0 && walk.request.hev != 0) later(IniEACloseProgress(walk));
  if (pfEALog != nullptr) {
    std::fclose(pfEALog);
    pfEALog = nullptr;
  }
  if (peat != nullptr) {
    fEANewFile = TRUE;
    if (peat->hiniEA2 != 0 && IniEAClosePrf(peat->hiniEA2, peat->EAFile2) != 0) later(1);
    fEANewFile = TRUE;
    if (peat->hiniEA1 != 0 && IniEAClosePrf(peat->hiniEA1, peat->EAFile1) != 0) later(1);
    peat->hiniEA1 = peat->hiniEA2 = 0;
  }
  // Still set if no name was written; only the name is freed and the file itself stays.
  IniFree(pchEAReplace);
  pchEAReplace = nullptr;
  // A window name without an open handle means the shown file is closed at this point, so it is
  // opened again before any results are handed over.
  if (hiniCurrent == 0 && pchCurrentWindow != nullptr) {
    fEANewFile = fEACurrentFile;
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEACurrentFile);
    if (hiniCurrent == 0) later(1);
  }
  fEANewFile = fEACurrentFile;
  ULONG answer = 0;
  // Records whether all went well before the hand-over, because the steps below may still change
  // code.
  bool ok = code == 0;
  if (peat != nullptr && peat->Function == EA_FUNC_TEST && walk.request.hev != 0) {
    // If names were sent, the dialog is run after a good walk and closed after a failed one. A
    // dialog that was loaded but received no name is closed too.
    if (walk.sent > 0) {
      walk.request.hwnd = walk.hwndTest;
      if (ok) {
        later(IniPostEAMsg(&walk.request, MSG_RUNTEST) == 0 ? 0 : 1);
      } else {
        walk.request.mp1 = MPFROMHWND(walk.hwndTest);
        later(IniPostEAMsg(&walk.request, MSG_CLOSE) == 0 ? 0 : 1);
      }
    } else if (walk.hwndTest != 0) {
      walk.request.mp1 = MPFROMHWND(walk.hwndTest);
      later(IniPostEAMsg(&walk.request, MSG_CLOSE) == 0 ? 0 : 1);
    } else if (ok) {
      later(IniEAAsk(walk, 0, "There are no EAs to Test", &answer));
    }
  }
  if (ok && code == 0 && peat != nullptr && peat->Function == EA_FUNC_VIEW) {
    if (walk.written == 0) {
      later(IniEAAsk(walk, 0, "There are no EAs to Edit", &answer));
    } else {
      IniFree(pchStartFile);
      pchStartFile = IniStrDup(peat->EAFile1, 0);
      // The EA file becomes the next file to open and is marked temporary unless the user chose to
      // keep such files.
      fTempFile = fEAKeepTemp ? FALSE : TRUE;
      if (hwndMain != 0 && hwndMain != 1) {
        fToolsSpecial = FALSE;
        hwndToolsInitial = 0;
        sToolsMode = 0;
        ulToolsRoutine = 0;
        if (!WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(60), MPFROM2SHORT(CMDSRC_OTHER, FALSE))) later(ERR_POST);
      }
    }
  }
  if (ok && code == 0 && peat != nullptr && !walk.stopped &&
      (peat->Function == EA_FUNC_COMPARE || peat->Function == EA_FUNC_COMPSAVE)) {
    if (fToolsSpecial) {
      hwndToolsInitial = 0;
      sToolsMode = 1;
      ulToolsRoutine = 0;
    }
    ULONG msg = peat->Function == EA_FUNC_COMPARE ? WM_USER + 30 : WM_USER + 35;
    // The object window receives the result if the tools flag is set and that window exists;
    // otherwise the main window does.
    HWND receiver = fToolsSpecial && hwndObject != 0 ? hwndObject : hwndMain;
    if (WinPostMsg(receiver, msg, MPFROMP(peat->EAFile1), MPFROMP(peat->EAFile2))) {
      // Once posted, the two names belong to the receiver. Clearing them here keeps
      // IniEAFreeRequest from freeing strings still in use.
      peat->EAFile1 = peat->EAFile2 = nullptr;
    } else {
      later(ERR_POST);
    }
  }
  IniUtilResetPointer();
  LONG count = sThreadCount.load();
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  if (walk.request.hev != 0 && DosCloseEventSem(walk.request.hev) != NO_ERROR) later(ERR_SEM);
  // The request is released only after full success. After a failure peatRoot keeps pointing to
  // it, so its details remain available.
  if (code == 0 && peat != nullptr) {
    if (peatRoot == peat) peatRoot = nullptr;
    IniEAFreeRequest(peat);
  }
  // The failure of the walk was reported above; a later step's is reported
  // here, and success ends a tool that waits for this routine.
  IniThreadErrorExit(code != 0 && code == reported ? 1 : code, RTN_WORKER);
  IniThreadEnd(hab, hmq);
}
