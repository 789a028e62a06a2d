// Small helpers for tests of the program's own code (not of the profile
// library alone): they touch the program's globals, so they live here as
// inline functions rather than in the support library.
#pragma once

#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniutil.h"
#include "platform/prf/prf.h"

namespace apptest {

// Forgets every error a test provoked, so that the next one starts clean
// and a later error exit is shown again.
inline void ResetErrors() {
  fSysLogErr = 0;
  sErrTraceNext = 0;
  aprDosErr = 0;
  usSysErrorRoutine = 0;
  fContinueError = TRUE;
  IniErrorExit(0, 0);
}

// What a profile of text values holds: "app:key=value" lines in the file's
// order; "(no profile)" when it does not open. The live pair stays open.
inline std::string ProfileLines(PCSZ pszName) {
  HINI hini = PrfOpenProfile(habMain, pszName);
  if (hini == 0) return "(no profile)";
  std::string out;
  char apps[4096] = {};
  PrfQueryProfileString(hini, nullptr, nullptr, "", apps, sizeof apps);
  for (char* app = apps; *app != '\0'; app += std::strlen(app) + 1) {
    char keys[4096] = {};
    PrfQueryProfileString(hini, app, nullptr, "", keys, sizeof keys);
    for (char* key = keys; *key != '\0'; key += std::strlen(key) + 1) {
      char value[256] = {};
      PrfQueryProfileString(hini, app, key, "", value, sizeof value);
      out += std::string(app) + ":" + key + "=" + value + "\n";
    }
  }
  if (hini != HINI_USERPROFILE && hini != HINI_SYSTEMPROFILE) PrfCloseProfile(hini);
  return out;
}

}  // namespace apptest
