// Menus from templates, menu item messages, popup menus, accelerator
// tables and string tables.
#include <algorithm>
#include <cstring>

#include "platform/pm/pmres.h"
#include "platform/pm/winmodel.h"

namespace pmi {

namespace {

// Where an item lives: the menu window that holds it and its index there.
struct ItemPlace {
  Window* menu = nullptr;
  size_t index = 0;
};

// Searches the menu's own items before any submenu, so an id on the nearer level wins over the
// same id deeper down. The caller must hold the model mutex, and place is written only on success.
// Its menu pointer and index are good only while the lock is held and the items are unchanged.
bool FindItemLocked(Window* menu, USHORT id, bool deep, ItemPlace* place, int depth = 0) {
  if (menu == nullptr || depth > 16) return false;  // a submenu chain never loops back
  for (size_t i = 0; i < menu->items.size(); ++i) {
    // A search for id 0 passes over separators, but a separator with a nonzero id can still be
    // found.
    if (menu->items[i].id == id && !(menu->items[i].style & MIS_SEPARATOR && id == 0)) {
      place->menu = menu;
      place->index = i;
      return true;
    }
  }
  if (!deep) return false;
  for (const MenuItem& it : menu->items)
    if (it.sub != 0 && FindItemLocked(Find(it.sub), id, true, place, depth + 1)) return true;
  return false;
}

// Creates the menu window first and then fills it, building each submenu recursively before the
// item that refers to it is added. Call it without the model mutex, which it takes itself. Returns
// 0 if this window or a submenu cannot be made.
HWND BuildMenu(const std::vector<ResMenuItem>& items, HWND parent, HWND owner, ULONG id, ULONG style) {
  HWND menu = WinCreateWindow(parent, WC_MENU, "", style, 0, 0, 0, 0, owner, HWND_TOP, id, nullptr, nullptr);
  if (menu == 0) return 0;
  for (const ResMenuItem& r : items) {
    MenuItem it;
    it.id = r.id;
    it.style = r.style;
    it.attribute = r.attribute;
    it.text = r.text;
    if (!r.sub.empty()) {
      it.style |= MIS_SUBMENU;
      // The submenu's owner is the menu that holds it. This link is what NotifyTargetLocked and
      // TopMenuLocked climb.
      it.sub = BuildMenu(r.sub, HWND_OBJECT, menu, r.id, 0);
      if (it.sub == 0) {
        WinDestroyWindow(menu);
        return 0;
      }
    }
    // The lock covers just this append, because the recursive call above locks the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> g(M().mutex);
    Find(menu)->items.push_back(it);
  }
  // The window was announced empty when it was made; watchers learn its
  // items now that they are all in.
  {
    std::lock_guard<std::mutex> g(M().mutex);
    NotifyChangedLocked();
  }
  Notify(PMChange::MenuChanged, menu);
  return menu;
}

// The window that gets a menu's notifications: the owner of the top menu
// of its chain.
HWND NotifyTargetLocked(Window* menu) {
  int depth = 0;
  while (menu != nullptr && depth++ < 16) {
    Window* owner = Find(menu->owner);
    // Returns the stored handle even when Find knows no such window. For a submenu owned by an
    // action bar owned by a frame, the walk takes two steps and returns the frame.
    if (owner == nullptr || owner->kind != Kind::Menu) return menu->owner;
    menu = owner;
  }
  return 0;
}

// Climbs the same owner chain as NotifyTargetLocked but returns the topmost menu itself. The
// caller holds the mutex, and the 16-step cap ends the walk should owners form a loop.
Window* TopMenuLocked(Window* menu) {
  int depth = 0;
  while (menu != nullptr && depth++ < 16) {
    Window* owner = Find(menu->owner);
    if (owner == nullptr || owner->kind != Kind::Menu) return menu;
    menu = owner;
  }
  return menu;
}

// Must be called without the mutex, as it locks and then sends a message. The caller works out
// target and menuId beforehand, while it still holds the lock.
void EndPopup(HWND top, HWND target, ULONG menuId) {
  bool wasUp = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(top);
    if (w != nullptr) {
      wasUp = w->popupUp;
      w->popupUp = false;
      // Only a menu that was popped up is hidden; an action bar stays visible after a choice.
      if (wasUp) w->style &= ~WS_VISIBLE;
    }
    NotifyChangedLocked();
  }
  // WM_MENUEND is sent for action bars too, whereas the PopupEnded notice below needs a popup that
  // was really up.
  if (target != 0) WinSendMsg(target, WM_MENUEND, MPFROMSHORT(static_cast<USHORT>(menuId)), MPFROMHWND(top));
  if (wasUp) Notify(PMChange::PopupEnded, top);
}

// A choice: WM_MENUSELECT ("chosen") first, then the menu ends, then the
// command is posted, in PM's order.
BOOL ChooseItem(HWND hwndMenu, USHORT id) {
  HWND target = 0, top = 0, holder = 0;
  ULONG topId = 0;
  MenuItem item;
  std::vector<std::pair<USHORT, HWND>> opened;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* m = Find(hwndMenu);
    ItemPlace p;
    if (m == nullptr || !FindItemLocked(m, id, true, &p)) return FALSE;
    // A copy, since the handlers called below run unlocked and may change or destroy the menu.
    item = p.menu->items[p.index];
    // Items that cannot be chosen, including those that merely open a submenu, end here before any
    // message is sent.
    if ((item.attribute & MIA_DISABLED) || (item.style & (MIS_SEPARATOR | MIS_STATIC)) || item.sub != 0) return FALSE;
    holder = p.menu->hwnd;
    Window* t = TopMenuLocked(m);
    top = t->hwnd;
    topId = t->id;
    target = NotifyTargetLocked(t);
    // Submenus opened on the way to the item, outermost first.
    for (Window* w = p.menu; w != nullptr && w != t; w = Find(w->owner)) opened.insert(opened.begin(), {static_cast<USHORT>(w->id), w->hwnd});
  }
  // The top menu itself gets no WM_INITMENU here, as the walk above stops at it.
  for (auto& o : opened) WinSendMsg(target, WM_INITMENU, MPFROMSHORT(o.first), MPFROMHWND(o.second));
  MRESULT post = WinSendMsg(target, WM_MENUSELECT, MPFROM2SHORT(id, TRUE), MPFROMHWND(holder));
  EndPopup(top, target, topId);
  // A zero reply to WM_MENUSELECT withholds the command, yet the menu has already ended and the
  // result is still TRUE.
  if (post != nullptr) {
    // MIS_SYSCOMMAND takes precedence when an item also carries MIS_HELP.
    ULONG msg = (item.style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND : (item.style & MIS_HELP) ? WM_HELP : WM_COMMAND;
    WinPostMsg(target, msg, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  }
  return TRUE;
}

}  // namespace

// Window procedure of menus. It holds the model mutex while it reads or edits items, and the
// branches that call out to other code release it first.
MRESULT MenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock<std::mutex> lk(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  // For most item messages mp1 packs the id in its low half and the search-submenus flag in its
  // high half. MM_INSERTITEM and MM_SETITEM take their id from a MENUITEM instead, and
  // MM_QUERYITEMTEXT uses the high half as a buffer size.
  USHORT id = SHORT1FROMMP(mp1);
  bool deep = SHORT2FROMMP(mp1) != 0;
  ItemPlace p;
  // Ends a modifying branch: it marks the change under the lock, unlocks, then tells the watchers.
  // After it returns, w and p must not be used, because the lock that kept them valid is gone.
  auto changed = [&](MRESULT r) {
    NotifyChangedLocked();
    lk.unlock();
    Notify(PMChange::MenuChanged, hwnd);
    return r;
  };
  switch (msg) {
    case MM_INSERTITEM: {
      const auto* mi = static_cast<const MENUITEM*>(mp1);
      if (mi == nullptr) return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
      MenuItem it;
      it.style = mi->afStyle;
      it.attribute = mi->afAttribute;
      it.id = mi->id;
      it.sub = mi->hwndSubMenu;
      it.hItem = mi->hItem;
      // mp2 is read as a string if MIS_TEXT is set or if no bitmap, separator or owner-draw style
      // is given.
      if (mp2 != nullptr && (mi->afStyle & MIS_TEXT || !(mi->afStyle & (MIS_BITMAP | MIS_SEPARATOR | MIS_OWNERDRAW))))
        it.text = static_cast<const char*>(mp2);
      if (it.sub != 0) {
        it.style |= MIS_SUBMENU;
        // Joins the submenu to the owner chain so that its choices are reported through this menu.
        if (Window* s = Find(it.sub)) s->owner = hwnd;
      }
      size_t pos = w->items.size();
      // A negative or too large position appends. With three items, position 1 inserts at 1, while
      // -1 and 7 both give 3.
      if (mi->iPosition >= 0 && static_cast<size_t>(mi->iPosition) < pos) pos = static_cast<size_t>(mi->iPosition);
      w->items.insert(w->items.begin() + static_cast<long>(pos), it);
      return changed(MRFROMSHORT(static_cast<USHORT>(pos)));
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMSHORT(static_cast<USHORT>(MIT_NONE));
      // Read before the erase, which destroys the item that holds the handle.
      HWND sub = p.menu->items[p.index].sub;
      p.menu->items.erase(p.menu->items.begin() + static_cast<long>(p.index));
      USHORT left = static_cast<USHORT>(p.menu->items.size());
      if (sub != 0) {
        // Cuts the owner link so that the detached submenu no longer reports through this menu.
        if (Window* s = Find(sub)) s->owner = 0;
      }
      // This also releases the lock, so the submenu is destroyed with the mutex free.
      MRESULT r = changed(MRFROMSHORT(left));
      // Deleting destroys the item's submenu; removing hands it back intact.
      if (msg == MM_DELETEITEM && sub != 0) WinDestroyWindow(sub);
      return r;
    }
    case MM_QUERYITEM: {
      auto* mi = static_cast<MENUITEM*>(mp2);
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMLONG(FALSE);
      // A null buffer turns the query into a plain test of whether the item exists.
      if (mi != nullptr) {
        const MenuItem& it = p.menu->items[p.index];
        mi->iPosition = static_cast<SHORT>(p.index);
        mi->afStyle = it.style;
        mi->afAttribute = it.attribute;
        mi->id = it.id;
        mi->hwndSubMenu = it.sub;
        mi->hItem = it.hItem;
      }
      return MRFROMLONG(TRUE);
    }
    case MM_SETITEM: {
      const auto* mi = static_cast<const MENUITEM*>(mp2);
      // The id comes from the structure; mp1 supplies just the deep flag. The item keeps its text,
      // id and position, as iPosition is not read.
      if (mi == nullptr || !FindItemLocked(w, mi->id, deep, &p)) return MRFROMLONG(FALSE);
      MenuItem& it = p.menu->items[p.index];
      it.style = mi->afStyle;
      it.attribute = mi->afAttribute;
      it.sub = mi->hwndSubMenu;
      it.hItem = mi->hItem;
      // The style was just overwritten, so the submenu flag has to be put back.
      if (it.sub != 0) it.style |= MIS_SUBMENU;
      return changed(MRFROMLONG(TRUE));
    }
    case MM_QUERYITEMCOUNT:
      return MRFROMSHORT(static_cast<USHORT>(w->items.size()));
    case MM_QUERYITEMTEXT: {
      USHORT cch = SHORT2FROMMP(mp1);
      char* buf = static_cast<char*>(mp2);
      // The high half of mp1 is the buffer size here, leaving no room for a deep flag, so submenus
      // are searched in every case.
      if (!FindItemLocked(w, id, true, &p)) {
        if (buf != nullptr && cch > 0) *buf = 0;
        return MRFROMSHORT(0);
      }
      const std::string& t = p.menu->items[p.index].text;
      if (buf == nullptr || cch == 0) return MRFROMSHORT(0);
      // One byte is kept for the terminator: the text Close with cch 5 gives n = 4 and the buffer
      // Clos. The terminator is not counted in the result.
      size_t n = std::min<size_t>(t.size(), cch - 1u);
      std::memcpy(buf, t.data(), n);
      buf[n] = 0;
      return MRFROMSHORT(static_cast<USHORT>(n));
    }
    case MM_QUERYITEMTEXTLENGTH:
      if (!FindItemLocked(w, id, true, &p)) return MRFROMSHORT(0);
      return MRFROMSHORT(static_cast<USHORT>(p.menu->items[p.index].text.size()));
    case MM_SETITEMTEXT:
      if (!FindItemLocked(w, id, true, &p)) return MRFROMLONG(FALSE);
      p.menu->items[p.index].text = mp2 != nullptr ? static_cast<const char*>(mp2) : "";
      return changed(MRFROMLONG(TRUE));
    case MM_SETITEMHANDLE:
      if (!FindItemLocked(w, id, true, &p)) return MRFROMLONG(FALSE);
      p.menu->items[p.index].hItem = reinterpret_cast<uintptr_t>(mp2);
      return changed(MRFROMLONG(TRUE));
    case MM_ITEMPOSITIONFROMID:
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMSHORT(static_cast<USHORT>(MIT_NONE));
      // With deep set, the index counts within the submenu that holds the item, not within this
      // menu.
      return MRFROMSHORT(static_cast<USHORT>(p.index));
    case MM_ITEMIDFROMPOSITION: {
      // Taken as signed, so 0xFFFF becomes -1 and is rejected by the range check.
      SHORT pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
      if (pos < 0 || static_cast<size_t>(pos) >= w->items.size()) return MRFROMSHORT(static_cast<USHORT>(MIT_ERROR));
      return MRFROMSHORT(w->items[static_cast<size_t>(pos)].id);
    }
    case MM_QUERYITEMATTR:
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMSHORT(0);
      // Returns the attribute bits selected by the mask. A missing item also gives 0, the same as
      // an item with none of them set.
      return MRFROMSHORT(static_cast<USHORT>(p.menu->items[p.index].attribute & SHORT1FROMMP(mp2)));
    case MM_SETITEMATTR: {
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMLONG(FALSE);
      USHORT mask = SHORT1FROMMP(mp2);
      USHORT data = SHORT2FROMMP(mp2);
      USHORT& a = p.menu->items[p.index].attribute;
      // Bits outside the mask survive. With a = 0x0005, mask 0x0006 and data 0x0002, the result is
      // 0x0001 | 0x0002 = 0x0003.
      a = static_cast<USHORT>((a & ~mask) | (data & mask));
      return changed(MRFROMLONG(TRUE));
    }
    case MM_ISITEMVALID:
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMLONG(FALSE);
      return MRFROMLONG((p.menu->items[p.index].attribute & MIA_DISABLED) ? FALSE : TRUE);
    case MM_SELECTITEM: {
      bool dismiss = SHORT2FROMMP(mp2) != 0;
      if (!FindItemLocked(w, id, deep, &p)) return MRFROMLONG(FALSE);
      // ChooseItem locks the mutex itself, so it must be free here. Without the dismiss flag the
      // message just confirms that the item exists.
      lk.unlock();
      if (!dismiss) return MRFROMLONG(TRUE);
      return MRFROMLONG(ChooseItem(hwnd, id));
    }
    case MM_STARTMENUMODE:
      return MRFROMLONG(TRUE);
    case MM_ENDMENUMODE:
    case WM_CHAR: {
      if (msg == WM_CHAR) {
        USHORT fs = SHORT1FROMMP(mp1);
        // Key releases, character keys and virtual keys other than Escape are answered TRUE with
        // no effect.
        if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY) || SHORT2FROMMP(mp2) != VK_ESC) return MRFROMLONG(TRUE);
      }
      // Escape (or the end of menu mode) closes the menu without a choice.
      Window* t = TopMenuLocked(w);
      HWND top = t->hwnd;
      ULONG topId = t->id;
      HWND target = NotifyTargetLocked(t);
      bool up = t->popupUp;
      lk.unlock();
      // A menu that is not popped up, such as an action bar, gets no end messages here.
      if (up) EndPopup(top, target, topId);
      return MRFROMLONG(TRUE);
    }
    default:
      lk.unlock();
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Copies the frame's state under the lock, derives from it which commands are enabled, then builds
// the popup on first use or refreshes the existing one, and finally shows it through WinPopupMenu.
// Returns FALSE when the frame or its system menu button is not found.
BOOL ShowSystemMenu(HWND hwndFrame) {
  HWND button = 0;
  HWND menu = 0;
  bool minimized = false, maximized = false, sizeable = false;
  ULONG flags = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* f = Find(hwndFrame);
    if (f == nullptr) return FALSE;
    Window* b = ChildById(f, FID_SYSMENU);
    if (b == nullptr) return FALSE;
    button = b->hwnd;
    minimized = f->minimized;
    maximized = f->maximized;
    sizeable = (f->style & FS_SIZEBORDER) != 0;
    flags = f->frameFlags;
    // The popup is made once per frame and kept beside its button.
    if (!b->items.empty() && b->items[0].sub != 0 && Find(b->items[0].sub) != nullptr) menu = b->items[0].sub;
  }
  auto attr = [](bool enabled) -> USHORT { return enabled ? 0 : MIA_DISABLED; };
  const USHORT sys = MIS_TEXT | MIS_SYSCOMMAND;
  // A maximized frame with a size border and both buttons gets Restore, Minimize and Close
  // enabled, and Move, Size and Maximize disabled.
  const std::vector<ResMenuItem> items = {
      {"~Restore", SC_RESTORE, sys, attr(minimized || maximized), {}},
      {"~Move", SC_MOVE, sys, attr(!maximized), {}},
      {"~Size", SC_SIZE, sys, attr(sizeable && !minimized && !maximized), {}},
      {"Mi~nimize", SC_MINIMIZE, sys, attr((flags & FCF_MINBUTTON) != 0 && !minimized), {}},
      {"Ma~ximize", SC_MAXIMIZE, sys, attr((flags & FCF_MAXBUTTON) != 0 && !maximized), {}},
      ResSeparator(),
      {"~Close", SC_CLOSE, sys, 0, {}},
  };
  if (menu == 0) {
    menu = BuildMenu(items, HWND_OBJECT, hwndFrame, SC_SYSMENU, 0);
    if (menu == 0) return FALSE;
    std::lock_guard<std::mutex> g(M().mutex);
    // Looked up again by handle, because the lock was released while the menu was built.
    if (Window* b = Find(button)) {
      MenuItem holder;
      holder.id = SC_SYSMENU;
      holder.style = MIS_SUBMENU | MIS_SYSCOMMAND;
      // The button's single item carries the popup as its submenu, which is where the next call
      // finds it.
      holder.sub = menu;
      b->items.assign(1, holder);
    }
  } else {
    // The frame may have changed state since the last time, so the attributes are replaced while
    // texts and order stay.
    std::lock_guard<std::mutex> g(M().mutex);
    if (Window* m = Find(menu)) {
      for (MenuItem& it : m->items)
        for (const ResMenuItem& r : items)
          if (r.id != 0 && it.id == r.id) it.attribute = r.attribute;
    }
  }
  // Under the button, as PM drops it.
  POINTL pt{0, 0};
  WinMapWindowPoints(button, HWND_DESKTOP, &pt, 1);
  LONG cy = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // Uses the same 20 units per item as WinPopupMenu. Seven items make 140, and since y grows
    // upward, a button at y 400 puts the menu's lower edge at 260.
    if (Window* m = Find(menu)) cy = 20 * static_cast<LONG>(m->items.size());
  }
  return WinPopupMenu(HWND_DESKTOP, hwndFrame, menu, pt.x, pt.y - cy, 0, PU_KEYBOARD | PU_MOUSEBUTTON1);
}

}  // namespace pmi

using namespace pmi;

ResMenuItem ResSeparator() {
  ResMenuItem r;
  r.style = MIS_SEPARATOR;
  return r;
}

// Builds a menu from a resource template and returns its window, or 0 with
// PMERR_RESOURCE_NOT_FOUND when the template does not exist.
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu) {
  const ResMenu* tpl = PlatResFindMenu(hmod, idMenu);
  if (tpl == nullptr) {
    PlatSetPMError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  bool frame = false;
  HWND old = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* f = Find(hwndFrame);
    frame = f != nullptr && (f->kind == Kind::Frame || f->kind == Kind::Dialog);
    if (frame) {
      if (Window* m = ChildById(f, FID_MENU)) old = m->hwnd;
    }
  }
  // The old action bar goes first, so the frame does not hold two children with the id FID_MENU.
  // This runs outside the lock, like the building that follows.
  if (old != 0) WinDestroyWindow(old);
  // A frame's menu is its action bar; any other window gets a popup menu,
  // kept hidden under the object desktop until it is popped up.
  if (frame) {
    // The new action bar takes its place under the title at once, also in a
    // dialog, which is laid out once when it is made.
    HWND bar = BuildMenu(tpl->items, hwndFrame, hwndFrame, FID_MENU, WS_VISIBLE);
    if (bar != 0) FormatFrame(hwndFrame);
    return bar;
  }
  // A pseudo handle is no real window to own the menu, so the owner becomes 0; WinPopupMenu sets
  // the owner anew anyway.
  return BuildMenu(tpl->items, HWND_OBJECT, IsPseudo(hwndFrame) ? 0 : hwndFrame, idMenu, 0);
}

// Works in two locked stages. The first validates and looks for another open popup, the second
// places and shows this one; between them the other popup is ended unlocked, since that sends
// messages.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs) {
  HWND previous = 0, prevTarget = 0;
  ULONG prevId = 0;
  ULONG menuId = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* m = Find(hwndMenu);
    if (m == nullptr || m->kind != Kind::Menu || (!IsPseudo(hwndParent) && Find(hwndParent) == nullptr)) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (fs & PU_POSITIONONITEM) {
      ItemPlace p;
      // Looks at the menu's own level and not in submenus, and fails before any window state has
      // changed.
      if (!FindItemLocked(m, static_cast<USHORT>(idItem), false, &p)) {
        PlatSetPMError(PMERR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    // Only one popup is up at a time.
    for (auto& kv : M().windows) {
      // The menu itself is excluded, so popping it up again moves it without ending it first.
      if (kv.second->popupUp && kv.first != hwndMenu) {
        previous = kv.first;
        prevTarget = NotifyTargetLocked(kv.second.get());
        prevId = kv.second->id;
      }
    }
  }
  if (previous != 0) EndPopup(previous, prevTarget, prevId);
  POINTL pt{x, y};
  WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1);
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // Ending the previous popup ran message handlers, which may have destroyed this menu, so it is
    // looked up again.
    Window* m = Find(hwndMenu);
    if (m == nullptr) return FALSE;
    // Makes hwndOwner the target that NotifyTargetLocked finds for this menu and its submenus.
    m->owner = hwndOwner;
    m->x = pt.x;
    m->y = pt.y;
    m->cx = 160;
    m->cy = 20 * static_cast<LONG>(m->items.size());
    m->popupUp = true;
    m->style |= WS_VISIBLE;
    m->state["popup.item"] = (fs & PU_POSITIONONITEM) ? std::to_string(idItem) : "";
    m->state["popup.flags"] = std::to_string(fs);
    menuId = m->id;
    NotifyChangedLocked();
  }
  // Sent after the lock is released, so the owner's handler can send item messages to the menu,
  // whose procedure takes the same mutex.
  WinSendMsg(hwndOwner, WM_INITMENU, MPFROMSHORT(static_cast<USHORT>(menuId)), MPFROMHWND(hwndMenu));
  Notify(PMChange::PopupShown, hwndMenu);
  return TRUE;
}

HACCEL WinLoadAccelTable(HAB, HMODULE hmod, ULONG idAccelTable) {
  const ResAccelTable* tpl = PlatResFindAccelTable(hmod, idAccelTable);
  if (tpl == nullptr) {
    PlatSetPMError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  std::lock_guard<std::mutex> g(M().mutex);
  // Each load makes its own copy under a new handle, even for the same resource, and the copy
  // stays until WinDestroyAccelTable.
  HACCEL h = M().nextAccel++;
  std::vector<ACCEL>& v = M().accels[h];
  for (const ResAccel& a : tpl->entries) v.push_back(ACCEL{a.fs, a.key, a.cmd});
  return h;
}

BOOL WinSetAccelTable(HAB, HACCEL haccel, HWND hwndFrame) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwndFrame);
  // Handle 0 is accepted and detaches the frame's table.
  if (w == nullptr || (haccel != 0 && M().accels.count(haccel) == 0)) {
    PlatSetPMError(w == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  w->accel = haccel;
  return TRUE;
}

HACCEL WinQueryAccelTable(HAB, HWND hwndFrame) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwndFrame);
  // An unknown window and a window without a table both give 0, and no error is recorded.
  return w != nullptr ? w->accel : 0;
}

BOOL WinDestroyAccelTable(HACCEL haccel) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (M().accels.erase(haccel) == 0) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  // Windows still using the table are reset to 0, so none keeps a handle that no longer exists.
  for (auto& kv : M().windows)
    if (kv.second->accel == haccel) kv.second->accel = 0;
  return TRUE;
}

// Rewrites a matching key message in place into the command it stands for. Without a match it
// returns FALSE before the fields are overwritten.
BOOL WinTranslateAccel(HAB, HWND hwnd, HACCEL haccel, QMSG* pqmsg) {
  if (pqmsg == nullptr) return FALSE;
  std::lock_guard<std::mutex> g(M().mutex);
  auto it = M().accels.find(haccel);
  ACCEL a;
  if (it == M().accels.end() || !MatchAccel(it->second, *pqmsg, &a)) return FALSE;
  pqmsg->hwnd = hwnd;
  // System command wins over help, the same precedence as for a menu choice in ChooseItem.
  pqmsg->msg = (a.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : (a.fs & AF_HELP) ? WM_HELP : WM_COMMAND;
  pqmsg->mp1 = MPFROMSHORT(a.cmd);
  pqmsg->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
  return TRUE;
}

LONG WinLoadString(HAB, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer) {
  const std::string* s = PlatResFindString(hmod, id);
  // Cleared before the lookup result is checked, so a missing string leaves an empty buffer.
  if (pchBuffer != nullptr && cchMax > 0) *pchBuffer = 0;
  if (s == nullptr) {
    PlatSetPMError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  if (pchBuffer == nullptr || cchMax <= 0) return 0;
  // Leaves room for the terminator: a string of 5 characters with cchMax 4 copies 3 and returns 3.
  size_t n = std::min<size_t>(s->size(), static_cast<size_t>(cchMax - 1));
  std::memcpy(pchBuffer, s->data(), n);
  pchBuffer[n] = 0;
  return static_cast<LONG>(n);
}
