// Speed of the profile engine: reading a whole 2 MB profile through the
// interface beside reading its bytes, and writes of new and existing keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prf/prf.h"
#include "tests/support/profilebuilder.h"

namespace {

// 10,000 keys in 50 applications, about 2 MB.
std::string MakeProfile(const std::string& dir, const std::string& name, int keys, size_t valueSize) {
  std::vector<fixture::AppSpec> apps(50);
  for (int a = 0; a < 50; ++a) apps[a].name = "Application" + std::to_string(a);
  for (int k = 0; k < keys; ++k) {
    fixture::Bytes value(valueSize, static_cast<uint8_t>('a' + k % 26));
    apps[k % 50].keys.push_back({"Key" + std::to_string(k), value});
  }
  std::string path = dir + "/" + name;
  fixture::WriteFileBytes(path, fixture::BuildProfile(apps));
  return path;
}

const std::string& Dir() {
  static std::string dir = fixture::MakeTempDir("bench-prf");
  return dir;
}

// The plain read the engine is measured against: open, read and close of
// the file into a buffer allocated (and touched) beforehand.
double ReadBytesSeconds(const std::string& path, std::vector<char>& buf) {
  auto start = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buf.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Open and a read of every value, beside a plain read of the file's bytes:
// 10,000 keys (2 MB, goal: at most 3 times the plain read) and 100,000
// keys (20 MB, goal: at most 2 times).
void BM_ReadWholeProfile(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string path = MakeProfile(Dir(), "read" + std::to_string(count) + ".ini", count, 180);
  std::vector<char> list(1 << 20);
  std::vector<char> keys(8 << 20);
  std::vector<char> value(65536);
  std::vector<char> plain(std::filesystem::file_size(path));
  double engine = 0;
  double bytes = 0;
  for (auto _ : state) {
    bytes += ReadBytesSeconds(path, plain);
    auto start = std::chrono::steady_clock::now();
    HINI h = PrfOpenProfile(0, path.c_str());
    ULONG len = static_cast<ULONG>(list.size());
    PrfQueryProfileData(h, nullptr, nullptr, list.data(), &len);
    for (const char* app = list.data(); *app != '\0'; app += std::strlen(app) + 1) {
      ULONG klen = static_cast<ULONG>(keys.size());
      PrfQueryProfileData(h, app, nullptr, keys.data(), &klen);
      for (const char* key = keys.data(); *key != '\0'; key += std::strlen(key) + 1) {
        ULONG vlen = 0;
        PrfQueryProfileSize(h, app, key, &vlen);
        PrfQueryProfileData(h, app, key, value.data(), &vlen);
      }
    }
    PrfCloseProfile(h);
    engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  // Both sides apart as well: on a busy machine the plain read varies the
  // most, and the ratio with it.
  auto n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / n * 1e3;
  state.counters["bytes_ms"] = bytes / n * 1e3;
  state.counters["ratio"] = engine / bytes;
}
BENCHMARK(BM_ReadWholeProfile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A profile of one key opened and closed (goal: under 20 microseconds):
// every open reads the file whole and holds it against plain writers,
// while the file's change counter stays attached from one open to the next.
void BM_OpenOneKeyProfile(benchmark::State& state) {
  std::string path = Dir() + "/one.ini";
  fixture::WriteFileBytes(path, fixture::BuildProfile({{"App", {{"Key", fixture::Text("v")}}}}));
  for (auto _ : state) {
    HINI h = PrfOpenProfile(0, path.c_str());
    benchmark::DoNotOptimize(h);
    PrfCloseProfile(h);
  }
  state.counters["open_us"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert) ;
}
BENCHMARK(BM_OpenOneKeyProfile)->Unit(benchmark::kMicrosecond);

// The same by a drive name, as the program's users name files: the walk
// then checks every component against the drive's directory.
void BM_OpenOneKeyProfileByDrive(benchmark::State& state) {
  std::string path = Dir() + "/drive/one.ini";
  std::filesystem::create_directories(Dir() + "/drive");
  fixture::WriteFileBytes(path, fixture::BuildProfile({{"App", {{"Key", fixture::Text("v")}}}}));
  const char* before = std::getenv("OS2_DRIVES");
  std::string kept = before != nullptr ? before : "";
  ::setenv("OS2_DRIVES", ("C=" + Dir()).c_str(), 1);
  for (auto _ : state) {
    HINI h = PrfOpenProfile(0, "C:\\drive\\one.ini");
    benchmark::DoNotOptimize(h);
    PrfCloseProfile(h);
  }
  if (before != nullptr) {
    ::setenv("OS2_DRIVES", kept.c_str(), 1);
  } else {
    ::unsetenv("OS2_DRIVES");
  }
}
BENCHMARK(BM_OpenOneKeyProfileByDrive)->Unit(benchmark::kMicrosecond);

// The first open of a one-key profile in the process, for comparison: its
// change counter is made (or found) and mapped, and one kept for another
// file is given up.
void BM_OpenNewOneKeyProfile(benchmark::State& state) {
  const fixture::Bytes bytes = fixture::BuildProfile({{"App", {{"Key", fixture::Text("v")}}}});
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = Dir() + "/new" + std::to_string(round++ % 64) + ".ini";
    std::filesystem::remove(path);
    fixture::WriteFileBytes(path, bytes);
    state.ResumeTiming();
    HINI h = PrfOpenProfile(0, path.c_str());
    benchmark::DoNotOptimize(h);
    PrfCloseProfile(h);
  }
}
BENCHMARK(BM_OpenNewOneKeyProfile)->Unit(benchmark::kMicrosecond);

// Single-key writes of new keys into a 1 MB profile, each a write that
// every other process sees and that survives a kill (goal: at least
// 50,000 a second).
void BM_SingleWritesInto1MB(benchmark::State& state) {
  std::string value(100, 'n');
  int round = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = MakeProfile(Dir(), "one-mb" + std::to_string(round) + ".ini", 5000, 180);
    HINI h = PrfOpenProfile(0, path.c_str());
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i)
      PrfWriteProfileString(h, "Added", ("New" + std::to_string(i)).c_str(), value.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    PrfCloseProfile(h);
    std::filesystem::remove(path);
    ++round;
    state.ResumeTiming();
  }
  state.counters["writes_per_s"] = 10000.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_SingleWritesInto1MB)->Unit(benchmark::kMillisecond);

// The open alone: reading and indexing the file.
void BM_OpenProfile(benchmark::State& state) {
  std::string path = MakeProfile(Dir(), "open.ini", 10000, 180);
  std::vector<char> plain(std::filesystem::file_size(path));
  double engine = 0;
  double bytes = 0;
  for (auto _ : state) {
    bytes += ReadBytesSeconds(path, plain);
    auto start = std::chrono::steady_clock::now();
    HINI h = PrfOpenProfile(0, path.c_str());
    PrfCloseProfile(h);
    engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ratio"] = engine / bytes;
}
BENCHMARK(BM_OpenProfile)->Unit(benchmark::kMillisecond);

void BM_WriteNewKeys(benchmark::State& state) {
  std::string value(100, 'n');
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = MakeProfile(Dir(), "new" + std::to_string(round) + ".ini", 5000, 180);
    HINI h = PrfOpenProfile(0, path.c_str());
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i)
      PrfWriteProfileString(h, "Added", ("New" + std::to_string(i)).c_str(), value.c_str());
    state.PauseTiming();
    PrfCloseProfile(h);
    std::filesystem::remove(path);
    ++round;
    state.ResumeTiming();
  }
  state.counters["writes/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);  // goal: at least 20,000
}
BENCHMARK(BM_WriteNewKeys)->Unit(benchmark::kMillisecond);

void BM_OverwriteKeys(benchmark::State& state) {
  std::string path = MakeProfile(Dir(), "over.ini", 10000, 180);
  HINI h = PrfOpenProfile(0, path.c_str());
  std::string value(180, 'o');
  int round = 0;
  for (auto _ : state) {
    value[0] = static_cast<char>('a' + round++ % 26);
    for (int k = 0; k < 10000; ++k)
      PrfWriteProfileString(h, ("Application" + std::to_string(k % 50)).c_str(), ("Key" + std::to_string(k)).c_str(),
                            value.c_str());
  }
  PrfCloseProfile(h);
  state.counters["writes/s"] =
      benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OverwriteKeys)->Unit(benchmark::kMillisecond);

// The keys of whole applications written together into a new file, as a
// profile copy into a new file writes them (100 applications of 100 keys,
// about 2 MB, and of 1,000 keys, about 20 MB), closed and so on disk,
// beside a plain write of the same number of bytes into a new file, also
// synced. Both buffers are made before the timing.
void BM_WriteKeysIntoNewFile(benchmark::State& state) {
  const int keysPerApp = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int k = 0; k < keysPerApp; ++k) names.push_back("Key" + std::to_string(100000 + k));
  const std::string value(190, 'v');
  std::vector<PRFKEYDATA> keys;
  for (const std::string& name : names) keys.push_back({name.c_str(), value.data(), static_cast<ULONG>(value.size())});
  const std::string path = Dir() + "/keys-new.ini";
  const std::string plain = Dir() + "/keys-plain.bin";
  std::vector<char> bytes;
  double engine = 0;
  double written = 0;
  for (auto _ : state) {
    std::filesystem::remove(path);
    std::filesystem::remove(plain);
    auto start = std::chrono::steady_clock::now();
    HINI h = PrfOpenProfile(0, path.c_str());
    for (int a = 0; a < 100; ++a) {
      char app[32];
      std::snprintf(app, sizeof app, "Application%03d", a);
      PlatPrfWriteKeys(h, app, keys.data(), static_cast<ULONG>(keys.size()), nullptr);
    }
    PrfCloseProfile(h);
    engine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bytes.empty()) bytes.assign(std::filesystem::file_size(path), 'b');
    start = std::chrono::steady_clock::now();
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    written += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["engine_ms"] = engine / n * 1e3;
  state.counters["write_ms"] = written / n * 1e3;
  state.counters["ratio"] = engine / written;
}
BENCHMARK(BM_WriteKeysIntoNewFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
