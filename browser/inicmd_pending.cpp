// Weak stand-ins for the operations of browser/inicmd_pending.h: each
// records its call and answers the way its caller expects from an
// operation that did nothing (cancelled, or no dialog of its own).
#include "browser/inicmd_pending.h"

#include <cstdio>
#include <mutex>

#include "core/iniglob.h"
#include "core/inihost.h"
#include "platform/pm/pmwin.h"

#define INI_PENDING __attribute__((weak))

namespace {

std::mutex mtxPending;
std::vector<std::string>& IniPendingLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

std::vector<std::string> IniPendingCalls() {
  std::lock_guard<std::mutex> lock(mtxPending);
  return IniPendingLog();
}

void IniPendingClear() {
  std::lock_guard<std::mutex> lock(mtxPending);
  IniPendingLog().clear();
}

INI_PENDING LONG sKeyCount = 0;


