// Host functions for tests of the profile library (see testhost.h).
#include "tests/support/testhost.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/inihost.h"
#include "platform/dos/dospath.h"
#include "platform/prf/prf.h"

// The host program's error state, which the library fills.
std::atomic<ULONG> aprDosErr{0};
PSZ pchErrorText = nullptr;

namespace {

std::vector<testhost::Report> reports;
// Below 0 the injection is off, at 0 each allocation fails, and above 0 it is the number that
// still succeed.
int allocationsUntilFailure = -1;
// Reset leaves this count alone, so a leak check compares LiveBlocks before and after the calls
// under test.
long liveBlocks = 0;

// With 2 set, two calls pass while the counter goes 2, 1, 0; the third and later ones fail, as 0
// is not counted down further.
bool NextAllocationFails() {
  if (allocationsUntilFailure < 0) return false;
  if (allocationsUntilFailure == 0) return true;
  --allocationsUntilFailure;
  return false;
}

// Code 0 asks for a silent failure: NULL comes back and nothing is recorded.
void* Failed(ULONG code) {
  if (code != 0) IniErrorExit(code, 1);
  return nullptr;
}

// TRUE when pszName names the live user (which 1) or system (which 2) profile.
bool IsLiveProfile(PCSZ pszName, int which) {
  PRFPROFILE prf{};
  // The first query, with zero buffer sizes, obtains the name lengths; the second fills buffers of
  // that size plus one.
  if (!PrfQueryProfile(0, &prf)) return false;
  std::string user(prf.cchUserName + 1, '\0');
  std::string sys(prf.cchSysName + 1, '\0');
  prf.pszUserName = user.data();
  prf.pszSysName = sys.data();
  prf.cchUserName = static_cast<ULONG>(user.size());
  prf.cchSysName = static_cast<ULONG>(sys.size());
  if (!PrfQueryProfile(0, &prf)) return false;
  const char* live = which == 1 ? prf.pszUserName : prf.pszSysName;
  // An empty live name matches no file.
  return *live != '\0' && PlatPathsEqual(pszName, live);
}

}  // namespace

namespace testhost {

std::vector<Report>& Reports() { return reports; }

void Reset() {
  reports.clear();
  allocationsUntilFailure = -1;
}

void FailAllocationAfter(int n) { allocationsUntilFailure = n; }

long LiveBlocks() { return liveBlocks; }

}  // namespace testhost

void* IniMalloc(size_t size, ULONG code) {
  if (NextAllocationFails()) return Failed(code);
  // malloc(0) may return NULL, which would look like a failed allocation, so one byte is asked
  // for.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return Failed(code);
  ++liveBlocks;
  return block;
}

void* IniCalloc(size_t count, size_t size, ULONG code) {
  if (NextAllocationFails()) return Failed(code);
  void* block = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (block == nullptr) return Failed(code);
  ++liveBlocks;
  return block;
}

void* IniRealloc(void* block, size_t size, ULONG code) {
  if (NextAllocationFails()) return Failed(code);
  void* moved = std::realloc(block, size == 0 ? 1 : size);
  if (moved == nullptr) return Failed(code);
  // Only growing from NULL adds a block; a moved block was counted before. After a failure the old
  // block stays valid and counted.
  if (block == nullptr) ++liveBlocks;
  return moved;
}

void IniFree(void* block) {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

ULONG IniErrorExit(ULONG code, ULONG routine) {
  if (code != 0) reports.push_back({code, routine});
  return code;
}

// The live pair is checked first and gets its fixed handles, which IniClosePrf leaves open.
HINI IniOpenPrf(PCSZ pszFileName) {
  if (pszFileName == nullptr) return 0;
  if (IsLiveProfile(pszFileName, 1)) return HINI_USERPROFILE;
  if (IsLiveProfile(pszFileName, 2)) return HINI_SYSTEMPROFILE;
  HINI hini = PrfOpenProfile(0, pszFileName);
  if (hini == 0) IniErrorExit(10, 5);
  return hini;
}

ULONG IniClosePrf(HINI hini) {
  if (hini == 0 || hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) return 0;
  if (!PrfCloseProfile(hini)) {
    IniErrorExit(11, 6);
    return 1;
  }
  return 0;
}
