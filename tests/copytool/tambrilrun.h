// Runs the built copy tool as a child process on an argument vector and
// reads profiles back through the profile engine, for the copy tool's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/profilebuilder.h"

namespace tambriltest {

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> lines;  // standard output, one entry per line
};

// Runs tambril in dir with drive C: mapped to dir, the live pair
// C:\OS2.INI and C:\OS2SYS.INI, and the given extra environment
// ("NAME=value").
RunResult Run(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {});

// Applications and their keys with values, as the profile engine reads them.
using Keys = std::map<std::string, fixture::Bytes>;
using Profile = std::map<std::string, Keys>;

// Reads a whole profile (a host path) through the profile engine.
Profile Read(const std::string& path);
// Key names of an application in stored order.
std::vector<std::string> KeyOrder(const std::string& path, const std::string& app);
// Writes entries into a profile through the profile engine.
void Write(const std::string& path, const Profile& entries);

// Checks that a profile file is packed: every item right after the one
// before it, the last links 0, the size field the file's length.
void ExpectPacked(const fixture::Bytes& b);

}  // namespace tambriltest
