// The presenter's Qt side, for tests and the render tool: the widget that
// shows a model window, and what a widget shows.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

// A widget that mirrors one window of the model. Input it receives is
// posted to the model; what it draws is read from the model.
class PmWidget : public QWidget {
 public:
  PmWidget(HWND hwnd, QWidget* parent);
  ~PmWidget() override;
  HWND Hwnd() const { return hwnd_; }
  // Factors from model pels to widget pixels (dialogs are scaled to the font).
  void SetScale(double sx, double sy) {
    sx_ = sx;
    sy_ = sy;
  }
  // Re-reads the model (part: the control part that changed, "" for all).
  virtual void Refresh(const std::string& part);
  // The texts the widget shows (title, items, lines), for tests.
  virtual std::vector<std::string> ShownTexts() const;
  // Whether the window shows its text in a fixed-pitch font by default.
  virtual bool FixedPitch() const { return false; }
  // The window's presentation colours, or the fallback.
  QColor Background(const QColor& fallback) const;
  QColor Foreground() const;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  // A mouse message for the window at widget point (x, y).
  void PostMouse(ULONG msg, int x, int y, Qt::KeyboardModifiers mods);
  // Widget point -> the window's model coordinates (controls that measure
  // in character cells map through their cells).
  virtual POINTL ModelPoint(int x, int y) const;
  void ForwardKey(QKeyEvent* event, bool release);

  HWND hwnd_;
  double sx_ = 1.0;
  double sy_ = 1.0;
};

// The widget of a model window, nullptr when it has none. GUI thread only.
PmWidget* PlatQtWidget(HWND hwnd);
// The Qt top-level window of a message box the presenter drew itself.
QWidget* PlatQtMessageBoxWidget(HWND hwndBox);
// The help window, nullptr before the first help request.
QWidget* PlatQtHelpWidget();
// The pale grey of the system's window background.
QColor PlatQtPaleGray();
