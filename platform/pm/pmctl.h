// The generic control record that every window carries, for the modules
// that implement controls (list box, entry field, MLE, container, buttons).
// A control class is a window class registered with WinRegisterClass;
// dialogs create their items by class name, and messages sent to an item
// (WinSendDlgItemMsg) reach the class's procedure. A class registered after
// a window of it was created still takes that window's messages, so a
// controls module may register its classes at any time before use.
//
// A control keeps its state either in the state map (string values by name,
// for simple state the driver and presenter read, such as "checked") or in
// a record of its own derived from PlatControlData, attached to the window.
#pragma once

#include <memory>
#include <string>

#include "platform/pm/pmdef.h"

class PlatControlData {
 public:
  virtual ~PlatControlData() = default;
};

// The record lives as long as the window; setting replaces it.
BOOL PlatSetControlData(HWND hwnd, std::shared_ptr<PlatControlData> data);
std::shared_ptr<PlatControlData> PlatQueryControlData(HWND hwnd);

// State map. Setting a value announces PMChange::ControlState with the name.
BOOL PlatSetControlState(HWND hwnd, const std::string& name, const std::string& value);
std::string PlatQueryControlState(HWND hwnd, const std::string& name);  // "" when unset

// Announces a change of a control's own record (the presenter redraws it).
void PlatNotifyControlChanged(HWND hwnd, const std::string& part);

// Sets the window text in the model without a message (for control
// procedures that handle WM_SETWINDOWPARAMS themselves).
BOOL PlatStoreWindowText(HWND hwnd, const std::string& text);

// WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS carry this record (mp1).
constexpr ULONG WPM_TEXT = 0x0001;
constexpr ULONG WPM_CCHTEXT = 0x0008;
constexpr ULONG WPM_CTLDATA = 0x0004;
struct WNDPARAMS {
  ULONG fsStatus = 0;
  ULONG cchText = 0;
  PSZ pszText = nullptr;
  ULONG cbPresParams = 0;
  PVOID pPresParams = nullptr;
  ULONG cbCtlData = 0;
  PVOID pCtlData = nullptr;
};

// Button messages the generic button understands (a controls module may
// take the class over).
constexpr ULONG BM_CLICK = 0x0120;
constexpr ULONG BM_QUERYHILITE = 0x0122;
constexpr ULONG BM_SETHILITE = 0x0123;
constexpr ULONG BM_QUERYCHECK = 0x0124;
constexpr ULONG BM_SETCHECK = 0x0125;
constexpr ULONG BM_SETDEFAULT = 0x0126;

// Button notification codes (WM_CONTROL high half).
constexpr USHORT BN_CLICKED = 1;
constexpr USHORT BN_DBLCLICKED = 2;
