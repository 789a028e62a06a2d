// ATTRIB.EXE [+R|-R] [+A|-A] [+S|-S] [+H|-H] path...
//
// Shows or changes the OS/2 attributes of files named by OS/2 paths
// (wildcards allowed). The change is written through, also on files
// another program holds open (the live profiles). Without a change the
// attributes are listed. Exit codes: 0, or 1 when a name matched nothing
// or a change failed.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"

namespace {

// Fixed five-column text in the order A, blank, S, H, R, so listed names line up. A file that is
// archived and read-only gives "A", three blanks, "R".
std::string Shown(ULONG attr) {
  std::string s = "     ";
  if (attr & FILE_ARCHIVED) s[0] = 'A';
  if (attr & FILE_SYSTEM) s[2] = 'S';
  if (attr & FILE_HIDDEN) s[3] = 'H';
  if (attr & FILE_READONLY) s[4] = 'R';
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  ULONG set = 0, clear = 0;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Exactly two characters make a switch. Longer text such as "+RH", or an unknown letter such
    // as "-X", falls through and is taken as a path.
    if (a.size() == 2 && (a[0] == '+' || a[0] == '-')) {
      ULONG bit = 0;
      switch (std::toupper(static_cast<unsigned char>(a[1]))) {
        case 'R': bit = FILE_READONLY; break;
        case 'A': bit = FILE_ARCHIVED; break;
        case 'S': bit = FILE_SYSTEM; break;
        case 'H': bit = FILE_HIDDEN; break;
        default: break;
      }
      // Each switch sets its bit in one mask and takes it out of the other, so the two never share
      // a bit and the last switch wins: "+R -R" leaves R in clear alone.
      if (bit != 0) {
        (a[0] == '+' ? set : clear) |= bit;
        (a[0] == '+' ? clear : set) &= ~bit;
        continue;
      }
    }
    paths.push_back(a);
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: ATTRIB [+R|-R] [+A|-A] [+S|-S] [+H|-H] path...\n");
    return 1;
  }
  int code = 0;
  for (const std::string& p : paths) {
    std::string full;
    if (DosQueryPathFullName(p.c_str(), full) != NO_ERROR) {
      std::fprintf(stderr, "SYS0002: The system cannot find the file specified. (%s)\n", p.c_str());
      code = 1;
      continue;
    }
    size_t cut = full.find_last_of('\\');
    // The search returns bare names, so the directory is kept with its backslash to be put before
    // each: "C:\DOS\*.TXT" gives "C:\DOS\".
    std::string dir = cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
    std::vector<std::string> names;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    if (DosFindFirst(full.c_str(), &hdir, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED, &found, &count) ==
        NO_ERROR) {
      // All names are gathered and the search closed before any attribute changes, so the changes
      // cannot disturb the search. The count is both input and output, hence its reset to 1 before
      // each further call.
      do {
        names.push_back(dir + found.achName);
        count = 1;
      } while (DosFindNext(hdir, &found, &count) == NO_ERROR);
      DosFindClose(hdir);
    }
    if (names.empty()) {
      std::fprintf(stderr, "SYS0002: The system cannot find the file specified. (%s)\n", p.c_str());
      code = 1;
      continue;
    }
    for (const std::string& name : names) {
      FILESTATUS3 st;
      if (DosQueryPathInfo(name.c_str(), &st) != NO_ERROR) {
        code = 1;
        continue;
      }
      if (set == 0 && clear == 0) {
        std::printf("%s      %s\n", Shown(st.attrFile).c_str(), name.c_str());
        continue;
      }
      FILESTATUS3 change{};
      // With A and R on the file, "+H -R" gives A, H and R after the OR, then A and H. Bits named
      // by no switch keep their state; the directory bit is never passed on.
      change.attrFile = ((st.attrFile | set) & ~clear) & ~FILE_DIRECTORY;
      APIRET rc = DosSetPathInfo(name.c_str(), &change, DSPI_WRTTHRU);
      if (rc != NO_ERROR) {
        std::fprintf(stderr, "SYS%04u: the attributes of %s could not be changed.\n", static_cast<unsigned>(rc),
                     name.c_str());
        code = 1;
      }
    }
  }
  return code;
}
