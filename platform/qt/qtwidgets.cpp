// Widgets that draw the model's windows and forward input. Controls keep
// their state in the model (platform/pm/winctl.h); these widgets only read
// it when told that it changed and turn clicks and keys into the messages
// PM would deliver, posted into the owning thread's queue.
#include "platform/qt/qtwidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <thread>
#include <cstring>
#include <map>

#include "platform/dos/dospath.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_toolbar.h"
#include "platform/qt/qtinput.h"
#include "platform/qt/qtmodel.h"

namespace {

std::map<HWND, PmWidget*> gWidgets;

QString FromModel(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

// PM's "~" marks a mnemonic; Qt marks it with "&" (a literal "&" doubles).
QString MnemonicText(const std::string& text) {
  QString out;
  for (char c : text) {
    if (c == '~') out += '&';
    else if (c == '&') out += "&&";
    else out += QChar::fromLatin1(c);
  }
  return out;
}

ULONG StyleOf(HWND hwnd) {
  PlatWindowInfo info;
  return PlatQueryWindowInfo(hwnd, &info) ? info.style : 0;
}

HWND ParentOf(HWND hwnd) { return WinQueryWindow(hwnd, QW_PARENT); }

// ---------------------------------------------------------------------------
// Frames and dialogs: border and background; a top-level one is a Qt window
// of its own without the host's decoration, since the title bar is the
// model's.
class FrameWidget : public PmWidget {
 public:
  FrameWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) {
    if (parent == nullptr) setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Refresh("");
  }
  void Refresh(const std::string&) override {
    setWindowTitle(FromModel(PlatDriverWindowText(hwnd_)));
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {windowTitle().toStdString()}; }

 protected:
  bool Minimized() const {
    PlatWindowInfo info;
    return parentWidget() == nullptr && PlatQueryWindowInfo(hwnd_, &info) && info.minimized;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (Minimized()) {
      // The frame's icon with its title under it.
      p.fillRect(rect(), PlatQtPaleGray());
      QRect icon(width() / 2 - 12, 4, 24, 24);
      p.fillRect(icon, QColor(0, 0, 128));
      p.setPen(Qt::black);
      p.drawRect(icon);
      p.setFont(QtFontOf(hwnd_, false));
      p.drawText(QRect(2, 30, width() - 4, height() - 32), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                 windowTitle());
      return;
    }
    p.fillRect(rect(), PlatQtPaleGray());
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // A double click on the icon of a minimized frame restores it; a click
  // drops its system menu.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (Minimized()) {
      WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
      return;
    }
    PmWidget::mouseDoubleClickEvent(event);
  }
  // The user restores a minimized frame from the host's window list.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && parentWidget() == nullptr && !isMinimized()) {
      PlatWindowInfo info;
      if (PlatQueryWindowInfo(hwnd_, &info) && info.minimized)
        WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    }
    PmWidget::changeEvent(event);
  }
  // Closing from the host (its window menu, a shortcut) is the system
  // menu's Close: the program decides.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  }
  // The size border: a drag on an edge of a sizeable frame resizes it.
  static constexpr int kGrip = 4;
  bool Sizeable() const { return (StyleOf(hwnd_) & FS_SIZEBORDER) != 0; }
  Qt::Edges EdgesAt(QPoint pt) const {
    Qt::Edges edges;
    if (!Sizeable()) return edges;
    if (pt.x() < kGrip) edges |= Qt::LeftEdge;
    if (pt.x() >= width() - kGrip) edges |= Qt::RightEdge;
    if (pt.y() < kGrip) edges |= Qt::TopEdge;
    if (pt.y() >= height() - kGrip) edges |= Qt::BottomEdge;
    return edges;
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (Minimized()) {
      if (event->button() == Qt::LeftButton)
        WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_SYSMENU), MPFROM2SHORT(CMDSRC_MENU, TRUE));
      return;
    }
    edges_ = event->button() == Qt::LeftButton ? EdgesAt(event->position().toPoint()) : Qt::Edges();
    if (edges_) {
      start_ = event->globalPosition().toPoint();
      startGeometry_ = geometry();
      return;
    }
    PmWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (edges_) {
      QPoint d = event->globalPosition().toPoint() - start_;
      QRect g = startGeometry_;
      if (edges_ & Qt::LeftEdge) g.setLeft(g.left() + d.x());
      if (edges_ & Qt::RightEdge) g.setRight(g.right() + d.x());
      if (edges_ & Qt::TopEdge) g.setTop(g.top() + d.y());
      if (edges_ & Qt::BottomEdge) g.setBottom(g.bottom() + d.y());
      if (g.width() >= 40 && g.height() >= 30) setGeometry(g);
      return;
    }
    Qt::Edges e = EdgesAt(event->position().toPoint());
    setCursor(e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge) ? Qt::SizeFDiagCursor
              : e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge) ? Qt::SizeBDiagCursor
              : (e & (Qt::LeftEdge | Qt::RightEdge))                                       ? Qt::SizeHorCursor
              : (e & (Qt::TopEdge | Qt::BottomEdge))                                       ? Qt::SizeVerCursor
                                                                                            : Qt::ArrowCursor);
    PmWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (edges_) {
      edges_ = Qt::Edges();
      // The new rectangle goes to the frame's own thread; the model answers
      // with where the frame now is.
      PlatWindowInfo info;
      PlatQueryWindowInfo(hwnd_, &info);
      QRect g = geometry();
      QRect old = startGeometry_;
      LONG cx = g.width(), cy = g.height();
      LONG x = info.x + (g.left() - old.left());
      LONG y = info.y - (g.bottom() - old.bottom());
      HWND frame = hwnd_;
      QtModelRunOnOwner(frame, [frame, x, y, cx, cy] { WinSetWindowPos(frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE); });
      return;
    }
    PmWidget::mouseReleaseEvent(event);
  }
  Qt::Edges edges_;
  QPoint start_;
  QRect startGeometry_;
};

// ---------------------------------------------------------------------------
// The system menu and the minimize/maximize buttons: frame controls of their
// own beside the title bar, each box a square of the control's height.
// Double-clicking the system menu closes the frame, as in PM; a button's
// click is its system command.
class FrameButtonsWidget : public PmWidget {
 public:
  FrameButtonsWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) {}
  std::vector<std::string> ShownTexts() const override { return {}; }

 protected:
  struct Box {
    QRect rect;
    USHORT command;
    QString glyph;
  };
  HWND Frame() const { return ParentOf(hwnd_); }
  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    int size = height();
    if (WinQueryWindowUShort(hwnd_, QWS_ID) == FID_SYSMENU) {
      boxes.push_back({QRect(0, 0, size, height()), SC_CLOSE, QStringLiteral("-")});
      return boxes;
    }
    PlatWindowInfo frame;
    PlatQueryWindowInfo(Frame(), &frame);
    // Hide or minimize first, maximize or restore last, from the left.
    std::vector<std::pair<USHORT, QString>> order;
    if (frame.frameFlags & FCF_HIDEBUTTON) order.emplace_back(SC_HIDE, QStringLiteral("_"));
    if (frame.frameFlags & FCF_MINBUTTON) order.emplace_back(SC_MINIMIZE, QStringLiteral("_"));
    if (frame.frameFlags & FCF_MAXBUTTON)
      order.emplace_back(frame.maximized ? SC_RESTORE : SC_MAXIMIZE,
                         frame.maximized ? QStringLiteral("=") : QStringLiteral("\u25a1"));
    int x = width() - size * static_cast<int>(order.size());
    for (const auto& [command, glyph] : order) {
      boxes.push_back({QRect(x, 0, size, height()), command, glyph});
      x += size;
    }
    return boxes;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(204, 204, 204));
    p.setFont(QtFontOf(hwnd_, false));
    p.setPen(Qt::black);
    for (const Box& b : Boxes()) {
      p.drawRect(b.rect.adjusted(1, 1, -2, -2));
      p.drawText(b.rect, Qt::AlignCenter, b.glyph);
    }
  }
  void SysCommand(USHORT cmd) {
    WinPostMsg(Frame(), WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // A click on the system menu button drops the system menu.
    if (WinQueryWindowUShort(hwnd_, QWS_ID) == FID_SYSMENU) return SysCommand(SC_SYSMENU);
    QPoint pt = event->position().toPoint();
    for (const Box& b : Boxes())
      if (b.rect.contains(pt)) return SysCommand(b.command);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && WinQueryWindowUShort(hwnd_, QWS_ID) == FID_SYSMENU)
      SysCommand(SC_CLOSE);
  }
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
};

// ---------------------------------------------------------------------------
// The title bar: the frame's text, highlighted while the frame is active.
// Dragging it moves the frame.
class TitleBarWidget : public PmWidget {
 public:
  TitleBarWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) { Refresh(""); }
  void Refresh(const std::string&) override {
    text_ = FromModel(PlatDriverWindowText(hwnd_));
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {text_.toStdString()}; }

 protected:
  HWND Frame() const { return ParentOf(hwnd_); }
  bool Active() const {
    HWND frame = Frame();
    HWND active = WinQueryActiveWindow(HWND_DESKTOP);
    // A top-level frame's title shows it is active; a pane's title bar is
    // highlighted by the program (TBM_SETHILITE).
    return PlatCtlTitleHilite(hwnd_) || (active != 0 && active == frame);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    bool active = Active();
    p.fillRect(rect(), active ? QColor(0, 0, 128) : QColor(204, 204, 204));
    p.setPen(active ? Qt::white : Qt::black);
    p.setFont(QtFontOf(hwnd_, false));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      // The drag is followed here, in screen positions, and the frame is
      // moved once at its end: mouse messages relative to a window that
      // moves under them would move it twice.
      dragStart_ = event->globalPosition().toPoint();
      QWidget* moved = FrameWidgetOf();
      frameStart_ = moved ? moved->pos() : QPoint();
      dragging_ = true;
      return;
    }
    PmWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_) {
      if (QWidget* moved = FrameWidgetOf()) moved->move(frameStart_ + event->globalPosition().toPoint() - dragStart_);
      return;
    }
    PmWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (dragging_ && event->button() == Qt::LeftButton) {
      dragging_ = false;
      QWidget* moved = FrameWidgetOf();
      QPoint delta = event->globalPosition().toPoint() - dragStart_;
      if (moved && !delta.isNull()) {
        // The frame moves on its own thread; the model then tells where it is.
        HWND frame = Frame();
        PlatWindowInfo info;
        PlatQueryWindowInfo(frame, &info);
        LONG x = info.x + delta.x();
        LONG y = info.y - delta.y();
        QtModelRunOnOwner(frame, [frame, x, y] { WinSetWindowPos(frame, 0, x, y, 0, 0, SWP_MOVE); });
      }
      return;
    }
    PmWidget::mouseReleaseEvent(event);
  }
  // A double click on the title bar of a frame with a maximize button
  // maximizes or restores it.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    PlatWindowInfo frame;
    if (PlatQueryWindowInfo(Frame(), &frame) && (frame.frameFlags & FCF_MAXBUTTON))
      WinPostMsg(Frame(), WM_SYSCOMMAND, MPFROMSHORT(frame.maximized ? SC_RESTORE : SC_MAXIMIZE),
                 MPFROM2SHORT(CMDSRC_MENU, TRUE));
    PmWidget::mouseDoubleClickEvent(event);
  }
  QWidget* FrameWidgetOf() const { return QtFindWidget(Frame()); }

  QString text_;
  bool dragging_ = false;
  QPoint dragStart_;
  QPoint frameStart_;
};

// ---------------------------------------------------------------------------
// A frame's menu bar. Items come from the model's menu; a choice is made in
// the model, which sends the frame the messages PM sends.
class MenuBarWidget : public PmWidget {
 public:
  MenuBarWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent), bar_(new QMenuBar(this)) {
    bar_->setNativeMenuBar(false);
    Refresh("");
  }
  // The same items with new texts or attributes are updated where they
  // stand, so that an open menu stays open while the program adjusts it
  // (WM_INITMENU); other changes rebuild the bar once no menu is open.
  void Refresh(const std::string&) override {
    std::string shape;
    Shape(hwnd_, &shape);
    if (shape == shape_) {
      Update(hwnd_);
      return;
    }
    if (MenuOpen()) {
      stale_ = true;
      return;
    }
    stale_ = false;
    shape_ = shape;
    bar_->clear();
    actions_.clear();
    Fill(bar_, hwnd_);
    bar_->setGeometry(rect());
    // Items that arrive after the bar was placed must still fit in it, or
    // they would show only behind its overflow button.
    const int want = bar_->sizeHint().height();
    if (height() < want) resize(width(), want);
  }
  std::vector<std::string> ShownTexts() const override {
    std::vector<std::string> texts;
    Texts(hwnd_, &texts);
    return texts;
  }
  QSize sizeHint() const override { return bar_->sizeHint(); }
  // Chooses the item as a user would: the model sends the frame the
  // messages of a menu choice.
  void Choose(USHORT id) { PlatDriverChooseMenu(ParentOf(hwnd_), id); }

 protected:
  void resizeEvent(QResizeEvent*) override { bar_->setGeometry(rect()); }

  bool MenuOpen() const {
    QAction* active = bar_->activeAction();
    return active && active->menu() && active->menu()->isVisible();
  }
  static void Shape(HWND hwndMenu, std::string* shape) {
    for (const QtMenuEntry& item : QtModelMenuItems(hwndMenu)) {
      *shape += std::to_string(item.id) + ':' + std::to_string(item.style & (MIS_SEPARATOR | MIS_SUBMENU)) + ',';
      if (item.sub) {
        *shape += '(';
        Shape(item.sub, shape);
        *shape += ')';
      }
    }
  }
  static void Texts(HWND hwndMenu, std::vector<std::string>* texts) {
    for (const QtMenuEntry& item : QtModelMenuItems(hwndMenu)) {
      if (item.style & MIS_SEPARATOR) continue;
      texts->push_back(item.text);
      if (item.sub) Texts(item.sub, texts);
    }
  }
  static QString Label(const std::string& text) {
    size_t tab = text.find('\t');
    QString label = MnemonicText(tab == std::string::npos ? text : text.substr(0, tab));
    // Text after a tab is the accelerator's name, shown only: the key
    // itself goes to the model, whose table translates it.
    if (tab != std::string::npos) label += '\t' + FromModel(text.substr(tab + 1));
    return label;
  }
  static void Apply(QAction* action, const QtMenuEntry& item) {
    action->setText(Label(item.text));
    action->setEnabled((item.attribute & MIA_DISABLED) == 0);
    if (item.sub == 0) {
      action->setCheckable((item.attribute & MIA_CHECKED) != 0);
      action->setChecked((item.attribute & MIA_CHECKED) != 0);
    }
  }
  void Update(HWND hwndMenu) {
    for (const QtMenuEntry& item : QtModelMenuItems(hwndMenu)) {
      if (item.style & MIS_SEPARATOR) continue;
      auto it = actions_.find(item.sub ? item.sub : static_cast<HWND>(item.id));
      if (it != actions_.end()) Apply(it->second, item);
      if (item.sub) Update(item.sub);
    }
  }
  template <typename Menu>
  void Fill(Menu* menu, HWND hwndMenu) {
    for (const QtMenuEntry& item : QtModelMenuItems(hwndMenu)) {
      if (item.style & MIS_SEPARATOR) {
        menu->addSeparator();
        continue;
      }
      if (item.sub != 0) {
        QMenu* sub = menu->addMenu(Label(item.text));
        Apply(sub->menuAction(), item);
        actions_[item.sub] = sub->menuAction();
        HWND frame = ParentOf(hwnd_);
        USHORT id = item.id;
        HWND hwndSub = item.sub;
        // The program sets its items' states when a submenu opens.
        QObject::connect(sub, &QMenu::aboutToShow, this,
                         [frame, id, hwndSub] { WinPostMsg(frame, WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(hwndSub)); });
        QObject::connect(sub, &QMenu::aboutToHide, this, [this] {
          QMetaObject::invokeMethod(this, [this] { if (stale_) Refresh(""); }, Qt::QueuedConnection);
        });
        Fill(sub, item.sub);
        continue;
      }
      QAction* action = menu->addAction(Label(item.text));
      Apply(action, item);
      // Items are keyed by id; submenus by their window, which no id can equal.
      actions_[static_cast<HWND>(item.id)] = action;
      USHORT id = item.id;
      QObject::connect(action, &QAction::triggered, this, [this, id] { Choose(id); });
    }
  }

  QMenuBar* bar_;
  std::map<HWND, QAction*> actions_;
  std::string shape_;
  bool stale_ = false;
};

// ---------------------------------------------------------------------------
// Controls measured in character cells: the model counts lines and columns
// in its own cell (CTL_CHAR_CX x CTL_CHAR_CY); a click is handed on in those
// cells, wherever Qt's font puts the text.
class CellWidget : public PmWidget {
 public:
  CellWidget(HWND hwnd, QWidget* parent, bool fixedPitch) : PmWidget(hwnd, parent), fixed_(fixedPitch) {
    setFont(QtFontOf(hwnd, fixedPitch));
    setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  int LineHeight() const { return QFontMetrics(font()).height(); }
  int CharWidth() const { return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'))); }
  POINTL ModelPoint(int x, int y) const override {
    PlatWindowInfo info;
    PlatQueryWindowInfo(hwnd_, &info);
    LONG col = x / CharWidth();
    LONG row = y / LineHeight();
    return POINTL{col * CTL_CHAR_CX + CTL_CHAR_CX / 2, info.cy - (row * CTL_CHAR_CY + CTL_CHAR_CY / 2) - 1};
  }
  void DrawSunken(QPainter& p) {
    p.fillRect(rect(), isEnabled() ? Background(Qt::white) : PlatQtPaleGray());
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  bool fixed_;
};

// List boxes: items, selection and the top index from the model; a click
// selects through the model (the owner gets LN_SELECT), the scroll bar and
// the wheel send WM_VSCROLL to the list.
class ListWidget : public CellWidget {
 public:
  ListWidget(HWND hwnd, QWidget* parent) : CellWidget(hwnd, parent, false), bar_(new QScrollBar(Qt::Vertical, this)) {
    QObject::connect(bar_, &QScrollBar::actionTriggered, this, [this](int action) { Scroll(WM_VSCROLL, action); });
    if (StyleOf(hwnd) & LS_HORZSCROLL) {
      hbar_ = new QScrollBar(Qt::Horizontal, this);
      QObject::connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) { Scroll(WM_HSCROLL, action); });
    }
    Refresh("");
  }
  void Refresh(const std::string&) override {
    items_ = PlatCtlListItems(hwnd_);
    selection_ = PlatCtlListSelection(hwnd_);
    top_ = std::max<LONG>(0, PlatCtlListTopIndex(hwnd_));
    int below = hbar_ ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    int rows = std::max(1, (height() - 2 - below) / LineHeight());
    bar_->blockSignals(true);
    bar_->setRange(0, std::max(0, static_cast<int>(items_.size()) - rows));
    bar_->setPageStep(rows);
    bar_->setValue(static_cast<int>(top_));
    bar_->blockSignals(false);
    if (hbar_) {
      size_t longest = 0;
      for (const std::string& item : items_) longest = std::max(longest, item.size());
      int columns = std::max(1, (bar_->geometry().left() - 3) / CharWidth());
      hbar_->blockSignals(true);
      hbar_->setRange(0, std::max(0, static_cast<int>(longest) - columns));
      hbar_->setPageStep(columns);
      hbar_->setValue(static_cast<int>(PlatCtlListHorzOffset(hwnd_)));
      hbar_->blockSignals(false);
    }
    update();
  }
  std::vector<std::string> ShownTexts() const override { return items_; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int h = hbar_ ? w : 0;
    bar_->setGeometry(width() - w - 1, 1, w, height() - 2 - h);
    if (hbar_) hbar_->setGeometry(1, height() - h - 1, width() - w - 2, h);
    Refresh("");
  }
  int IndexAt(int y) const { return static_cast<int>(top_) + (y - 1) / LineHeight(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawSunken(p);
    int textRight = bar_->geometry().left();
    // Rows stay inside the frame and above a horizontal bar: a row the
    // bottom cuts would otherwise be drawn over the frame's lower edge.
    int textBottom = hbar_ ? hbar_->geometry().top() : height() - 1;
    p.setClipRect(QRect(1, 1, textRight - 1, textBottom - 1));
    LONG horz = PlatCtlListHorzOffset(hwnd_);
    int y = 1;
    for (size_t i = static_cast<size_t>(top_); i < items_.size() && y < height(); ++i, y += LineHeight()) {
      bool selected = std::find(selection_.begin(), selection_.end(), static_cast<LONG>(i)) != selection_.end();
      QRect row(1, y, textRight - 1, LineHeight());
      if (selected) p.fillRect(row, QColor(0, 0, 128));
      p.setPen(selected ? Qt::white : Foreground());
      std::string text = items_[i];
      text = horz > 0 && static_cast<size_t>(horz) < text.size() ? text.substr(static_cast<size_t>(horz))
             : horz > 0                                          ? std::string()
                                                                 : text;
      p.drawText(row.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FromModel(text));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      int index = IndexAt(static_cast<int>(event->position().y()));
      if (index >= 0 && index < static_cast<int>(items_.size())) {
        PlatCtlUserSelectItem(hwnd_, index, FALSE);
        return;
      }
    }
    PmWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) PmWidget::mouseReleaseEvent(event);
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      int index = IndexAt(static_cast<int>(event->position().y()));
      if (index >= 0 && index < static_cast<int>(items_.size())) PlatCtlUserSelectItem(hwnd_, index, TRUE);
      return;
    }
    PmWidget::mouseDoubleClickEvent(event);
  }
  void wheelEvent(QWheelEvent* event) override {
    int steps = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(steps); ++i) PostScroll(steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  }
  void PostScroll(USHORT cmd, int pos, ULONG msg = WM_VSCROLL) {
    PlatWindowInfo info;
    PlatQueryWindowInfo(hwnd_, &info);
    WinPostMsg(hwnd_, msg, MPFROMSHORT(static_cast<USHORT>(info.id)), MPFROM2SHORT(static_cast<USHORT>(pos), cmd));
  }
  // Scroll-bar actions are the list's to carry out (SB_LINEUP and SB_LINELEFT
  // share their values, as do the other pairs).
  void Scroll(ULONG msg, int action) {
    QScrollBar* bar = msg == WM_HSCROLL ? hbar_ : bar_;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: PostScroll(SB_LINEDOWN, 0, msg); break;
      case QAbstractSlider::SliderSingleStepSub: PostScroll(SB_LINEUP, 0, msg); break;
      case QAbstractSlider::SliderPageStepAdd: PostScroll(SB_PAGEDOWN, 0, msg); break;
      case QAbstractSlider::SliderPageStepSub: PostScroll(SB_PAGEUP, 0, msg); break;
      case QAbstractSlider::SliderMove: PostScroll(SB_SLIDERTRACK, bar->sliderPosition(), msg); break;
      default: break;
    }
  }

  QScrollBar* bar_;
  QScrollBar* hbar_ = nullptr;
  std::vector<std::string> items_;
  std::vector<LONG> selection_;
  LONG top_ = 0;
};

// Entry fields: text, selection and cursor from the model; keys go to the
// model, which edits.
class EntryWidget : public CellWidget {
 public:
  EntryWidget(HWND hwnd, QWidget* parent) : CellWidget(hwnd, parent, false) {
    setFocusPolicy(Qt::StrongFocus);
    Refresh("");
  }
  void Refresh(const std::string&) override {
    text_ = PlatCtlEntryText(hwnd_);
    if (StyleOf(hwnd_) & ES_UNREADABLE) text_.assign(text_.size(), '*');
    sel_ = PlatCtlEntrySel(hwnd_);
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {text_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawSunken(p);
    QFontMetrics fm(font());
    QString text = FromModel(text_);
    // A text wider than the field scrolls so that the cursor stays in sight.
    int avail = std::max(1, width() - 6);
    int cursorX = fm.horizontalAdvance(text.left(static_cast<int>(sel_.cursor)));
    if (cursorX - scroll_ > avail) scroll_ = cursorX - avail;
    if (cursorX < scroll_) scroll_ = cursorX;
    scroll_ = std::max(0, std::min(scroll_, fm.horizontalAdvance(text) - avail));
    p.setClipRect(rect().adjusted(2, 2, -2, -2));
    int x0 = 3 - scroll_;
    LONG lo = std::min(sel_.anchor, sel_.cursor), hi = std::max(sel_.anchor, sel_.cursor);
    QRect selected;
    if (hi > lo) {
      int a = x0 + fm.horizontalAdvance(text.left(static_cast<int>(lo)));
      int b = x0 + fm.horizontalAdvance(text.left(static_cast<int>(hi)));
      selected = QRect(a, 2, b - a, height() - 4);
      p.fillRect(selected, QColor(0, 0, 128));
    }
    p.setPen(Foreground());
    p.drawText(rect().adjusted(x0, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (!selected.isEmpty()) {
      // The selected characters in white on the highlight, readable.
      p.save();
      p.setClipRect(selected, Qt::IntersectClip);
      p.setPen(Qt::white);
      p.drawText(rect().adjusted(x0, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
      p.restore();
    }
    if (WinQueryFocus(HWND_DESKTOP) == hwnd_) {  // the model's focus, not Qt's
      int c = x0 + fm.horizontalAdvance(text.left(static_cast<int>(sel_.cursor)));
      p.drawLine(c, 3, c, height() - 4);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus();
    PmWidget::mousePressEvent(event);
  }
  std::string text_;
  PlatCtlTextSel sel_;
  int scroll_ = 0;  // pels of the text left of the field
};

// Multi-line edits, in a fixed-pitch font: the model's text, selection and
// insert mode are drawn; the view scrolls to keep the cursor in sight.
class MleWidget : public CellWidget {
 public:
  MleWidget(HWND hwnd, QWidget* parent) : CellWidget(hwnd, parent, true) {
    setFocusPolicy(Qt::StrongFocus);
    Refresh("");
  }
  bool FixedPitch() const override { return true; }
  void Refresh(const std::string&) override {
    if (!PlatCtlMleRefreshing(hwnd_)) return;  // painting suspended by the program
    text_ = PlatCtlMleText(hwnd_);
    sel_ = PlatCtlMleSel(hwnd_);
    lines_.clear();
    size_t start = 0;
    for (;;) {
      size_t nl = text_.find('\n', start);
      lines_.push_back(text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    // Keep the cursor's line in view.
    LONG line = 0, col = 0;
    Locate(sel_.cursor, &line, &col);
    int rows = std::max(1, height() / LineHeight());
    if (line < firstLine_) firstLine_ = line;
    if (line >= firstLine_ + rows) firstLine_ = line - rows + 1;
    update();
  }
  std::vector<std::string> ShownTexts() const override { return lines_; }

 protected:
  void Locate(LONG offset, LONG* line, LONG* col) const {
    LONG pos = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      LONG len = static_cast<LONG>(lines_[i].size());
      if (offset <= pos + len || i + 1 == lines_.size()) {
        *line = static_cast<LONG>(i);
        *col = std::min(offset - pos, len);
        return;
      }
      pos += len + 1;
    }
    *line = 0;
    *col = 0;
  }
  POINTL ModelPoint(int x, int y) const override {
    // Lines above the view are counted too: the model's cells start at its first line.
    return CellWidget::ModelPoint(x, y + static_cast<int>(firstLine_) * LineHeight());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawSunken(p);
    int cw = CharWidth(), lh = LineHeight();
    LONG lo = std::min(sel_.anchor, sel_.cursor), hi = std::max(sel_.anchor, sel_.cursor);
    LONG offset = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      int y = (static_cast<int>(i) - static_cast<int>(firstLine_)) * lh + 1;
      LONG len = static_cast<LONG>(lines_[i].size());
      if (y >= -lh && y < height()) {
        LONG a = std::max(lo, offset), b = std::min(hi, offset + len);
        if (b > a) p.fillRect(QRect(2 + (a - offset) * cw, y, (b - a) * cw, lh), QColor(0, 0, 128));
        for (LONG c = 0; c < len; ++c) {
          bool selected = offset + c >= lo && offset + c < hi;
          p.setPen(selected ? Qt::white : Foreground());
          p.drawText(QRect(2 + c * cw, y, cw, lh), Qt::AlignCenter, QString(QChar::fromLatin1(lines_[i][c])));
        }
      }
      offset += len + 1;
    }
    if (WinQueryFocus(HWND_DESKTOP) == hwnd_) {  // the model's focus, not Qt's
      LONG line = 0, col = 0;
      Locate(sel_.cursor, &line, &col);
      int x = 2 + static_cast<int>(col) * cw;
      int y = (static_cast<int>(line) - static_cast<int>(firstLine_)) * lh + 1;
      if (PlatCtlMleInsertMode(hwnd_)) p.drawLine(x, y, x, y + lh - 1);
      else p.drawRect(QRect(x, y + lh - 3, cw - 1, 2));  // overtype: an underline block
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus();
    PmWidget::mousePressEvent(event);
  }

  std::string text_;
  std::vector<std::string> lines_;
  PlatCtlTextSel sel_;
  LONG firstLine_ = 0;
};

// Push buttons, check boxes and radio buttons, drawn by the style; a click
// is a BM_CLICK for the model's button, which tells its owner.
class ButtonWidget : public PmWidget {
 public:
  ButtonWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) {
    setFont(QtFontOf(hwnd, false));
    setFocusPolicy(Qt::StrongFocus);
    Refresh("");
  }
  void Refresh(const std::string&) override {
    text_ = PlatDriverWindowText(hwnd_);
    check_ = PlatCtlButtonCheck(hwnd_);
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {text_}; }

 protected:
  ULONG Kind() const { return StyleOf(hwnd_) & BS_PRIMARYSTYLES; }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.text = MnemonicText(text_);
    opt.rect = rect();
    if (pressed_) opt.state |= QStyle::State_Sunken;
    ULONG kind = Kind();
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE) {
      opt.state |= check_ == 1 ? QStyle::State_On : check_ == 2 ? QStyle::State_NoChange : QStyle::State_Off;
      style()->drawControl(QStyle::CE_CheckBox, &opt, &p, this);
    } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
      opt.state |= check_ ? QStyle::State_On : QStyle::State_Off;
      style()->drawControl(QStyle::CE_RadioButton, &opt, &p, this);
    } else {
      if (StyleOf(hwnd_) & BS_DEFAULT) opt.features |= QStyleOptionButton::DefaultButton;
      style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      pressed_ = true;
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && pressed_) {
      pressed_ = false;
      update();
      if (rect().contains(event->position().toPoint())) WinPostMsg(hwnd_, BM_CLICK, MPVOID, MPVOID);
    }
  }
  std::string text_;
  USHORT check_ = 0;
  bool pressed_ = false;
};

// Static texts, group boxes and rectangles.
class StaticWidget : public PmWidget {
 public:
  StaticWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) {
    setFont(QtFontOf(hwnd, false));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Refresh("");
  }
  void Refresh(const std::string&) override {
    text_ = PlatDriverWindowText(hwnd_);
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {text_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ULONG style = StyleOf(hwnd_);
    ULONG kind = style & 0x1F;
    p.setPen(Foreground());
    switch (kind) {
      case SS_GROUPBOX: {
        int h = QFontMetrics(font()).height();
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, h / 2, -1, -1));
        QString t = MnemonicText(text_).remove('&');
        int w = QFontMetrics(font()).horizontalAdvance(t) + 6;
        p.fillRect(QRect(6, 0, w, h), PlatQtPaleGray());
        p.setPen(Qt::black);
        p.drawText(QRect(9, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, t);
        break;
      }
      case SS_ICON:
      case SS_SYSICON: {
        // The text names the icon resource ("#2"); the program's icons are
        // not drawn from resources, so a standard one of the same size stands in.
        int side = std::min(width(), height());
        QIcon icon = QWidget::style()->standardIcon(kind == SS_SYSICON ? QStyle::SP_MessageBoxInformation
                                                                         : QStyle::SP_ComputerIcon);
        icon.paint(&p, QRect(0, 0, side, side));
        break;
      }
      case SS_BITMAP: break;  // bitmaps come with the program's own drawing
      case SS_FGNDRECT: p.fillRect(rect(), Qt::black); break;
      case SS_HALFTONERECT: p.fillRect(rect(), QColor(128, 128, 128)); break;
      case SS_BKGNDRECT: p.fillRect(rect(), PlatQtPaleGray()); break;
      case SS_FGNDFRAME:
      case SS_HALFTONEFRAME:
      case SS_BKGNDFRAME:
        p.setPen(kind == SS_FGNDFRAME ? Qt::black : QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        break;
      default: {
        int align = (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
        align |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
        if (style & DT_WORDBREAK) align |= Qt::TextWordWrap;
        p.drawText(rect(), align, MnemonicText(text_).remove('&'));
        break;
      }
    }
  }
  std::string text_;
};

// Containers: records in item order with their emphasis; a click selects.
class ContainerWidget : public CellWidget {
 public:
  ContainerWidget(HWND hwnd, QWidget* parent) : CellWidget(hwnd, parent, false) { Refresh(""); }
  void Refresh(const std::string&) override {
    records_ = PlatCtlCnrRecords(hwnd_);
    update();
  }
  std::vector<std::string> ShownTexts() const override {
    std::vector<std::string> texts;
    for (const PlatCtlCnrRecord& r : records_) texts.push_back(r.text);
    return texts;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawSunken(p);
    int y = 1;
    for (const PlatCtlCnrRecord& r : records_) {
      QRect row(1, y, width() - 2, LineHeight());
      bool selected = (r.emphasis & CRA_SELECTED) != 0;
      if (selected) p.fillRect(row, QColor(0, 0, 128));
      p.setPen(selected ? Qt::white : Foreground());
      p.drawText(row.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FromModel(r.text));
      if (r.emphasis & CRA_CURSORED) p.drawRect(row.adjusted(0, 0, -1, -1));
      y += LineHeight();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    int index = static_cast<int>(event->position().y() - 1) / LineHeight();
    if (event->button() == Qt::LeftButton && index >= 0 && index < static_cast<int>(records_.size())) {
      PlatCtlUserSelectRecord(hwnd_, records_[static_cast<size_t>(index)].record, TRUE);
      return;
    }
    PmWidget::mousePressEvent(event);
  }
  std::vector<PlatCtlCnrRecord> records_;
};

// Drop-down lists and number fields: the current text in a field; a click
// on a drop-down list offers its items.
class ComboWidget : public CellWidget {
 public:
  ComboWidget(HWND hwnd, QWidget* parent, bool spin) : CellWidget(hwnd, parent, false), spin_(spin) {
    setFocusPolicy(Qt::StrongFocus);
    Refresh("");
  }
  void Refresh(const std::string&) override {
    text_ = spin_ ? std::to_string(PlatCtlSpinValue(hwnd_)) : PlatDriverWindowText(hwnd_);
    if (!spin_) {
      std::vector<std::string> items = PlatCtlListItems(hwnd_);
      std::vector<LONG> sel = PlatCtlListSelection(hwnd_);
      if (text_.empty() && !sel.empty() && static_cast<size_t>(sel[0]) < items.size())
        text_ = items[static_cast<size_t>(sel[0])];
    }
    update();
  }
  std::vector<std::string> ShownTexts() const override { return {text_}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    int fieldHeight = std::min(height(), LineHeight() + 6);
    QRect field(0, 0, width(), fieldHeight);
    p.fillRect(field, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(field.adjusted(0, 0, -1, -1));
    p.setPen(Foreground());
    p.drawText(field.adjusted(3, 0, -fieldHeight, 0), Qt::AlignVCenter | Qt::AlignLeft, FromModel(text_));
    p.drawText(QRect(width() - fieldHeight, 0, fieldHeight, fieldHeight), Qt::AlignCenter,
               spin_ ? QStringLiteral("\u2195") : QStringLiteral("\u25bc"));
  }
  void mousePressEvent(QMouseEvent* event) override {
    setFocus();
    if (spin_ || event->button() != Qt::LeftButton) return PmWidget::mousePressEvent(event);
    // No nested event loop: the model may destroy this window meanwhile.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<std::string> items = PlatCtlListItems(hwnd_);
    HWND hwnd = hwnd_;
    for (size_t i = 0; i < items.size(); ++i) {
      QAction* a = menu->addAction(FromModel(items[i]));
      LONG index = static_cast<LONG>(i);
      QObject::connect(a, &QAction::triggered, menu, [hwnd, index] { PlatCtlUserSelectItem(hwnd, index, FALSE); });
    }
    // The list drops right under the entry part; the window's height is
    // the dropped list's room, as PM sizes a drop-down list.
    int fieldHeight = std::min(height(), LineHeight() + 6);
    menu->setMinimumWidth(width());
    menu->popup(mapToGlobal(QPoint(0, fieldHeight)));
  }
  bool spin_;
  std::string text_;
};

// The toolbar: a row of buttons of the model's toolbar, in its button size.
// A press is the model's; button 2 opens the toolbar's context menu there.
class ToolbarWidget : public PmWidget {
 public:
  ToolbarWidget(HWND hwnd, QWidget* parent) : PmWidget(hwnd, parent) {
    setFont(QtFontOf(hwnd, false));
    Refresh("");
  }
  void Refresh(const std::string&) override {
    buttons_ = PlatCtlToolbarButtons(hwnd_);
    update();
  }
  std::vector<std::string> ShownTexts() const override {
    std::vector<std::string> texts;
    for (const PlatTbButton& b : buttons_) texts.push_back(b.label);
    return texts;
  }

 protected:
  int IndexAt(QPoint pt) const {
    int index = pt.x() / UCM_BUTTON_CX;
    return pt.y() < UCM_BUTTON_CY && index < static_cast<int>(buttons_.size()) ? index : -1;
  }
  // The button's picture from the program's bitmap resources (XPM), made
  // once per id; a null pixmap when the program has none.
  const QPixmap& Picture(ULONG id) {
    auto it = pictures_.find(id);
    if (it != pictures_.end()) return it->second;
    QPixmap pixmap;
    if (const std::vector<std::string>* xpm = PlatResFindBitmap(RES_PROGRAM, id)) {
      std::vector<const char*> lines;
      for (const std::string& line : *xpm) lines.push_back(line.c_str());
      pixmap = QPixmap(lines.data());
    }
    return pictures_.emplace(id, pixmap).first->second;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), PlatQtPaleGray());
    // Labels a point smaller than the toolbar's font, so that more of them fit.
    QFont small = font();
    if (small.pointSizeF() > 7) small.setPointSizeF(small.pointSizeF() - 1);
    p.setFont(small);
    QFontMetrics metrics(small);
    for (size_t i = 0; i < buttons_.size(); ++i) {
      QStyleOptionButton opt;
      opt.initFrom(this);
      opt.rect = QRect(static_cast<int>(i) * UCM_BUTTON_CX, 0, UCM_BUTTON_CX, UCM_BUTTON_CY);
      const QPixmap& picture = Picture(buttons_[i].bitmapId);
      if (picture.isNull()) opt.text = FromModel(buttons_[i].label);
      if (!buttons_[i].enabled) opt.state &= ~QStyle::State_Enabled;
      if (static_cast<int>(i) == pressed_) opt.state |= QStyle::State_Sunken;
      style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
      if (picture.isNull()) continue;
      // The picture above, the label below, both centred in the button.
      int label = metrics.height();
      int side = std::min(32, std::max(16, UCM_BUTTON_CY - label - 6));
      QRect icon(opt.rect.x() + (UCM_BUTTON_CX - side) / 2, 3, side, side);
      QPixmap shown = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      if (!buttons_[i].enabled) shown = style()->generatedIconPixmap(QIcon::Disabled, shown, &opt);
      p.drawPixmap(icon, shown);
      p.setPen(buttons_[i].enabled ? palette().color(QPalette::ButtonText)
                                   : palette().color(QPalette::Disabled, QPalette::ButtonText));
      QRect text(opt.rect.x() + 1, UCM_BUTTON_CY - label - 2, UCM_BUTTON_CX - 2, label);
      p.drawText(text, Qt::AlignCenter, metrics.elidedText(FromModel(buttons_[i].label), Qt::ElideRight, text.width()));
    }
  }
  std::map<ULONG, QPixmap> pictures_;
  void mousePressEvent(QMouseEvent* event) override {
    int index = IndexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
      PlatCtlToolbarContextMenu(hwnd_, index);
      return;
    }
    if (event->button() == Qt::LeftButton && index >= 0) {
      pressed_ = index;
      update();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    int index = IndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed_ >= 0) {
      if (index == pressed_ && buttons_[static_cast<size_t>(index)].enabled)
        PlatCtlToolbarPress(hwnd_, buttons_[static_cast<size_t>(index)].id);
      pressed_ = -1;
      update();
    }
  }
  std::vector<PlatTbButton> buttons_;
  int pressed_ = -1;
};

}  // namespace

// ---------------------------------------------------------------------------
PmWidget::PmWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
  setAcceptDrops(true);
  QtRegisterWidget(hwnd, this);
}

PmWidget::~PmWidget() { QtUnregisterWidget(hwnd_, this); }

// A click in an inactive frame makes it the active window first, as PM does.
bool PmWidget::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    HWND top = hwnd_;
    for (HWND up = ParentOf(top); up != 0 && up != HWND_DESKTOP && up != HWND_OBJECT; up = ParentOf(up)) top = up;
    if (ParentOf(top) == HWND_DESKTOP && WinQueryActiveWindow(HWND_DESKTOP) != top)
      QtModelRunOnOwner(top, [top] { WinSetActiveWindow(HWND_DESKTOP, top); });
  }
  return QWidget::event(event);
}

void PmWidget::Refresh(const std::string&) { update(); }

std::vector<std::string> PmWidget::ShownTexts() const { return {}; }

POINTL PmWidget::ModelPoint(int x, int y) const {
  return PlatQtPointToModel(static_cast<int>(x / sx_), static_cast<int>(y / sy_), static_cast<int>(height() / sy_));
}

void PmWidget::PostMouse(ULONG msg, int x, int y, Qt::KeyboardModifiers mods) {
  POINTL pt = ModelPoint(x, y);
  WinPostMsg(hwnd_, msg, MPFROM2SHORT(static_cast<USHORT>(pt.x), static_cast<USHORT>(pt.y)),
             MPFROM2SHORT(0, PlatQtShiftFlags(mods)));
}

void PmWidget::mousePressEvent(QMouseEvent* event) {
  int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
  if (event->button() == Qt::LeftButton) PostMouse(WM_BUTTON1DOWN, x, y, event->modifiers());
  else if (event->button() == Qt::RightButton) PostMouse(WM_BUTTON2DOWN, x, y, event->modifiers());
}

void PmWidget::mouseReleaseEvent(QMouseEvent* event) {
  int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
  if (event->button() == Qt::LeftButton) PostMouse(WM_BUTTON1UP, x, y, event->modifiers());
  else if (event->button() == Qt::RightButton) PostMouse(WM_BUTTON2UP, x, y, event->modifiers());
}

void PmWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
  if (event->button() == Qt::LeftButton) PostMouse(WM_BUTTON1DBLCLK, x, y, event->modifiers());
  else if (event->button() == Qt::RightButton) PostMouse(WM_BUTTON2DBLCLK, x, y, event->modifiers());
}

void PmWidget::mouseMoveEvent(QMouseEvent* event) {
  PostMouse(WM_MOUSEMOVE, static_cast<int>(event->position().x()), static_cast<int>(event->position().y()),
            event->modifiers());
}

void PmWidget::ForwardKey(QKeyEvent* event, bool release) {
  PlatQtChar ch = PlatQtTranslateKey(event->key(), event->modifiers(), event->text(), event->nativeScanCode(),
                                     release, event->isAutoRepeat());
  if (!ch.valid) return;
  // Keys go to the model's focus window, as PM routes them.
  HWND target = WinQueryFocus(HWND_DESKTOP);
  if (target == 0) target = hwnd_;
  WinPostMsg(target, WM_CHAR, MPFROMLONG(ch.mp1), MPFROMLONG(ch.mp2));
}

void PmWidget::keyPressEvent(QKeyEvent* event) { ForwardKey(event, false); }

void PmWidget::keyReleaseEvent(QKeyEvent* event) { ForwardKey(event, true); }

// Tab and Backtab are the model's: it moves the focus between controls.
bool PmWidget::focusNextPrevChild(bool) { return false; }

void PmWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PmWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Local files dropped from the desktop become file drag items: the model
// asks the window DM_DRAGOVER and, when it accepts, DM_DROP.
void PmWidget::dropEvent(QDropEvent* event) {
  std::vector<PlatDropFile> files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    // Host paths travel in the drive form the program sees.
    std::string drive = PlatHostToDrivePath(url.toLocalFile().toStdString());
    size_t slash = drive.find_last_of('\\');
    PlatDropFile file;
    file.container = slash == std::string::npos ? std::string() : drive.substr(0, slash + 1);
    file.name = slash == std::string::npos ? drive : drive.substr(slash + 1);
    files.push_back(file);
  }
  if (files.empty()) return;
  event->acceptProposedAction();
  HWND target = hwnd_;
  std::thread([target, files] { PlatDriverDropFiles(target, files); }).detach();
}

void PmWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Background(PlatQtPaleGray()));
}

// Colours the program gives a window (or one of its parents) as
// presentation parameters, as 0x00RRGGBB.
static QColor PresColor(HWND hwnd, ULONG id, const QColor& fallback) {
  ULONG value = 0;
  ULONG found = 0;
  if (WinQueryPresParam(hwnd, id, 0, &found, sizeof value, &value, 0) != sizeof value) return fallback;
  return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF));
}

QColor PmWidget::Background(const QColor& fallback) const { return PresColor(hwnd_, PP_BACKGROUNDCOLOR, fallback); }

QColor PmWidget::Foreground() const { return PresColor(hwnd_, PP_FOREGROUNDCOLOR, Qt::black); }

// ---------------------------------------------------------------------------
QColor PlatQtPaleGray() { return QColor(204, 204, 204); }

void QtRegisterWidget(HWND hwnd, PmWidget* widget) { gWidgets[hwnd] = widget; }

void QtUnregisterWidget(HWND hwnd, PmWidget* widget) {
  auto it = gWidgets.find(hwnd);
  if (it != gWidgets.end() && it->second == widget) gWidgets.erase(it);
}

PmWidget* QtFindWidget(HWND hwnd) {
  auto it = gWidgets.find(hwnd);
  return it == gWidgets.end() ? nullptr : it->second;
}

PmWidget* PlatQtWidget(HWND hwnd) { return QtFindWidget(hwnd); }

bool QtWantsWidget(const PlatWindowInfo& info) {
  if (info.parent == HWND_OBJECT || info.parent == 0) return false;
  if (info.className == "#MsgBox") return false;  // drawn as a box of its own
  // Of menus, only a frame's own controls are drawn as widgets: its action
  // bar, system menu and min/max buttons. Popups are shown when they pop up.
  if (info.className == "#4")
    return info.parent != HWND_DESKTOP && (info.id == FID_MENU || info.id == FID_SYSMENU || info.id == FID_MINMAX);
  if (info.parent == HWND_DESKTOP) return info.className == "#1" || QtModelIsDialog(info.hwnd);
  return true;
}

PmWidget* QtCreateWidget(const PlatWindowInfo& info, QWidget* parent) {
  const std::string& c = info.className;
  if (c == "#1" || QtModelIsDialog(info.hwnd)) return new FrameWidget(info.hwnd, parent);
  if (c == "#9") return new TitleBarWidget(info.hwnd, parent);
  if (c == "#4" && info.id != FID_MENU) return new FrameButtonsWidget(info.hwnd, parent);
  if (c == "#4") return new MenuBarWidget(info.hwnd, parent);
  if (c == "#7") return new ListWidget(info.hwnd, parent);
  if (c == "#6") return new EntryWidget(info.hwnd, parent);
  if (c == "#10") return new MleWidget(info.hwnd, parent);
  if (c == "#3") return new ButtonWidget(info.hwnd, parent);
  if (c == "#5") return new StaticWidget(info.hwnd, parent);
  if (c == "#37") return new ContainerWidget(info.hwnd, parent);
  if (c == "#2") return new ComboWidget(info.hwnd, parent, false);
  if (c == "#32") return new ComboWidget(info.hwnd, parent, true);
  if (c == "PlatToolbar") return new ToolbarWidget(info.hwnd, parent);
  return new PmWidget(info.hwnd, parent);
}

QFont QtFontOf(HWND hwnd, bool fixedPitch) {
  char buf[64] = {};
  ULONG id = 0;
  ULONG cb = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, &id, sizeof(buf) - 1, buf, 0);
  std::string spec = cb > 0 ? std::string(buf, strnlen(buf, cb)) : std::string(fixedPitch ? "8.Courier" : "8.Helv");
  size_t dot = spec.find('.');
  int points = dot == std::string::npos ? 8 : std::atoi(spec.substr(0, dot).c_str());
  std::string face = dot == std::string::npos ? spec : spec.substr(dot + 1);
  QFont font;
  if (face.rfind("Courier", 0) == 0 || face.rfind("System Monospaced", 0) == 0 || fixedPitch) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
  } else {
    font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
  }
  // PM's bitmap faces at their nominal size read like Qt's at one point more.
  font.setPointSize(std::max(6, points + 1));
  return font;
}
