// The PM last error of the calling thread (code and severity), as every
// layer call that can fail leaves it.
#pragma once

#include "platform/os2def.h"

constexpr ULONG SEVERITY_NOERROR = 0x0000;
constexpr ULONG SEVERITY_WARNING = 0x0004;
constexpr ULONG SEVERITY_ERROR = 0x0008;
constexpr ULONG SEVERITY_SEVERE = 0x000C;
constexpr ULONG SEVERITY_UNRECOVERABLE = 0x0010;

constexpr ERRORID MAKEERRORID(ULONG severity, ULONG code) { return (severity << 16) | (code & 0xFFFFu); }
constexpr ULONG ERRORIDERROR(ERRORID id) { return id & 0xFFFFu; }
constexpr ULONG ERRORIDSEV(ERRORID id) { return id >> 16; }

// PM error codes the program relies on.
constexpr ULONG PMERR_INVALID_HWND = 0x1001;
constexpr ULONG PMERR_INVALID_HMQ = 0x1002;
constexpr ULONG PMERR_PARAMETER_OUT_OF_RANGE = 0x1003;
constexpr ULONG PMERR_RESOURCE_NOT_FOUND = 0x100A;
constexpr ULONG PMERR_INVALID_PARAMETER = 0x1008;
constexpr ULONG PMERR_MEMORY_ALLOCATION_ERR = 0x1112;
constexpr ULONG PMERR_MEMORY_DEALLOCATION_ERR = 0x1113;
constexpr ULONG PMERR_MEMORY_SHARE = 0x1116;
constexpr ULONG PMERR_QUEUE_OPEN_FAILED = 0x1117;
constexpr ULONG PMERR_QUEUE_WRITE_FAILED = 0x1119;
constexpr ULONG PMERR_API_NOT_EXECUTED = 0x111B;
constexpr ULONG PMERR_INI_OPEN_FAILED = 0x1301;  // could not open INI file
constexpr ULONG PMERR_INI_FILE_CORRUPT = 0x1302;
constexpr ULONG PMERR_INI_WRITE_FAILED = 0x1303;
constexpr ULONG PMERR_NOT_IN_IDX = 0x1304;  // application or key not found
constexpr ULONG PMERR_INI_READ_FAILED = 0x1306;
constexpr ULONG PMERR_INI_BUFFER_TOO_SMALL = 0x1307;
constexpr ULONG PMERR_INVALID_PROFILE_HANDLE = 0x1308;
constexpr ULONG PMERR_MEMORY_ALLOC_FAILURE = 0x1309;
constexpr ULONG PMERR_INVALID_INI_FILE_HANDLE = 0x130A;
constexpr ULONG PMERR_INVALID_INI_PARAMETER = 0x130B;
constexpr ULONG PMERR_WPDSERVER_NOT_STARTED = 0x1718;
constexpr ULONG PMERR_SPL_DELETE_NOT_ALLOWED = 0x402D;
constexpr ULONG PMERR_SPL_CANT_DELETE_QP = 0x402E;
constexpr ULONG PMERR_SPL_CANT_DELETE_QNAME = 0x402F;
constexpr ULONG PMERR_SPL_CANT_DELETE_PRINTER_DD = 0x4030;
constexpr ULONG PMERR_SPL_CANT_DELETE_PRINTER_NAME = 0x4031;
constexpr ULONG PMERR_SPL_CANT_DELETE_PRINTER_ADDR = 0x4032;
constexpr ULONG PMERR_OBJECT_NOT_FOUND = 0x2080;

// The last error of the calling thread; 0 when the last call succeeded or
// nothing failed yet. Reading it clears it, as PM does.
ERRORID WinGetLastError(HAB hab);

// The information of the calling thread's latest error, as PM lays it out:
// the fixed part, then at offaoffszMsg an array of cDetailLevel offsets
// (from the start of the block) of zero-terminated message texts. It stays
// available after WinGetLastError took the id, until the next error.
// nullptr when there was none; release with WinFreeErrorInfo.
struct ERRINFO {
  ULONG cbFixedErrInfo = sizeof(ERRINFO);
  ERRORID idError = 0;
  ULONG cDetailLevel = 0;
  ULONG offaoffszMsg = 0;
  ULONG offBinaryData = 0;
};
ERRINFO* WinGetErrorInfo(HAB hab);
BOOL WinFreeErrorInfo(ERRINFO* perrinfo);
// The message text the layer gives an error code ("" for none).
const char* PlatPMErrorText(ULONG code);

// Layer-internal: record an error (or success) for the calling thread.
void PlatSetPMError(ULONG code, ULONG severity = SEVERITY_ERROR);
void PlatClearPMError();
