// The resource tables: registered by module and id, looked up by the
// window model. Records stay valid for the process, also when a later
// registration replaces them.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/pm/pmres.h"

namespace {

using Key = std::pair<HMODULE, ULONG>;

// One mutex guards both halves of the tables. The stores own the records and are only appended to;
// the maps hold plain pointers to the newest record for each module and id. Each record has its
// own heap block, so a growing deque cannot move it and pointers already handed out keep their
// target.
struct Tables {
  std::mutex mutex;
  std::deque<std::unique_ptr<std::string>> stringStore;
  std::deque<std::unique_ptr<ResMenu>> menuStore;
  std::deque<std::unique_ptr<ResAccelTable>> accelStore;
  std::deque<std::unique_ptr<ResDialog>> dialogStore;
  std::deque<std::unique_ptr<ResHelpPanel>> panelStore;
  std::deque<std::unique_ptr<std::vector<std::string>>> bitmapStore;
  std::map<Key, const std::string*> strings;
  std::map<Key, const ResMenu*> menus;
  std::map<Key, const ResAccelTable*> accels;
  std::map<Key, const ResDialog*> dialogs;
  std::map<Key, const ResHelpPanel*> panels;
  std::map<Key, const std::vector<std::string>*> bitmaps;
};

Tables& T() {
  // Filled by static registrations of the resources files, possibly before
  // anything else runs; never destroyed.
  static Tables* t = new Tables;
  return *t;
}

// Callers hold the table mutex. The value is copied, so the caller's object may go away
// afterwards. A second registration of the same key appends another record and redirects the
// index; the earlier record remains in the store for those still holding its address.
template <typename R>
void Store(std::deque<std::unique_ptr<R>>& store, std::map<Key, const R*>& index, Key key, const R& value) {
  store.push_back(std::make_unique<R>(value));
  index[key] = store.back().get();
}

// Callers hold the table mutex. Uses find rather than operator[], so asking for an unknown key
// adds no entry and gives null.
template <typename R>
const R* Lookup(const std::map<Key, const R*>& index, Key key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

// The lock covers the whole list, so a lookup from another thread sees none of it or all of it. If
// an id occurs twice in the list, the later text is the one found.
void PlatResAddStrings(HMODULE hmod, const std::vector<ResString>& strings) {
  std::lock_guard<std::mutex> g(T().mutex);
  for (const ResString& s : strings) Store(T().stringStore, T().strings, Key{hmod, s.id}, s.text);
}

void PlatResAddMenu(HMODULE hmod, const ResMenu& menu) {
  std::lock_guard<std::mutex> g(T().mutex);
  Store(T().menuStore, T().menus, Key{hmod, menu.id}, menu);
}

void PlatResAddAccelTable(HMODULE hmod, const ResAccelTable& table) {
  std::lock_guard<std::mutex> g(T().mutex);
  Store(T().accelStore, T().accels, Key{hmod, table.id}, table);
}

void PlatResAddDialog(HMODULE hmod, const ResDialog& dialog) {
  std::lock_guard<std::mutex> g(T().mutex);
  Store(T().dialogStore, T().dialogs, Key{hmod, dialog.id}, dialog);
}

// The id goes into the panel record as well as into the key, so a found panel can tell which id it
// belongs to.
void PlatResAddHelpPanel(HMODULE hmod, ULONG id, const std::string& title, const std::string& text) {
  std::lock_guard<std::mutex> g(T().mutex);
  Store(T().panelStore, T().panels, Key{hmod, id}, ResHelpPanel{id, title, text});
}

void PlatResAddBitmap(HMODULE hmod, ULONG id, const std::vector<std::string>& xpm) {
  std::lock_guard<std::mutex> g(T().mutex);
  Store(T().bitmapStore, T().bitmaps, Key{hmod, id}, xpm);
}

// The lock ends on return, yet the pointer stays usable because stored records are neither changed
// nor removed. The other lookups below rely on the same rule.
const std::vector<std::string>* PlatResFindBitmap(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().bitmaps, Key{hmod, id});
}

const std::string* PlatResFindString(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().strings, Key{hmod, id});
}

const ResMenu* PlatResFindMenu(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().menus, Key{hmod, id});
}

const ResAccelTable* PlatResFindAccelTable(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().accels, Key{hmod, id});
}

const ResDialog* PlatResFindDialog(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().dialogs, Key{hmod, id});
}

const ResHelpPanel* PlatResFindHelpPanel(HMODULE hmod, ULONG id) {
  std::lock_guard<std::mutex> g(T().mutex);
  return Lookup(T().panels, Key{hmod, id});
}
