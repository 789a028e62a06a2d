// The repair worker: one run of the repair dialog. It collects the tables
// the repair type needs, opens the Save INI file and the repair log, runs
// the passes in their fixed order and reports its end to the dialog. It
// takes every window service from the dialog thread and never touches a
// window itself.
//
// The order of the fills matters: the WPS entries are judged against the
// object and handle tables, so both exist before the WPS fill; and a
// handle table collected without judging (for the object types) is
// collected anew, with the WPS table judged against it, before a type
// that shows handle or WPS verdicts uses it.
#include <cstdio>
#include <cstring>

#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniprnt.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "repair/inirep.h"

namespace {

struct REPSTEP {
  ULONG kind;
  BOOL second;  // the kind's second pass (locations)
  BOOL onlyWithTable;
};

struct REPPLAN {
  std::vector<std::pair<ULONG, BOOL>> fills;  // kind, judged
  std::vector<REPSTEP> passes;
};

REPPLAN IniRepPlan(ULONG type) {
  REPPLAN plan;
  switch (type) {
    case 0:
      plan.fills = {{INI_REP_HANDLES, TRUE}, {INI_REP_OBJECTS, FALSE}, {INI_REP_WPS, FALSE}, {INI_REP_PRINTER, FALSE}};
      plan.passes = {{INI_REP_PRINTER, FALSE, TRUE}, {INI_REP_WPS, FALSE, FALSE}, {INI_REP_HANDLES, FALSE, FALSE}};
      break;
    case 1:
      plan.fills = {{INI_REP_NAMES, FALSE}, {INI_REP_ZEROLEN, FALSE}};
      plan.passes = {{INI_REP_NAMES, FALSE, TRUE}, {INI_REP_ZEROLEN, FALSE, TRUE}};
      break;
    case 2: case 3: case 4: case 5:
      plan.fills = {{INI_REP_HANDLES, TRUE}, {INI_REP_OBJECTS, FALSE}, {INI_REP_WPS, FALSE}};
      plan.passes = {{INI_REP_WPS, FALSE, FALSE}, {INI_REP_HANDLES, FALSE, FALSE}};
      break;
    case 6: case 7: case 8: case 9:
      plan.fills = {{INI_REP_HANDLES, TRUE}};
      plan.passes = {{INI_REP_HANDLES, FALSE, FALSE}};
      break;
    case 10: case 11: case 12: case 13:
      plan.fills = {{INI_REP_HANDLES, TRUE}, {INI_REP_OBJECTS, FALSE}, {INI_REP_WPS, FALSE}};
      plan.passes = {{INI_REP_WPS, FALSE, FALSE}};
      break;
    case 14:
      plan.fills = {{INI_REP_PRINTER, FALSE}};
      plan.passes = {{INI_REP_PRINTER, FALSE, TRUE}};
      break;
    case 15: case 16:
      plan.fills = {{INI_REP_OBJECTS, FALSE}, {INI_REP_HANDLES, FALSE}, {INI_REP_WPS, FALSE}};
      plan.passes = {{INI_REP_OBJECTS, FALSE, FALSE}};
      break;
    case 17:
      plan.fills = {{INI_REP_PMPROG, FALSE}};
      plan.passes = {{INI_REP_PMPROG, FALSE, TRUE}};
      break;
    case 18:
      plan.fills = {{INI_REP_OBJECTS, FALSE}};
      plan.passes = {{INI_REP_OBJECTS, TRUE, FALSE}};
      break;
    case 19:
      plan.fills = {{INI_REP_NAMES, FALSE}};
      plan.passes = {{INI_REP_NAMES, FALSE, TRUE}};
      break;
    case 20:
      plan.fills = {{INI_REP_ZEROLEN, FALSE}};
      plan.passes = {{INI_REP_ZEROLEN, FALSE, TRUE}};
      break;
    default:
      break;
  }
  return plan;
}

BOOL IniRepUsesSave(const REPREQUEST* pRequest) {
  return pRequest->Type != static_cast<LONG>(INI_REP_REPORT) && fRepNoSaveDeleted != 1 && pRequest->Repair != 20;
}

// The steps of a run between the thread's set-up and its end: 0, 1 after
// a failure already reported, or the code of the failure.
ULONG IniRepRun(REPREQUEST* pRequest) {
  REPPLAN plan = IniRepPlan(pRequest->Repair);
  BOOL fJudgedNeeded = pRequest->Repair == 0 || (pRequest->Repair >= 2 && pRequest->Repair <= 13);
  if (fJudgedNeeded && rkRepKinds[INI_REP_HANDLES].pfnHave() && !IniRepHandlesJudged()) {
    rkRepKinds[INI_REP_HANDLES].pfnReset();
    rkRepKinds[INI_REP_WPS].pfnReset();
  }
  for (const auto& fill : plan.fills) {
    if (rkRepKinds[fill.first].pfnFill(fill.second) != 0) return 1;
    // An Escape ends the run at once, without a word.
    if (fESCHit) return 0;
  }
  if (IniRepUsesSave(pRequest)) {
    fEANewFile = fEACurrentFile;
    if (IniUtilFixRO(pchRepSaveFile) != 0) return 1;
    pRequest->hiniSave = IniEAOpenPrf(pchRepSaveFile, fEACurrentFile);
    if (pRequest->hiniSave == 0) return 1;
  }
  BOOL fAnyPass = FALSE;
  for (const REPSTEP& step : plan.passes) {
    const REPKIND& kind = rkRepKinds[step.kind];
    if (step.onlyWithTable && !kind.pfnHave()) continue;
    fAnyPass = TRUE;
    ULONG (*pass)(REPREQUEST*) = step.second ? kind.pfnPass2 : kind.pfnPass;
    if (pass(pRequest) != 0) return 1;
  }
  if (fJudgedNeeded && sRepListCurr > 0 && pRequest->Type == static_cast<LONG>(INI_REP_DO)) fRepForceReset = TRUE;
  if (!fAnyPass || sRepListCurr == 0) {
    if (IniRepAsk("There is nothing to Repair or Display", 0) == 0) return 1;
  }
  return 0;
}

}  // namespace

void IniRepThread(ULONG) {
  REPREQUEST* pRequest = &reMain;
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = 0;
  if (IniThreadInit(&hab, &hmq) != 0) {
    code = 1;
  } else {
    // The dialog cleared the Escape flag before it started the run; an
    // Escape pressed since then stops the run.
    if (fRepLog == 1) {
      // A log that cannot be opened is no failure: the run goes on without.
      pfRepLog = PlatFopen(pchRepLog != nullptr && *pchRepLog != '\0' ? pchRepLog : "INIREP.LOG", "a");
    }
    code = IniRepRun(pRequest);
  }
  IniThreadErrorExit(code, 61);
  if (fRepNoSaveDeleted != 1 && pRequest->hiniSave != 0) {
    fEANewFile = fEACurrentFile;
    IniEAClosePrf(pRequest->hiniSave, pchRepSaveFile);
  }
  pRequest->hiniSave = 0;
  if (pfRepLog != nullptr) {
    std::fclose(pfRepLog);
    pfRepLog = nullptr;
  }
  if (!WinPostMsg(hwndRep, INI_MSG_REPEND, MPFROMLONG(code), MPVOID) && code == 0) {
    IniThreadErrorExit(1125, 61);
  }
  IniThreadEnd(hab, hmq);
}

// ---- The print thread ----------------------------------------------------------------------
// It walks the window one line at a time through the dialog, which stays
// busy while the print runs, so the lines cannot change under it.

namespace {

// The print's steps: 0, 1 after a failure already reported, or a code.
ULONG IniRepPrintLines(PRINTJOB* pJob) {
  ULONG open = IniPrntOpen(pJob);
  // Without a default printer the user has been told: a quiet end.
  if (open == 1) return 0;
  if (open != 0) return 1;
  DATETIME local;
  DosGetDateTime(&local);
  IniRepHeader(pJob->line, sizeof pJob->line, "Repair Window Contents", &local);
  ULONG code = IniPrntLine(pJob) == 0 ? 0 : 1;
  PREPRECORD previous = nullptr;
  for (LONG line = 0; code == 0 && line < sRepListCurr && !fESCHit; ++line) {
    ULONG posts = 0;
    if (DosResetEventSem(hevPrintLine, &posts) != NO_ERROR) {
      code = 1101;
    } else if (!WinPostMsg(hwndRep, WM_USER + 23, MPFROMP(previous), MPFROMSHORT(line == 0 ? 0 : 1))) {
      code = 1125;
    } else if (DosWaitEventSem(hevPrintLine, SEM_INDEFINITE_WAIT) != NO_ERROR) {
      code = 1101;
    } else if ((previous = IniRepPrintLine()) == nullptr) {
      code = 1120;
    } else {
      PCSZ text = previous->recc.pszText != nullptr ? previous->recc.pszText : "";
      std::snprintf(pJob->line, sizeof pJob->line, "%s", text);
      if (pJob->line[0] != '\0' && IniPrntLine(pJob) != 0) code = 1;
    }
  }
  // The job is closed also after a failed line, so no handle stays open.
  IniPrntClose(pJob);
  return code;
}

}  // namespace

void IniRepPrint(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = 0;
  if (IniThreadInit(&hab, &hmq) != 0) {
    code = 1;
  } else {
    PRINTJOB job;
    job.hab = hab;
    code = IniRepPrintLines(&job);
  }
  if (!WinPostMsg(hwndRep, INI_MSG_REPEND, MPFROMLONG(code), MPVOID) && code == 0) code = 1125;
  IniThreadErrorExit(code, 60);
  IniThreadEnd(hab, hmq);
}
