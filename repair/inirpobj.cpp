// The object table: every key of "PM_Abstract:Objects" in the user
// profile with its handle, class, title and object identifier, read once
// per repair dialog and looked up by the WPS entry repair; its dump lines.
#include "repair/inirpobj.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/prf/prf.h"

REPOBJECT* proMain = nullptr;
LONG sObjectsCount = 0;
LONG sObjectsMax = 0;

namespace {

constexpr PCSZ kObjectsApp = "PM_Abstract:Objects";

void IniRepObjHold(PCSZ pszFormat, const void* p1, const void* p2 = nullptr) {
  IniFree(pchErrorText);
  pchErrorText = static_cast<PSZ>(IniMalloc(360, 0));
  if (pchErrorText != nullptr) std::snprintf(pchErrorText, 360, pszFormat, p1, p2);
}

ULONG IniRepGrowObjects() {
  if (sObjectsCount < sObjectsMax) return 0;
  LONG larger = sObjectsMax + 200;
  auto* fresh = static_cast<REPOBJECT*>(IniCalloc(static_cast<size_t>(larger), sizeof(REPOBJECT), 1104));
  if (fresh == nullptr) return 1;
  if (proMain != nullptr) std::memcpy(fresh, proMain, sizeof(REPOBJECT) * static_cast<size_t>(sObjectsCount));
  IniFree(proMain);
  proMain = fresh;
  sObjectsMax = larger;
  return 0;
}

PSZ IniRepCopyPart(const std::vector<BYTE>& value, LONG off, ULONG len, ULONG* pCode) {
  if (off < 0) return nullptr;
  PSZ copy = static_cast<PSZ>(IniMalloc(len + 1, 1104));
  if (copy == nullptr) {
    *pCode = 1;
    return nullptr;
  }
  std::memcpy(copy, value.data() + off, len);
  copy[len] = '\0';
  return copy;
}

ULONG IniRepCollectObjects() {
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniUser, kObjectsApp, nullptr, &size)) return 1110;
  if (size == 0) return 0;
  // One more zero byte than read, so the list always ends.
  std::vector<char> keys(size + 2, '\0');
  ULONG got = size;
  if (!PrfQueryProfileData(hiniUser, kObjectsApp, nullptr, keys.data(), &got)) return 1126;
  for (size_t at = 0; at < got && keys[at] != '\0'; at += std::strlen(&keys[at]) + 1) {
    PCSZ key = &keys[at];
    if (fESCHit) {
      IniRepResetObjects();
      return 0;
    }
    if (IniRepGrowObjects() != 0) return 1;
    REPOBJECT& e = proMain[sObjectsCount];
    e = REPOBJECT{};
    e.sHan = static_cast<USHORT>(IniRepReadHex(key) & 0xFFFF);
    e.lHan = 0x10000u + e.sHan;
    e.Key = IniStrDup(key, 1104);
    if (e.Key == nullptr) return 1;
    ++sObjectsCount;
    ULONG valueSize = 0;
    if (!IniQueryProfileSize(hiniUser, kObjectsApp, key, &valueSize)) return IniRepObjHold("Hold=%p", &e), 1110;
    if (valueSize > 0) {
      std::vector<BYTE> value(valueSize);
      ULONG read = valueSize;
      if (!PrfQueryProfileData(hiniUser, kObjectsApp, key, value.data(), &read)) {
        return IniRepObjHold("Hold=%p", &e), 1126;
      }
      value.resize(std::min(read, valueSize));
      REPOBJSCAN scan;
      IniRepScanObject(value.data(), static_cast<ULONG>(value.size()), &scan);
      ULONG code = 0;
      e.Cls = IniRepCopyPart(value, scan.clsOff, scan.clsLen, &code);
      e.Nme = IniRepCopyPart(value, scan.nmeOff, scan.nmeLen, &code);
      e.Loc = IniRepCopyPart(value, scan.locOff, scan.locLen, &code);
      if (code != 0) return code;
    }
    if (pfRepLog != nullptr) {
      char line[360];
      IniRepDumpObj(line, sObjectsCount);
      if (IniLogLine(line, pfRepLog) != 0) return 1;
    }
  }
  return 0;
}

void IniRepFreeObject(REPOBJECT& e) {
  for (PSZ* text : {&e.Key, &e.Cls, &e.Nme, &e.Txt, &e.Loc}) {
    IniFree(*text);
    *text = nullptr;
  }
}

}  // namespace

// The number at the start of a key read as "%X" would read it: leading
// blanks, a sign, an optional 0x, hexadecimal digits; none give 0. Kept
// to 32 bits so that an overlong key reads the same on every platform.
ULONG IniRepReadHex(PCSZ psz) {
  while (*psz == ' ' || (*psz >= '\t' && *psz <= '\r')) ++psz;
  BOOL fMinus = *psz == '-';
  if (*psz == '-' || *psz == '+') ++psz;
  if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X') && std::isxdigit(static_cast<unsigned char>(psz[2]))) psz += 2;
  unsigned long long n = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*psz)); ++psz) {
    unsigned c = static_cast<unsigned char>(*psz);
    unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (n <= 0xFFFFFFFFull) n = n * 16 + digit;
  }
  ULONG value = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(n);
  return fMinus ? static_cast<ULONG>(0u - value) : value;
}

ULONG IniRepFillObjects() {
  if (proMain != nullptr) return 0;
  fESCHit = FALSE;
  ULONG code = IniRepCollectObjects();
  IniThreadErrorExit(code, 70);
  return code;
}

BOOL IniRepHaveObjects() { return proMain != nullptr; }

REPOBJECT* IniRepFindObject(ULONG ulHandle) {
  if (ulHandle >= 0x20000 && ulHandle <= 0x2FFFF) ulHandle -= 0x10000;
  for (LONG i = 0; i < sObjectsCount; ++i) {
    if (proMain[i].Del != 1 && proMain[i].lHan == ulHandle) return &proMain[i];
  }
  return nullptr;
}

void IniRepClearObjects() {
  for (LONG i = 0; i < sObjectsCount; ++i) proMain[i].prrRep = nullptr;
}

void IniRepResetObjects() {
  for (LONG i = 0; i < sObjectsCount; ++i) IniRepFreeObject(proMain[i]);
  IniFree(proMain);
  proMain = nullptr;
  sObjectsCount = sObjectsMax = 0;
}

void IniRepDumpObj(PSZ pszBuffer, LONG seq) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360, "Obj Max=%d Count=%d", static_cast<int>(sObjectsMax),
                  static_cast<int>(sObjectsCount));
    return;
  }
  if (seq < 0 || seq > sObjectsCount) return;
  const REPOBJECT& e = proMain[seq - 1];
  int n = std::snprintf(pszBuffer, 360, "Obj Seq=%d/%d Loc=%p Del=%s sHan=%u lHan=%lu prrRep=%p",
                        static_cast<int>(seq - 1), static_cast<int>(sObjectsCount), static_cast<const void*>(&e),
                        e.Del == 1 ? "Yes" : "No", static_cast<unsigned>(e.sHan), static_cast<unsigned long>(e.lHan),
                        static_cast<const void*>(e.prrRep));
  if (n < 0) return;
  size_t used = static_cast<size_t>(n);
  for (auto [label, text] : {std::pair<PCSZ, PCSZ>{" Key=", e.Key}, {" Cls=", e.Cls}, {" Nme=", e.Nme},
                             {" Loc=", e.Loc}, {" Txt=", e.Txt}}) {
    if (text == nullptr) continue;
    size_t add = std::strlen(text);
    if (add + used + 5 >= 360) continue;
    std::strcat(pszBuffer, label);
    std::strcat(pszBuffer, text);
    used += add + std::strlen(label);
  }
}
