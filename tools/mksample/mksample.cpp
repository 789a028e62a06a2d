// Writes the sample OS/2 desktop into a directory and prints the
// environment that shows it to the program:
//   mksample DIR [LOGO-MS]
// DIR/C becomes drive C: (OS2_DRIVES), with C:\OS2\OS2.INI and
// C:\OS2\OS2SYS.INI as the live pair (USER_INI, SYSTEM_INI).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/sampledesk.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: mksample DIR [LOGO-MS]\n");
    return 2;
  }
  std::string root = std::string(argv[1]) + "/C";
  int logo = argc == 3 ? std::atoi(argv[2]) : 1000;
  std::string error;
  if (!fixture::BuildSampleDesktop(root, &error, logo)) {
    std::fprintf(stderr, "mksample: %s\n", error.c_str());
    return 1;
  }
  std::printf("OS2_DRIVES=%s\nUSER_INI=%s\nSYSTEM_INI=%s\n", fixture::SampleDriveMap(root).c_str(),
              fixture::kSampleUserIni, fixture::kSampleSystemIni);
  return 0;
}
