// The entry of VELTRANE and VELSAFE: one source, compiled once with Safe
// Mode off and once with it on.
#include <cstdlib>

#include "browser/inimain.h"

#ifndef VELTRANE_SAFE_MODE
#define VELTRANE_SAFE_MODE 0
#endif

#if VELTRANE_PRESENTER
#include "platform/qt/plpresent.h"
#endif

int main(int argc, char** argv) {
#if VELTRANE_PRESENTER
  // Without a display the program runs on, unseen.
  PlatPresenterStart(argc, argv);
#endif
  int code = IniMain(argc, argv, VELTRANE_SAFE_MODE);
#if VELTRANE_PRESENTER
  PlatPresenterStop();
#endif
  std::exit(code);
}
