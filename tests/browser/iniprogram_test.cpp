// Both built programs start under the Qt presenter (offscreen) and show
// their main window, which the presenter's render switch pictures before
// the process ends by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/profilebuilder.h"

namespace {

// Runs program with the environment given, ending it after the time limit.
// Returns its exit code, or -1 when it had to be ended.
int RunProgram(const std::string& program, const std::vector<std::string>& env, int limitSeconds) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> envp;
    std::vector<std::string> copy = env;
    for (auto& entry : copy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(IniProgramTest, BothProgramsShowTheirMainWindowUnderThePresenter) {
  for (const char* name : {"veltrane", "velsafe"}) {
    std::string program = std::string(VELTRANE_BIN_DIR) + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    std::string dir = fixture::MakeTempDir("program");
    // No start-up logo, so that the first frame shown is the main window.
    fixture::Bytes user =
        fixture::BuildProfile({{"PM_ControlPanel", {{"LogoDisplayTime", fixture::Text("0")}}}});
    std::ofstream(dir + "/OS2.INI", std::ios::binary)
        .write(reinterpret_cast<const char*>(user.data()), static_cast<std::streamsize>(user.size()));
    std::string picture = dir + "/main.png";
    std::vector<std::string> env = {
        "USER_INI=" + dir + "/OS2.INI",  "SYSTEM_INI=" + dir + "/OS2SYS.INI", "HOME=" + dir,
        "XDG_DATA_HOME=" + dir,          "XDG_RUNTIME_DIR=" + dir,           "QT_QPA_PLATFORM=offscreen",
        "VELTRANE_RENDER=main",          "VELTRANE_RENDER_OUT=" + picture,
    };
    if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    EXPECT_EQ(RunProgram(program, env, 60), 0) << name;
    ASSERT_TRUE(std::filesystem::exists(picture)) << name;
    EXPECT_GT(std::filesystem::file_size(picture), 0u) << name;
  }
}

std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starting the program and ending it without changing anything leaves
// both live profiles byte for byte as they were, from the second start on
// (the first writes the settings); Safe Mode creates neither of them.
TEST(IniProgramTest, StartsThatChangeNothingLeaveTheLiveProfilesAsTheyWere) {
  std::string program = std::string(VELTRANE_BIN_DIR) + "/veltrane";
  std::string dir = fixture::MakeTempDir("program-starts");
  fixture::Bytes user = fixture::BuildProfile({{"PM_ControlPanel", {{"LogoDisplayTime", fixture::Text("0")}}}});
  std::ofstream(dir + "/OS2.INI", std::ios::binary)
      .write(reinterpret_cast<const char*>(user.data()), static_cast<std::streamsize>(user.size()));
  std::vector<std::string> env = {
      "USER_INI=" + dir + "/OS2.INI", "SYSTEM_INI=" + dir + "/OS2SYS.INI", "HOME=" + dir,
      "XDG_DATA_HOME=" + dir,         "XDG_RUNTIME_DIR=" + dir,           "QT_QPA_PLATFORM=offscreen",
      "VELTRANE_RENDER=main",         "VELTRANE_RENDER_OUT=" + dir + "/main.png",
  };
  if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);

  std::vector<std::string> safeEnv = env;
  safeEnv[1] = "SYSTEM_INI=" + dir + "/MISSING.INI";
  ASSERT_EQ(RunProgram(std::string(VELTRANE_BIN_DIR) + "/velsafe", safeEnv, 60), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/MISSING.INI"));
  EXPECT_EQ(FileBytes(dir + "/OS2.INI"), std::vector<unsigned char>(user.begin(), user.end()));

  ASSERT_EQ(RunProgram(program, env, 60), 0);
  const auto userAfter = FileBytes(dir + "/OS2.INI");
  const auto systemAfter = FileBytes(dir + "/OS2SYS.INI");
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    ASSERT_EQ(RunProgram(program, env, 60), 0);
    EXPECT_EQ(FileBytes(dir + "/OS2.INI"), userAfter);
    EXPECT_EQ(FileBytes(dir + "/OS2SYS.INI"), systemAfter);
  }
}

// Safe Mode killed at any moment, while it opens or shows a marked EA
// file, leaves that file and the live profiles as they were.
TEST(IniProgramTest, AKilledSafeModeProgramLeavesEveryFileAsItWas) {
  std::string program = std::string(VELTRANE_BIN_DIR) + "/velsafe";
  std::string dir = fixture::MakeTempDir("program-killed");
  fixture::Bytes user = fixture::BuildProfile({{"PM_ControlPanel", {{"LogoDisplayTime", fixture::Text("0")}}}});
  fixture::WriteFileBytes(dir + "/OS2.INI", user);
  fixture::Bytes saved = fixture::BuildProfile(
      {{"EA Control", {{"Type", {2, 0, 0, 0}}, {"Name", fixture::Text("C:\\")}}},
       {"C:\\file.txt", {{".LONGNAME(01)(Ascii)", {0xFD, 0xFF, 1, 0, 'x'}}}}},
      {.signature = 0xFFFF0000u});
  fixture::WriteFileBytes(dir + "/SAVED.EA", saved);
  std::vector<std::string> env = {
      "USER_INI=" + dir + "/OS2.INI", "SYSTEM_INI=" + dir + "/OS2SYS.INI", "HOME=" + dir,
      "XDG_DATA_HOME=" + dir,         "XDG_RUNTIME_DIR=" + dir,           "QT_QPA_PLATFORM=offscreen",
  };
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string start = dir + "/SAVED.EA";
  char* argv[] = {program.data(), start.data(), nullptr};
  for (int delayMs : {20, 100, 300, 1000, 2000}) {
    SCOPED_TRACE(delayMs);
    pid_t pid = fork();
    if (pid == 0) {
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(FileBytes(dir + "/SAVED.EA"), std::vector<unsigned char>(saved.begin(), saved.end()));
    EXPECT_EQ(FileBytes(dir + "/OS2.INI"), std::vector<unsigned char>(user.begin(), user.end()));
    EXPECT_FALSE(std::filesystem::exists(dir + "/OS2SYS.INI"));
  }
}

}  // namespace
