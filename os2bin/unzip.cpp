// UNZIP.EXE [-j] [-o] archive [member...] [-x name...] [-d dir]
//
// Unpacks an ordinary ZIP archive onto OS/2 paths, giving back each
// member's EAs (from the OS/2 extra field), attributes (from archives
// made on FAT, OS/2 or NTFS) and time. Programs (.EXE, .COM) become
// startable on the host. Options may stand anywhere.
//
// Nothing in the archive is trusted: a member whose name would leave the
// target directory is skipped, and every length is checked by libzip or
// by the EA reader before it is used.
//
// Exit codes: 0 done, 1 a member was not extracted, 2 the archive or a
// member is damaged, 9 no archive, 11 no member matched.
#include <zip.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "os2bin/os2zip.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"

namespace {

// The standing reply to the replace question. It starts at Ask and changes at most once in a run,
// when the user types a capital A or N at the prompt.
enum class Answer { Ask, All, None };

// State shared by the whole run. main fills in the options, za and target, then calls Extract once
// for each chosen member. Extract asks Replace before it overwrites a file, calls MakeDirs for
// missing directories, and hands over to Restore once the data is on disk. A problem with one
// member goes through Worse and does not stop the members after it.
struct Unpacker {
  zip_t* za = nullptr;
  bool junk = false;
  bool overwrite = false;
  Answer answer = Answer::Ask;
  std::string target;  // full, with a trailing backslash
  int code = 0;

  // Keeps the highest code seen, so the order of the problems does not matter: a damaged member
  // (2) followed by a skipped one (1) still ends the run with 2.
  void Worse(int c) {
    if (c > code) code = c;
  }
  bool Replace(const std::string& shown);
  bool MakeDirs(const std::string& full);
  void Extract(zip_uint64_t index, const std::string& name);
  void Restore(zip_uint64_t index, const std::string& path, bool isDir);
};

// Only s is folded to upper case, so tail must be passed in capitals. With tail ".EXE",
// "C:\T\run.exe" matches, and a name shorter than the tail is refused before the index could wrap
// below zero.
bool EndsWithCi(const std::string& s, const char* tail) {
  std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

// Settles whether an existing file may be overwritten. The -o option wins over everything, then a
// standing All or None from an earlier member, and only then is the user asked.
bool Unpacker::Replace(const std::string& shown) {
  if (overwrite || answer == Answer::All) return true;
  if (answer == Answer::None) return false;
  std::printf("replace %s? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::printf("\n");
    return false;  // end of input means no
  }
  // The case of the letter counts. A capital N refuses this and all later files, while a small n,
  // a small a, an empty line or an unknown letter refuses only this one.
  if (line.empty()) return false;
  switch (line[0]) {
    case 'y':
    case 'Y': return true;
    case 'A': answer = Answer::All; return true;
    case 'N': answer = Answer::None; return false;
    default: return false;
  }
}

// Creates every missing directory of a full name.
bool Unpacker::MakeDirs(const std::string& full) {
  // Ends the recursion at the first ancestor that exists. A file standing where a directory is
  // needed yields false, which passes up through all the calls.
  FILESTATUS3 st;
  if (DosQueryPathInfo(full.c_str(), &st) == NO_ERROR) return (st.attrFile & FILE_DIRECTORY) != 0;
  size_t cut = full.find_last_of('\\');
  // The parent is made first. For C:\A\B the last backslash is at 4, so C:\A is made before B. For
  // C:\A it is at 2, and the recursion stops there because the root is not something to create.
  if (cut != std::string::npos && cut > 2 && !MakeDirs(full.substr(0, cut))) return false;
  return DosCreateDir(full.c_str(), nullptr) == NO_ERROR;
}

// Puts the metadata on a file or directory that already exists. The order matters: EAs go on while
// the file can still be written, and DosSetPathInfo comes last, so that setting the read-only bit
// does not block the earlier steps and the stored time is not disturbed by them.
void Unpacker::Restore(zip_uint64_t index, const std::string& path, bool isDir) {
  zip_uint16_t len = 0;
  // The EA data is taken from the local header, where ZIP.EXE puts the full set. The pointer
  // belongs to libzip and must not be freed here. Null means that the member has no such field.
  const zip_uint8_t* field = zip_file_extra_field_get_by_id(za, index, OS2_EXTRA_EA, 0, &len, ZIP_FL_LOCAL);
  if (field != nullptr) {
    FEALIST feas;
    std::string why;
    // A field that cannot be parsed counts as damage (2), while a well-formed one that the disk
    // refuses counts only as not restored (1). In both cases the file stays and the attributes and
    // time are still applied.
    if (!Os2EaParseField(field, len, feas, why)) {
      std::fprintf(stderr, "unzip: %s: %s; its EAs are not restored\n", path.c_str(), why.c_str());
      Worse(2);
    } else if (!feas.empty() && DosSetPathEAs(path.c_str(), feas, TRUE) != NO_ERROR) {
      std::fprintf(stderr, "unzip: could not restore the EAs of %s\n", path.c_str());
      Worse(1);
    }
  }
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  // Zeroed because the parts below are filled in only if the archive supplies them. An archive
  // from another system leaves attrFile at 0, and a directory keeps a zero date and time.
  FILESTATUS3 st{};
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) == 0) {
    if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_OS_2 || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
        opsys == ZIP_OPSYS_VFAT) {
      // These systems keep the DOS attribute byte in the low bits of attr. The directory bit is
      // masked out because it describes what the entry is and cannot be set as an attribute.
      st.attrFile = Os2ZipAttrFromByte(static_cast<BYTE>(attr)) & ~FILE_DIRECTORY;
    } else if (opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & 0200) == 0 && (attr >> 16) != 0) {
      // Unix archives keep the file mode in the upper 16 bits. Mode 0100444 lacks the owner's
      // write bit 0200 and becomes read-only, while 0100644 does not. A mode of 0 means that none
      // was stored, so it says nothing about write access.
      st.attrFile = FILE_READONLY;
    }
  }
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (!isDir && zip_stat_index(za, index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME))
    Os2ZipTimeTo(zs.mtime, st.fdateLastWrite, st.ftimeLastWrite);
  if (!isDir && (EndsWithCi(path, ".EXE") || EndsWithCi(path, ".COM"))) PlatSetExecutable(path.c_str());
  // A directory that refuses its attributes is passed over in silence, but for a file this is
  // reported and raises the code to 1.
  if (DosSetPathInfo(path.c_str(), &st, 0) != NO_ERROR && !isDir) {
    std::fprintf(stderr, "unzip: could not set the attributes of %s\n", path.c_str());
    Worse(1);
  }
}

// Writes one member below target. main has already tested the name with Os2ZipNameSafe, and this
// method relies on that when it joins the name to target. Each failure is reported or counted
// here, so there is nothing to return.
void Unpacker::Extract(zip_uint64_t index, const std::string& name) {
  // ZIP marks a directory by a trailing slash on its name. The slash is taken off before the path
  // is built.
  bool isDir = !name.empty() && name.back() == '/';
  std::string rel = name;
  if (isDir) rel.pop_back();
  // With -j the directory entries vanish and a file keeps only what follows its last separator, so
  // "a/b/c.txt" lands directly in target as c.txt. Two members with the same last part then meet
  // at the same path, and the second goes through Replace.
  if (junk) {
    if (isDir) return;
    size_t cut = rel.find_last_of("/\\");
    if (cut != std::string::npos) rel = rel.substr(cut + 1);
  }
  for (char& c : rel)
    if (c == '/') c = '\\';
  std::string path = target + rel;
  if (isDir) {
    if (!MakeDirs(path)) {
      std::fprintf(stderr, "unzip: cannot create %s\n", path.c_str());
      Worse(1);
      return;
    }
    std::printf("   creating: %s\n", name.c_str());
    Restore(index, path, true);
    return;
  }
  size_t cut = path.find_last_of('\\');
  if (cut != std::string::npos && cut > 2 && !MakeDirs(path.substr(0, cut))) {
    std::fprintf(stderr, "unzip: cannot create the directory of %s\n", path.c_str());
    Worse(1);
    return;
  }
  zip_stat_t zs;
  zip_stat_init(&zs);
  if (zip_stat_index(za, index, 0, &zs) != 0) {
    Worse(2);
    return;
  }
  // Tested before the replace question, so the user is not asked about a member that cannot be
  // unpacked anyway.
  if ((zs.valid & ZIP_STAT_ENCRYPTION_METHOD) && zs.encryption_method != ZIP_EM_NONE) {
    std::fprintf(stderr, "unzip: skipping %s: it is encrypted\n", name.c_str());
    Worse(1);
    return;
  }
  FILESTATUS3 old;
  if (DosQueryPathInfo(path.c_str(), &old) == NO_ERROR) {
    if (old.attrFile & FILE_DIRECTORY) {
      std::fprintf(stderr, "unzip: %s is a directory\n", path.c_str());
      Worse(1);
      return;
    }
    if (!Replace(path)) return;
    // A read-only file would refuse the DosOpen below. The user has agreed to the replacement by
    // now, so the bit is cleared first and the other attributes are kept.
    if (old.attrFile & FILE_READONLY) {
      FILESTATUS3 writable{};
      writable.attrFile = old.attrFile & ~(FILE_READONLY | FILE_DIRECTORY);
      DosSetPathInfo(path.c_str(), &writable, 0);
    }
  }
  // Opened before the output file. If libzip cannot decode the member, for example because of its
  // compression method, the contents of an existing file have not been truncated yet.
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (zf == nullptr) {
    std::fprintf(stderr, "unzip: skipping %s: %s\n", name.c_str(), zip_strerror(za));
    Worse(1);
    return;
  }
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(path.c_str(), &hf, &action, 0, 0, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, nullptr);
  if (rc != NO_ERROR) {
    zip_fclose(zf);
    std::fprintf(stderr, "unzip: cannot create %s (SYS%04u)\n", path.c_str(), static_cast<unsigned>(rc));
    Worse(1);
    return;
  }
  std::printf("  extracting: %s\n", name.c_str());
  // Reads are limited to 65536 bytes, so n fits a ULONG in the cast below whatever the size of the
  // member.
  std::vector<char> buf(1 << 16);
  zip_uint64_t total = 0;
  bool bad = false;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
    if (n < 0) {
      bad = true;
      break;
    }
    if (n == 0) break;
    ULONG wrote = 0;
    // DosWrite can report success and still write less than asked when the disk is full, so the
    // count is compared too.
    if (DosWrite(hf, buf.data(), static_cast<ULONG>(n), &wrote) != NO_ERROR || wrote != static_cast<ULONG>(n)) {
      // The handle is closed before the delete, since an open file cannot be deleted. The
      // half-written file is then removed.
      DosClose(hf);
      zip_fclose(zf);
      DosDelete(path.c_str());
      std::fprintf(stderr, "unzip: write error on %s\n", path.c_str());
      Worse(1);
      return;
    }
    total += static_cast<zip_uint64_t>(n);
  }
  DosClose(hf);
  if (zip_fclose(zf) != 0) bad = true;
  // Catches data that ends early without a read error. The comparison is made only if the archive
  // states a size.
  if (!bad && (zs.valid & ZIP_STAT_SIZE) && total != zs.size) bad = true;
  if (bad) {
    // A damaged member is not left behind as if it were whole.
    DosDelete(path.c_str());
    std::fprintf(stderr, "unzip: %s is damaged (bad data or CRC)\n", name.c_str());
    Worse(2);
    return;
  }
  // Runs after DosClose, because Restore works by path and closing a written file could otherwise
  // change its time.
  Restore(index, path, false);
}

}  // namespace

int main(int argc, char** argv) {
  Unpacker u;
  std::string archive, dir;
  std::vector<std::string> includes, excludes;
  bool inExcludes = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" is too short to be an option and counts as a name.
    if (a.size() > 1 && a[0] == '-') {
      // Any option ends the list begun by -x. In "ARC -x *.OBJ -o README" the word README is
      // therefore a member to extract, not one to exclude.
      inExcludes = false;
      if (a == "-x") {
        inExcludes = true;
        continue;
      }
      // Both "-dOUT" and "-d OUT" are accepted. The test comes before the loop over single
      // letters, so -d cannot be bundled behind others: in "-od" the d is an unknown option.
      if (a.rfind("-d", 0) == 0) {
        if (a.size() > 2) dir = a.substr(2);
        else if (i + 1 < argc) dir = argv[++i];
        else {
          std::fprintf(stderr, "unzip: -d needs a directory\n");
          return 10;
        }
        continue;
      }
      for (size_t k = 1; k < a.size(); ++k) {
        if (a[k] == 'j') u.junk = true;
        else if (a[k] == 'o') u.overwrite = true;
        else {
          std::fprintf(stderr, "unzip: unknown option -%c\n", a[k]);
          return 10;
        }
      }
    } else if (inExcludes) {
      excludes.push_back(a);
    } else if (archive.empty()) {
      archive = a;
    } else {
      includes.push_back(a);
    }
  }
  if (archive.empty()) {
    std::fprintf(stderr, "usage: UNZIP [-j] [-o] archive [member...] [-x name...] [-d dir]\n");
    return 10;
  }

  // The archive as given, then with ".zip".
  std::string full;
  FILESTATUS3 st;
  // A directory does not count as a match, so if ARC is a directory the search goes on to ARC.zip.
  for (const std::string& candidate : {archive, archive + ".zip"}) {
    std::string f;
    if (DosQueryPathFullName(candidate.c_str(), f) == NO_ERROR && DosQueryPathInfo(f.c_str(), &st) == NO_ERROR &&
        !(st.attrFile & FILE_DIRECTORY)) {
      full = f;
      break;
    }
  }
  std::string host;
  // The archive is first opened through DosOpen, so that a sharing conflict or missing access
  // yields 9. libzip then opens the same file by its host path.
  HFILE probe = 0;
  ULONG action = 0;
  if (full.empty() || PlatResolvePath(full.c_str(), host) != NO_ERROR ||
      DosOpen(full.c_str(), &probe, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
              OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR) {
    std::fprintf(stderr, "unzip: cannot find or open %s or %s.zip\n", archive.c_str(), archive.c_str());
    return 9;
  }
  DosClose(probe);

  int err = 0;
  // ZIP_CHECKCONS makes libzip compare the headers with each other on opening. An archive that
  // fails this is reported as damaged (2) before any member is written.
  u.za = zip_open(host.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (u.za == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::fprintf(stderr, "unzip: %s: %s\n", full.c_str(), zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return err == ZIP_ER_NOENT || err == ZIP_ER_OPEN ? 9 : 2;
  }

  std::string base = dir.empty() ? std::string(".") : dir;
  if (DosQueryPathFullName(base.c_str(), u.target) != NO_ERROR || !u.MakeDirs(u.target)) {
    std::fprintf(stderr, "unzip: cannot create %s\n", base.c_str());
    zip_discard(u.za);
    return 1;
  }
  if (u.target.back() != '\\') u.target += '\\';

  bool matched = false;
  zip_int64_t n = zip_get_num_entries(u.za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    // The name is null if libzip cannot supply it. That member is counted as damage and the loop
    // goes on.
    const char* raw = zip_get_name(u.za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (raw == nullptr) {
      u.Worse(2);
      continue;
    }
    std::string name = raw;
    // Without member patterns everything is taken, otherwise one match is enough. The excludes are
    // applied last and therefore win over the includes.
    bool take = includes.empty();
    for (const std::string& p : includes)
      if (Os2ZipNameMatch(p, name)) take = true;
    for (const std::string& p : excludes)
      if (Os2ZipNameMatch(p, name)) take = false;
    if (!take) continue;
    // Set before the name is tested, so an archive whose only match is skipped ends with 1 and not
    // with 11.
    matched = true;
    if (!Os2ZipNameSafe(name)) {
      std::fprintf(stderr, "unzip: skipping %s: the name leaves the target directory\n", name.c_str());
      u.Worse(1);
      continue;
    }
    u.Extract(static_cast<zip_uint64_t>(i), name);
  }
  // The archive was opened read-only and has no changes to write, so it is discarded, not closed.
  zip_discard(u.za);
  if (!matched) {
    std::fprintf(stderr, "unzip: caution: no member of %s matched\n", full.c_str());
    return 11;
  }
  return u.code;
}
