// Files of the OS/2 personality: open with OS/2 open flags and share
// modes, read, write, seek, close, delete. Paths are OS/2 paths (drive
// letters, either slash); see dospath.h for how they map to the host.
#pragma once

#include "platform/os2def.h"

// fsOpenFlags
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// fsOpenMode
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;
constexpr ULONG OPEN_FLAGS_DASD = 0x8000;

// Actions reported by DosOpen
constexpr ULONG FILE_EXISTED = 0x0001;
constexpr ULONG FILE_CREATED = 0x0002;
constexpr ULONG FILE_TRUNCATED = 0x0003;

// File attributes
constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosSetFilePtr origins
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;

APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET DosClose(HFILE hf);
APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual);
APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, ULONG* pibActual);
APIRET DosSetFileSize(HFILE hf, ULONG cbSize);
APIRET DosResetBuffer(HFILE hf);
APIRET DosDelete(PCSZ pszFile);
