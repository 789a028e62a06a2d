// The presenter's widget kinds: one per window class of the model.
#pragma once

#include <QFont>
#include <QWidget>

#include "platform/pm/pmobserve.h"
#include "platform/qt/qtpresent.h"

// Whether a model window gets a widget of its own: frame controls drawn by
// the title bar, menus other than a frame's menu bar, and object windows
// have none.
bool QtWantsWidget(const PlatWindowInfo& info);
// The widget for a window of the model's class.
PmWidget* QtCreateWidget(const PlatWindowInfo& info, QWidget* parent);
// The font a window draws with: its own or inherited "size.face" font
// ("8.Helv", "8.Courier"), the system default otherwise.
QFont QtFontOf(HWND hwnd, bool fixedPitch);

// Registry of live widgets by window handle (GUI thread only).
void QtRegisterWidget(HWND hwnd, PmWidget* widget);
void QtUnregisterWidget(HWND hwnd, PmWidget* widget);
PmWidget* QtFindWidget(HWND hwnd);
