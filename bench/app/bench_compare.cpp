// The compare engine at the key-value level on two 2 MB profiles of 10,000
// keys whose values differ in 1% of the keys, against the time the
// profile engine takes to read both files whole (open, every name list,
// every value). Counters: read_ms, compare_ms and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/inicomp.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "platform/pm/pm.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "tests/support/profilebuilder.h"

namespace {

char szTitle[] = "Veltrane";
char szSource[] = "C:\\SOURCE.INI";
char szTarget[] = "C:\\TARGET.INI";

struct Program {
  Program() {
    dir = fixture::MakeTempDir("bench_compare");
    // C: stands for the temporary directory, so C:\SOURCE.INI and dir + "/SOURCE.INI" name the
    // same file: this constructor writes by host path, while the engines open by drive name.
    setenv("OS2_DRIVES", ("C=" + dir).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    fixture::WriteFileBytes(dir + "/OS2.INI", fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    fixture::WriteFileBytes(dir + "/OS2SYS.INI", fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    PlatDriverStart();
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 0);
    pchMainClass = pchIniClass = szTitle;
    IniGetUserSystem();

    // 100 applications of 100 keys, 200-byte values: about 2 MB a file.
    std::vector<fixture::AppSpec> source, target;
    for (int a = 0; a < 100; ++a) {
      fixture::AppSpec s{"Application" + std::to_string(a), {}};
      fixture::AppSpec t = s;
      for (int k = 0; k < 100; ++k) {
        fixture::Bytes value(200);
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(a + k + i);
        s.keys.push_back({"Key" + std::to_string(k), value});
        // The source already holds its copy, so the flip reaches the target only. a * 100 is a
        // multiple of 100, so the test is true just for k == 37: one key in each application, 100
        // of the 10,000. The length and the first 199 bytes stay equal, so the difference lies in
        // the last byte alone.
        if ((a * 100 + k) % 100 == 37) value[199] ^= 0xFF;
        t.keys.push_back({"Key" + std::to_string(k), value});
      }
      source.push_back(s);
      target.push_back(t);
    }
    fixture::WriteFileBytes(dir + "/SOURCE.INI", fixture::BuildProfile(source));
    fixture::WriteFileBytes(dir + "/TARGET.INI", fixture::BuildProfile(target));
  }
  ~Program() {
    IniCompClearList(TRUE);
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
  }
  std::string dir;
};

Program& TheProgram() {
  static Program program;
  return program;
}

// Reads one file whole through the profile engine, as the compare opens it.
size_t ReadWhole(PCSZ pszName) {
  size_t bytes = 0;
  HINI hini = IniEAOpenPrf(pszName, FALSE);
  // The lists are far below 65536 bytes: the 100 application names take 10 * 13 + 90 * 14 + 1 =
  // 1391 bytes, the closing zero included.
  std::vector<char> apps(1 << 16), keys(1 << 16), value(1 << 16);
  ULONG size = static_cast<ULONG>(apps.size());
  PrfQueryProfileData(hini, nullptr, nullptr, apps.data(), &size);
  // Names follow one another, each with its own zero, and an empty name ends the list; the + 1
  // steps over that zero.
  for (const char* app = apps.data(); *app != '\0'; app += std::strlen(app) + 1) {
    ULONG cbKeys = static_cast<ULONG>(keys.size());
    PrfQueryProfileData(hini, app, nullptr, keys.data(), &cbKeys);
    for (const char* key = keys.data(); *key != '\0'; key += std::strlen(key) + 1) {
      ULONG length = 0;
      PrfQueryProfileSize(hini, app, key, &length);
      // read goes in as the room in the buffer and comes back as the bytes copied, so it is set
      // anew from the queried length for each key.
      ULONG read = length;
      PrfQueryProfileData(hini, app, key, value.data(), &read);
      bytes += read;
    }
  }
  fEANewFile = FALSE;
  IniEAClosePrf(hini, pszName);
  return bytes;
}

void BM_CompareKeyValueAgainstRead(benchmark::State& state) {
  // Builds the profiles on the first call only and before the loop, so their cost stays out of the
  // timing, even when the library calls this function again with more iterations.
  TheProgram();
  using Clock = std::chrono::steady_clock;
  double readSeconds = 0, compareSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadWhole(szSource) + ReadWhole(szTarget));
    auto t1 = Clock::now();
    CompareRequest request{INI_COMP_LEVEL_VALUE, szSource, szTarget, 1, 0};
    hwndComp = 0;
    // This reset comes after t1 and so counts as compare time, while the check of sListCurr comes
    // after t2 and does not.
    IniCompClearList(FALSE);
    IniCompRun(&request);
    auto t2 = Clock::now();
    if (sListCurr != 100) state.SkipWithError("the compare did not find the 100 differences");
    readSeconds += std::chrono::duration<double>(t1 - t0).count();
    compareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = readSeconds * 1000 / n;
  state.counters["compare_ms"] = compareSeconds * 1000 / n;
  state.counters["ratio"] = readSeconds > 0 ? compareSeconds / readSeconds : 0;
}
BENCHMARK(BM_CompareKeyValueAgainstRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
