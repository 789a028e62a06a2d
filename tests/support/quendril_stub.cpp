// QUENDRIL.EXE for tests only: the outside desktop cleaner the restore
// command files may start. Users have no such program; this stub
// appends its arguments (one run a line, separated by blanks) to the
// host file OS2_QUENDRIL_LOG and ends with OS2_QUENDRIL_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("OS2_QUENDRIL_LOG")) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::string line;
      for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  const char* code = std::getenv("OS2_QUENDRIL_EXIT");
  return code ? std::atoi(code) & 0xFF : 0;
}
