// The Qt presenter: shows the window model to users and turns what they do
// into the messages PM would deliver. The program calls only the two
// functions below from its main; nothing else of it knows about Qt.
//
// Threads. The window model's window thread is the process's main thread:
// the program creates its main window there, runs its WinGetMsg loop there,
// and the model's identity of that thread stays as OS/2 has it. Qt runs on
// a thread of its own, the GUI thread, started by PlatPresenterStart. Qt's
// own notion of its "main thread" is the first thread that touches Qt, and
// only this library touches Qt, only from the GUI thread, so QApplication is
// created there without complaint (xcb, wayland and offscreen all run a GUI
// on a secondary thread; only macOS would refuse, and it is no target).
// The reverse arrangement (Qt on the main thread, the window thread moved
// elsewhere) would make every program start differ from OS/2's.
//
// The GUI thread never waits for a window thread: model changes reach it as
// events copied from the observer callback (any thread) and queued to the
// GUI thread, which then reads the model; user input is posted into the
// owning thread's queue, never sent. Work a window's own thread must do
// (moving a frame the user dragged) is handed to that thread and the GUI
// thread goes on at once.
//
// Printing for users: unless a print backend is in place already (the
// recording printer of a test), the presenter registers one that prints
// through Qt Print Support (CUPS) while it runs; jobs run on the printing
// thread itself (Qt allows painting on a printer outside the GUI thread).
#pragma once

#include <functional>
#include <string>

#include "platform/pm/pmdef.h"

// Starts the GUI thread and returns once the presenter watches the model.
// argc/argv are Qt's command line (may be 0 / nullptr). Returns 0, or 1 when
// there is no display to show windows on (the program then runs headless).
// A second call while running returns 0 and does nothing.
int PlatPresenterStart(int argc, char** argv);
// Closes every window of the presenter and ends the GUI thread. Safe to call
// when not running; called at exit too.
void PlatPresenterStop();
bool PlatPresenterRunning();

// For tests and the render tool: runs fn on the GUI thread and waits for it
// (at once when called on the GUI thread). Every model change announced
// before the call has been mirrored when fn runs.
void PlatPresenterRun(const std::function<void()>& fn);
// Waits until the changes announced so far are mirrored.
void PlatPresenterSync();
// Writes a picture of the window hwnd as it is shown to a PNG file.
BOOL PlatPresenterGrab(HWND hwnd, const std::string& pngPath);

// Loads dialog template idDlg of module hmod on a thread of its own (with
// the default dialog procedure), shows it, writes its picture to a PNG file
// and destroys it. FALSE when the template is missing or the picture
// cannot be written.
BOOL PlatPresenterRenderDialog(HMODULE hmod, ULONG idDlg, const std::string& pngPath);

// Pictures of windows as they land, for a program started with these in
// its environment (scripts/render sets them):
//   VELTRANE_RENDER=main          the first frame shown, once its thread is idle
//   VELTRANE_RENDER=dialog:ID     dialog template ID of the program
//   VELTRANE_RENDER=dialogs       every dialog template of the program
//   VELTRANE_RENDER_OUT=PATH      the PNG file (for "dialogs": a directory,
//                                 one dlgID.png each)
// The process ends once the pictures are written (exit code 0, 1 on failure).
