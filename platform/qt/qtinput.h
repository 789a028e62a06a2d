// Pure translations between Qt and the window model: keys into WM_CHAR
// parameters, and window rectangles between the model's bottom-left origin
// and Qt's top-left one.
#pragma once

#include <QRect>
#include <QString>
#include <Qt>

#include "platform/pm/pmdef.h"

struct PlatQtChar {
  bool valid = false;  // false: the key means nothing to PM (dead keys, media keys)
  ULONG mp1 = 0;       // flags (low 16), repeat (byte 2), scan code (byte 3)
  ULONG mp2 = 0;       // character (low 16), virtual key (high 16)
};

// The WM_CHAR PM gives for a key. Every key goes to the model as it is:
// Escape, Enter, Tab and the F-keys with any shift state are the program's.
PlatQtChar PlatQtTranslateKey(int qtKey, Qt::KeyboardModifiers mods, const QString& text, quint32 nativeScan,
                              bool release, bool autoRepeat);

// KC_SHIFT / KC_CTRL / KC_ALT of Qt's modifiers.
USHORT PlatQtShiftFlags(Qt::KeyboardModifiers mods);

// A model rectangle (x, y from the bottom left of a parent cyParent high)
// as a Qt rectangle of that parent, and back.
QRect PlatQtRectFromModel(LONG x, LONG y, LONG cx, LONG cy, LONG cyParent);
void PlatQtRectToModel(const QRect& rect, LONG cyParent, LONG* x, LONG* y, LONG* cx, LONG* cy);
// A point of a widget cyWidget high in the window's own bottom-left coordinates.
POINTL PlatQtPointToModel(int x, int y, int cyWidget);

// Dialog templates are laid out in the model's character cell
// (CTL_CHAR_CX x CTL_CHAR_CY pels); a dialog shown in a font whose cell
// differs is scaled by these factors so that its texts fit their controls.
void PlatQtDialogScale(int avgCharWidth, int lineHeight, double* sx, double* sy);
QRect PlatQtScaleRect(const QRect& rect, double sx, double sy);
