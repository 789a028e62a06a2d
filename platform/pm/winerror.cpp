#include "platform/pm/winerror.h"

namespace {
thread_local ERRORID tlsLastError = 0;
}

ERRORID WinGetLastError(HAB) {
  ERRORID id = tlsLastError;
  tlsLastError = 0;
  return id;
}

void PlatSetPMError(ULONG code, ULONG severity) { tlsLastError = MAKEERRORID(severity, code); }

void PlatClearPMError() { tlsLastError = 0; }
