// The entry of INSTALL: the window and its message loop.
#include <cstdlib>

#include "installer/install.h"
#include "platform/pm/pm.h"

#if VELTRANE_PRESENTER
#include "platform/qt/plpresent.h"
#endif

int main(int argc, char** argv) {
#if VELTRANE_PRESENTER
  PlatPresenterStart(argc, argv);
#endif
  if (InsStart(argc, argv) != 0) return 1;
  QMSG qmsg;
  while (WinGetMsg(habIns, &qmsg, 0, 0, 0)) WinDispatchMsg(habIns, &qmsg);
  InsEnd();
  WinTerminate(habIns);
#if VELTRANE_PRESENTER
  PlatPresenterStop();
#endif
  std::exit(0);
}
