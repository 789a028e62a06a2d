// The EA file layout: the control record, one application per processed
// name with a control key and one key per decode-tree node per attribute,
// and the key order in which a reader rebuilds the trees.
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/inihost.h"
#include "platform/prf/prf.h"

namespace {

constexpr PCSZ kControlApp = "EA Control";
constexpr PCSZ kControlType = "Type";
constexpr PCSZ kControlName = "Name";
constexpr PCSZ kNoEAs = "No Extended Attributes";
constexpr PCSZ kControlText = "EA Control";
// A node without bytes is stored as this text with its zero, since a
// profile value of length 0 cannot be told from a missing one by readers.
constexpr char kZeroLength[] = "Zero Length EA";
constexpr ULONG kZeroLengthSize = sizeof kZeroLength;
constexpr ULONG kControlRecordSize = 11;
// Key names are held in buffers of this size by every reader of EA files.
constexpr size_t kMaxKeyText = 255;
constexpr ULONG kFunctionView = 1;

USHORT IniEAGet16(const BYTE* pb) { return static_cast<USHORT>(pb[0] | (pb[1] << 8)); }
ULONG IniEAGet32(const BYTE* pb) {
  return static_cast<ULONG>(pb[0]) | (static_cast<ULONG>(pb[1]) << 8) | (static_cast<ULONG>(pb[2]) << 16) |
         (static_cast<ULONG>(pb[3]) << 24);
}
void IniEAPut32(BYTE* pb, ULONG ul) {
  for (int i = 0; i < 4; ++i) pb[i] = static_cast<BYTE>(ul >> (8 * i));
}

std::string IniEASequenceText(const std::vector<ULONG>& numbers) {
  std::string text;
  for (ULONG n : numbers) {
    char piece[16];
    std::snprintf(piece, sizeof piece, "%02lu", static_cast<unsigned long>(n));
    if (!text.empty()) text += '.';
    text += piece;
  }
  return text;
}

bool IniEAWrite(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cb) {
  return PrfWriteProfileData(hini, pszApp, pszKey, pData, cb) != FALSE;
}

// Writes the keys of one attribute: its control key, then one key per node.
ULONG IniEAWriteHold(HINI hini, PCSZ pszApp, const HoldFEA* phfea) {
  const std::string name = phfea->Name != nullptr ? phfea->Name : "";
  std::string key = name + "(0)(" + kControlText + ")";
  if (key.size() > kMaxKeyText) return 1312;
  BYTE record[kControlRecordSize];
  record[0] = phfea->Flag;
  IniEAPut32(record + 1, phfea->ValidVal);
  IniEAPut32(record + 5, phfea->MyType);
  record[9] = static_cast<BYTE>(phfea->EAType);
  record[10] = static_cast<BYTE>(phfea->EAType >> 8);
  if (!IniEAWrite(hini, pszApp, key.c_str(), record, sizeof record)) return 1312;

  // Pre-order walk that numbers as it goes: the root is 01 and its entries
  // go on on the same level (02, 03 ...); the entries of any deeper list
  // take that list's text, a "." and their own number from 01.
  std::vector<ULONG> numbers{1};
  ULONG depth = 0;
  const EDC* p = phfea->Decode;
  while (p != nullptr) {
    const PCSZ typeText = p->ValidVal == 0 ? "Invalid" : IniEAReturnType(p->Type);
    key = name + "(" + IniEASequenceText(numbers) + ")(" + typeText + ")";
    if (key.size() > kMaxKeyText) return 1312;
    const bool empty = p->ValueLen == 0 || p->Value == nullptr;
    if (!IniEAWrite(hini, pszApp, key.c_str(), empty ? static_cast<const void*>(kZeroLength) : p->Value,
                    empty ? kZeroLengthSize : p->ValueLen))
      return 1312;

    if (p->Child != nullptr) {
      // A tree deeper than a reader can place is not written on.
      if (depth + 1 > EA_MAX_DEPTH) return 1312;
      if (depth == 0) {
        numbers.back() += 1;
      } else {
        numbers.push_back(1);
      }
      ++depth;
      p = p->Child;
      continue;
    }
    while (p != nullptr && p->Next == nullptr) {
      p = p->Parent;
      if (depth >= 2) numbers.pop_back();
      if (depth > 0) --depth;
    }
    if (p == nullptr || p->Parent == nullptr) break;
    numbers.back() += 1;
    p = p->Next;
  }
  return 0;
}

// One parsed key: the attribute name, the sequence text and the type text.
struct IniEAKeyParts {
  std::string name;
  std::string sequence;
  std::string type;
};

// name "(" sequence ")" "(" type ")", the sequence 0 or numbers joined by
// ".", nothing after the type's ")".
bool IniEASplitKey(PCSZ pszKey, IniEAKeyParts& parts) {
  if (std::strlen(pszKey) > kMaxKeyText) return false;
  const char* open = std::strchr(pszKey, '(');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, ')');
  if (close == nullptr || close[1] != '(') return false;
  const char* typeEnd = std::strchr(close + 2, ')');
  if (typeEnd == nullptr || typeEnd[1] != '\0') return false;
  parts.name.assign(pszKey, open);
  parts.sequence.assign(open + 1, close);
  parts.type.assign(close + 2, typeEnd);
  if (parts.sequence.empty() || parts.sequence.front() == '.' || parts.sequence.back() == '.') return false;
  for (size_t i = 0; i < parts.sequence.size(); ++i) {
    const char c = parts.sequence[i];
    if (c == '.' ? parts.sequence[i - 1] == '.' : (c < '0' || c > '9')) return false;
  }
  return true;
}

// The type word a type text names; texts of no known type give 0.
bool IniEATypeOfText(const std::string& text, USHORT* pusType) {
  static const USHORT types[] = {EAT_BINARY, EAT_ASCII, EAT_BITMAP, EAT_METAFILE, EAT_ICON,
                                 EAT_EA,     EAT_MVMT,  EAT_MVST,   EAT_ASN1};
  for (USHORT t : types) {
    if (text == IniEAReturnType(t)) {
      *pusType = t;
      return true;
    }
  }
  return false;
}

PSZ IniEACopyName(const std::string& text) {
  PSZ copy = static_cast<PSZ>(IniMalloc(text.size() + 1, 1303));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Rebuilds the raw value of a record read back; a tree that describes more
// than one value can hold cannot be placed.
ULONG IniEAFinishHold(HoldFEA* phfea) {
  if (phfea == nullptr) return 0;
  switch (IniEABuildEA(phfea)) {
    case 0: return 0;
    case 1: return 1303;
    default: return 1323;
  }
}

}  // namespace

int IniQsort(const void* pv1, const void* pv2) {
  const auto* a = reinterpret_cast<const unsigned char*>(*static_cast<const PCSZ*>(pv1));
  const auto* b = reinterpret_cast<const unsigned char*>(*static_cast<const PCSZ*>(pv2));
  // Byte-wise, except that inside the sequence text (after the first "(",
  // up to its ")") numbers compare by value: 100 then sorts after 99, and
  // a list of more than 99 entries reads back in its stored order.
  bool inSequence = false;
  bool opened = false;
  while (*a != '\0' && *b != '\0') {
    if (inSequence && *a >= '0' && *a <= '9' && *b >= '0' && *b <= '9') {
      while (*a == '0') ++a;
      while (*b == '0') ++b;
      const unsigned char* da = a;
      const unsigned char* db = b;
      while (*da >= '0' && *da <= '9') ++da;
      while (*db >= '0' && *db <= '9') ++db;
      if (da - a != db - b) return da - a < db - b ? -1 : 1;
      for (; a != da; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
      }
      continue;
    }
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == '(' && !opened) inSequence = opened = true;
    else if (*a == ')') inSequence = false;
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  return *a < *b ? -1 : 1;
}

ULONG IniEAAddControl(HINI hini, ULONG ulScope, PCSZ pszRoot) {
  BYTE scope[4];
  IniEAPut32(scope, ulScope);
  if (!IniEAWrite(hini, kControlApp, kControlType, scope, sizeof scope)) return 1312;
  const PCSZ root = pszRoot != nullptr ? pszRoot : "";
  if (!IniEAWrite(hini, kControlApp, kControlName, root, static_cast<ULONG>(std::strlen(root) + 1)))
    return 1312;
  return 0;
}

ULONG IniEAGetControl(EAT* peat, ULONG which) {
  const HINI hini = which == 1 ? peat->hiniEA1 : peat->hiniEA2;
  PSZ* target = which == 1 ? &peat->Source : &peat->Target;
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, kControlApp, kControlName, &size)) return 1319;
  if (size == 0) return 1326;
  PSZ name = static_cast<PSZ>(IniMalloc(size + 1, 1303));
  if (name == nullptr) return 1;
  ULONG got = size;
  if (!PrfQueryProfileData(hini, kControlApp, kControlName, name, &got)) {
    IniFree(name);
    return 1327;
  }
  name[got < size ? got : size] = '\0';
  IniFree(*target);
  *target = name;
  BYTE scope[4] = {0, 0, 0, 0};
  got = sizeof scope;
  if (!PrfQueryProfileData(hini, kControlApp, kControlType, scope, &got) || got != sizeof scope) return 1327;
  peat->Scope = IniEAGet32(scope);
  return 0;
}

ULONG IniEAAddToIni(EAT* peat, ULONG which) {
  const HINI hini = which == 1 ? peat->hiniEA1 : peat->hiniEA2;
  if (peat->Current == nullptr) return 1333;
  if (hini == 0) return 1347;
  if (peat->Holds == nullptr) {
    if (fEAFileNo && peat->Function == kFunctionView) return 0;
    const BYTE none[4] = {0, 0, 0, 0};
    return IniEAWrite(hini, peat->Current, kNoEAs, none, sizeof none) ? 0 : 1312;
  }
  for (const HoldFEA* p = peat->Holds; p != nullptr; p = p->Next) {
    const ULONG rc = IniEAWriteHold(hini, peat->Current, p);
    if (rc != 0) return rc;
  }
  return 0;
}

ULONG IniEAGetFromIni(EAT* peat, HINI hini, ULONG which) {
  const PCSZ app = which == 3 ? peat->Current : peat->Matched;
  if (app == nullptr) return 1334;
  if (hini == 0) return 1338;

  ULONG size = 0;
  if (!IniQueryProfileSize(hini, app, nullptr, &size)) return 1319;
  if (size == 0) return 0;
  // Two zeros past what was read end the list whatever it holds.
  PSZ list = static_cast<PSZ>(IniMalloc(size + 2, 1303));
  if (list == nullptr) return 1303;
  ULONG got = size;
  if (!PrfQueryProfileData(hini, app, nullptr, list, &got)) {
    IniFree(list);
    return 1320;
  }
  if (got > size) got = size;
  list[got] = '\0';
  list[got + 1] = '\0';
  if (std::strcmp(list, kNoEAs) == 0) {
    IniFree(list);
    return 1;
  }

  ULONG count = 0;
  for (PSZ p = list; *p != '\0'; p += std::strlen(p) + 1) ++count;
  PCSZ* keys = static_cast<PCSZ*>(IniMalloc((count + 1) * sizeof(PCSZ), 1303));
  if (keys == nullptr) {
    IniFree(list);
    return 1303;
  }
  count = 0;
  for (PSZ p = list; *p != '\0'; p += std::strlen(p) + 1) keys[count++] = p;
  std::qsort(keys, count, sizeof(PCSZ), IniQsort);

  HoldFEA** tail = &peat->Holds;
  while (*tail != nullptr) tail = &(*tail)->Next;
  HoldFEA* hold = nullptr;  // record being read
  EDC* previous = nullptr;  // node placed last in it
  BYTE* value = nullptr;
  ULONG rc = 0;
  for (ULONG i = 0; i < count && rc == 0; ++i) {
    const PCSZ key = keys[i];
    ULONG valueSize = 0;
    if (!IniQueryProfileSize(hini, app, key, &valueSize)) {
      rc = 1319;
      break;
    }
    if (valueSize == 0) {
      rc = 1322;
      break;
    }
    value = static_cast<BYTE*>(IniMalloc(valueSize, 1303));
    if (value == nullptr) {
      rc = 1303;
      break;
    }
    ULONG valueGot = valueSize;
    if (!PrfQueryProfileData(hini, app, key, value, &valueGot)) {
      rc = 1320;
      break;
    }
    if (valueGot > valueSize) valueGot = valueSize;
    IniEAKeyParts parts;
    if (!IniEASplitKey(key, parts)) {
      rc = 1321;
      break;
    }

    if (parts.type == kControlText) {
      if (parts.sequence != "0" || valueGot < kControlRecordSize || parts.name.size() > 255) {
        rc = 1321;
        break;
      }
      rc = IniEAFinishHold(hold);
      if (rc != 0) break;
      hold = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), 1303));
      if (hold == nullptr) {
        rc = 1303;
        break;
      }
      *tail = hold;
      tail = &hold->Next;
      hold->Name = IniEACopyName(parts.name);
      if (hold->Name == nullptr) {
        rc = 1303;
        break;
      }
      hold->NameLen = static_cast<BYTE>(parts.name.size());
      hold->Flag = value[0];
      hold->ValidVal = IniEAGet32(value + 1);
      hold->MyType = IniEAGet32(value + 5);
      hold->EAType = IniEAGet16(value + 9);
      previous = nullptr;
    } else {
      // A node key needs the control key of its own attribute before it.
      if (hold == nullptr || parts.name != hold->Name || parts.sequence == "0") {
        rc = 1321;
        break;
      }
      USHORT type = hold->EAType;
      IniEATypeOfText(parts.type, &type);
      // A value kept whole stays whole: its bytes already begin with the
      // type word, whatever list type they name.
      const ULONG cls = hold->MyType == EA_CLASS_OPAQUE ? EA_CLASS_OPAQUE : IniEAGetType(type);
      ULONG level = 1;
      for (char c : parts.sequence) level += c == '.' ? 1 : 0;
      if (level > EA_MAX_DEPTH) {
        rc = 1323;
        break;
      }

      EDC* parent = nullptr;
      EDC* sibling = nullptr;
      if (previous == nullptr) {
        level = 0;
        if (hold->Decode != nullptr) {
          rc = 1323;
          break;
        }
      } else if (level == previous->Level) {
        parent = previous->Parent;
        sibling = previous;
      } else if (level > previous->Level) {
        parent = previous;
      } else {
        sibling = previous->Parent;
        while (sibling != nullptr && sibling->Level != level) sibling = sibling->Parent;
        if (sibling == nullptr) {
          rc = 1323;
          break;
        }
        parent = sibling->Parent;
      }
      // The root's entries are one level below it; nothing else sits beside it.
      if (previous != nullptr && parent == nullptr) {
        rc = 1323;
        break;
      }
      EDC* node = IniEAAllocEDC(parent, sibling, type, cls);
      if (node == nullptr) {
        rc = 1303;
        break;
      }
      if (previous == nullptr) hold->Decode = node;
      node->ValidVal = hold->ValidVal;
      node->Level = level;
      previous = node;
      const bool zero = valueGot == kZeroLengthSize && std::memcmp(value, kZeroLength, kZeroLengthSize) == 0;
      if (!zero) {
        node->Value = value;
        node->ValueLen = static_cast<USHORT>(valueGot > 0xFFFF ? 0xFFFF : valueGot);
        value = nullptr;
      }
      if (cls == EA_CLASS_MVMT || cls == EA_CLASS_MVST) {
        const ULONG full = cls == EA_CLASS_MVMT ? 4 : 6;
        if (node->ValueLen == full) {
          node->CodePage = IniEAGet16(node->Value);
          node->NumEntry = IniEAGet16(node->Value + 2);
        } else if (node->ValueLen >= 2) {
          node->NumEntry = IniEAGet16(node->Value);
        }
      }
    }
    IniFree(value);
    value = nullptr;
  }
  IniFree(value);
  if (rc == 0) rc = IniEAFinishHold(hold);
  IniFree(keys);
  IniFree(list);
  return rc == 0 ? 1 : rc;
}
