// Test access to the command processor stand-in: runs the built CMD.EXE
// as a child with a given stdin and environment and collects what it
// printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct PlatCmdResult {
  int exit = -1;  // the exit code, or -1 when the child did not end normally
  std::string out;
  std::string err;
};

// The host directory of the stand-ins (CMD.EXE, ZIP.EXE, UNZIP.EXE,
// ATTRIB.EXE) and of the test-only programs beside them.
std::string PlatCmdStandInDir();
std::string PlatCmdTestProgramDir();

// Runs CMD.EXE with the argument text `text` (e.g. "/C \"\"C:\\S.CMD\" 01\""),
// `keys` on its stdin, and the current environment plus env (name, value;
// an empty value removes the name). OS2_PATH, unless env names it, is the
// drive form of the stand-in directory and of the test programs, so the
// child finds our programs and no host one. OS2_DRIVES is inherited.
PlatCmdResult PlatCmdTestRun(const std::string& text, const std::string& keys = {},
                             const std::vector<std::pair<std::string, std::string>>& env = {});
