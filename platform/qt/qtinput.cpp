// Key and coordinate translations of the presenter.
#include "platform/qt/qtinput.h"

#include <cmath>

#include "platform/pm/winctl.h"

namespace {

USHORT VirtualKeyOf(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<USHORT>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace: return VK_BACKSPACE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Backtab: return VK_BACKTAB;
    case Qt::Key_Return: return VK_NEWLINE;
    case Qt::Key_Enter: return VK_ENTER;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CTRL;
    case Qt::Key_Alt: return VK_ALT;
    case Qt::Key_AltGr: return VK_ALTGRAF;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPSLOCK;
    case Qt::Key_Escape: return VK_ESC;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PAGEUP;
    case Qt::Key_PageDown: return VK_PAGEDOWN;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_PRINTSCRN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_ScrollLock: return VK_SCRLLOCK;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_SysReq: return VK_SYSRQ;
    default: return 0;
  }
}

// The character of a key as PM reports it: the typed character in the
// single-byte code page, and with Ctrl or Alt the letter or digit itself
// (Qt gives control codes there), so that accelerators match on it.
USHORT CharacterOf(int key, Qt::KeyboardModifiers mods, const QString& text) {
  bool chord = (mods & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  if (chord) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
      char c = static_cast<char>('a' + (key - Qt::Key_A));
      if (mods & Qt::ShiftModifier) c = static_cast<char>(c - 'a' + 'A');
      return static_cast<UCHAR>(c);
    }
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return static_cast<USHORT>(key);
  }
  if (text.isEmpty()) return 0;
  QChar ch = text.at(0);
  if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
    // Control codes that stand for keys PM reports as virtual keys only.
    return (ch.unicode() == '\r' || ch.unicode() == '\t' || ch.unicode() == 0x1B || ch.unicode() == 0x08)
               ? ch.unicode()
               : 0;
  }
  if (ch.unicode() > 0xFF) return 0;
  return ch.unicode();
}

}  // namespace

USHORT PlatQtShiftFlags(Qt::KeyboardModifiers mods) {
  USHORT fs = 0;
  if (mods & Qt::ShiftModifier) fs |= KC_SHIFT;
  if (mods & Qt::ControlModifier) fs |= KC_CTRL;
  if (mods & Qt::AltModifier) fs |= KC_ALT;
  return fs;
}

PlatQtChar PlatQtTranslateKey(int qtKey, Qt::KeyboardModifiers mods, const QString& text, quint32 nativeScan,
                              bool release, bool autoRepeat) {
  PlatQtChar out;
  USHORT vk = VirtualKeyOf(qtKey);
  USHORT ch = CharacterOf(qtKey, mods, text);
  if (vk == 0 && ch == 0) return out;
  USHORT fs = PlatQtShiftFlags(mods);
  // A modifier key itself carries its own shift bit while it is down.
  if (qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt) {
    fs &= static_cast<USHORT>(~(qtKey == Qt::Key_Shift ? KC_SHIFT : qtKey == Qt::Key_Control ? KC_CTRL : KC_ALT));
    if (!release) fs |= qtKey == Qt::Key_Shift ? KC_SHIFT : qtKey == Qt::Key_Control ? KC_CTRL : KC_ALT;
  }
  if (vk != 0) fs |= KC_VIRTUALKEY;
  if (ch != 0) fs |= KC_CHAR;
  if (release) fs |= KC_KEYUP;
  if (autoRepeat && !release) fs |= KC_PREVDOWN;
  // Scan codes of X11 key codes are 8 above the PC set codes.
  UCHAR scan = nativeScan >= 8 && nativeScan < 0x108 ? static_cast<UCHAR>(nativeScan - 8) : 0;
  if (scan != 0) fs |= KC_SCANCODE;
  out.valid = true;
  out.mp1 = static_cast<ULONG>(fs) | (1u << 16) | (static_cast<ULONG>(scan) << 24);
  out.mp2 = static_cast<ULONG>(ch) | (static_cast<ULONG>(vk) << 16);
  return out;
}

QRect PlatQtRectFromModel(LONG x, LONG y, LONG cx, LONG cy, LONG cyParent) {
  return QRect(static_cast<int>(x), static_cast<int>(cyParent - (y + cy)), static_cast<int>(cx),
               static_cast<int>(cy));
}

void PlatQtRectToModel(const QRect& rect, LONG cyParent, LONG* x, LONG* y, LONG* cx, LONG* cy) {
  *x = rect.x();
  *cx = rect.width();
  *cy = rect.height();
  *y = cyParent - (rect.y() + rect.height());
}

POINTL PlatQtPointToModel(int x, int y, int cyWidget) { return POINTL{x, cyWidget - 1 - y}; }

void PlatQtDialogScale(int avgCharWidth, int lineHeight, double* sx, double* sy) {
  *sx = avgCharWidth > 0 ? static_cast<double>(avgCharWidth) / CTL_CHAR_CX : 1.0;
  *sy = lineHeight > 0 ? static_cast<double>(lineHeight) / CTL_CHAR_CY : 1.0;
}

QRect PlatQtScaleRect(const QRect& rect, double sx, double sy) {
  // Edges are scaled, not sizes, so that neighbouring controls stay flush.
  int left = static_cast<int>(std::lround(rect.left() * sx));
  int top = static_cast<int>(std::lround(rect.top() * sy));
  int right = static_cast<int>(std::lround((rect.left() + rect.width()) * sx));
  int bottom = static_cast<int>(std::lround((rect.top() + rect.height()) * sy));
  return QRect(left, top, right - left, bottom - top);
}
