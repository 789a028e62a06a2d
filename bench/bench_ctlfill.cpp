// Pane fills through the controls: names inserted sorted into a list box,
// and the dump of a 65535-byte value imported into a multi-line edit in
// chunks below 60000 bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"

namespace {

struct Model {
  Model() {
    PlatDriverStart();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    PlatCtlRegisterClasses();
  }
  ~Model() {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    PlatDriverStop();
  }
  HAB hab = 0;
  HMQ hmq = 0;
};

void BM_ListFillSorted(benchmark::State& state) {
  Model m;
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  // 7919 shares no factor with 1000 or 10000, so every number below n comes up exactly once but
  // out of order: for n = 1000 it goes 0, 919, 838, 757.
  for (int i = 0; i < n; ++i) names.push_back("PM_Name" + std::to_string((i * 7919) % n));
  for (auto _ : state) {
    // A new list for each pass, or the names would pile up; its creation and destruction are timed
    // too.
    HWND lb = WinCreateWindow(HWND_DESKTOP, WC_LISTBOX, "", 0, 0, 0, 200, 400, 0, HWND_TOP, 4, nullptr, nullptr);
    for (const auto& s : names) {
      WinSendMsg(lb, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_SORTASCENDING)), MPFROMP(s.c_str()));
    }
    WinDestroyWindow(lb);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListFillSorted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ValueDumpImport(benchmark::State& state) {
  Model m;
  std::string dump;
  // Makes 8192 lines of 37 characters, the last at offset FFF8: 303104 bytes.
  for (unsigned off = 0; off < 65535; off += 8) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X: 4142 4344 4546 4748 \"ABCDEFGH\"\n", off);
    dump += line;
  }
  for (auto _ : state) {
    HWND mle = WinCreateWindow(HWND_DESKTOP, WC_MLE, "", 0, 0, 0, 400, 400, 0, HWND_TOP, 3, nullptr, nullptr);
    WinSendMsg(mle, MLM_FORMAT, MPFROMLONG(MLFIE_NOTRANS), MPVOID);
    // MLM_IMPORT moves pos past the text it inserted, so it must live across the chunks and start
    // at 0 for each new control.
    IPT pos = 0;
    // 59977 is 37 * 1621, so each chunk ends at a line end; five full chunks leave a sixth of 3219
    // bytes, 87 lines.
    for (size_t at = 0; at < dump.size(); at += 59977) {
      std::string chunk = dump.substr(at, 59977);
      WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(chunk.data()), MPFROMLONG(static_cast<ULONG>(chunk.size())));
      WinSendMsg(mle, MLM_IMPORT, MPFROMP(&pos), MPFROMLONG(static_cast<ULONG>(chunk.size())));
    }
    WinDestroyWindow(mle);
  }
}
BENCHMARK(BM_ValueDumpImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
