#include "core/inicommn.h"

#include <cstring>

#include "core/inihost.h"
#include "platform/dos/dosfile.h"
#include "platform/pm/winerror.h"
#include "platform/prf/prf.h"

BOOL IniCheckPMERR() { return ERRORIDERROR(WinGetLastError(0)) == PMERR_NOT_IN_IDX ? TRUE : FALSE; }

BOOL IniQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulSize) {
  ULONG size = 0;
  if (PrfQueryProfileSize(hini, pszApp, pszKey, &size)) {
    *pulSize = size;
    return TRUE;
  }
  if (IniCheckPMERR()) {
    *pulSize = 0;
    return TRUE;
  }
  return FALSE;
}

char* IniErrorText(ULONG ulError, HAB hab) {
  static const struct {
    ULONG error;
    const char* text;
  } texts[] = {
      {0x1112, "Memory Allocation Error"},
      {0x1113, "Memory Deallocation Error"},
      {0x1116, "Memory Share Error"},
      {0x1117, "Queue Could Not be Opened"},
      {0x1119, "Queue Write Failed"},
      {0x111B, "API Call Was not Executed"},
      {0x1301, "Could Not Open INI File"},
      {0x1309, "Memory Allocation Failure"},
      {0x402D, "Unknown Reason, Not Allowed Returned"},
      {0x402E, "Cannot Delete QP Reference"},
      {0x402F, "Cannot Delete QNAME Reference"},
      {0x4030, "Cannot Delete PRINTER DD Reference"},
      {0x4031, "Cannot Delete PRINTER NAME Reference"},
      {0x4032, "Cannot Delete PRINTER ADDR Reference"},
  };
  if (ulError == 0) {
    ulError = ERRORIDERROR(WinGetLastError(hab));
    if (ulError == 0) return nullptr;
  }
  for (const auto& entry : texts) {
    if (entry.error != ulError) continue;
    size_t len = std::strlen(entry.text) + 1;
    char* copy = static_cast<char*>(IniMalloc(len, 0));
    if (copy != nullptr) std::memcpy(copy, entry.text, len);
    return copy;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Binary profile-file format.
//
// Nothing read from a file is trusted: every record, name and value must
// lie inside the file as it is now, a name must be exactly as long as its
// length field says, and a walk may not yield more bytes than twice the
// file holds. A well-formed file uses each of its bytes for one item only,
// so only a looping or overlapping chain reaches that bound, which stops
// it where it would otherwise copy forever or blow a small file up into a
// huge one.


BOOL fEAFile = FALSE;

namespace {

// Offsets above this cannot be reached with the layer's 32-bit signed seek.
constexpr uint64_t kMaxFileOffset = 0x7FFFFFFFu;
// A block where an application record is expected whose next field is above
// this and whose name offset is 0 is no record: the format skips it.
constexpr ULONG kMaxRecordNext = 0x00FFFFFFu;
constexpr ULONG kReadWindow = 256 * 1024;
constexpr ULONG kWriteBuffer = 256 * 1024;
// Room in front of the gathered keys for their application record and name,
// so that both go out in one write.
constexpr ULONG kWriteHeadroom = INI_APP_RECORD_SIZE + INI_FILE_NAME_MAX + 4;

// Reader state of the walk under way; process-wide like the format's
// displacement.
ULONG ulAdditionalOffset = 0;
struct IniFileReadState {
  HFILE hf = -1;
  uint64_t fileSize = 0;
  uint64_t budget = 0;  // bytes the walk may still yield
  uint64_t windowStart = 0;
  ULONG windowLen = 0;
  BYTE window[kReadWindow];
};
IniFileReadState readState;

// Keys gathered for the application being written, flushed with its record.
struct IniFileWriteState {
  HFILE hf = -1;
  ULONG start = 0;  // file offset of the first gathered byte
  ULONG len = 0;
  BYTE buffer[kWriteHeadroom + kWriteBuffer];
};
IniFileWriteState writeState;

uint16_t Load16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Load32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Store16(BYTE* p, uint16_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Store32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

void IniFileEncodeHeader(const IniHeader& h, BYTE* p) {
  Store32(p + 0, h.ulSignature);
  Store32(p + 4, h.ulFirstApp);
  Store32(p + 8, h.ulFileSize);
  Store32(p + 12, h.ulReserved1);
  Store32(p + 16, h.ulReserved2);
}

void IniFileEncodeApp(const IniAppRecord& a, BYTE* p) {
  Store32(p + 0, a.ulNextApp);
  Store32(p + 4, a.ulFirstKey);
  Store32(p + 8, a.ulReserved);
  Store16(p + 12, a.usNameLen);
  Store16(p + 14, a.usNameLen2);
  Store32(p + 16, a.ulNameOffset);
}

void IniFileDecodeApp(const BYTE* p, IniAppRecord& a) {
  a.ulNextApp = Load32(p + 0);
  a.ulFirstKey = Load32(p + 4);
  a.ulReserved = Load32(p + 8);
  a.usNameLen = Load16(p + 12);
  a.usNameLen2 = Load16(p + 14);
  a.ulNameOffset = Load32(p + 16);
}

void IniFileEncodeKey(const IniKeyRecord& k, BYTE* p) {
  Store32(p + 0, k.ulNextKey);
  Store32(p + 4, k.ulReserved);
  Store16(p + 8, k.usNameLen);
  Store16(p + 10, k.usNameLen2);
  Store32(p + 12, k.ulNameOffset);
  Store16(p + 16, k.usValueLen);
  Store16(p + 18, k.usValueLen2);
  Store32(p + 20, k.ulValueOffset);
}

void IniFileDecodeKey(const BYTE* p, IniKeyRecord& k) {
  k.ulNextKey = Load32(p + 0);
  k.ulReserved = Load32(p + 4);
  k.usNameLen = Load16(p + 8);
  k.usNameLen2 = Load16(p + 10);
  k.ulNameOffset = Load32(p + 12);
  k.usValueLen = Load16(p + 16);
  k.usValueLen2 = Load16(p + 18);
  k.ulValueOffset = Load32(p + 20);
}

APIRET IniFileWriteAll(HFILE hf, const void* data, ULONG len) {
  ULONG done = 0;
  APIRET rc = DosWrite(hf, data, len, &done);
  if (rc != NO_ERROR) return rc;
  return done == len ? NO_ERROR : ERROR_DISK_FULL;
}

APIRET IniFileWriteAt(HFILE hf, ULONG offset, const void* data, ULONG len) {
  ULONG pos = 0;
  APIRET rc = DosSetFilePtr(hf, static_cast<LONG>(offset), FILE_BEGIN, &pos);
  if (rc != NO_ERROR) return rc;
  return IniFileWriteAll(hf, data, len);
}

APIRET IniFileFlush() {
  if (writeState.len == 0) return NO_ERROR;
  ULONG len = writeState.len;
  writeState.len = 0;
  return IniFileWriteAt(writeState.hf, writeState.start, writeState.buffer + kWriteHeadroom, len);
}

// Starts a new walk over hf: the file's real size bounds every read.
LONG IniFileStartWalk(HFILE hf) {
  readState.hf = hf;
  readState.windowLen = 0;
  readState.windowStart = 0;
  readState.fileSize = 0;
  readState.budget = 0;
  ulAdditionalOffset = 0;
  ULONG size = 0;
  APIRET rc = DosSetFilePtr(hf, 0, FILE_END, &size);
  if (rc != NO_ERROR) {
    readState.hf = -1;
    return static_cast<LONG>(rc);
  }
  readState.fileSize = size;
  readState.budget = 2ull * size;
  return 0;
}

// Reads len bytes at file offset pos (the displacement already added).
LONG IniFileReadAt(HFILE hf, uint64_t pos, ULONG len, void* dst) {
  if (len == 0) return 0;
  if (pos + len > readState.fileSize || pos + len > kMaxFileOffset) return INI_FILE_BAD_NAME;
  if (len > readState.budget) return INI_FILE_BAD_NAME;
  readState.budget -= len;
  if (pos >= readState.windowStart && pos + len <= readState.windowStart + readState.windowLen) {
    std::memcpy(dst, readState.window + (pos - readState.windowStart), len);
    return 0;
  }
  ULONG actual = 0;
  APIRET rc = DosSetFilePtr(hf, static_cast<LONG>(pos), FILE_BEGIN, &actual);
  if (rc != NO_ERROR) return static_cast<LONG>(rc);
  if (len > kReadWindow / 2) {
    rc = DosRead(hf, dst, len, &actual);
    if (rc != NO_ERROR) return static_cast<LONG>(rc);
    return actual == len ? 0 : INI_FILE_BAD_NAME;
  }
  readState.windowLen = 0;
  rc = DosRead(hf, readState.window, kReadWindow, &actual);
  if (rc != NO_ERROR) return static_cast<LONG>(rc);
  readState.windowStart = pos;
  readState.windowLen = actual;
  if (actual < len) return INI_FILE_BAD_NAME;  // the file shrank under us
  std::memcpy(dst, readState.window, len);
  return 0;
}

// Reads a name whose length field (terminating zero included) is len into
// a buffer of INI_FILE_NAME_MAX bytes. The name must end exactly at its
// length: a zero earlier or none at all is a damaged name. The buffer holds
// a terminated string whatever the outcome.
LONG IniFileReadName(HFILE hf, ULONG offset, ULONG len, PSZ pszName) {
  pszName[0] = '\0';
  if (len > INI_FILE_NAME_MAX) return INI_FILE_NAME_TOO_LONG;
  if (len == 0) return INI_FILE_BAD_NAME;
  LONG rc = IniFileReadAt(hf, static_cast<uint64_t>(ulAdditionalOffset) + offset, len, pszName);
  if (rc != 0) {
    pszName[0] = '\0';
    return rc;
  }
  const void* zero = std::memchr(pszName, 0, len);
  if (zero != pszName + len - 1) {
    pszName[len - 1] = '\0';
    return INI_FILE_BAD_NAME;
  }
  return 0;
}

}  // namespace

APIRET IniFileOpenInput(PCSZ pszFileName, HFILE* phf, ULONG* pulType) {
  ULONG action = 0;
  HFILE hf = 0;
  APIRET rc = DosOpen(pszFileName, &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  if (rc != NO_ERROR) return rc;
  *phf = hf;
  readState.hf = -1;  // a reused handle number must not find an old walk
  // A pipe or device is no profile, whatever it would give when read.
  ULONG type = 0;
  ULONG attr = 0;
  if (DosQueryHType(hf, &type, &attr) != NO_ERROR || type != HANDTYPE_FILE) return INI_FILE_NOT_PROFILE;
  BYTE sig[4] = {0, 0, 0, 0};
  ULONG got = 0;
  rc = DosRead(hf, sig, sizeof sig, &got);
  if (rc != NO_ERROR) return rc;
  if (got == 0) {
    *pulType = INI_FILE_LAYOUT2;
    return NO_ERROR;
  }
  // One to three bytes cannot hold a signature.
  if (got < sizeof sig) return INI_FILE_NOT_PROFILE;
  switch (Load32(sig)) {
    case INI_SIG_LAYOUT1:
      fEAFile = FALSE;
      *pulType = INI_FILE_LAYOUT1;
      return NO_ERROR;
    case INI_SIG_EAFILE:
      fEAFile = TRUE;
      *pulType = INI_FILE_LAYOUT1;
      return NO_ERROR;
    case INI_SIG_LAYOUT2:
      *pulType = INI_FILE_LAYOUT2;
      return NO_ERROR;
    default:
      return INI_FILE_NOT_PROFILE;
  }
}

APIRET IniFileOpenOutput(PCSZ pszFileName, HFILE* phf) {
  ULONG action = 0;
  HFILE hf = 0;
  APIRET rc = DosOpen(pszFileName, &hf, &action, 0, FILE_NORMAL,
                      OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr);
  if (rc != NO_ERROR) return rc;
  *phf = hf;
  return NO_ERROR;
}

APIRET IniFileInit(HFILE hf, IniHeader* pHeader) {
  pHeader->ulSignature = fEAFile ? INI_SIG_EAFILE : INI_SIG_LAYOUT1;
  pHeader->ulFirstApp = INI_HEADER_SIZE;
  pHeader->ulFileSize = INI_HEADER_SIZE;
  pHeader->ulReserved1 = 0;
  pHeader->ulReserved2 = 0;
  // Keys still gathered belong to a copy that was given up.
  writeState.len = 0;
  writeState.hf = hf;
  BYTE raw[INI_HEADER_SIZE];
  IniFileEncodeHeader(*pHeader, raw);
  return IniFileWriteAll(hf, raw, sizeof raw);
}

APIRET IniFileSetSize(HFILE hf, IniHeader* pHeader) {
  if (writeState.hf == hf) {
    APIRET rc = IniFileFlush();
    if (rc != NO_ERROR) return rc;
  }
  BYTE raw[INI_HEADER_SIZE];
  IniFileEncodeHeader(*pHeader, raw);
  return IniFileWriteAt(hf, 0, raw, sizeof raw);
}

LONG IniFileGetApp(HFILE hf, IniAppRecord* pApp, PSZ pszName) {
  pszName[0] = '\0';
  LONG rc = 0;
  if (pApp->ulNameOffset == 0) {
    rc = IniFileStartWalk(hf);
    if (rc != 0) return rc;
    BYTE raw[INI_HEADER_SIZE];
    rc = IniFileReadAt(hf, 0, sizeof raw, raw);
    if (rc != 0) return rc;
    pApp->ulNextApp = Load32(raw + 4);
  } else if (readState.hf != hf) {
    rc = IniFileStartWalk(hf);
    if (rc != 0) return rc;
  }
  for (;;) {
    if (pApp->ulNextApp == 0) return INI_FILE_END;
    ULONG next = pApp->ulNextApp;
    BYTE raw[INI_APP_RECORD_SIZE];
    rc = IniFileReadAt(hf, static_cast<uint64_t>(ulAdditionalOffset) + next, sizeof raw, raw);
    if (rc != 0) return rc;
    IniFileDecodeApp(raw, *pApp);
    if (pApp->ulNextApp > kMaxRecordNext && pApp->ulNameOffset == 0) {
      // A block the format steps over; everything after it lies 20 bytes on.
      pApp->ulNextApp = next;
      if (ulAdditionalOffset > kMaxFileOffset) return INI_FILE_BAD_NAME;
      ulAdditionalOffset += INI_APP_RECORD_SIZE;
      continue;
    }
    break;
  }
  // The header sits at offset 0, so no name can; a record claiming so would
  // also read as the start of a new walk on the next call.
  if (pApp->ulNameOffset == 0) {
    if (pApp->usNameLen2 > INI_FILE_NAME_MAX) return INI_FILE_NAME_TOO_LONG;
    return INI_FILE_BAD_NAME;
  }
  return IniFileReadName(hf, pApp->ulNameOffset, pApp->usNameLen2, pszName);
}

LONG IniFileGetKey(HFILE hf, IniKeyRecord* pKey, PSZ pszName, BYTE* pbValue) {
  pszName[0] = '\0';
  if (pKey->ulNextKey == 0) return INI_FILE_END;
  LONG rc = 0;
  if (readState.hf != hf) {
    rc = IniFileStartWalk(hf);
    if (rc != 0) return rc;
  }
  BYTE raw[INI_KEY_RECORD_SIZE];
  rc = IniFileReadAt(hf, static_cast<uint64_t>(ulAdditionalOffset) + pKey->ulNextKey, sizeof raw, raw);
  if (rc != 0) return rc;
  IniFileDecodeKey(raw, *pKey);
  rc = IniFileReadName(hf, pKey->ulNameOffset, pKey->usNameLen2, pszName);
  if (rc != 0) return rc;
  return IniFileReadAt(hf, static_cast<uint64_t>(ulAdditionalOffset) + pKey->ulValueOffset,
                       pKey->usValueLen2, pbValue);
}

APIRET IniFileReserveApp(HFILE hf, PCSZ pszName, ULONG* pulSize) {
  size_t nameLen = std::strlen(pszName) + 1;
  if (nameLen > INI_FILE_NAME_MAX) return ERROR_INVALID_PARAMETER;
  uint64_t size = static_cast<uint64_t>(*pulSize) + INI_APP_RECORD_SIZE + nameLen;
  if (size > kMaxFileOffset) return ERROR_INVALID_PARAMETER;
  ULONG pos = 0;
  APIRET rc = DosSetFilePtr(hf, static_cast<LONG>(size), FILE_BEGIN, &pos);
  if (rc != NO_ERROR) return rc;
  *pulSize = static_cast<ULONG>(size);
  return NO_ERROR;
}

APIRET IniFilePutKey(HFILE hf, IniKeyRecord* pKey, PCSZ pszName, const BYTE* pbValue, ULONG* pulSize) {
  size_t nameLen = std::strlen(pszName) + 1;
  if (nameLen > INI_FILE_NAME_MAX) return ERROR_INVALID_PARAMETER;
  ULONG valueLen = pKey->usValueLen2;
  ULONG total = INI_KEY_RECORD_SIZE + static_cast<ULONG>(nameLen) + valueLen;
  ULONG start = *pulSize;
  if (static_cast<uint64_t>(start) + total > kMaxFileOffset) return ERROR_INVALID_PARAMETER;

  pKey->ulNameOffset = start + INI_KEY_RECORD_SIZE;
  pKey->ulValueOffset = pKey->ulNameOffset + static_cast<ULONG>(nameLen);
  pKey->usNameLen = pKey->usNameLen2 = static_cast<USHORT>(nameLen);
  pKey->usValueLen = pKey->usValueLen2;
  ULONG size = start + total;
  // 0 stays 0: it marks the application's last key.
  if (pKey->ulNextKey != 0) pKey->ulNextKey = size;

  // Keys are gathered and go out with their application's record. Keys
  // gathered for another handle belong to a copy that was given up: that
  // handle may be closed, and its number even reused.
  if (writeState.hf != hf) {
    writeState.len = 0;
    writeState.hf = hf;
  }
  if (writeState.len != 0 &&
      (writeState.start + writeState.len != start || writeState.len + total > kWriteBuffer)) {
    APIRET rc = IniFileFlush();
    if (rc != NO_ERROR) return rc;
  }
  if (writeState.len == 0) writeState.start = start;
  BYTE* p = writeState.buffer + kWriteHeadroom + writeState.len;
  IniFileEncodeKey(*pKey, p);
  std::memcpy(p + INI_KEY_RECORD_SIZE, pszName, nameLen);
  if (valueLen != 0) std::memcpy(p + INI_KEY_RECORD_SIZE + nameLen, pbValue, valueLen);
  writeState.len += total;
  *pulSize = size;
  return NO_ERROR;
}

APIRET IniFilePutApp(HFILE hf, IniAppRecord* pApp, PCSZ pszName, ULONG ulOffset, ULONG ulSize) {
  size_t nameLen = std::strlen(pszName) + 1;
  if (nameLen > INI_FILE_NAME_MAX) return ERROR_INVALID_PARAMETER;
  if (pApp->ulNextApp != 0) pApp->ulNextApp = ulSize;
  pApp->usNameLen = pApp->usNameLen2 = static_cast<USHORT>(nameLen);
  pApp->ulNameOffset = ulOffset + INI_APP_RECORD_SIZE;
  ULONG recordLen = INI_APP_RECORD_SIZE + static_cast<ULONG>(nameLen);

  APIRET rc = NO_ERROR;
  if (writeState.hf == hf && writeState.len != 0 && writeState.start == ulOffset + recordLen) {
    // The record and name go in front of the gathered keys: one write.
    BYTE* p = writeState.buffer + kWriteHeadroom - recordLen;
    IniFileEncodeApp(*pApp, p);
    std::memcpy(p + INI_APP_RECORD_SIZE, pszName, nameLen);
    ULONG len = recordLen + writeState.len;
    writeState.len = 0;
    rc = IniFileWriteAt(hf, ulOffset, p, len);
  } else {
    if (writeState.hf == hf) {
      rc = IniFileFlush();
      if (rc != NO_ERROR) return rc;
    } else {
      writeState.len = 0;
    }
    BYTE raw[INI_APP_RECORD_SIZE + INI_FILE_NAME_MAX];
    IniFileEncodeApp(*pApp, raw);
    std::memcpy(raw + INI_APP_RECORD_SIZE, pszName, nameLen);
    rc = IniFileWriteAt(hf, ulOffset, raw, recordLen);
  }
  if (rc != NO_ERROR) return rc;
  ULONG pos = 0;
  return DosSetFilePtr(hf, static_cast<LONG>(ulSize), FILE_BEGIN, &pos);
}
