// The print of the compare list: a dated header and the list's lines, each
// fetched from the dialog as the user sees it.
#include <cstdio>

#include "browser/inicomp.h"
#include "core/iniglob.h"
#include "core/iniprnt.h"
#include "core/iniutil.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"

namespace {

constexpr ULONG RTN_WORKER = 11;
constexpr ULONG ERR_SEM = 1005;
constexpr ULONG ERR_POST = 1012;

}  // namespace

std::string IniCompPrintHeader(ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute) {
  return IniPrntHeading("Compare Write Listbox Contents", month, day, year, hour, minute);
}

void IniCompPrint(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  PRINTJOB job;
  job.hab = hab;
  if (code == 0) {
    // 1: no printer, which the user has been told of; nothing is printed.
    ULONG open = IniPrntOpen(&job);
    if (open != 0 && open != 1) code = 1;
    if (open == 0) {
      std::snprintf(job.line, sizeof job.line, "%s", IniPrntHeadingNow("Compare Write Listbox Contents").c_str());
      if (IniPrntLine(&job) != 0) code = 1;
      for (LONG i = 0; code == 0 && i < sListCurr && !fESCHit; ++i) {
        code = IniPrntFetchLine(&job, hwndComp, INI_MSG_COMP_LINE, i, ERR_SEM, ERR_POST);
        if (code == 0 && IniPrntLine(&job) != 0) code = 1;
      }
    }
    IniPrntClose(&job);
  }
  IniCompPostEnd(code, RTN_WORKER);
  IniThreadEnd(hab, hmq);
}
