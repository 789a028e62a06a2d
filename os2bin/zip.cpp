// ZIP.EXE [-r] [-S] archive file...
//
// Packs files named by OS/2 paths into an ordinary ZIP archive, with
// their OS/2 attributes, times and EAs. Members are stored; their names
// are the paths without drive and leading backslash, in the spelling on
// disk, so a file from any drive comes back below the drive it is
// unpacked on. An existing archive is updated: members of the same name
// (without regard to case) are replaced. The new archive is written
// beside the old one and moved into place, so a failure leaves the old
// archive as it was; the archive's own EAs and attributes are kept.
//
// Exit codes: 0 done, 12 nothing matched, 18 an input could not be
// read (the others are packed), 15 the archive cannot be written, 3 the
// archive is damaged.
#include <zip.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "os2bin/os2zip.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dospath.h"

namespace {

// Limits the recursion of AddPath. Paths from the command line have depth 0. A directory at depth
// 128 still gets its own entry, but its contents are not walked and the run ends with 18.
constexpr int kDepthMax = 128;

// State shared by the whole run. main opens za and calls AddPath for each input, which branches
// into AddFile and AddDirectory and calls itself for the contents of directories. Both end in
// SetOs2Fields. All of this only changes the archive in memory, and nothing reaches the disk until
// main calls zip_close.
struct Packer {
  zip_t* za = nullptr;
  bool recurse = false;
  bool system = false;  // -S: hidden and system files too
  // An input was skipped or incomplete. The archive is still written if anything was added, and
  // the exit code becomes 18.
  bool unreadable = false;
  // libzip refused an operation. main then discards all changes and returns 15.
  bool failed = false;
  unsigned added = 0;
  // The sources point straight into these vectors without copying or owning them, so none may be
  // changed or removed before zip_close or zip_discard. All packed data is thus held in memory at
  // once.
  std::deque<std::vector<BYTE>> buffers;  // libzip reads them at close

  // The attribute mask for DosFindFirst, which leaves out hidden, system and directory entries
  // unless their bits are set. Without -r a wildcard therefore finds no directories.
  ULONG Mask() const {
    ULONG mask = FILE_READONLY | FILE_ARCHIVED;
    if (system) mask |= FILE_HIDDEN | FILE_SYSTEM;
    if (recurse) mask |= FILE_DIRECTORY;
    return mask;
  }
  void AddPath(const std::string& full, const std::string& member, const FILESTATUS3& status, int depth);
  bool AddFile(const std::string& full, const std::string& member, const FILESTATUS3& status);
  bool AddDirectory(const std::string& full, const std::string& member, const FILESTATUS3& status);
  bool SetOs2Fields(zip_uint64_t index, const std::string& full, const FILESTATUS3& status);
};

// "C:\DOCS\A.TXT" becomes "DOCS/A.TXT", since ZIP names use forward slashes. The root of a drive
// becomes an empty string, which AddDirectory and AddPath treat specially.
std::string ToMember(const std::string& full) {
  std::string rest = full;
  if (rest.size() >= 2 && rest[1] == ':') rest = rest.substr(2);
  while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return rest;
}

// The full name in the spelling on disk, component by component.
std::string OnDiskSpelling(const std::string& full) {
  // Only names that begin with a drive are walked. Others come back unchanged.
  if (full.size() < 3 || full[1] != ':') return full;
  std::string out = full.substr(0, 3);
  size_t pos = 3;
  while (pos < full.size()) {
    size_t end = full.find('\\', pos);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(pos, end - pos);
    // HDIR_CREATE asks for a new search handle for each component, which has to be closed again
    // after a successful search.
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    std::string probe = out + part;
    // All attribute bits are given so that a hidden or system directory in the middle of the path
    // is found too. A component that is not found keeps the spelling it was given in.
    if (DosFindFirst(probe.c_str(), &hdir,
                     FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED, &found,
                     &count) == NO_ERROR) {
      part = found.achName;
      DosFindClose(hdir);
    }
    out += part;
    // A backslash is added only where the input had one, so a trailing one survives and none is
    // invented.
    if (end < full.size()) out += '\\';
    pos = end + 1;
  }
  return out;
}

// Puts EAs, attributes and time on the entry at index. The EAs are read and packed first, so if
// that fails the entry's existing fields have not been touched.
bool Packer::SetOs2Fields(zip_uint64_t index, const std::string& full, const FILESTATUS3& status) {
  FEALIST feas;
  if (DosQueryAllEAs(full.c_str(), feas) != NO_ERROR) {
    std::fprintf(stderr, "zip warning: could not read the EAs of %s\n", full.c_str());
    unreadable = true;
    return false;
  }
  std::vector<BYTE> local, central;
  // The length of an extra field is a 16-bit number in ZIP, so a large set of EAs may not fit. The
  // casts below rely on this call having refused such a set.
  if (!Os2EaBuildField(feas, local, central)) {
    std::fprintf(stderr, "zip warning: the EAs of %s do not fit an archive entry\n", full.c_str());
    unreadable = true;
    return false;
  }
  // A replaced member could still carry the extra fields of its predecessor. Without this, old EAs
  // would stay on a file that no longer has any.
  zip_file_extra_field_delete(za, index, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  if (!local.empty()) {
    zip_file_extra_field_set(za, index, OS2_EXTRA_EA, ZIP_EXTRA_FIELD_NEW, local.data(),
                             static_cast<zip_uint16_t>(local.size()), ZIP_FL_LOCAL);
    zip_file_extra_field_set(za, index, OS2_EXTRA_EA, ZIP_EXTRA_FIELD_NEW, central.data(),
                             static_cast<zip_uint16_t>(central.size()), ZIP_FL_CENTRAL);
  }
  // Recording OS/2 as the system tells UNZIP.EXE to read the low byte as DOS attributes.
  zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_OS_2, Os2ZipAttrByte(status.attrFile));
  zip_file_set_mtime(za, index, Os2ZipTimeOf(status.fdateLastWrite, status.ftimeLastWrite), 0);
  return true;
}

// Adds (or replaces) a member from a source; the member's index, or -1.
zip_int64_t PutMember(zip_t* za, const std::string& member, zip_source_t* src) {
  // The search ignores case, so adding README.TXT finds an existing readme.txt and no second entry
  // arises that would collide on an OS/2 disk.
  zip_int64_t old = zip_name_locate(za, member.c_str(), ZIP_FL_NOCASE);
  if (old >= 0) {
    // On success libzip owns src. On any -1 from this function src still belongs to the caller,
    // which has to free it.
    if (zip_file_replace(za, static_cast<zip_uint64_t>(old), src, 0) != 0) return -1;
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(old), 0);
    // Replacing the data keeps the old name, so the entry is renamed if the spelling on disk is
    // now different.
    if (name && member != name) zip_file_rename(za, static_cast<zip_uint64_t>(old), member.c_str(), ZIP_FL_ENC_GUESS);
    return old;
  }
  return zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_GUESS);
}

// Reads the whole file into memory and hands it to libzip. A file that cannot be read sets
// unreadable and lets the run go on, while a refusal by libzip sets failed and costs the whole
// archive.
bool Packer::AddFile(const std::string& full, const std::string& member, const FILESTATUS3& status) {
  // cbFile has 32 bits, and its highest value is taken to mean a size that does not fit.
  if (status.cbFile == 0xFFFFFFFFu) {
    std::fprintf(stderr, "zip warning: %s is 4 GB or larger and is left out\n", full.c_str());
    unreadable = true;
    return false;
  }
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(full.c_str(), &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "zip warning: could not open %s (SYS%04u)\n", full.c_str(), static_cast<unsigned>(rc));
    unreadable = true;
    return false;
  }
  std::vector<BYTE> data;
  std::vector<BYTE> chunk(1 << 16);
  for (;;) {
    ULONG got = 0;
    rc = DosRead(hf, chunk.data(), static_cast<ULONG>(chunk.size()), &got);
    // A successful read of 0 bytes is the end of the file. rc is then still NO_ERROR, which is how
    // the test after the loop tells it from a failure.
    if (rc != NO_ERROR || got == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
    // The file may grow while it is read, so the limit is checked again on the bytes received.
    // Setting rc sends this case through the same close and warning as a read error.
    if (data.size() >= 0xFFFFFFFFull) {
      rc = ERROR_ACCESS_DENIED;
      break;
    }
  }
  DosClose(hf);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "zip warning: could not read %s (SYS%04u)\n", full.c_str(), static_cast<unsigned>(rc));
    unreadable = true;
    return false;
  }
  // The data moves to its final place before libzip gets the pointer, because that pointer has to
  // stay valid until the archive is closed.
  buffers.push_back(std::move(data));
  const std::vector<BYTE>& kept = buffers.back();
  zip_source_t* src = zip_source_buffer(za, kept.empty() ? nullptr : kept.data(), kept.size(), 0);
  if (src == nullptr) {
    failed = true;
    return false;
  }
  zip_int64_t index = PutMember(za, member, src);
  if (index < 0) {
    // PutMember failed, so libzip has not taken over the source and it must be freed here. After
    // success this would be a double free.
    zip_source_free(src);
    std::fprintf(stderr, "zip error: %s: %s\n", member.c_str(), zip_strerror(za));
    failed = true;
    return false;
  }
  // Set explicitly because libzip would otherwise choose a compression method itself.
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  if (!SetOs2Fields(static_cast<zip_uint64_t>(index), full, status)) return false;
  std::printf("  adding: %s (stored 0%%)\n", member.c_str());
  ++added;
  return true;
}

bool Packer::AddDirectory(const std::string& full, const std::string& member, const FILESTATUS3& status) {
  if (member.empty()) return true;  // a drive's root has no entry of its own
  // Directory entries end in a slash, so the lookup needs it. zip_dir_add appends the slash itself
  // and gets the name without it.
  std::string name = member + "/";
  zip_int64_t index = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
  // An entry that is already in the archive is kept, and only its attributes, time and EAs are
  // renewed below.
  if (index < 0) index = zip_dir_add(za, member.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) {
    std::fprintf(stderr, "zip error: %s: %s\n", name.c_str(), zip_strerror(za));
    failed = true;
    return false;
  }
  if (!SetOs2Fields(static_cast<zip_uint64_t>(index), full, status)) return false;
  std::printf("  adding: %s (stored 0%%)\n", name.c_str());
  ++added;
  return true;
}

void Packer::AddPath(const std::string& full, const std::string& member, const FILESTATUS3& status, int depth) {
  if (!(status.attrFile & FILE_DIRECTORY)) {
    AddFile(full, member, status);
    return;
  }
  // The result is not needed: even if the entry of the directory could not be completed, its
  // contents are still packed.
  AddDirectory(full, member, status);
  if (!recurse) return;
  if (depth >= kDepthMax) {
    std::fprintf(stderr, "zip warning: %s is nested too deeply and is left out\n", full.c_str());
    unreadable = true;
    return;
  }
  std::string base = full.back() == '\\' ? full : full + "\\";
  std::string spec = base + "*";
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  // The listing is read to its end and the search closed before any child is visited, so the
  // recursion does not hold an open search handle on every level.
  std::vector<FILEFINDBUF3> entries;
  if (DosFindFirst(spec.c_str(), &hdir, Mask(), &found, &count) == NO_ERROR) {
    do {
      if (found.achName != "." && found.achName != "..") entries.push_back(found);
      // count is both input and output: it asks for one entry and returns the number found, so it
      // is set again before each call.
      count = 1;
    } while (DosFindNext(hdir, &found, &count) == NO_ERROR);
    DosFindClose(hdir);
  }
  for (const FILEFINDBUF3& e : entries) {
    FILESTATUS3 st;
    std::string child = base + e.achName;
    if (DosQueryPathInfo(child.c_str(), &st) != NO_ERROR) {
      std::fprintf(stderr, "zip warning: could not read %s\n", child.c_str());
      unreadable = true;
      continue;
    }
    // Below a drive's root the member name is empty and the child starts without a slash: "A.TXT".
    // Below DOCS it becomes "DOCS/A.TXT".
    AddPath(child, (member.empty() ? "" : member + "/") + e.achName, st, depth + 1);
  }
}

bool HasWild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Only a dot in the last component counts as an extension. "C:\V1.2\BACKUP" becomes
// "C:\V1.2\BACKUP.zip", while "BACKUP.OLD" stays as it is.
std::string WithZipExtension(const std::string& name) {
  size_t cut = name.find_last_of("\\/:");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  return last.find('.') == std::string::npos ? name + ".zip" : name;
}

}  // namespace

int main(int argc, char** argv) {
  Packer packer;
  std::string archive;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Options are recognised only before the archive name. A later word such as "-r" is taken as
    // the name of an input.
    if (a.size() > 1 && a[0] == '-' && archive.empty()) {
      for (size_t k = 1; k < a.size(); ++k) {
        if (a[k] == 'r') packer.recurse = true;
        else if (a[k] == 'S') packer.system = true;
        else {
          std::fprintf(stderr, "zip error: unknown option -%c\n", a[k]);
          return 16;
        }
      }
    } else if (archive.empty()) {
      archive = a;
    } else {
      inputs.push_back(a);
    }
  }
  if (archive.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: ZIP [-r] [-S] archive file...\n");
    return 16;
  }

  std::string full;
  std::string host;
  if (DosQueryPathFullName(WithZipExtension(archive).c_str(), full) != NO_ERROR ||
      PlatResolvePath(full.c_str(), host) != NO_ERROR) {
    std::fprintf(stderr, "zip error: cannot write %s\n", archive.c_str());
    return 15;
  }
  // The archive must be ours to replace: not read-only, not held.
  FILESTATUS3 archiveStatus;
  bool existed = DosQueryPathInfo(full.c_str(), &archiveStatus) == NO_ERROR;
  FEALIST archiveEas;
  if (existed) {
    HFILE hf = 0;
    ULONG action = 0;
    // Opening for writing with all sharing denied fails while another process holds the archive.
    // Finding this out now avoids reading all inputs first.
    if ((archiveStatus.attrFile & (FILE_READONLY | FILE_DIRECTORY)) ||
        DosOpen(full.c_str(), &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr) != NO_ERROR) {
      std::fprintf(stderr, "zip error: cannot write %s\n", full.c_str());
      return 15;
    }
    DosClose(hf);
    // Read now, because zip_close puts a new file in the old one's place and the EAs would be gone
    // by then.
    DosQueryAllEAs(full.c_str(), archiveEas);
  }

  int err = 0;
  // ZIP_CREATE starts an empty archive if there is none and opens an existing one for updating.
  packer.za = zip_open(host.c_str(), ZIP_CREATE, &err);
  if (packer.za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::fprintf(stderr, "zip error: %s: %s\n", full.c_str(), zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS ? 3 : 15;
  }

  bool matchedAny = false;
  for (const std::string& input : inputs) {
    std::string inFull;
    if (DosQueryPathFullName(input.c_str(), inFull) != NO_ERROR) {
      std::fprintf(stderr, "zip warning: name not matched: %s\n", input.c_str());
      continue;
    }
    if (PlatPathsEqual(inFull.c_str(), full.c_str())) continue;  // never the archive into itself
    if (HasWild(inFull)) {
      // The search applies a pattern only to the last component, so everything up to the last
      // backslash is the directory of all the matches.
      size_t cut = inFull.find_last_of('\\');
      std::string dir = inFull.substr(0, cut + 1);
      HDIR hdir = HDIR_CREATE;
      FILEFINDBUF3 found;
      ULONG count = 1;
      std::vector<std::string> names;
      if (DosFindFirst(inFull.c_str(), &hdir, packer.Mask(), &found, &count) == NO_ERROR) {
        do {
          if (found.achName != "." && found.achName != "..") names.push_back(found.achName);
          count = 1;
        } while (DosFindNext(hdir, &found, &count) == NO_ERROR);
        DosFindClose(hdir);
      }
      std::string dirSpelled = OnDiskSpelling(dir.substr(0, dir.size() > 3 ? dir.size() - 1 : dir.size()));
      if (dirSpelled.back() != '\\') dirSpelled += '\\';
      for (const std::string& n : names) {
        std::string path = dirSpelled + n;
        // A pattern such as *.* may also match the archive, which has to be left out here just as
        // it is when named directly.
        if (PlatPathsEqual(path.c_str(), full.c_str())) continue;
        FILESTATUS3 st;
        if (DosQueryPathInfo(path.c_str(), &st) != NO_ERROR) continue;
        matchedAny = true;
        packer.AddPath(path, ToMember(path), st, 0);
      }
      if (names.empty()) std::fprintf(stderr, "zip warning: name not matched: %s\n", input.c_str());
      continue;
    }
    FILESTATUS3 st;
    // A hidden or system file named outright is treated as not found without -S, which matches
    // what Mask does for wildcards.
    if (DosQueryPathInfo(inFull.c_str(), &st) != NO_ERROR ||
        (!packer.system && (st.attrFile & (FILE_HIDDEN | FILE_SYSTEM)))) {
      std::fprintf(stderr, "zip warning: name not matched: %s\n", input.c_str());
      continue;
    }
    matchedAny = true;
    std::string spelled = OnDiskSpelling(inFull);
    packer.AddPath(spelled, ToMember(spelled), st, 0);
  }

  // Nothing was added, so the changes are discarded and an existing archive stays as it is. The
  // code is 12 if no input matched, and 18 if some did but none could be packed.
  if (packer.added == 0 && !packer.failed) {
    zip_discard(packer.za);
    if (!matchedAny) {
      std::fprintf(stderr, "zip error: Nothing to do! (%s)\n", full.c_str());
      return 12;
    }
    return 18;
  }
  if (packer.failed) {
    zip_discard(packer.za);
    return 15;
  }
  if (zip_close(packer.za) != 0) {
    std::fprintf(stderr, "zip error: %s: %s\n", full.c_str(), zip_strerror(packer.za));
    // A failed zip_close leaves the handle open, so it still has to be discarded.
    zip_discard(packer.za);
    return 15;
  }
  // The archive is a new file now: give it back what the old one had.
  if (existed) {
    if (!archiveEas.empty()) DosSetPathEAs(full.c_str(), archiveEas, TRUE);
    FILESTATUS3 keep{};
    // Read-only and directory need no place in this mask, as an archive with either bit was
    // refused before it was opened.
    keep.attrFile = archiveStatus.attrFile & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
    DosSetPathInfo(full.c_str(), &keep, 0);
  }
  return packer.unreadable ? 18 : 0;
}
