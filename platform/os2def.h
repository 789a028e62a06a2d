// Basic types, handles and return codes of the OS/2 personality.
// The program sees these; the values it relies on are OS/2's own.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;   // OS/2's BOOL is 32 bits wide
using APIRET = ULONG;   // control-program return code
using ERRORID = ULONG;  // PM error id: severity in the high word, code in the low word
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;

using HAB = uintptr_t;   // anchor block
using HMQ = uintptr_t;   // message queue
using HWND = uintptr_t;  // window handle; 1 is the desktop
using HFILE = intptr_t;  // file handle of the personality
using HINI = intptr_t;   // profile handle; -1 and -2 are the live pair
using HEV = uintptr_t;   // event semaphore
using HMTX = uintptr_t;  // mutex semaphore
using HQUEUE = uintptr_t;
using TID = ULONG;
using PID = ULONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HINI HINI_USERPROFILE = -1;
constexpr HINI HINI_SYSTEMPROFILE = -2;
constexpr HINI NULLHANDLE_INI = 0;
constexpr HWND HWND_DESKTOP = 1;

// Control-program return codes used by the program.
constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_FUNCTION = 1;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_DRIVE = 15;
constexpr APIRET ERROR_NO_MORE_FILES = 18;
constexpr APIRET ERROR_NOT_READY = 21;
constexpr APIRET ERROR_SHARING_VIOLATION = 32;
constexpr APIRET ERROR_HANDLE_EOF = 38;
constexpr APIRET ERROR_FILE_EXISTS = 80;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_OPEN_FAILED = 110;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_INSUFFICIENT_BUFFER = 122;
constexpr APIRET ERROR_INVALID_NAME = 123;
constexpr APIRET ERROR_CHILD_NOT_COMPLETE = 129;
constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
constexpr APIRET ERROR_DIR_NOT_EMPTY = 145;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_EAS_DIDNT_FIT = 275;
constexpr APIRET ERROR_EA_LIST_INCONSISTENT = 255;
constexpr APIRET ERROR_SEM_TIMEOUT = 121;
constexpr APIRET ERROR_TIMEOUT = 640;
constexpr APIRET ERROR_ALREADY_POSTED = 299;
constexpr APIRET ERROR_ALREADY_RESET = 300;
constexpr APIRET ERROR_SEM_BUSY = 301;
constexpr APIRET ERROR_TOO_MANY_POSTS = 298;
constexpr APIRET ERROR_NOT_OWNER = 288;
constexpr APIRET ERROR_INVALID_HANDLE_SEM = 6;

constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

constexpr ULONG CCHMAXPATH = 260;
