// What the path-name and zero-length tables share: their entries, the
// walk over the main window's Applications list, the key lists of the
// shown file and the dump line of an entry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inipos.h"
#include "core/inicommn.h"
#include "core/iniglob.h"
#include "repair/inirep.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"
#include "repair/inirpnam.h"

ULONG IniRepStartNames(REPNAME*& table, LONG& max) {
  table = static_cast<REPNAME*>(IniCalloc(200, sizeof(REPNAME), 1104));
  if (table == nullptr) return 1;
  max = 200;
  return 0;
}

REPNAME* IniRepAddName(REPNAME*& table, LONG& count, LONG& max) {
  if (count >= max) {
    LONG larger = max + 200;
    auto* fresh = static_cast<REPNAME*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPNAME), 1104));
    if (fresh == nullptr) return nullptr;
    if (table != nullptr) std::memcpy(fresh, table, sizeof(REPNAME) * static_cast<size_t>(count));
    IniFree(table);
    table = fresh;
    max = larger;
  }
  REPNAME* entry = &table[count++];
  *entry = REPNAME{};
  return entry;
}

void IniRepFreeNames(REPNAME*& table, LONG& count, LONG& max) {
  for (LONG i = 0; table != nullptr && i < count; ++i) {
    IniFree(table[i].App);
    IniFree(table[i].Key);
    IniFree(table[i].Txt);
  }
  IniFree(table);
  table = nullptr;
  count = max = 0;
}

void IniRepDetachNames(REPNAME* table, LONG count) {
  // The worker owns the window's records between its requests, as it does
  // when it gives a line a new text.
  for (LONG i = 0; table != nullptr && i < count; ++i) {
    if (table[i].prrRep != nullptr) table[i].prrRep->pEntry = nullptr;
    table[i].prrRep = nullptr;
  }
}

namespace {

ULONG IniRepSendList(SENDREQUEST* pRequest, ULONG msg, MPARAM mp1, MPARAM mp2) {
  pRequest->hwnd = hwndAppListbox;
  pRequest->msg = msg;
  pRequest->mp1 = mp1;
  pRequest->mp2 = mp2;
  pRequest->result = 0;
  return IniPostListboxMsg(pRequest);
}

}  // namespace

ULONG IniRepQueryAppItem(SENDREQUEST* pRequest, LONG index, std::string& name) {
  name.clear();
  // The name is asked for whole, so a long one is never looked up cut.
  ULONG code = IniRepSendList(pRequest, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID);
  if (code != 0) return code;
  LONG length = static_cast<LONG>(pRequest->result);
  if (length <= 0) return 0;
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  code = IniRepSendList(pRequest, LM_QUERYITEMTEXT,
                        MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(text.size())),
                        MPFROMP(text.data()));
  if (code != 0) return code;
  text.back() = '\0';
  name = text.data();
  return 0;
}

ULONG IniRepQueryKeys(HINI hini, PCSZ pszApp, std::vector<std::string>& keys) {
  keys.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, nullptr, &size)) return 1110;
  if (size <= 1) return 0;
  std::vector<char> list(size, '\0');
  ULONG got = size;
  if (!PrfQueryProfileData(hini, pszApp, nullptr, list.data(), &got)) return 1126;
  // The names end at an empty one or at the last byte read, whichever
  // comes first; a name the list cuts off is taken as far as it goes.
  size_t at = 0;
  size_t end = std::min<size_t>(got, list.size());
  while (at < end && list[at] != '\0') {
    size_t stop = at;
    while (stop < end && list[stop] != '\0') ++stop;
    keys.emplace_back(list.data() + at, stop - at);
    at = stop + 1;
  }
  return 0;
}

ULONG IniRepCollectKeys(SENDREQUEST* pRequest, REPNAME*& table, LONG& count, LONG& max, void (*pfnReset)(),
                        const std::function<LONG(const std::string& app, const std::string& key)>& judge) {
  // The table exists from here on, also when no key is found, so the
  // next run does not judge the file again.
  if (IniRepStartNames(table, max) != 0) return 1;
  for (LONG index = 0; index < sAppCount; ++index) {
    if (fESCHit) {
      pfnReset();
      return 0;
    }
    std::string app;
    ULONG code = IniRepQueryAppItem(pRequest, index, app);
    if (code != 0) return code;
    if (app.empty()) continue;
    std::vector<std::string> keys;
    code = IniRepQueryKeys(hiniCurrent, app.c_str(), keys);
    if (code != 0) return code;
    for (const std::string& key : keys) {
      LONG reason = judge(app, key);
      if (reason < 0) return static_cast<ULONG>(-reason);
      if (reason == 0) continue;
      REPNAME* e = IniRepAddName(table, count, max);
      if (e == nullptr) return 1;
      e->Rea = static_cast<ULONG>(reason);
      e->AutoRep = IniRepAutoRepair(e->Rea);
      e->App = IniStrDup(app.c_str(), 1104);
      e->Key = IniStrDup(key.c_str(), 1104);
      if (e->App == nullptr || e->Key == nullptr) return 1;
    }
  }
  return 0;
}

PSZ IniRepLineText(std::string text) {
  if (text.size() > 359) text.resize(359);
  return IniStrDup(text.c_str(), 1104);
}

void IniRepHoldName(const void* pEntry) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, "Hold=%p", pEntry);
}

ULONG IniRepFillNameTable(REPNAME* const& table, const LONG& count, ULONG (*collect)(SENDREQUEST*), ULONG ulRoutine) {
  SENDREQUEST request{};
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) return IniThreadErrorExit(1101, ulRoutine);
  ULONG code = 0;
  if (table == nullptr) {
    fESCHit = FALSE;
    code = collect(&request);
    if (code != 0 && table != nullptr && count > 0) IniRepHoldName(&table[count - 1]);
  }
  if (DosCloseEventSem(request.hev) != NO_ERROR && code == 0) code = 1101;
  IniThreadErrorExit(code, ulRoutine);
  return code;
}

void IniRepDumpNameLine(PSZ pszBuffer, PCSZ pszTag, REPNAME* table, LONG count, LONG max, LONG seq) {
  IniRepDumpLine(pszBuffer, pszTag, table, count, max, seq,
                 {{" App=", &REPNAME::App}, {" Key=", &REPNAME::Key}, {" Txt=", &REPNAME::Txt}});
}
