// A child program for the process, session and sharing tests.
//   exit N               ends with exit code N
//   signal N             ends by signal N
//   echo ARGS...         writes its arguments, one a line, then exits 0
//   hold PATH MODE FILE  opens PATH through the layer with share mode MODE
//                        (dw, drw, dn), writes "held", waits until FILE exists
//   /C FILE ARGS...      acts as a command processor: exits with 0
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dosfile.h"

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  std::string mode = argv[1];
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "signal" && argc > 2) {
    ::signal(std::atoi(argv[2]), SIG_DFL);
    ::raise(std::atoi(argv[2]));
    return 101;
  }
  if (mode == "echo") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    return 0;
  }
  if (mode == "/C" || mode == "/c") return 0;
  if (mode == "hold" && argc > 4) {
    std::string share = argv[3];
    ULONG fs = share == "drw" ? OPEN_SHARE_DENYREADWRITE : share == "dw" ? OPEN_SHARE_DENYWRITE : OPEN_SHARE_DENYNONE;
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(argv[2], &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                        OPEN_ACCESS_READWRITE | fs, nullptr);
    if (rc != NO_ERROR) return 102;
    std::printf("held\n");
    std::fflush(stdout);
    for (int i = 0; i < 2000 && ::access(argv[4], F_OK) != 0; ++i) ::usleep(10000);
    DosClose(hf);
    return 0;
  }
  return 100;
}
