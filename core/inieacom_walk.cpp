// The directory walker over the eleven scopes, the mapping of names onto a
// target, and the extended attributes of files read into and written from
// a hold list.
#include <cstring>
#include <string>
#include <vector>

#include "core/inieacom.h"
#include "core/inihost.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"

// Walks a file, a directory or a directory tree one name per call, maps names from a source onto a
// target, and moves extended attributes between files and the list at Holds. The first call to
// IniEAGetNextName reads as much of the tree as the scope needs; later calls resume from the
// position kept in these variables until 0 marks the end. The EAT carries the data: IniEAFindMatch
// turns Current into Matched, IniEAGetEA appends the attributes of Current to Holds, and
// IniEAAddToFile writes Holds to one of the two names. Starting a new walk discards the one in
// progress.
DIRTREE* pdtRoot = nullptr;

namespace {

constexpr ULONG kMemoryCode = 1303;

// The walk's position between calls; one walk at a time in the process.
DIRTREE* pdtCurrent = nullptr;  // directory being handed out or listed
BOOL fEANewListing = 0;         // the next file listing starts with a find-first
BOOL fEAAdvance = 0;            // move to the next directory before anything else
BOOL fEAReturnDirs = 0;
BOOL fEAListFiles = 0;
// Copied from the EAT by the first call of a walk; the later calls go by this copy and do not look
// at Scope again.
ULONG ulEAScope = 0;
std::string strEAListPath;      // directory being listed, with its backslash
HDIR hdirEAList = HDIR_CREATE;  // its search, while one is open

// Names handed out by the walker but never a file's own: the desktop's
// and the file system's bookkeeping files.
constexpr PCSZ kSkipNames[] = {"WP ROOT.", "EA DATA."};

bool IniEAEndsInSlash(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

std::string IniEADirText(const std::string& s) { return IniEAEndsInSlash(s) ? s : s + "\\"; }

PSZ IniEADup(const std::string& s) {
  PSZ copy = static_cast<PSZ>(IniMalloc(s.size() + 1, kMemoryCode));
  if (copy != nullptr) std::memcpy(copy, s.c_str(), s.size() + 1);
  return copy;
}

// Both codes become result 1324 in the attribute calls, with aprDosErr cleared, so a caller can
// tell a file in use from a real failure.
bool IniEAIsSharingError(APIRET rc) { return rc == ERROR_SHARING_VIOLATION || rc == ERROR_ACCESS_DENIED; }

DIRTREE* IniEANewDir(DIRTREE* parent, const std::string& name) {
  DIRTREE* pdt = static_cast<DIRTREE*>(IniCalloc(1, sizeof(DIRTREE), kMemoryCode));
  if (pdt == nullptr) return nullptr;
  pdt->Name = IniEADup(name);
  if (pdt->Name == nullptr) {
    IniFree(pdt);
    return nullptr;
  }
  pdt->Parent = parent;
  return pdt;
}

// Pre-order successor in the tree: first subdirectory, else the next
// sibling, else the next sibling of the nearest ancestor that has one.
DIRTREE* IniEANextDir(DIRTREE* pdt) {
  if (pdt->ChildList != nullptr) return pdt->ChildList;
  while (pdt != nullptr && pdt->Next == nullptr) pdt = pdt->Parent;
  return pdt != nullptr ? pdt->Next : nullptr;
}

// Lists the subdirectories of one node as its children, in the order the
// search gives them. Hidden and system directories are not asked for.
LONG IniEAListDirs(DIRTREE* pdt) {
  const std::string path = IniEADirText(pdt->Name);
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  APIRET rc = DosFindFirst((path + "*.*").c_str(), &hdir, MUST_HAVE_DIRECTORY | FILE_DIRECTORY, &found, &count);
  aprDosErr = rc;
  // A directory without subdirectories is a normal case: its ChildList stays null and the node is
  // a leaf of the tree.
  if (rc == ERROR_NO_MORE_FILES) {
    aprDosErr = NO_ERROR;
    return 0;
  }
  if (rc != NO_ERROR) return 1313;
  DIRTREE* last = nullptr;
  LONG result = 0;
  for (;;) {
    // The test looks at the first character alone. It keeps out the entries . and .., which would
    // otherwise lead the tree back into itself.
    if (found.achName.empty() || found.achName[0] != '.') {
      DIRTREE* child = IniEANewDir(pdt, path + found.achName);
      if (child == nullptr) {
        result = -1;
        break;
      }
      if (last == nullptr) {
        pdt->ChildList = child;
      } else {
        last->Next = child;
        child->Previous = last;
      }
      last = child;
    }
    count = 1;
    rc = DosFindNext(hdir, &found, &count);
    if (rc == ERROR_NO_MORE_FILES) break;
    if (rc != NO_ERROR) {
      aprDosErr = rc;
      result = 1314;
      break;
    }
  }
  // The search is closed after a failure too. The check on result then keeps the first error code
  // from being replaced by one from the close.
  rc = DosFindClose(hdir);
  if (rc != NO_ERROR && result == 0) {
    aprDosErr = rc;
    result = 1337;
  }
  if (result == 0) aprDosErr = NO_ERROR;
  return result;
}

// The result is also that of the walker: 1 with a name in Current, or -1 when memory ran out. The
// EAT owns the copy until the next IniEAGetNextName call frees it.
LONG IniEAHandOut(EAT* peat, const std::string& name) {
  peat->Current = IniEADup(name);
  return peat->Current != nullptr ? 1 : -1;
}

// A listing stays open between calls, so a walk given up halfway still holds a search handle.
// HDIR_CREATE stands for no open search, which makes a second close harmless.
void IniEACloseListing() {
  if (hdirEAList != HDIR_CREATE) DosFindClose(hdirEAList);
  hdirEAList = HDIR_CREATE;
}

ULONG IniEAFileMask() {
  ULONG mask = FILE_READONLY | FILE_ARCHIVED;
  if (fEAFileHid) mask |= FILE_HIDDEN;
  if (fEAFileSys) mask |= FILE_SYSTEM;
  return mask;
}

// The name used for the attribute calls: a trailing slash goes, except on
// a drive root such as C:\.
std::string IniEAAttrPath(PCSZ pszName) {
  std::string path = pszName;
  if (path.size() != 3 && IniEAEndsInSlash(path)) path.pop_back();
  return path;
}

}  // namespace

void IniEAFreeDirTree() {
  IniEACloseListing();
  DIRTREE* pdt = pdtRoot;
  pdtRoot = nullptr;
  pdtCurrent = nullptr;
  while (pdt != nullptr) {
    if (pdt->ChildList != nullptr) {
      DIRTREE* child = pdt->ChildList;
      // Cutting the child list before going down means that the way back up finds the parent
      // without children and frees it. This gives children before parents without recursion,
      // however deep the tree is.
      pdt->ChildList = nullptr;
      pdt = child;
      continue;
    }
    DIRTREE* after = pdt->Next != nullptr ? pdt->Next : pdt->Parent;
    IniFree(pdt->Name);
    IniFree(pdt);
    pdt = after;
  }
}

LONG IniEAGetNextName(BOOL first, ULONG which, EAT* peat) {
  // The names from the previous call end here, so a caller that needs one for longer must copy it
  // first.
  IniFree(peat->Current);
  IniFree(peat->Matched);
  peat->Current = nullptr;
  peat->Matched = nullptr;

  if (first) {
    IniEAFreeDirTree();
    const PCSZ rootName = which == 1 ? peat->Source : peat->Target;
    if (rootName == nullptr) return 1313;
    ulEAScope = peat->Scope;
    pdtRoot = IniEANewDir(nullptr, rootName);
    if (pdtRoot == nullptr) return -1;

    if (ulEAScope >= 4 && ulEAScope <= 11) {
      // The tree grows while it is being walked: IniEAListDirs hangs the children on a node before
      // IniEANextDir looks for them. Scopes 4 and 5 stop after the root and so get one level;
      // scopes 6 to 11 go all the way down.
      for (DIRTREE* pdt = pdtRoot; pdt != nullptr; pdt = IniEANextDir(pdt)) {
        const LONG rc = IniEAListDirs(pdt);
        if (rc != 0) return rc;
        if (ulEAScope == 4 || ulEAScope == 5) break;
      }
    }

    pdtCurrent = pdtRoot;
    fEANewListing = 1;
    fEAAdvance = 0;
    fEAReturnDirs = 0;
    fEAListFiles = 0;
    switch (ulEAScope) {
      case 1:
        return IniEAHandOut(peat, pdtRoot->Name);
      case 2:
      case 4:
      case 7:
      case 10:
        fEAReturnDirs = 1;
        return IniEAHandOut(peat, IniEADirText(pdtRoot->Name));
      case 5:
      case 8:
      case 11:
        fEAReturnDirs = 1;
        // Directories and files both come out. For scope 5 with root C:\A, a file F and a
        // subdirectory B, the calls give C:\A\, C:\A\F and C:\A\B\, then 0.
        fEAListFiles = 1;
        return IniEAHandOut(peat, IniEADirText(pdtRoot->Name));
      default:
        fEAListFiles = 1;
        break;
    }
  } else if (pdtRoot == nullptr || ulEAScope == 1 || ulEAScope == 2) {
    // Scopes 1 and 2 consist of the one name the first call gave. A call after the end of a walk
    // also lands here and returns 0 again.
    IniEAFreeDirTree();
    return 0;
  }

  for (;;) {
    if (fEAAdvance) {
      fEAAdvance = 0;
      pdtCurrent = IniEANextDir(pdtCurrent);
      if (pdtCurrent == nullptr) {
        IniEAFreeDirTree();
        return 0;
      }
      // The directory itself is returned before its files; the next call finds fEAAdvance cleared
      // and goes on to list the same directory.
      if (fEAReturnDirs) return IniEAHandOut(peat, IniEADirText(pdtCurrent->Name));
    }
    // Scopes without files skip the listing, and scope 5 lists the files of the root alone. Either
    // way the loop moves straight on to the next directory.
    if (!fEAListFiles || (ulEAScope == 5 && pdtCurrent != pdtRoot)) {
      fEAAdvance = 1;
      continue;
    }

    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc;
    if (fEANewListing) {
      fEANewListing = 0;
      strEAListPath = IniEADirText(pdtCurrent->Name);
      hdirEAList = HDIR_CREATE;
      rc = DosFindFirst((strEAListPath + "*.*").c_str(), &hdirEAList, IniEAFileMask(), &found, &count);
      if (rc != NO_ERROR) hdirEAList = HDIR_CREATE;  // a failed search leaves no handle
      if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
        aprDosErr = rc;
        return 1313;
      }
    } else {
      rc = DosFindNext(hdirEAList, &found, &count);
      if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
        aprDosErr = rc;
        return 1314;
      }
    }
    if (rc == ERROR_NO_MORE_FILES) {
      // An empty directory ends its search in the find-first and has no handle to close; the other
      // listings end in a find-next and do.
      if (hdirEAList != HDIR_CREATE) {
        rc = DosFindClose(hdirEAList);
        hdirEAList = HDIR_CREATE;
        if (rc != NO_ERROR) {
          aprDosErr = rc;
          return 1337;
        }
      }
      fEANewListing = 1;
      fEAAdvance = 1;
      continue;
    }
    bool skip = false;
    // A substring test, so the longer real name EA DATA. SF is caught too. After a skip the loop
    // carries on with the open search.
    for (PCSZ name : kSkipNames) skip = skip || found.achName.find(name) != std::string::npos;
    if (skip) continue;
    return IniEAHandOut(peat, strEAListPath + found.achName);
  }
}

ULONG IniEAFindMatch(EAT* peat, BOOL check) {
  IniFree(peat->Matched);
  peat->Matched = nullptr;
  // With check set, a result of 0 does not mean that a match exists: the caller must look at
  // Matched, which stays null when the target has no such name.
  if (peat->Current == nullptr || peat->Target == nullptr) return 1336;

  std::string matched;
  if (peat->Scope == 1) {
    matched = peat->Target;
  } else {
    const std::string source = peat->Source != nullptr ? peat->Source : "";
    size_t length = source.size();
    // A single directory named without its backslash keeps its own name
    // under the target.
    if (peat->Scope == 2 && !IniEAEndsInSlash(source)) {
      const size_t slash = source.find_last_of("\\/");
      length = slash == std::string::npos ? 0 : slash + 1;
    }
    const size_t currentLength = std::strlen(peat->Current);
    // The smaller of the two lengths is taken, so a Current shorter than Source adds nothing and
    // is not read past its end.
    matched = std::string(peat->Target) + (peat->Current + (length < currentLength ? length : currentLength));
  }

  if (check) {
    // A trailing slash marks a directory, which is tested by searching for a directory entry
    // inside it; a file is searched for under its own name.
    const bool dir = IniEAEndsInSlash(matched);
    const std::string pattern = dir ? matched + "*.*" : matched;
    ULONG mask = dir ? (MUST_HAVE_DIRECTORY | FILE_DIRECTORY) : FILE_READONLY;
    if (!dir && fEAFileHid) mask |= FILE_HIDDEN;
    if (!dir && fEAFileSys) mask |= FILE_SYSTEM;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(pattern.c_str(), &hdir, mask, &found, &count);
    if (rc == ERROR_PATH_NOT_FOUND || rc == ERROR_NO_MORE_FILES || rc == ERROR_FILE_NOT_FOUND) {
      aprDosErr = NO_ERROR;
      return 0;
    }
    if (rc != NO_ERROR) {
      aprDosErr = rc;
      return 1313;
    }
    rc = DosFindClose(hdir);
    if (rc != NO_ERROR) {
      aprDosErr = rc;
      return 1337;
    }
  }
  peat->Matched = IniEADup(matched);
  return peat->Matched != nullptr ? 0 : 1;
}

ULONG IniEAGetEA(EAT* peat) {
  if (peat->Current == nullptr) return 1332;
  const std::string path = IniEAAttrPath(peat->Current);
  // New records go behind those already in Holds, so a caller that wants the attributes of one
  // file must start with an empty list.
  HoldFEA** tail = &peat->Holds;
  while (*tail != nullptr) tail = &(*tail)->Next;

  // One read of every attribute with its value: a walk over many files
  // pays the path lookup once per file, not twice per attribute.
  FEALIST values;
  APIRET rc = DosQueryAllEAs(path.c_str(), values);
  if (rc != NO_ERROR) {
    if (IniEAIsSharingError(rc)) {
      aprDosErr = NO_ERROR;
      return 1324;
    }
    aprDosErr = rc;
    return 1316;
  }
  for (const FEA& fea : values) {
    // The limits are checked before the lengths are narrowed to the BYTE and USHORT fields of the
    // record.
    if (fea.szName.empty() || fea.szName.size() > CCHMAXEANAME) {
      aprDosErr = ERROR_INVALID_EA_NAME;
      return 1316;
    }
    if (fea.value.size() > CBMAXEAVALUE) {
      aprDosErr = ERROR_EA_LIST_INCONSISTENT;
      return 1317;
    }
    // The zeroed record is linked in before its name and value are copied. If a later allocation
    // fails, it can still be reached through Holds.
    auto* hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), kMemoryCode));
    if (hold == nullptr) return 1;
    *tail = hold;
    tail = &hold->Next;
    hold->Flag = fea.fEA;
    hold->NameLen = static_cast<BYTE>(fea.szName.size());
    hold->Name = IniEADup(fea.szName);
    if (hold->Name == nullptr) return 1;
    hold->ValueLen = static_cast<USHORT>(fea.value.size());
    if (!fea.value.empty()) {
      hold->Value = static_cast<BYTE*>(IniMalloc(fea.value.size(), kMemoryCode));
      if (hold->Value == nullptr) return 1;
      std::memcpy(hold->Value, fea.value.data(), fea.value.size());
    }
  }
  return 0;
}

ULONG IniEAAddToFile(EAT* peat, ULONG which) {
  // With which 3 the attributes go to the walked name itself, otherwise to the name IniEAFindMatch
  // composed, which must then be set.
  const PCSZ name = which == 3 ? peat->Current : peat->Matched;
  if (name == nullptr) return 1335;
  const std::string path = IniEAAttrPath(name);
  auto failure = [](APIRET rc, ULONG other) -> ULONG {
    if (IniEAIsSharingError(rc)) {
      aprDosErr = NO_ERROR;
      return 1324;
    }
    aprDosErr = rc;
    return rc == ERROR_PATH_NOT_FOUND || rc == ERROR_FILE_NOT_FOUND ? 1346 : other;
  };

  // What the file has now.
  std::vector<std::string> present;
  // Attributes are counted from 1 and read one at a time. All names are collected before the first
  // change, since a deletion would shift the numbers.
  for (ULONG index = 1;; ++index) {
    std::vector<DENA> entries;
    ULONG count = 1;
    const APIRET rc = DosEnumAttribute(path.c_str(), index, &count, entries);
    if (rc != NO_ERROR) return failure(rc, 1316);
    if (count == 0 || entries.empty()) break;
    present.push_back(entries.front().szName);
  }

  // Each attribute the list lacks gets a deletion record at its end.
  HoldFEA** tail = &peat->Holds;
  while (*tail != nullptr) tail = &(*tail)->Next;
  for (const std::string& attr : present) {
    bool held = false;
    for (const HoldFEA* p = peat->Holds; p != nullptr && !held; p = p->Next)
      held = p->Name != nullptr && attr == p->Name;
    if (held) continue;
    auto* hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), kMemoryCode));
    if (hold == nullptr) return 1;
    *tail = hold;
    tail = &hold->Next;
    // Value and ValueLen stay zero from IniCalloc, and setting an attribute with an empty value
    // removes it from the file. The record remains in Holds after the call.
    hold->Name = IniEADup(attr);
    if (hold->Name == nullptr) return 1;
    hold->NameLen = static_cast<BYTE>(attr.size());
  }

  for (const HoldFEA* p = peat->Holds; p != nullptr; p = p->Next) {
    FEA fea;
    fea.fEA = p->Flag;
    fea.szName = p->Name != nullptr ? p->Name : "";
    if (p->Value != nullptr && p->ValueLen != 0) fea.value.assign(p->Value, p->Value + p->ValueLen);
    // Each attribute is set by a call of its own, so after a failure those earlier in the list
    // have already been written.
    const APIRET rc = DosSetPathEA(path.c_str(), fea, TRUE);
    if (rc != NO_ERROR) return failure(rc, 1317);
  }
  aprDosErr = NO_ERROR;
  return 0;
}
