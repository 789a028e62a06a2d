// Registration of the control classes and the helpers they share.
#include <cctype>
#include <cstring>

#include "platform/pm/winctl_int.h"

BOOL PlatCtlRegisterClasses() {
  // Registering again replaces each class with itself, so the call can be
  // repeated whenever the model may have been reset.
  struct Entry {
    PCSZ name;
    PFNWP proc;
  };
  static const Entry classes[] = {
      {WC_STATIC, PlatCtlStaticProc},     {WC_BUTTON, PlatCtlButtonProc},
      {WC_TITLEBAR, PlatCtlTitleBarProc}, {WC_ENTRYFIELD, PlatCtlEntryProc},
      {WC_LISTBOX, PlatCtlListBoxProc},   {WC_COMBOBOX, PlatCtlComboBoxProc},
      {WC_MLE, PlatCtlMleProc},           {WC_CONTAINER, PlatCtlContainerProc},
      {WC_SPINBUTTON, PlatCtlSpinProc},   {"PlatToolbar", PlatCtlToolbarProc},
  };
  BOOL ok = TRUE;
  for (const Entry& e : classes) {
    if (!WinRegisterClass(0, e.name, e.proc, CS_PUBLIC, 0)) ok = FALSE;
  }
  return ok;
}

// Registered when the program starts as well, so that a program that never
// calls the controls module by name still has its classes.
namespace {
const BOOL sRegisteredAtStart = PlatCtlRegisterClasses();
}

HWND PlatCtlOwner(HWND hwnd) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  return owner ? owner : WinQueryWindow(hwnd, QW_PARENT);
}

USHORT PlatCtlId(HWND hwnd) { return WinQueryWindowUShort(hwnd, QWS_ID); }

ULONG PlatCtlStyle(HWND hwnd) { return WinQueryWindowULong(hwnd, QWL_STYLE); }

MRESULT PlatCtlNotify(HWND hwnd, USHORT code, MPARAM mp2) {
  HWND owner = PlatCtlOwner(hwnd);
  if (!owner) return nullptr;
  return WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(PlatCtlId(hwnd), code), mp2);
}

LONG PlatCtlCopyOut(const std::string& text, LONG cchMax, char* pBuffer) {
  if (!pBuffer || cchMax <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(cchMax - 1));
  std::memcpy(pBuffer, text.data(), n);
  pBuffer[n] = '\0';
  return static_cast<LONG>(n);
}

std::string PlatCtlTextFromMP(MPARAM mp) {
  const char* p = static_cast<const char*>(PVOIDFROMMP(mp));
  return p ? std::string(p) : std::string();
}

std::string PlatCtlUpper(const std::string& s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}
