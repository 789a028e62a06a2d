// The pane fills of the main program, headless: the Applications list
// filled with 10,000 applications, and with as many as a list holds, by
// the list thread (in profile order and sorted), and the value pane
// filled with the dump of a 65535-byte value by the value thread, each
// step going through the window as in the program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "browser/inipos.h"
#include "core/iniglob.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pm.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"
#include "tests/support/profilebuilder.h"

namespace {

// Only the fill steps: no selection starts a further fill.
MRESULT BenchMainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= INI_MSG_LISTBEGIN && msg <= INI_MSG_VALUEEND) return IniBoxFillMessage(hwnd, msg, mp1, mp2);
  if (msg == WM_CONTROL) return 0;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

char szTitle[] = "Veltrane";

struct Program {
  explicit Program(int count = 10000) {
    PlatDriverStart();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    PlatCtlRegisterClasses();
    WinRegisterClass(hab, "BenchMain", BenchMainProc, 0, 0);
    habMain = hab;
    hmqMain = hmq;
    pchMainClass = szTitle;
    hwndMain = WinCreateWindow(HWND_DESKTOP, "BenchMain", "main", WS_VISIBLE, 0, 0, 640, 480, 0, HWND_TOP, 1,
                               nullptr, nullptr);
    hwndPost = hwndMain;
    hwndAppListbox = WinCreateWindow(hwndMain, WC_LISTBOX, "", WS_VISIBLE, 0, 240, 320, 240, hwndMain, HWND_TOP, 4,
                                     nullptr, nullptr);
    hwndKeyListbox = WinCreateWindow(hwndMain, WC_LISTBOX, "", WS_VISIBLE, 320, 240, 320, 240, hwndMain, HWND_TOP, 5,
                                     nullptr, nullptr);
    IniInitMle();
    for (HEV* phev : {&hevDoingOutput, &hevKeyFull, &hevMLEFull}) DosCreateEventSem(nullptr, phev, 0, TRUE);
    fMainVisible = TRUE;
    fOptionDispLoad = 0;
    fWriteTestPosted = TRUE;

    std::vector<fixture::AppSpec> apps;
    for (int i = 0; i < count; ++i)
      apps.push_back({"Application" + std::to_string((static_cast<long long>(i) * 7919) % count), {}});
    fixture::Bytes value(65535);
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i);
    apps[0].keys.push_back({"Value", value});
    dir = fixture::MakeTempDir("bench_inibox");
    std::string path = dir + "/BENCH.INI";
    fixture::WriteFileBytes(path, fixture::BuildProfile(apps));
    hiniCurrent = PrfOpenProfile(hab, path.c_str());
    firstApp = apps[0].name;
  }
  ~Program() {
    PrfCloseProfile(hiniCurrent);
    hiniCurrent = 0;
    IniBoxForget();
    WinDestroyWindow(hwndMain);
    IniPosForget();
    hwndMain = hwndPost = 0;
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    PlatDriverStop();
  }
  // Dispatches the fill's steps until it has ended.
  void Run() {
    QMSG qmsg;
    while (sThreadCount > 0 && WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
  }
  HAB hab = 0;
  HMQ hmq = 0;
  std::string dir;
  std::string firstApp;
};

void BM_FillApplications(benchmark::State& state) {
  Program p(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    fNameAlpha = static_cast<LONG>(state.range(0));
    sOldAppIndex = -1;
    IniResetListbox(INI_FILL_APPS, nullptr);
    p.Run();
  }
  state.counters["items"] = static_cast<double>(PlatCtlListItems(hwndAppListbox).size());
}
// 32767 is the most a list holds.
BENCHMARK(BM_FillApplications)
    ->ArgNames({"alpha", "apps"})
    ->ArgsProduct({{0, 1}, {10000, 32767}})
    ->Unit(benchmark::kMillisecond);

void BM_ShowLargestValue(benchmark::State& state) {
  Program p;
  fNameAlpha = 0;
  WinSendMsg(hwndAppListbox, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(p.firstApp.c_str()));
  sOldAppSelect = 0;
  for (auto _ : state) {
    IniResetMLE("Value");
    p.Run();
  }
  state.counters["lines"] = static_cast<double>(sMLECount);
}
BENCHMARK(BM_ShowLargestValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
