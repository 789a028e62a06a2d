// CMD.EXE: the command processor stand-in that runs the program's
// command files.
#include <string>
#include <vector>

#include "platform/cmd/cmdrun.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return CmdMain(args);
}
