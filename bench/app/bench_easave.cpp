// Save of the extended attributes of a tree of 10,000 files with three
// attributes each into an EA file, headless as the program runs it (timed
// from the start of its worker), against `getfattr -d -R` dumping the same
// tree. Counters: save_ms, getfattr_ms and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/windriver.h"
#include "browser/inidisp.h"
#include "tests/support/eabuilder.h"
#include "tests/support/profilebuilder.h"

namespace {

char szTitle[] = "Veltrane";
constexpr int kFiles = 10000;

MRESULT BenchMain(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Just these three messages reach the program's own handler; every other one gets the default
  // handling.
  if (msg == WM_USER + 16 || msg == WM_USER + 27 || msg == WM_USER + 29) return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Program {
  Program() {
    dir = fixture::MakeTempDir("bench_easave");
    setenv("OS2_DRIVES", ("C=" + dir).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    fixture::WriteFileBytes(dir + "/OS2.INI", fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    fixture::WriteFileBytes(dir + "/OS2SYS.INI", fixture::BuildProfile({{"PM", {{"K", fixture::Text("v")}}}}));
    PlatDriverStart();
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    pchMainClass = pchIniClass = szTitle;
    hiniVeltrane = HINI_USERPROFILE;
    IniGetUserSystem();
    // Created in the posted state, so a wait on one of them returns at once until something resets
    // it.
    for (HEV* phev : {&hevDumpWorking, &hevDoingOutput, &hevPrintLine}) DosCreateEventSem(nullptr, phev, 0, TRUE);
    WinRegisterClass(habMain, "BenchEA", BenchMain, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "BenchEA", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndPost = hwndMain;
    fEAOverwrite = 1;
    pchEADefDirectory = IniStrDup("C:\\", 0);
    std::filesystem::create_directories(dir + "/TREE");
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "C:\\TREE\\F" + std::to_string(i) + ".TXT";
      // The file has to exist before DosSetPathEAs can attach anything to it; both paths name the
      // same file, as C: is mapped to dir.
      fixture::WriteFileBytes(dir + "/TREE/F" + std::to_string(i) + ".TXT", fixture::Bytes{'x'});
      FEA a{0, ".LONGNAME", fixture::EAAscii("File number " + std::to_string(i))};
      FEA b{0, ".TYPE", fixture::EAMvmt(0, {fixture::EAAscii("Plain Text")})};
      // The fill byte is i modulo 256, so file 300 gets 64 bytes of 44.
      FEA c{0, "BINARY", fixture::EASimple(0xFFFE, fixture::Bytes(64, static_cast<uint8_t>(i)))};
      DosSetPathEAs(name.c_str(), {a, b, c}, FALSE);
    }
  }
  std::string dir;
};

Program& TheProgram() {
  static Program program;
  return program;
}

// The Save from the moment its worker starts (the source chooser before it
// is the user's time) to its end.
double RunSave() {
  // The answer has to be in place before the save asks for its source, as nobody is there to fill
  // in the dialog.
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) {
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "C:\\TREE\\F0.TXT");
    PlatDriverPressButton(dlg, DID_OK);
  });
  IniDoEAFunc(EA_FUNC_SAVE, 3);
  auto t0 = std::chrono::steady_clock::now();
  // The save counts as over only when no worker is left and peatRoot is null. This thread made the
  // window, so it has to keep dispatching what is posted there. The 1 ms sleep when the pump
  // returns 0 keeps the wait from using up a processor, and makes the measured end about that
  // coarse.
  while (sThreadCount > 0 || peatRoot != nullptr) {
    if (PlatDriverPump() == 0) DosSleep(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SaveAgainstGetfattr(benchmark::State& state) {
  Program& program = TheProgram();
  using Clock = std::chrono::steady_clock;
  double save = 0, dump = 0;
  // Both output streams are dropped, so no terminal or file output is timed; the start of the
  // shell and of getfattr is.
  std::string command = "getfattr -d -R '" + program.dir + "/TREE' > /dev/null 2>&1";
  for (auto _ : state) {
    save += RunSave();
    auto t1 = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("getfattr did not run");
    auto t2 = Clock::now();
    dump += std::chrono::duration<double>(t2 - t1).count();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = save * 1000 / n;
  state.counters["getfattr_ms"] = dump * 1000 / n;
  state.counters["ratio"] = dump > 0 ? save / dump : 0;
}
// Fixed at three passes, so the sums are divided by 3: saves of 600 ms in total give a save_ms of
// 200.
BENCHMARK(BM_SaveAgainstGetfattr)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
