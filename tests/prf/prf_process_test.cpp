// One profile shared by threads and processes: writers that run at the
// same time lose nothing, every call sees what returned before it, and a
// writer killed at any moment leaves a file holding every write it
// finished.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/prf/prfcommon.h"

namespace {

std::string KeyValue(int round, int i) {
  std::string v = "final " + std::to_string(round) + "/" + std::to_string(i) + " ";
  v.resize(150, static_cast<char>('a' + i % 26));
  return v;
}

// Runs `body` in a child process; it reports on `report` and reads on `listen`.
pid_t Child(int report[2], int listen[2], const std::function<int(int out, int in)>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (report) ::close(report[0]);
    if (listen) ::close(listen[1]);
    int rc = body(report ? report[1] : -1, listen ? listen[0] : -1);
    ::_exit(rc);
  }
  if (report) ::close(report[1]);
  if (listen) ::close(listen[0]);
  return pid;
}

bool ReadInt(int fd, int& v) {
  size_t got = 0;
  auto* p = reinterpret_cast<char*>(&v);
  while (got < sizeof v) {
    ssize_t n = ::read(fd, p + got, sizeof v - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool WriteInt(int fd, int v) { return ::write(fd, &v, sizeof v) == static_cast<ssize_t>(sizeof v); }

int ExitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(PrfTest, ThreadsWritingOneProfileLoseNothing) {
  std::string path = Path("threads.ini");
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  constexpr int kThreads = 8;
  constexpr int kKeys = 150;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      HINI target = t % 2 == 0 ? h : HINI_USERPROFILE;
      std::string app = "T" + std::to_string(t);
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "K" + std::to_string(i);
        if (!PrfWriteProfileString(target, app.c_str(), key.c_str(), key.c_str())) ++failures[t];
        if (!PrfWriteProfileString(target, "Shared", (app + key).c_str(), "x")) ++failures[t];
        char buf[16];
        if (PrfQueryProfileString(target, app.c_str(), key.c_str(), "", buf, sizeof buf) != key.size() + 1)
          ++failures[t];
      }
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(h, "Shared", nullptr, &size));
  Close(h);
  PrfTestForgetPair();
  std::vector<walk::App> file = Walked(path);
  std::vector<walk::App> user = Walked(userIni);
  ASSERT_EQ(file.size(), kThreads / 2 + 1u);
  ASSERT_EQ(user.size(), kThreads / 2 + 1u);
  EXPECT_EQ(file[0].keys.size() + user[0].keys.size(), 0u + 2 * kKeys);
}

TEST_F(PrfTest, TwoProcessesWritingAtOnceLoseNothing) {
  std::string path = Path("two.ini");
  constexpr int kKeys = 1000;
  int go[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(::pipe(go[p]), 0);
    pids[p] = Child(nullptr, go[p], [&, p](int, int in) {
      int start = 0;
      if (!ReadInt(in, start)) return 2;
      HINI h = PrfOpenProfile(0, path.c_str());
      if (h == 0) return 3;
      std::string own = "Process" + std::to_string(p);
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "K" + std::to_string(i);
        std::string shared = own + key;
        if (!PrfWriteProfileString(h, own.c_str(), key.c_str(), KeyValue(p, i).c_str())) return 4;
        if (!PrfWriteProfileString(h, "Both", shared.c_str(), "v")) return 5;
        if (i % 100 == 0 && !PrfWriteProfileString(h, own.c_str(), key.c_str(), KeyValue(p, i).c_str())) return 6;
      }
      return PrfCloseProfile(h) ? 0 : 7;
    });
  }
  for (auto& pipe : go) {
    EXPECT_TRUE(WriteInt(pipe[1], 1));
    ::close(pipe[1]);
  }
  for (pid_t pid : pids) EXPECT_EQ(ExitCode(pid), 0);
  std::vector<walk::App> apps = Walked(path);
  std::map<std::string, size_t> keys;
  for (const auto& app : apps) keys[app.name] = app.keys.size();
  EXPECT_EQ(keys["Process0"], size_t{kKeys});
  EXPECT_EQ(keys["Process1"], size_t{kKeys});
  EXPECT_EQ(keys["Both"], size_t{2 * kKeys});
  HINI h = Open(path);
  EXPECT_EQ(Value(h, "Process1", "K999"), KeyValue(1, 999) + '\0');
}

TEST_F(PrfTest, EveryCallSeesWhatAnotherProcessWrote) {
  std::string path = Path("seen.ini");
  int report[2];
  int listen[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(listen), 0);
  // The child is started before this process opens the file, so that the
  // two share no descriptor.
  pid_t pid = Child(report, listen, [&](int out, int in) {
    HINI h = PrfOpenProfile(0, path.c_str());
    int step = 0;
    if (h == 0) return 2;
    for (int i = 0; ReadInt(in, step); ++i) {
      switch (step) {
        case 1: PrfWriteProfileString(h, "App", "Key", "from child"); break;
        case 2: PrfWriteProfileData(h, "App", "Key", nullptr, 0); break;
        case 3: {
          for (int k = 0; k < 50; ++k) PrfWriteProfileString(h, "App", "Other", std::to_string(k).c_str());
          PrfTestPack(h);
          break;
        }
        case 4: {
          char buf[32];
          PrfQueryProfileString(h, "Parent", "Key", "", buf, sizeof buf);
          if (std::string(buf) != "from parent") return 9;
          break;
        }
      }
      WriteInt(out, step);
    }
    return PrfCloseProfile(h) ? 0 : 8;
  });
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "Key"), "<missing>");
  auto Step = [&](int step) {
    int echoed = 0;
    ASSERT_TRUE(WriteInt(listen[1], step));
    ASSERT_TRUE(ReadInt(report[0], echoed));
    ASSERT_EQ(echoed, step);
  };
  Step(1);
  EXPECT_EQ(Value(h, "App", "Key"), "from child" + std::string(1, '\0'));
  Step(2);
  EXPECT_EQ(Value(h, "App", "Key"), "<missing>");
  EXPECT_EQ(Value(h, "App", nullptr), "<missing>");  // its last key took the application along
  Step(3);
  EXPECT_EQ(Value(h, "App", "Other"), "49" + std::string(1, '\0'));
  ASSERT_TRUE(PrfWriteProfileString(h, "Parent", "Key", "from parent"));
  Step(4);
  ::close(listen[1]);
  EXPECT_EQ(ExitCode(pid), 0);
  ::close(report[0]);
}

// Whole applications appended in bulk are seen by another process after
// each append, also when that process writes between every two of them.
TEST_F(PrfTest, AnotherProcessSeesApplicationsAppendedInBulk) {
  std::string path = Path("bulk.ini");
  fixture::WriteFileBytes(path, {});
  int report[2];
  int listen[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(listen), 0);
  auto ValueOf = [](int app, int key) { return std::string(2000, static_cast<char>('a' + (app + key) % 26)); };
  pid_t pid = Child(report, listen, [&](int out, int in) {
    HINI h = PrfOpenProfile(0, path.c_str());
    if (h == 0) return 2;
    int app = 0;
    while (ReadInt(in, app)) {
      if (app < 0) {
        // Writes of its own between the other's appends.
        if (!PrfWriteProfileString(h, "Child", ("K" + std::to_string(-app)).c_str(), "child")) return 3;
      } else {
        for (int key = 0; key < 60; ++key) {
          std::string want = ValueOf(app, key);
          std::string got(want.size() + 1, '\0');
          ULONG len = static_cast<ULONG>(got.size());
          if (!PrfQueryProfileData(h, ("Bulk" + std::to_string(app)).c_str(), ("Key" + std::to_string(key)).c_str(),
                                   got.data(), &len) ||
              len != want.size() || got.compare(0, len, want) != 0)
            return 4;
        }
      }
      WriteInt(out, app);
    }
    return PrfCloseProfile(h) ? 0 : 8;
  });
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  auto Step = [&](int step) {
    int echoed = 0;
    ASSERT_TRUE(WriteInt(listen[1], step));
    ASSERT_TRUE(ReadInt(report[0], echoed));
    ASSERT_EQ(echoed, step);
  };
  const ULONG wholeReads = PrfTestWholeReads();
  for (int app = 0; app < 16; ++app) {
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (int key = 0; key < 60; ++key) {
      names.push_back("Key" + std::to_string(key));
      values.push_back(ValueOf(app, key));
    }
    std::vector<PRFKEYDATA> batch;
    for (int key = 0; key < 60; ++key)
      batch.push_back({names[key].c_str(), values[key].data(), static_cast<ULONG>(values[key].size())});
    ASSERT_TRUE(PlatPrfWriteKeys(h, ("Bulk" + std::to_string(app)).c_str(), batch.data(), 60, nullptr));
    Step(app);
    Step(-app - 1);
  }
  // The other's writes between the appends are taken over from the change
  // log: the file is not read whole before every append.
  EXPECT_LE(PrfTestWholeReads() - wholeReads, 2u);
  EXPECT_EQ(Value(h, "Child", "K16"), "child" + std::string(1, '\0'));
  ASSERT_TRUE(PrfCloseProfile(h));
  opened.clear();
  ::close(listen[1]);
  EXPECT_EQ(ExitCode(pid), 0);
  ::close(report[0]);
  std::vector<walk::App> apps = Walked(path);
  ASSERT_EQ(apps.size(), 17u);
}

TEST_F(PrfTest, KilledWriterLeavesEveryWriteItFinished) {
  std::string path = Path("killed.ini");
  std::random_device device;
  unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  constexpr int kKeys = 2000;
  constexpr int kRounds = 6;
  std::map<std::string, std::string> done;
  for (int round = 0; round < kRounds; ++round) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t pid = Child(report, nullptr, [&, round](int out, int) {
      HINI h = PrfOpenProfile(0, path.c_str());
      if (h == 0) return 2;
      std::string app = "Round" + std::to_string(round % 3);
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "R" + std::to_string(round) + "K" + std::to_string(i);
        // Each key is written three times, so that the waste makes the
        // engine pack the file while the child may be killed.
        std::string first(150, 'x');
        if (!PrfWriteProfileString(h, app.c_str(), key.c_str(), first.c_str())) return 3;
        if (!PrfWriteProfileString(h, app.c_str(), key.c_str(), "short")) return 3;
        if (!PrfWriteProfileString(h, app.c_str(), key.c_str(), KeyValue(round, i).c_str())) return 3;
        if (i % 97 == 0 && !PrfWriteProfileData(h, app.c_str(), key.c_str(), nullptr, 0)) return 4;
        WriteInt(out, i);
      }
      return 0;
    });
    // Kill after a random number of finished keys, at once or a moment later.
    int killAfter = static_cast<int>(rng() % (kKeys - 1)) + 1;
    int delayUs = static_cast<int>(rng() % 3) == 0 ? static_cast<int>(rng() % 2000) : 0;
    int reported = 0;
    int i = 0;
    while (reported < killAfter && ReadInt(report[0], i)) ++reported;
    if (delayUs != 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    ::kill(pid, SIGKILL);
    ExitCode(pid);
    // Reports already in the pipe were sent after their write returned.
    std::vector<int> finished;
    for (int n = 0; n < reported; ++n) finished.push_back(n);
    while (ReadInt(report[0], i)) finished.push_back(i);
    ::close(report[0]);
    std::string app = "Round" + std::to_string(round % 3);
    for (int n : finished) {
      std::string key = "R" + std::to_string(round) + "K" + std::to_string(n);
      done[app + "/" + key] = n % 97 == 0 ? "<missing>" : KeyValue(round, n) + '\0';
    }

    HINI h = Open(path);
    ASSERT_NE(h, 0) << "round " << round << " after " << finished.size() << " keys";
    size_t lost = 0;
    for (const auto& [name, value] : done) {
      size_t slash = name.find('/');
      std::string a = name.substr(0, slash);
      std::string k = name.substr(slash + 1);
      if (Value(h, a.c_str(), k.c_str()) != value) ++lost;
    }
    EXPECT_EQ(lost, 0u) << "round " << round;
    Close(h);
  }
  // A killed writer may leave bytes past the size field; the next writer's
  // close packs them away.
  HINI h = Open(path);
  ASSERT_TRUE(PrfWriteProfileString(h, "After", "Kill", "v"));
  Close(h);
  std::vector<walk::App> apps;
  EXPECT_EQ(walk::Walk(fixture::ReadFileBytes(path), apps), "");
}

// Another process's writes are repeated on this process's copy from the
// bytes they appended, not read by reading the whole file again; after
// every kind of write the copy answers as a fresh read of the file does.
TEST_F(PrfTest, AnotherProcessesWritesAreRepeatedWithoutReadingTheFileWhole) {
  std::string path = Path("replay.ini");
  fixture::WriteFileBytes(path, fixture::BuildProfile({{"Keep", {{"K1", fixture::Text("start")}}}}));
  int report[2];
  int listen[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(listen), 0);
  pid_t pid = Child(report, listen, [&](int out, int in) {
    HINI h = PrfOpenProfile(0, path.c_str());
    if (h == 0) return 2;
    int step = 0;
    while (ReadInt(in, step)) {
      std::string n = std::to_string(step);
      bool ok = true;
      switch (step % 6) {
        case 0: {  // a new application, its keys written together
          PRFKEYDATA keys[] = {{"First", n.c_str(), static_cast<ULONG>(n.size() + 1)}, {"Second", "2", 2}};
          ok = PlatPrfWriteKeys(h, ("App" + n).c_str(), keys, 2, nullptr);
          break;
        }
        case 1: {  // new keys, each linked to the one before: one look sees several writes
          for (int more = 0; more < 3 && ok; ++more)
            ok = PrfWriteProfileString(h, "Keep", ("K" + std::to_string(step + 1000 * more)).c_str(), n.c_str());
          std::string a = "T" + n, b = "U" + n;
          PRFKEYDATA keys[] = {{a.c_str(), "t", 2}, {b.c_str(), "", 0}};
          ok = ok && PlatPrfWriteKeys(h, "Keep", keys, 2, nullptr);  // and new keys written together
          break;
        }
        case 2: ok = PrfWriteProfileString(h, "Keep", "K1", ("now " + n).c_str()); break;         // a new value
        case 3: ok = PrfWriteProfileData(h, "Keep", "K1", "", 0); break;                          // an empty value
        case 4: ok = PrfWriteProfileString(h, "Keep", "K1", "K1 again"); break;                   // unchanged later
        case 5: ok = PrfWriteProfileData(h, ("App" + std::to_string(step - 5)).c_str(), nullptr, nullptr, 0); break;
      }
      if (step == 40) ok = ok && PrfWriteProfileString(h, "Keep", "K1", "K1 again");  // the same value again
      if (step == 41) ok = ok && PrfWriteProfileData(h, "Keep", "K7", nullptr, 0);    // a key deleted
      if (!ok) return 3;
      WriteInt(out, step);
    }
    return PrfCloseProfile(h) ? 0 : 4;
  });
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  const ULONG before = PrfTestWholeReads();
  // The whole content as the profile interface shows it.
  auto Listing = [](HINI hini) {
    std::vector<std::string> out;
    ULONG size = 0;
    if (!PrfQueryProfileSize(hini, nullptr, nullptr, &size)) return out;
    std::string apps(size, '\0');
    PrfQueryProfileData(hini, nullptr, nullptr, apps.data(), &size);
    for (const char* a = apps.c_str(); *a != '\0'; a += std::strlen(a) + 1) {
      ULONG ksize = 0;
      PrfQueryProfileSize(hini, a, nullptr, &ksize);
      std::string keys(ksize, '\0');
      PrfQueryProfileData(hini, a, nullptr, keys.data(), &ksize);
      for (const char* k = keys.c_str(); *k != '\0'; k += std::strlen(k) + 1)
        out.push_back(std::string(a) + "/" + k + "=" + Value(hini, a, k));
    }
    return out;
  };
  for (int step = 0; step < 60; ++step) {
    int echoed = -1;
    ASSERT_TRUE(WriteInt(listen[1], step));
    ASSERT_TRUE(ReadInt(report[0], echoed));
    ASSERT_EQ(echoed, step);
    std::vector<std::string> seen = Listing(h);
    std::vector<walk::App> walked = Walked(path);
    size_t keys = 0;
    for (const auto& app : walked) keys += app.keys.size();
    EXPECT_EQ(seen.size(), keys) << step;
  }
  EXPECT_EQ(Value(h, "Keep", "K7"), "<missing>");
  EXPECT_EQ(Value(h, "Keep", "K1"), std::string("K1 again\0", 9));
  EXPECT_EQ(Value(h, "Keep", "K55"), std::string("55\0", 3));
  EXPECT_EQ(Value(h, "Keep", "T55"), std::string("t\0", 2));
  EXPECT_EQ(Value(h, "Keep", "U55"), "");
  EXPECT_EQ(Value(h, "App54", nullptr), "<missing>");
  // Only writes that packed or cut the file are read whole.
  EXPECT_LE(PrfTestWholeReads() - before, 3u);
  ::close(listen[1]);
  EXPECT_EQ(ExitCode(pid), 0);
  ::close(report[0]);
}

// A process that ends, with profiles closed or still open, leaves no change
// counter behind, and lets its parent's kept counters be; one that is
// killed leaves its counters unheld, for the next sweep to take away.
TEST_F(PrfTest, ChangeCountersEndWithTheProcessesThatHeldThem) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared memory directory";
  PrfTestDropKeptCounters();
  const fixture::Bytes bytes = fixture::BuildProfile({{"App", {{"Key", fixture::Text("v")}}}});
  for (const char* name : {"parent.ini", "closed.ini", "open.ini", "killed.ini"})
    fixture::WriteFileBytes(Path(name), bytes);
  HINI mine = Open(Path("parent.ini"));
  ASSERT_NE(mine, 0);
  const std::string parentName = "/dev/shm" + PrfTestCounterName(mine);
  Close(mine);  // kept by this process for the next open

  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      HINI closed = PrfOpenProfile(0, Path(killed ? "killed.ini" : "closed.ini").c_str());
      HINI open = PrfOpenProfile(0, Path("open.ini").c_str());
      std::string names = PrfTestCounterName(closed) + "\n" + PrfTestCounterName(open) + "\n";
      bool ok = closed != 0 && open != 0 && PrfCloseProfile(closed);
      ok = ::write(report[1], names.data(), names.size()) == static_cast<ssize_t>(names.size()) && ok;
      ::close(report[1]);
      if (killed) ::raise(SIGKILL);
      std::exit(ok ? 0 : 1);  // the open one still open
    }
    ::close(report[1]);
    std::string names;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) names.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    EXPECT_EQ(ExitCode(pid), killed ? 128 + SIGKILL : 0);
    size_t cut = names.find('\n');
    ASSERT_NE(cut, std::string::npos);
    const std::string counters[2] = {"/dev/shm" + names.substr(0, cut),
                                     "/dev/shm" + names.substr(cut + 1, names.size() - cut - 2)};
    // A killed child's are left unheld (the first open of any process may
    // sweep them before this one does); an ended one's are gone already,
    // unless another process's sweep held one at the moment the child gave
    // it up: that sweep then removes it.
    for (const std::string& counter : counters) ASSERT_GT(counter.size(), 9u);
    for (const std::string& counter : counters) EXPECT_TRUE(Gone(counter, killed)) << counter;
  }
  // The children inherited the parent's kept counter; it is still held.
  EXPECT_TRUE(std::filesystem::exists(parentName));
  mine = Open(Path("parent.ini"));
  EXPECT_EQ("/dev/shm" + PrfTestCounterName(mine), parentName);
  Close(mine);
}
