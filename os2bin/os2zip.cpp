// The OS/2 side of archive members: EA blocks, attributes, times, names.
// Every decoder here checks each length against the bytes it was given
// before it reads them.
#include "os2bin/os2zip.h"

#include <zlib.h>

#include <cctype>
#include <cstring>
#include <ctime>

namespace {

// Room for one extra field's data, leaving space for the field header
// and for what libzip may add beside it.
constexpr size_t kFieldRoom = 65535 - 4 - 256;
// The fields lie at offsets 0, 4 and 6, and the body starts at 10. With kFieldRoom at 65275, the
// largest body is 65265 bytes.
constexpr size_t kFieldHead = 10;  // size, type, CRC

// Writes low byte first whatever the host's byte order. The caller must already have sized out to
// at least at + 4 bytes.
void Put32(std::vector<BYTE>& out, size_t at, ULONG v) {
  out[at] = static_cast<BYTE>(v);
  out[at + 1] = static_cast<BYTE>(v >> 8);
  out[at + 2] = static_cast<BYTE>(v >> 16);
  out[at + 3] = static_cast<BYTE>(v >> 24);
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit. The caller checks that four bytes are there.
ULONG Get32(const BYTE* p) {
  return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
         static_cast<ULONG>(p[3]) << 24;
}

USHORT Get16(const BYTE* p) { return static_cast<USHORT>(p[0] | p[1] << 8); }

// Negative window bits mean a raw deflate stream without zlib header or trailer, and Inflate must
// use the same setting. The integrity check is the CRC kept in the field head.
bool Deflate(const std::vector<BYTE>& in, std::vector<BYTE>& out) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // With room for the worst case, one deflate call with Z_FINISH can complete the stream, so no
  // loop is needed.
  out.resize(deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Inflates exactly want bytes; false when the stream is damaged, ends
// early or holds more.
bool Inflate(const BYTE* data, size_t size, size_t want, std::vector<BYTE>& out) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  out.assign(want + 1, 0);  // one spare byte shows a stream that is too long
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  size_t got = zs.total_out;
  inflateEnd(&zs);
  // For want = 100 the buffer holds 101 bytes. A stream of 101 ends properly but fails the length
  // test; one of 150 fills the buffer without reaching its end.
  if (rc != Z_STREAM_END || got != want) return false;
  out.resize(want);
  return true;
}

}  // namespace

// The first four bytes are held for the total, filled in last. With no usable entry the result is
// just those four bytes, which Os2EaBuildField takes as "no EAs".
std::vector<BYTE> Os2EaEncodeList(const FEALIST& feas) {
  std::vector<BYTE> out(4, 0);
  size_t lastStart = 0;
  bool any = false;
  for (const FEA& fea : feas) {
    // The name length has one byte and the value length two, so larger ones cannot be written.
    // Such entries, and those with an empty name or value, are left out.
    if (fea.value.empty() || fea.szName.empty() || fea.szName.size() > 255 || fea.value.size() > 65535) continue;
    size_t start = out.size();
    // The link is written into the previous entry only once another one really follows. Thus the
    // last entry keeps the 0 from resize, even when skipped entries come after it.
    if (any) Put32(out, lastStart, static_cast<ULONG>(start - lastStart));
    size_t size = 8 + fea.szName.size() + 1 + fea.value.size();
    // A 3-letter name with a 5-byte value takes 8 + 3 + 1 + 5 = 17 bytes, padded to 20. The link
    // to the next entry counts the padding.
    size_t padded = (size + 3) & ~size_t(3);
    out.resize(start + padded, 0);
    out[start + 4] = fea.fEA;
    out[start + 5] = static_cast<BYTE>(fea.szName.size());
    out[start + 6] = static_cast<BYTE>(fea.value.size());
    out[start + 7] = static_cast<BYTE>(fea.value.size() >> 8);
    std::memcpy(&out[start + 8], fea.szName.data(), fea.szName.size());
    std::memcpy(&out[start + 9 + fea.szName.size()], fea.value.data(), fea.value.size());
    lastStart = start;
    any = true;
  }
  Put32(out, 0, static_cast<ULONG>(out.size()));
  return out;
}

// On false, feas may still hold the entries read before the bad one, so callers must go by the
// result.
bool Os2EaDecodeList(const BYTE* data, size_t size, FEALIST& feas) {
  feas.clear();
  if (size < 4) return false;
  ULONG total = Get32(data);
  if (total < 4 || total > size) return false;
  size_t pos = 4;
  while (pos < total) {
    // Nine bytes are the fixed eight plus the name's zero, so the head can be read without passing
    // the end.
    if (total - pos < 9) return false;
    const BYTE* e = data + pos;
    ULONG next = Get32(e);
    size_t nameLen = e[5];
    size_t valueLen = Get16(e + 6);
    size_t need = 8 + nameLen + 1 + valueLen;
    // Compared with the bytes left, and before the name's zero is looked at, because that position
    // comes from lengths in the data.
    if (need > total - pos) return false;
    if (e[8 + nameLen] != 0 || nameLen == 0) return false;
    FEA fea;
    fea.fEA = e[4];
    fea.szName.assign(reinterpret_cast<const char*>(e + 8), nameLen);
    if (fea.szName.find('\0') != std::string::npos) return false;
    fea.value.assign(e + 9 + nameLen, e + 9 + nameLen + valueLen);
    feas.push_back(std::move(fea));
    if (next == 0) break;
    // Each entry lies after the one before: no cycle is possible.
    if (next < need || next > total - pos) return false;
    pos += next;
  }
  return true;
}

bool Os2EaBuildField(const FEALIST& feas, std::vector<BYTE>& local, std::vector<BYTE>& central) {
  local.clear();
  central.clear();
  std::vector<BYTE> list = Os2EaEncodeList(feas);
  if (list.size() <= 4) return true;  // no EAs: no field
  // Taken over the uncompressed list, since Os2EaParseField checks it after inflating.
  ULONG crc = static_cast<ULONG>(crc32(0L, list.data(), static_cast<uInt>(list.size())));
  USHORT type = 0;
  std::vector<BYTE> body = list;
  // A list of 65265 bytes is still stored; one byte more and it is deflated, then measured again.
  if (list.size() + kFieldHead > kFieldRoom) {
    if (!Deflate(list, body) || body.size() + kFieldHead > kFieldRoom) return false;
    type = 8;
  }
  local.assign(kFieldHead, 0);
  Put32(local, 0, static_cast<ULONG>(list.size()));
  local[4] = static_cast<BYTE>(type);
  local[5] = static_cast<BYTE>(type >> 8);
  Put32(local, 6, crc);
  local.insert(local.end(), body.begin(), body.end());
  central.assign(4, 0);
  Put32(central, 0, static_cast<ULONG>(list.size()));
  return true;
}

bool Os2EaParseField(const BYTE* data, size_t size, FEALIST& feas, std::string& why) {
  feas.clear();
  if (size == 4) return true;
  if (size < kFieldHead) {
    why = "the EA block is too short";
    return false;
  }
  ULONG want = Get32(data);
  USHORT type = Get16(data + 4);
  ULONG crc = Get32(data + 6);
  const BYTE* body = data + kFieldHead;
  size_t bodySize = size - kFieldHead;
  // The size comes from the archive and decides how much Inflate allocates, so it is limited
  // before any buffer is made.
  if (want > OS2_EA_LIST_MAX) {
    why = "the EA block is too large";
    return false;
  }
  std::vector<BYTE> list;
  if (type == 0) {
    if (want != bodySize) {
      why = "the EA block's size does not match";
      return false;
    }
    list.assign(body, body + bodySize);
  } else if (type == 8) {
    if (!Inflate(body, bodySize, want, list)) {
      why = "the EA block does not inflate";
      return false;
    }
  } else {
    why = "the EA block has an unknown compression type";
    return false;
  }
  if (static_cast<ULONG>(crc32(0L, list.data(), static_cast<uInt>(list.size()))) != crc) {
    why = "the EA block fails its CRC";
    return false;
  }
  if (!Os2EaDecodeList(list.data(), list.size(), feas)) {
    why = "the EA list is damaged";
    return false;
  }
  return true;
}

BYTE Os2ZipAttrByte(ULONG attrFile) {
  return static_cast<BYTE>(attrFile & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY |
                                       FILE_ARCHIVED));
}

ULONG Os2ZipAttrFromByte(BYTE attr) {
  return attr & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED);
}

time_t Os2ZipTimeOf(const FDATE& date, const FTIME& time) {
  std::tm tm{};
  // FDATE counts years from 1980 and tm from 1900: a stored 44 becomes 124, the year 2024. A zero
  // month or day is read as 1, so an all-zero date gives 1 January 1980.
  tm.tm_year = date.year + 80;
  tm.tm_mon = date.month > 0 ? date.month - 1 : 0;
  tm.tm_mday = date.day > 0 ? date.day : 1;
  tm.tm_hour = time.hours;
  tm.tm_min = time.minutes;
  tm.tm_sec = time.twosecs * 2;
  // Lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void Os2ZipTimeTo(time_t t, FDATE& date, FTIME& time) {
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year - 80;
  // Earlier years become 1980, while month, day and time are kept.
  if (year < 0) year = 0;
  date.year = static_cast<USHORT>(year);
  date.month = static_cast<USHORT>(tm.tm_mon + 1);
  date.day = static_cast<USHORT>(tm.tm_mday);
  time.hours = static_cast<USHORT>(tm.tm_hour);
  time.minutes = static_cast<USHORT>(tm.tm_min);
  // Two-second steps drop an odd second: 59 is stored as 29 and read back as 58.
  time.twosecs = static_cast<USHORT>(tm.tm_sec / 2);
}

// Works without recursion by remembering the latest star and where in the name its text began.
// Going back to that star alone is enough, as earlier ones need not take more.
bool Os2ZipNameMatch(const std::string& pattern, const std::string& name) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // The star takes one more character and matching resumes behind it. For "*ab" against "aab",
      // the first try fails at the second "a"; the retry from there matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Os2ZipNameSafe(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Splits at both kinds of slash and compares whole components, so "a/../b" is refused while
  // "a..b" passes.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  // The cast keeps bytes from 0x80 up from counting as negative, which would refuse names with
  // accented letters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

size_t Os2ZipCheckEas(zip_t* za) {
  size_t bad = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_uint16_t len = 0;
    // Asks for the local copy, because the central one has only the size and would leave nothing
    // to check.
    const zip_uint8_t* field =
        zip_file_extra_field_get_by_id(za, static_cast<zip_uint64_t>(i), OS2_EXTRA_EA, 0, &len, ZIP_FL_LOCAL);
    // A member without the field has no EAs and does not count as bad.
    if (field == nullptr) continue;
    FEALIST feas;
    std::string why;
    if (!Os2EaParseField(field, len, feas, why)) ++bad;
  }
  return bad;
}
