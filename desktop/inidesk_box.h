// The progress box of a desktop step, shown over the main window and
// closed when it goes, on every way out.
#pragma once

#include "core/inigfile.h"
#include "core/iniglob.h"
#include "platform/pm/pmwin.h"

class IniDeskProgressBox {
 public:
  bool Show(PCSZ pszTitle) {
    Close();
    hwnd_ = WinLoadDlg(HWND_DESKTOP, hwndMain, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS, const_cast<PSZ>(pszTitle));
    return hwnd_ != 0;
  }
  void Close() {
    if (hwnd_ != 0) WinDestroyWindow(hwnd_);
    hwnd_ = 0;
  }
  ~IniDeskProgressBox() { Close(); }

 private:
  HWND hwnd_ = 0;
};
