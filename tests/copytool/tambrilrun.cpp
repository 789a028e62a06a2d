/*
 * Starts the tambril program in a prepared environment, collects its exit code and output, and
 * reads, writes and checks profile files. The two processes are set up separately: a gtest
 * environment points this process at a temporary live pair, while Run builds a new environment
 * block for each child. Read, KeyOrder and Write open their own handle and go through the Prf
 * calls, with Query and Names turning the engine's lists into strings. ExpectPacked looks at the
 * raw bytes instead.
 */
#include "tests/copytool/tambrilrun.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/prf/prf.h"

extern char** environ;

namespace tambriltest {

namespace {

// The tests' own process opens profiles too: its live pair lies in a
// temporary directory, never in the user's.
class LivePairEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string dir = fixture::MakeTempDir("tambril-live");
    setenv("USER_INI", (dir + "/OS2.INI").c_str(), 1);
    setenv("SYSTEM_INI", (dir + "/OS2SYS.INI").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
};

// Registered during static initialization, so gtest runs SetUp before the first test. gtest owns
// and deletes the object.
const auto* const kLivePair = ::testing::AddGlobalTestEnvironment(new LivePairEnvironment);

}  // namespace

RunResult Run(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  RunResult result;
  std::string program = std::string(VELTRANE_BIN_DIR) + "/tambril";
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::vector<std::string> envs;
  // The "=" belongs to each name, so USER_INI= does not match a longer name such as USER_INI_X.
  // OS2_VERSION is dropped and not set again below: the child sees it only when the caller passes
  // it.
  const char* overridden[] = {"OS2_DRIVES=", "USER_INI=", "SYSTEM_INI=", "XDG_DATA_HOME=", "OS2_VERSION="};
  for (char** e = environ; *e != nullptr; ++e) {
    bool skip = false;
    for (const char* name : overridden) skip = skip || std::strncmp(*e, name, std::strlen(name)) == 0;
    if (!skip) envs.emplace_back(*e);
  }
  envs.push_back("OS2_DRIVES=C=" + dir);
  envs.push_back("USER_INI=C:\\OS2.INI");
  envs.push_back("SYSTEM_INI=C:\\OS2SYS.INI");
  envs.push_back("XDG_DATA_HOME=" + dir);
  envs.insert(envs.end(), env.begin(), env.end());
  // Holds pointers into the strings of envs, so envs must not change from here until the spawn.
  // The same goes for cargv and argv.
  std::vector<char*> cenv;
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read loop below would never see the
  // end of the output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << program;
    return result;
  }
  std::string text;
  // Drains the pipe before waiting: a child with more output than the pipe holds would block in
  // its write, and waitpid would never return.
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, as does one that could not be started.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  size_t pos = 0;
  // Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "", "b".
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    result.lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return result;
}

namespace {

// Splits zero-terminated names up to an empty one: the bytes A 0 B C 0 0 give "A" and "BC", with
// pos going 0, 2, 5.
std::vector<std::string> Names(const fixture::Bytes& list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < list.size() && list[pos] != 0) {
    std::string name(reinterpret_cast<const char*>(list.data() + pos));
    names.push_back(name);
    pos += name.size() + 1;
  }
  return names;
}

// A null key asks for the key names, a null app for the application names. A failed size query
// gives an empty result without a test failure, so a missing value looks like an empty one.
fixture::Bytes Query(HINI hini, const char* app, const char* key) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(hini, app, key, &size)) return {};
  fixture::Bytes data(size);
  ULONG len = size;
  if (size != 0 && !PrfQueryProfileData(hini, app, key, data.data(), &len)) {
    ADD_FAILURE() << "cannot read " << (app ? app : "(apps)") << "/" << (key ? key : "(keys)");
    return {};
  }
  data.resize(len);
  return data;
}

}  // namespace

Profile Read(const std::string& path) {
  Profile profile;
  HINI hini = PrfOpenProfile(0, path.c_str());
  if (hini == 0) {
    ADD_FAILURE() << "cannot open " << path;
    return profile;
  }
  for (const auto& app : Names(Query(hini, nullptr, nullptr))) {
    Keys& keys = profile[app];
    for (const auto& key : Names(Query(hini, app.c_str(), nullptr))) keys[key] = Query(hini, app.c_str(), key.c_str());
  }
  PrfCloseProfile(hini);
  return profile;
}

// Needed beside Read, whose map sorts the keys by name and so loses the stored order.
std::vector<std::string> KeyOrder(const std::string& path, const std::string& app) {
  HINI hini = PrfOpenProfile(0, path.c_str());
  if (hini == 0) return {};
  auto names = Names(Query(hini, app.c_str(), nullptr));
  PrfCloseProfile(hini);
  return names;
}

void Write(const std::string& path, const Profile& entries) {
  HINI hini = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(hini, 0) << path;
  static const BYTE none = 0;  // a zero-length value still needs data: null deletes
  for (const auto& [app, keys] : entries)
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(PrfWriteProfileData(hini, app.c_str(), key.c_str(), value.empty() ? &none : value.data(),
                                      static_cast<ULONG>(value.size())))
          << app << "/" << key;
  ASSERT_TRUE(PrfCloseProfile(hini));
}

void ExpectPacked(const fixture::Bytes& b) {
  using fixture::Get16;
  using fixture::Get32;
  ASSERT_GE(b.size(), 20u);
  EXPECT_EQ(Get32(b, 8), b.size());
  // The offset where the next item has to start. One application with a name length of 2 and one
  // key with name length 2 and 3 value bytes gives 20, 42 and 71. As each item must start exactly
  // here, a link pointing backwards fails instead of looping.
  uint32_t place = 20;
  for (uint32_t app = Get32(b, 4); app != 0; app = Get32(b, app)) {
    ASSERT_EQ(app, place);
    ASSERT_LE(app + 20u, b.size());
    uint16_t nameLen = Get16(b, app + 14);
    EXPECT_EQ(Get16(b, app + 12), nameLen);
    EXPECT_EQ(Get32(b, app + 16), app + 20);
    place = app + 20 + nameLen;
    // An application without keys has 0 here, and the next application follows its name directly.
    if (Get32(b, app + 4) != 0) {
      EXPECT_EQ(Get32(b, app + 4), place);
    }
    for (uint32_t key = Get32(b, app + 4); key != 0; key = Get32(b, key)) {
      ASSERT_EQ(key, place);
      ASSERT_LE(key + 24u, b.size());
      uint16_t keyLen = Get16(b, key + 10);
      EXPECT_EQ(Get16(b, key + 8), keyLen);
      EXPECT_EQ(Get32(b, key + 12), key + 24);
      EXPECT_EQ(Get32(b, key + 20), key + 24 + keyLen);
      place = key + 24 + keyLen + Get16(b, key + 18);
    }
  }
  EXPECT_EQ(place, b.size());
}

}  // namespace tambriltest
