// Shared set-up of the control-program tests: a temporary directory
// mapped as drive C:, restored environment and current directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/profilebuilder.h"

namespace dostest {

// Gives the tests small file helpers and a fixture that turns a fresh temporary directory into
// drive C:. SetUp sets the variables that the layer reads for its drives and data directory, and
// TearDown removes them together with the tree. Text is read and written in binary mode, so line
// ends stay as given.
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string MakeShmDir(const std::string& tag) {
  std::string pattern = "/dev/shm/veltrane-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp replaces the X characters in place, hence the writable buffer with its own terminator.
  // On failure the result is empty, which RemoveTree ignores.
  if (::mkdtemp(buf.data()) == nullptr) return {};
  return buf.data();
}

inline void RemoveTree(const std::string& dir) {
  if (dir.empty() || dir == "/") return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Maps C: to a fresh directory (and keeps the EA sidecar store inside it).
class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fixture::MakeTempDir("dos");
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) oldCwd_ = cwd.data();
    ::setenv("OS2_DRIVES", ("C=" + root_).c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/.data").c_str(), 1);
  }
  void TearDown() override {
    // Leaves the temporary tree before it is deleted, since a test may have made it the current
    // directory.
    if (!oldCwd_.empty()) (void)!::chdir(oldCwd_.c_str());
    ::unsetenv("OS2_DRIVES");
    ::unsetenv("XDG_DATA_HOME");
    ::chmod(root_.c_str(), 0755);
    RemoveTree(root_);
  }
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

  std::string root_;
  std::string oldCwd_;
};

}  // namespace dostest
