// Shared set-up of the command processor tests: drives C: and D: on fresh
// directories, the current directory on C:\, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cmd/cmdtest.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dospath.h"
#include "tests/support/profilebuilder.h"

namespace cmdtest {

// Gives a test two empty drives in a new temporary directory, and helpers to fill and inspect
// them. SetUp points C: and D: at root_/c and root_/d through OS2_DRIVES and moves into C:;
// TearDown restores the directory and deletes the tree. C() and D() give host paths for the file
// helpers, while command lines use drive paths to the same files. RunFile joins the two sides, so
// it needs the environment SetUp made.
inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Binary mode keeps CR and LF as they are. A file that cannot be opened reads as empty, so an
// empty result does not show that the file exists.
inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as existing.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// An EA value as OS/2 holds an ASCII one: type 0xFFFD, length, text.
inline std::vector<BYTE> AsciiEa(const std::string& text) {
  // The length takes two bytes, low byte first: "A" becomes FD FF 01 00 41.
  std::vector<BYTE> v(4 + text.size());
  v[0] = 0xFD;
  v[1] = 0xFF;
  v[2] = static_cast<BYTE>(text.size());
  v[3] = static_cast<BYTE>(text.size() >> 8);
  for (size_t i = 0; i < text.size(); ++i) v[4 + i] = static_cast<BYTE>(text[i]);
  return v;
}

class CmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fixture::MakeTempDir("cmd");
    std::filesystem::create_directories(root_ + "/c");
    std::filesystem::create_directories(root_ + "/d");
    std::vector<char> cwd(4096);
    // If getcwd fails, oldCwd_ stays empty and TearDown skips the way back.
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) oldCwd_ = cwd.data();
    ::setenv("OS2_DRIVES", ("C=" + root_ + "/c;D=" + root_ + "/d").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ + "/.data").c_str(), 1);
    ASSERT_EQ(::chdir((root_ + "/c").c_str()), 0);
  }
  void TearDown() override {
    // Leaves the tree before it is deleted.
    if (!oldCwd_.empty()) (void)!::chdir(oldCwd_.c_str());
    ::unsetenv("OS2_DRIVES");
    ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    // Tests leave read-only entries behind. The root gets its rights first, then each entry before
    // the walk steps into it, so the walk and remove_all can get through. The error code keeps
    // clean-up from throwing.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    std::filesystem::remove_all(root_, ec);
  }
  std::string C(const std::string& rel) const { return root_ + "/c/" + rel; }
  std::string D(const std::string& rel) const { return root_ + "/d/" + rel; }
  // Runs a command file written to C:\<name> with "/C "C:\<name>" args".
  PlatCmdResult RunFile(const std::string& name, const std::string& text, const std::string& args = {},
                        const std::string& keys = {},
                        const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::string host = name;
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    WriteText(C(host), text);
    // Name "A B\S.CMD" with args 07 gives /C ""C:\A B\S.CMD" 07". The outer pair encloses the
    // whole command, the inner pair only the file name.
    std::string line = "/C \"\"C:\\" + name + "\"" + (args.empty() ? "" : " " + args) + "\"";
    return PlatCmdTestRun(line, keys, env);
  }
  std::string StandIn(const std::string& program) const {
    return PlatHostToDrivePath(PlatCmdStandInDir() + "/" + program);
  }

  std::string root_;
  std::string oldCwd_;
};

}  // namespace cmdtest
