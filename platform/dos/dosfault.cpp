// Faults that tests lay on chosen paths.
#include "platform/dos/dosfault.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/dosint.h"

namespace {

// Keeps one list of simulated errors, keyed by folded host path and guarded by a single mutex.
// Setting and clearing a fault build the key the same way, so a path finds its own entry again. A
// check folds the host path it is given and returns the error of the earliest entry that covers
// both path and operation.
struct FaultEntry {
  std::string folded;  // folded host path (or directory for a subtree)
  bool subtree = false;
  PlatFault fault = PlatFault::SharingViolation;
};

std::mutex g_faultLock;
std::vector<FaultEntry> g_faults;

// The folded host path a test names; when the path cannot be resolved its
// full name stands in, so a fault can be laid before the file exists.
std::string FaultKey(const std::string& path) {
  PlatResolved r;
  if (PlatResolve(path.c_str(), r) == NO_ERROR) return PlatFoldName(r.host);
  std::string full;
  if (PlatFullName(path.c_str(), full) == NO_ERROR) return PlatFoldName(full);
  return PlatFoldName(path);
}

}  // namespace

void PlatFaultSet(PCSZ pszPath, PlatFault fault) {
  if (pszPath == nullptr) return;
  std::string path(pszPath);
  FaultEntry e;
  e.fault = fault;
  if (path.size() >= 2 && path.back() == '*' && (path[path.size() - 2] == '\\' || path[path.size() - 2] == '/')) {
    e.subtree = true;
    path.resize(path.size() - 2);
  }
  e.folded = FaultKey(path);
  std::lock_guard<std::mutex> lock(g_faultLock);
  // Appended without replacing, so an earlier fault on the same path is still matched first.
  g_faults.push_back(e);
}

void PlatFaultClear(PCSZ pszPath) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  if (pszPath == nullptr) {
    g_faults.clear();
    return;
  }
  std::string path(pszPath);
  bool subtree = false;
  if (path.size() >= 2 && path.back() == '*') {
    subtree = true;
    path.resize(path.size() - 2);
  }
  std::string key = FaultKey(path);
  // Duplicates go together, but a fault on the directory alone survives clearing its subtree form.
  std::erase_if(g_faults, [&](const FaultEntry& e) { return e.folded == key && e.subtree == subtree; });
}

APIRET PlatFaultCheck(const std::string& hostPath, PlatFaultOp op) {
  std::lock_guard<std::mutex> lock(g_faultLock);
  if (g_faults.empty()) return NO_ERROR;
  std::string key = PlatFoldName(hostPath);
  for (const FaultEntry& e : g_faults) {
    bool hit = key == e.folded;
    if (!hit && e.subtree) {
      // The separator test lets /a/b cover /a/b/c but not /a/bc; the root already ends in one.
      hit = key.size() > e.folded.size() && key.compare(0, e.folded.size(), e.folded) == 0 &&
            (key[e.folded.size()] == '/' || e.folded == "/");
    }
    if (!hit) continue;
    // An operation the fault does not cover only leaves the switch, so a later entry can still
    // answer.
    switch (e.fault) {
      case PlatFault::SharingViolation:
        if (op != PlatFaultOp::Write) return ERROR_SHARING_VIOLATION;
        break;
      case PlatFault::AccessDenied:
        if (op != PlatFaultOp::Write) return ERROR_ACCESS_DENIED;
        break;
      case PlatFault::DiskFull:
        if (op == PlatFaultOp::Write || op == PlatFaultOp::EaWrite) return ERROR_DISK_FULL;
        break;
    }
  }
  return NO_ERROR;
}
