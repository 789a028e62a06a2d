// The presenter: the GUI thread, the observer that hands model changes to
// it, and the mirror of windows, message boxes, popups, pointer, beeps and
// help on that thread.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/pm/pmctl.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/qt/plpresent.h"
#include "platform/qt/qtinput.h"
#include "platform/qt/qtmodel.h"
#include "platform/qt/qtprint.h"
#include "platform/qt/qtwidgets.h"

namespace {

class Presenter;

// Copies each change and queues it for the GUI thread; never blocks.
class Observer : public PMObserver {
 public:
  explicit Observer(Presenter* presenter) : presenter_(presenter) {}
  void Changed(const PMEvent& event) override;

 private:
  Presenter* presenter_;
};

struct BoxButton {
  ULONG id;
  const char* text;
};

// The buttons a message box style offers, in PM's order.
std::vector<BoxButton> ButtonsOf(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL: return {{MBID_OK, "OK"}, {MBID_CANCEL, "Cancel"}};
    case MB_RETRYCANCEL: return {{MBID_RETRY, "Retry"}, {MBID_CANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{MBID_ABORT, "Abort"}, {MBID_RETRY, "Retry"}, {MBID_IGNORE, "Ignore"}};
    case MB_YESNO: return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}};
    case MB_YESNOCANCEL: return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}, {MBID_CANCEL, "Cancel"}};
    case MB_CANCEL: return {{MBID_CANCEL, "Cancel"}};
    case MB_ENTER: return {{MBID_ENTER, "Enter"}};
    case MB_ENTERCANCEL: return {{MBID_ENTER, "Enter"}, {MBID_CANCEL, "Cancel"}};
    default: return {{MBID_OK, "OK"}};
  }
}

// A message box drawn by the presenter: icon, text and the style's buttons.
// A press answers the model's box; Escape answers Cancel where the box has
// one, as PM's boxes do.
// The tile a minimized frame shows where no window manager takes it.
constexpr int kIconTileCx = 140;
constexpr int kIconTileCy = 66;

class BoxWindow : public QDialog {
 public:
  BoxWindow(HWND hwnd, const QtBoxInfo& info) : hwnd_(hwnd) {
    setWindowTitle(QString::fromLatin1(info.caption.c_str()));
    setModal(false);
    // The title bar is the box's own, as the frames' are: the host adds
    // none, so the box looks the same with or without a window manager.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromLatin1(info.caption.c_str()), this);
    title->setObjectName(QStringLiteral("boxTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setAutoFillBackground(true);
    QPalette palette = title->palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    palette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(palette);
    title->setMinimumHeight(20);
    layout->setContentsMargins(1, 1, 1, 10);
    layout->addWidget(title);
    auto* body = new QVBoxLayout();
    body->setContentsMargins(10, 6, 10, 0);
    layout->addLayout(body);
    auto* row = new QHBoxLayout();
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (info.style & 0x00F0) {
      case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
      case MB_ICONEXCLAMATION: icon = QStyle::SP_MessageBoxWarning; break;
      case MB_ICONASTERISK: icon = QStyle::SP_MessageBoxInformation; break;
      case MB_ICONHAND: icon = QStyle::SP_MessageBoxCritical; break;
      default: break;
    }
    if (icon != QStyle::SP_CustomBase) {
      auto* iconLabel = new QLabel(this);
      iconLabel->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
      iconLabel->setAlignment(Qt::AlignTop);
      row->addWidget(iconLabel);
    }
    auto* text = new QLabel(QString::fromLatin1(info.text.c_str()), this);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    body->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    std::vector<BoxButton> list = ButtonsOf(info.style);
    if (info.style & MB_HELP) list.push_back({MBID_HELP, "Help"});
    size_t def = (info.style & MB_DEFBUTTON3) ? 2 : (info.style & MB_DEFBUTTON2) ? 1 : 0;
    for (size_t i = 0; i < list.size(); ++i) {
      QString label = QString::fromLatin1(list[i].text).replace('~', '&');
      auto* b = new QPushButton(label, this);
      ULONG id = list[i].id;
      if (id == MBID_CANCEL) hasCancel_ = true;
      if (i == def) b->setDefault(true);
      connect(b, &QPushButton::clicked, this, [this, id] { Answer(id); });
      buttons->addWidget(b);
    }
    body->addLayout(buttons);
  }
  HWND Hwnd() const { return hwnd_; }
  void Answer(ULONG id) {
    if (answered_) return;
    answered_ = true;
    PlatDriverPressButton(hwnd_, id);
  }

 protected:
  void reject() override {
    if (hasCancel_) Answer(MBID_CANCEL);
  }
  void paintEvent(QPaintEvent* event) override {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void closeEvent(QCloseEvent* event) override {
    if (!answered_) {
      event->ignore();
      reject();
    }
  }

 private:
  HWND hwnd_;
  bool hasCancel_ = false;
  bool answered_ = false;
};

class Presenter : public QObject {
 public:
  Presenter() : observer_(this) {}

  void Start() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
      QtModelSetDesktopSize(screen->availableGeometry().width(), screen->availableGeometry().height());
    PlatAddObserver(&observer_);
    // Windows made before the presenter started are shown as they are.
    for (HWND hwnd : PlatEnumWindows()) Ensure(hwnd);
    for (HWND hwnd : PlatEnumWindows()) Apply(hwnd);
  }

  void Stop() {
    PlatRemoveObserver(&observer_);
    for (auto& [hwnd, box] : boxes_) delete box;
    boxes_.clear();
    for (auto& [hwnd, menu] : popups_) delete menu;
    popups_.clear();
    delete help_;
    help_ = nullptr;
    std::vector<PmWidget*> tops;
    for (HWND hwnd : PlatEnumWindows())
      if (PmWidget* w = QtFindWidget(hwnd); w && w->parentWidget() == nullptr) tops.push_back(w);
    for (PmWidget* w : tops) delete w;
  }

  // Any thread.
  void Queue(const PMEvent& event) {
    bool schedule = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      pending_.push_back(event);
      schedule = !scheduled_;
      scheduled_ = true;
    }
    if (schedule) QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
  }

  // GUI thread: mirrors every change queued so far. Structural changes are
  // applied in order; redraws of one window are done once per batch.
  void Flush() {
    std::vector<PMEvent> events;
    {
      std::lock_guard<std::mutex> guard(lock_);
      events.swap(pending_);
      scheduled_ = false;
    }
    std::vector<std::pair<HWND, std::string>> refresh;
    std::set<HWND> refreshed;
    bool menus = false;
    for (const PMEvent& e : events) {
      switch (e.kind) {
        case PMChange::Created:
          Ensure(e.hwnd);
          Apply(e.hwnd);
          break;
        case PMChange::Destroyed:
          delete QtFindWidget(e.hwnd);
          CloseBox(e.hwnd);
          break;
        case PMChange::Position:
        case PMChange::Visibility:
        case PMChange::Enabled:
          if (e.kind == PMChange::Visibility) HelpHidden(e.hwnd);
          Apply(e.hwnd);
          if (PmWidget* frame = QtFindWidget(e.hwnd)) RestackChildren(frame);
          // The maximize button shows whether its frame is maximized.
          if (HWND minmax = WinWindowFromID(e.hwnd, FID_MINMAX); minmax != 0)
            if (PmWidget* w = QtFindWidget(minmax)) w->update();
          break;
        case PMChange::Text:
        case PMChange::ControlState:
        case PMChange::Paint:
          if (refreshed.insert(e.hwnd).second) refresh.emplace_back(e.hwnd, e.detail);
          break;
        case PMChange::Focus:
          // The cursor moves: both windows redraw.
          if (PmWidget* old = QtFindWidget(focus_)) old->update();
          focus_ = e.hwnd;
          if (PmWidget* w = QtFindWidget(e.hwnd)) {
            w->setFocus(Qt::OtherFocusReason);
            w->update();
          }
          break;
        case PMChange::Active:
          ShowActive(e.hwnd);
          break;
        case PMChange::MenuChanged:
          menus = true;
          break;
        case PMChange::PopupShown:
          ShowPopup(e.hwnd);
          break;
        case PMChange::PopupEnded:
          EndPopup(e.hwnd);
          break;
        case PMChange::MessageBox: {
          ShowBox(e.hwnd);
          QWidget* w = QtFindWidget(e.hwnd);
          if (w == nullptr) w = BoxWidget(e.hwnd);
          if (w != nullptr) {
            KeepAboveOwner(w, e.hwnd);
            w->raise();
            w->activateWindow();
          }
          break;
        }
        case PMChange::DialogShown:
          Ensure(e.hwnd);
          Apply(e.hwnd);
          if (PmWidget* w = QtFindWidget(e.hwnd)) {
            KeepAboveOwner(w, e.hwnd);
            w->raise();
            w->activateWindow();
          }
          break;
        case PMChange::ModalEnded:
          CloseBox(e.hwnd);
          break;
        case PMChange::Pointer:
          ShowPointer();
          break;
        case PMChange::Alarm:
          QApplication::beep();
          break;
        case PMChange::Help:
          ShowHelp(e);
          break;
      }
    }
    for (const auto& [hwnd, part] : refresh) {
      PmWidget* w = QtFindWidget(hwnd);
      if (w == nullptr) continue;
      // A repaint may follow a new font or colour of the window's own.
      QFont font = QtFontOf(hwnd, w->FixedPitch());
      if (font != w->font()) w->setFont(font);
      w->Refresh(part);
    }
    if (menus) RefreshMenus();
  }

  QWidget* HelpWidget() { return help_; }

  QWidget* BoxWidget(HWND hwnd) {
    auto it = boxes_.find(hwnd);
    return it == boxes_.end() ? nullptr : it->second;
  }

 private:
  // The widget of hwnd, made (with those of its parents) when missing.
  PmWidget* Ensure(HWND hwnd) {
    if (PmWidget* w = QtFindWidget(hwnd)) return w;
    PlatWindowInfo info;
    if (!PlatQueryWindowInfo(hwnd, &info) || !QtWantsWidget(info)) return nullptr;
    QWidget* parent = nullptr;
    if (info.parent != HWND_DESKTOP) {
      parent = Ensure(info.parent);
      if (parent == nullptr) return nullptr;
    }
    PmWidget* w = QtCreateWidget(info, parent);
    w->setFont(QtFontOf(hwnd, w->FixedPitch()));
    return w;
  }

  // Geometry, visibility and enabled state from the model.
  void Apply(HWND hwnd) {
    PmWidget* w = QtFindWidget(hwnd);
    if (w == nullptr) return;
    PlatWindowInfo info;
    if (!PlatQueryWindowInfo(hwnd, &info)) return;
    LONG cyParent = 0;
    if (info.parent == HWND_DESKTOP) {
      cyParent = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    } else {
      PlatWindowInfo parent;
      PlatQueryWindowInfo(info.parent, &parent);
      cyParent = parent.cy;
    }
    QRect rect = PlatQtRectFromModel(info.x, info.y, info.cx, info.cy, cyParent);
    double sx = 1.0, sy = 1.0;
    if (InDialog(hwnd)) {
      QFontMetrics fm(QtFontOf(hwnd, false));
      PlatQtDialogScale(fm.averageCharWidth(), fm.height(), &sx, &sy);
      if (info.parent == HWND_DESKTOP) {
        // A dialog keeps its place on the desktop; only its size follows the font.
        QRect scaled = PlatQtScaleRect(rect, sx, sy);
        rect.setSize(scaled.size());
      } else {
        rect = PlatQtScaleRect(rect, sx, sy);
      }
      // An action bar scaled below the height of its items would show them
      // only behind its overflow button.
      if (WinQueryWindowUShort(hwnd, QWS_ID) == FID_MENU)
        rect.setHeight(std::max(rect.height(), w->sizeHint().height()));
    }
    w->SetScale(sx, sy);
    // A minimized top-level frame goes to the host's window list. Where no
    // window manager takes it there, it stays on the screen as PM shows it
    // on a desktop: an icon with the frame's title under it.
    bool hostMinimized = w->parentWidget() == nullptr && info.minimized && info.visible;
    if (hostMinimized) rect = QRect(rect.left(), rect.bottom() + 1 - kIconTileCy, kIconTileCx, kIconTileCy);
    if (w->geometry() != rect) w->setGeometry(rect);
    w->setEnabled(info.enabled);
    if (w->parentWidget() == nullptr) {
      // A minimized frame stays with the host's window list, from where the
      // user restores it.
      if (!info.visible) {
        if (w->isVisible()) w->hide();
      } else if (info.minimized) {
        if (!w->isMinimized()) w->showMinimized();
      } else if (!w->isVisible() || w->isMinimized()) {
        w->showNormal();
      }
    } else {
      // The controls of a minimized frame are hidden with it, as in PM.
      PlatWindowInfo parent;
      bool parentMinimized = PlatQueryWindowInfo(info.parent, &parent) && parent.minimized;
      bool shown = info.visible && !info.minimized && !parentMinimized;
      if (w->isVisibleTo(w->parentWidget()) != shown) w->setVisible(shown);
    }
    // Children placed relative to this window's height move with it.
    for (HWND child : PlatEnumChildren(hwnd))
      if (QtFindWidget(child)) Apply(child);
  }

  // Whether hwnd is a dialog or lies inside one.
  static bool InDialog(HWND hwnd) {
    for (HWND h = hwnd; h != 0 && h != HWND_DESKTOP && h != HWND_OBJECT; h = WinQueryWindow(h, QW_PARENT))
      if (QtModelIsDialog(h)) return true;
    return false;
  }

  // Qt stacks children in creation order; the model's z-order wins.
  void RestackChildren(PmWidget* parent) {
    std::vector<HWND> children = PlatEnumChildren(parent->Hwnd());
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (PmWidget* w = QtFindWidget(*it)) w->raise();
  }

  void ShowActive(HWND hwnd) {
    // Every title bar redraws its highlight.
    for (HWND h : PlatEnumWindows()) {
      PmWidget* w = QtFindWidget(h);
      if (w && WinQueryWindowUShort(h, QWS_ID) == FID_TITLEBAR) w->update();
    }
    if (PmWidget* w = QtFindWidget(hwnd)) {
      QWidget* top = w->window();
      top->raise();
      top->activateWindow();
    }
    RaiseModals();
  }

  // A window in a modal loop stays above every other window: its owner
  // takes no input until it ends.
  void RaiseModals() {
    for (HWND h : PlatEnumWindows()) {
      PlatWindowInfo info;
      if (!PlatQueryWindowInfo(h, &info) || !info.modal || !info.visible || info.parent != HWND_DESKTOP) continue;
      QWidget* w = QtFindWidget(h);
      if (w == nullptr) w = BoxWidget(h);
      if (w == nullptr) continue;
      w->raise();
      w->activateWindow();
    }
  }

  // The host keeps a modal window above its owner's window.
  void KeepAboveOwner(QWidget* w, HWND hwnd) {
    if (w == nullptr) return;
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    for (int depth = 0; owner != 0 && depth < 16; ++depth) {
      HWND parent = WinQueryWindow(owner, QW_PARENT);
      if (parent == HWND_DESKTOP || parent == 0) break;
      owner = parent;
    }
    PmWidget* ownerWidget = owner != 0 ? QtFindWidget(owner) : nullptr;
    if (ownerWidget == nullptr) return;
    w->winId();
    ownerWidget->window()->winId();
    if (QWindow* handle = w->windowHandle()) handle->setTransientParent(ownerWidget->window()->windowHandle());
  }

  void RefreshMenus() {
    for (HWND h : PlatEnumWindows()) {
      PmWidget* w = QtFindWidget(h);
      if (w && WinQueryWindowUShort(h, QWS_ID) == FID_MENU) w->Refresh("");
    }
  }

  void FillPopup(QMenu* menu, HWND hwndMenu, HWND hwndTop) {
    for (const QtMenuEntry& item : QtModelMenuItems(hwndMenu)) {
      if (item.style & MIS_SEPARATOR) {
        menu->addSeparator();
        continue;
      }
      std::string text = item.text;
      size_t tab = text.find('\t');
      QString label = QString::fromLatin1(text.substr(0, tab).c_str()).replace('~', '&');
      if (tab != std::string::npos) label += '\t' + QString::fromLatin1(text.substr(tab + 1).c_str());
      if (item.sub) {
        QMenu* sub = menu->addMenu(label);
        sub->setEnabled((item.attribute & MIA_DISABLED) == 0);
        FillPopup(sub, item.sub, hwndTop);
        continue;
      }
      QAction* a = menu->addAction(label);
      a->setProperty("pmId", static_cast<uint>(item.id));
      a->setEnabled((item.attribute & MIA_DISABLED) == 0);
      a->setCheckable((item.attribute & MIA_CHECKED) != 0);
      a->setChecked((item.attribute & MIA_CHECKED) != 0);
      USHORT id = item.id;
      connect(a, &QAction::triggered, this, [this, hwndTop, id] {
        chosen_.insert(hwndTop);
        PlatDriverChoosePopup(hwndTop, id);
      });
    }
  }

  void ShowPopup(HWND hwndMenu) {
    EndPopup(hwndMenu);
    auto* menu = new QMenu();
    FillPopup(menu, hwndMenu, hwndMenu);
    popups_[hwndMenu] = menu;
    connect(menu, &QMenu::aboutToHide, this, [this, hwndMenu] {
      // Closing without a choice is the user's Escape; the triggered action
      // comes after the hide, so decide once the event loop has run it.
      QMetaObject::invokeMethod(
          this,
          [this, hwndMenu] {
            if (chosen_.erase(hwndMenu) == 0 && popups_.count(hwndMenu)) PlatDriverDismissPopup(hwndMenu);
          },
          Qt::QueuedConnection);
    });
    PlatWindowInfo info;
    PlatQueryWindowInfo(hwndMenu, &info);
    LONG cyDesktop = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // The point is the menu's bottom-left corner, or where the named item
    // goes (PU_POSITIONONITEM).
    std::string onItem = PlatQueryControlState(hwndMenu, "popup.item");
    QAction* item = nullptr;
    if (!onItem.empty()) {
      USHORT id = static_cast<USHORT>(std::strtoul(onItem.c_str(), nullptr, 10));
      for (QAction* a : menu->actions())
        if (a->property("pmId").toUInt() == id) item = a;
    }
    if (item) menu->popup(QPoint(info.x, cyDesktop - info.y), item);
    else menu->popup(QPoint(info.x, cyDesktop - info.y - menu->sizeHint().height()));
  }

  void EndPopup(HWND hwndMenu) {
    auto it = popups_.find(hwndMenu);
    if (it == popups_.end()) return;
    QMenu* menu = it->second;
    popups_.erase(it);
    menu->hide();
    menu->deleteLater();
  }

  void ShowBox(HWND hwnd) {
    if (boxes_.count(hwnd)) return;
    // A box the model builds of child windows is mirrored like any window.
    if (!PlatEnumChildren(hwnd).empty() && QtFindWidget(hwnd)) return;
    QtBoxInfo info = QtModelBoxInfo(hwnd);
    if (!info.valid) return;
    auto* box = new BoxWindow(hwnd, info);
    boxes_[hwnd] = box;
    box->show();
    box->raise();
    box->activateWindow();
  }

  void CloseBox(HWND hwnd) {
    auto it = boxes_.find(hwnd);
    if (it == boxes_.end()) return;
    BoxWindow* box = it->second;
    boxes_.erase(it);
    box->hide();
    box->deleteLater();
  }

  void ShowPointer() {
    HPOINTER ptr = WinQueryPointer(HWND_DESKTOP);
    bool wait = ptr != 0 && ptr == WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    if (wait && !waitCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!wait && waitCursor_) QApplication::restoreOverrideCursor();
    waitCursor_ = wait;
  }

  // Help panels in a window of their own. The model announces each request
  // with the panel (0 for requests without one) and a detail: the panel's
  // title, "keys", or the message number.
  void ShowHelp(const PMEvent& e) {
    helpInstance_ = e.hwnd;
    QString title = QStringLiteral("Help");
    QString text;
    if (const ResHelpPanel* panel = e.value != 0 ? PlatResFindHelpPanel(RES_PROGRAM, e.value) : nullptr) {
      title = QString::fromLatin1(panel->title.c_str());
      text = QString::fromLatin1(panel->text.c_str());
    } else if (e.detail == std::to_string(HM_HELP_FOR_HELP)) {
      title = QStringLiteral("Using Help");
      text = QStringLiteral("Press F1 in any window for help on it. Close this window to go back.");
    } else if (e.detail != "keys") {
      // Index and contents: the titles of every panel.
      title = QStringLiteral("Help Index");
      for (ULONG id = 1; id <= 0xFFFF; ++id)
        if (const ResHelpPanel* panel = PlatResFindHelpPanel(RES_PROGRAM, id))
          text += QString::fromLatin1(panel->title.c_str()) + '\n';
    }
    if (help_ == nullptr) help_ = new HelpWindow(this);
    help_->setWindowTitle(title);
    help_->setPlainText(text);
    help_->resize(520, 420);
    help_->show();
    help_->raise();
  }

 public:
  // The user closed the help window: the help instance is told.
  void HelpClosed() {
    if (helpInstance_ != 0) PlatDriverDismissHelp(helpInstance_);
  }
  // The model hid the help instance.
  void HelpHidden(HWND hwnd) {
    if (help_ && hwnd == helpInstance_ && !WinIsWindowVisible(hwnd)) help_->hide();
  }

 private:
  class HelpWindow : public QTextBrowser {
   public:
    explicit HelpWindow(Presenter* presenter) : presenter_(presenter) {}

   protected:
    void closeEvent(QCloseEvent* event) override {
      QTextBrowser::closeEvent(event);
      presenter_->HelpClosed();
    }
    // Escape leaves the help, as it does a panel shown alone; where no
    // window manager frames the window it is the only way out.
    void keyPressEvent(QKeyEvent* event) override {
      if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
      }
      QTextBrowser::keyPressEvent(event);
    }

   private:
    Presenter* presenter_;
  };

  HWND helpInstance_ = 0;
  HWND focus_ = 0;
  std::mutex lock_;
  std::vector<PMEvent> pending_;
  bool scheduled_ = false;
  Observer observer_;
  std::map<HWND, BoxWindow*> boxes_;
  std::map<HWND, QMenu*> popups_;
  std::set<HWND> chosen_;
  HelpWindow* help_ = nullptr;
  bool waitCursor_ = false;
};

void Observer::Changed(const PMEvent& event) { presenter_->Queue(event); }

struct Gui {
  std::mutex lock;
  std::thread thread;
  std::atomic<bool> running{false};
  std::thread::id guiThread;
  QApplication* app = nullptr;
  Presenter* presenter = nullptr;
  bool atexitDone = false;
};
Gui gGui;

void GuiMain(int argc, char** argv, std::promise<int>* ready) {
  static int sArgc = 0;
  static std::vector<std::string> sArgs;
  static std::vector<char*> sArgv;
  sArgs.clear();
  for (int i = 0; i < argc; ++i) sArgs.emplace_back(argv[i]);
  if (sArgs.empty()) sArgs.emplace_back("veltrane");
  sArgv.clear();
  for (std::string& s : sArgs) sArgv.push_back(s.data());
  sArgv.push_back(nullptr);
  sArgc = static_cast<int>(sArgs.size());
  {
    QApplication app(sArgc, sArgv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    Presenter presenter;
    gGui.app = &app;
    gGui.presenter = &presenter;
    gGui.guiThread = std::this_thread::get_id();
    presenter.Start();
    // A backend put in place before (the recording printer of a test) stays.
    std::shared_ptr<PlatPrintBackend> printing;
    if (!PlatSplQueryBackend()) {
      // VELTRANE_PRINT_PDF names a file that takes every job in place of a
      // printer, to see a print on a machine without one.
      const char* pdf = std::getenv("VELTRANE_PRINT_PDF");
      printing = pdf != nullptr && *pdf != '\0' ? PlatQtPdfPrintBackend(pdf) : PlatQtPrintBackend();
      PlatSplSetBackend(printing);
    }
    ready->set_value(0);
    app.exec();
    if (printing && PlatSplQueryBackend() == printing) PlatSplSetBackend(nullptr);
    presenter.Stop();
    gGui.presenter = nullptr;
    gGui.app = nullptr;
  }
}

// Render mode: pictures for scripts/render, then the process ends.
constexpr ULONG modalWaitMs = 15000;
int RenderTour(HWND frame, const std::string& dir);

void RenderFromEnvironment(const std::string& what, const std::string& out) {
  int rc = 1;
  if (what.rfind("dialog:", 0) == 0) {
    ULONG id = static_cast<ULONG>(std::strtoul(what.c_str() + 7, nullptr, 10));
    rc = PlatPresenterRenderDialog(RES_PROGRAM, id, out) ? 0 : 1;
  } else if (what == "dialogs") {
    rc = 0;
    int count = 0;
    for (ULONG id = 1; id <= 0xFFFF; ++id) {
      if (PlatResFindDialog(RES_PROGRAM, id) == nullptr) continue;
      ++count;
      if (!PlatPresenterRenderDialog(RES_PROGRAM, id, out + "/dlg" + std::to_string(id) + ".png")) rc = 1;
    }
    if (count == 0) rc = 1;
  } else if (what == "tour") {
    HWND frame = 0;
    PlatDriverWaitFor(
        [&frame] {
          for (HWND h : PlatEnumWindows()) {
            PlatWindowInfo info;
            if (PlatQueryWindowInfo(h, &info) && info.parent == HWND_DESKTOP && info.visible &&
                info.kind == PlatWindowKind::Frame && WinWindowFromID(h, FID_CLIENT) != 0)
              frame = h;
          }
          return frame != 0;
        },
        modalWaitMs);
    rc = frame != 0 ? RenderTour(frame, out) : 1;
  } else if (what == "main") {
    // The main frame once it is shown; a dialog or message box that stands
    // in its way at start is what the user sees instead.
    HWND frame = 0;
    HWND modal = 0;
    PlatDriverWaitFor(
        [&frame, &modal] {
          for (HWND h : PlatEnumWindows()) {
            PlatWindowInfo info;
            if (!PlatQueryWindowInfo(h, &info) || info.parent != HWND_DESKTOP || !info.visible) continue;
            if (info.kind == PlatWindowKind::Frame) frame = h;
            if (info.kind == PlatWindowKind::Dialog || info.kind == PlatWindowKind::MessageBox) modal = h;
          }
          return frame != 0;
        },
        modalWaitMs);
    HWND shown = frame != 0 ? frame : modal;
    if (shown != 0) {
      PlatDriverWaitIdle(shown, 10000);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      PlatDriverWaitIdle(shown, 10000);
      rc = PlatPresenterGrab(shown, out) ? 0 : 1;
      if (frame == 0) std::fprintf(stderr, "render: the main window is not up; the picture shows what stands before it\n");
    }
  }
  std::fflush(nullptr);
  std::_Exit(rc);
}

// The whole screen as the user sees it, windows of every program included.
bool GrabScreen(const std::string& pngPath) {
  bool ok = false;
  PlatPresenterRun([&] {
    QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      ok = screen->grabWindow(0).save(QString::fromStdString(pngPath), "PNG");
  });
  return ok;
}

// Lets the program's threads and the presenter settle after an action.
void Settle(HWND frame) {
  for (int i = 0; i < 3; ++i) {
    PlatDriverWaitIdle(frame, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  PlatPresenterSync();
}

// The list boxes inside a window, from left to right.
std::vector<HWND> ListsOf(HWND top) {
  std::vector<std::pair<LONG, HWND>> found;
  std::vector<HWND> pending = PlatEnumChildren(top);
  for (size_t i = 0; i < pending.size() && i < 4096; ++i) {
    PlatWindowInfo info;
    if (!PlatQueryWindowInfo(pending[i], &info)) continue;
    if (info.className == "#7") {
      POINTL pt{0, 0};
      WinMapWindowPoints(pending[i], HWND_DESKTOP, &pt, 1);
      found.emplace_back(pt.x, pending[i]);
    }
    for (HWND c : PlatEnumChildren(pending[i])) pending.push_back(c);
  }
  std::sort(found.begin(), found.end());
  std::vector<HWND> lists;
  for (const auto& [x, h] : found) lists.push_back(h);
  return lists;
}

// A walk through the frame rules with a picture of the screen at each
// step: the lists moved by arrow keys, the open system menu, a message box
// over the main window, the window minimised and restored.
int RenderTour(HWND frame, const std::string& dir) {
  int rc = 0;
  auto shot = [&](const char* name) {
    if (!GrabScreen(dir + "/" + name)) rc = 1;
  };
  Settle(frame);
  shot("1-main.png");
  std::vector<HWND> lists = ListsOf(frame);
  for (size_t i = 0; i < lists.size() && i < 2; ++i) {
    PlatCtlUserSelectItem(lists[i], 0, FALSE);
    Settle(frame);
    for (size_t k = 0; k < 2 - i; ++k) {
      PlatDriverTypeKey(lists[i], VK_DOWN);
      Settle(frame);
    }
  }
  shot("2-lists.png");
  WinPostMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_SYSMENU), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  if (HWND menu = PlatDriverWaitPopup(5000)) {
    Settle(frame);
    shot("3-sysmenu.png");
    PlatDriverDismissPopup(menu);
  } else {
    rc = 1;
  }
  Settle(frame);
  HWND client = WinWindowFromID(frame, FID_CLIENT);
  std::thread asker([client] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinMessageBox(HWND_DESKTOP, client, "A message box owned by the main window: the window takes no input until "
                  "the box is answered.", "Veltrane", 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  if (HWND box = PlatDriverWaitMessageBox("owned by the main window", 5000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PlatPresenterSync();
    shot("4-msgbox.png");
    PlatDriverPressButton(box, MBID_OK);
  } else {
    rc = 1;
  }
  asker.join();
  Settle(frame);
  PlatDriverSysCommand(frame, SC_MINIMIZE);
  Settle(frame);
  shot("5-minimised.png");
  PlatDriverSysCommand(frame, SC_RESTORE);
  Settle(frame);
  shot("6-restored.png");
  return rc;
}

bool HaveDisplay() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && *qpa) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

}  // namespace

int PlatPresenterStart(int argc, char** argv) {
  std::lock_guard<std::mutex> guard(gGui.lock);
  if (gGui.running) return 0;
  if (!HaveDisplay()) return 1;
  std::promise<int> ready;
  std::future<int> started = ready.get_future();
  gGui.thread = std::thread(GuiMain, argc, argv, &ready);
  int rc = started.get();
  gGui.running = true;
  const char* render = std::getenv("VELTRANE_RENDER");
  const char* out = std::getenv("VELTRANE_RENDER_OUT");
  if (render && *render && out && *out)
    std::thread(RenderFromEnvironment, std::string(render), std::string(out)).detach();
  if (!gGui.atexitDone) {
    gGui.atexitDone = true;
    std::atexit(PlatPresenterStop);
  }
  return rc;
}

void PlatPresenterStop() {
  std::lock_guard<std::mutex> guard(gGui.lock);
  if (!gGui.running) return;
  QMetaObject::invokeMethod(gGui.app, [] { QApplication::quit(); }, Qt::QueuedConnection);
  gGui.thread.join();
  gGui.running = false;
}

bool PlatPresenterRunning() { return gGui.running; }

void PlatPresenterRun(const std::function<void()>& fn) {
  if (!gGui.running) return;
  if (std::this_thread::get_id() == gGui.guiThread) {
    gGui.presenter->Flush();
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      gGui.presenter,
      [&fn] {
        gGui.presenter->Flush();
        fn();
      },
      Qt::BlockingQueuedConnection);
}

void PlatPresenterSync() {
  PlatPresenterRun([] {});
}

BOOL PlatPresenterGrab(HWND hwnd, const std::string& pngPath) {
  BOOL ok = FALSE;
  PlatPresenterRun([&] {
    QWidget* w = PlatQtWidget(hwnd);
    if (w == nullptr && gGui.presenter) w = gGui.presenter->BoxWidget(hwnd);
    if (w == nullptr) return;
    QApplication::processEvents();
    ok = w->grab().save(QString::fromStdString(pngPath), "PNG") ? TRUE : FALSE;
  });
  return ok;
}

QWidget* PlatQtMessageBoxWidget(HWND hwndBox) { return gGui.presenter ? gGui.presenter->BoxWidget(hwndBox) : nullptr; }

BOOL PlatPresenterRenderDialog(HMODULE hmod, ULONG idDlg, const std::string& pngPath) {
  if (!gGui.running || PlatResFindDialog(hmod, idDlg) == nullptr) return FALSE;
  BOOL ok = FALSE;
  std::thread owner([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, hmod, idDlg, nullptr);
    if (dlg != 0) {
      WinShowWindow(dlg, TRUE);
      PlatPresenterSync();
      ok = PlatPresenterGrab(dlg, pngPath);
      WinDestroyWindow(dlg);
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  owner.join();
  return ok;
}

QWidget* PlatQtHelpWidget() { return gGui.presenter ? gGui.presenter->HelpWidget() : nullptr; }
