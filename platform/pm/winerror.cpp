/*
 * Keeps the latest error of each thread in two thread-local ids and turns an id into a message
 * block on request. PlatSetPMError packs severity and code into both ids. Reading or clearing the
 * error zeroes the first, while the second survives so that WinGetErrorInfo can still describe the
 * error. The text comes from a linear table search, and the block goes back through
 * WinFreeErrorInfo.
 */
#include "platform/pm/winerror.h"

#include <cstdlib>
#include <cstring>

namespace {
thread_local ERRORID tlsLastError = 0;
thread_local ERRORID tlsInfoError = 0;  // kept for WinGetErrorInfo after the id was read

struct ErrorText {
  ULONG code;
  const char* text;
};
const ErrorText kTexts[] = {
    {PMERR_INVALID_HWND, "An invalid window handle was specified."},
    {PMERR_INVALID_HMQ, "An invalid message queue handle was specified."},
    {PMERR_PARAMETER_OUT_OF_RANGE, "The value of a parameter was not within the defined valid range."},
    {PMERR_INVALID_PARAMETER, "A parameter to the function contained invalid data."},
    {PMERR_RESOURCE_NOT_FOUND, "The specified resource identity could not be found."},
    {PMERR_MEMORY_ALLOCATION_ERR, "A memory allocation call failed."},
    {PMERR_QUEUE_WRITE_FAILED, "The message queue is full; the message was not posted."},
    {PMERR_API_NOT_EXECUTED, "The function was not carried out."},
    {PMERR_INI_OPEN_FAILED, "The INI file could not be opened."},
    {PMERR_INI_FILE_CORRUPT, "The INI file is corrupt."},
    {PMERR_INI_WRITE_FAILED, "The INI file could not be written."},
    {PMERR_NOT_IN_IDX, "The application name or key name was not found."},
    {PMERR_INI_READ_FAILED, "The INI file could not be read."},
    {PMERR_INI_BUFFER_TOO_SMALL, "The buffer is too small for the INI data."},
    {PMERR_INVALID_PROFILE_HANDLE, "An invalid profile handle was specified."},
    {PMERR_INVALID_INI_FILE_HANDLE, "An invalid INI file handle was specified."},
    {PMERR_INVALID_INI_PARAMETER, "A parameter of the INI function was not valid."},
    {PMERR_WPDSERVER_NOT_STARTED, "The Workplace Shell server is not started."},
    {PMERR_OBJECT_NOT_FOUND, "The object was not found."},
};
}  // namespace

ERRORID WinGetLastError(HAB) {
  ERRORID id = tlsLastError;
  tlsLastError = 0;
  return id;
}

void PlatSetPMError(ULONG code, ULONG severity) {
  // The severity goes in the upper 16 bits: severity 0x0008 with code 0x1001 gives 0x00081001.
  tlsLastError = MAKEERRORID(severity, code);
  tlsInfoError = tlsLastError;
}

void PlatClearPMError() { tlsLastError = 0; }

const char* PlatPMErrorText(ULONG code) {
  for (const ErrorText& t : kTexts)
    if (t.code == code) return t.text;
  // An unlisted code yields an empty string, not null, so WinGetErrorInfo can call strlen on the
  // result.
  return "";
}

ERRINFO* WinGetErrorInfo(HAB) {
  ERRORID id = tlsLastError != 0 ? tlsLastError : tlsInfoError;
  if (id == 0) return nullptr;
  const char* text = PlatPMErrorText(ERRORIDERROR(id));
  size_t len = std::strlen(text);
  // Fixed part, one offset, the text.
  size_t bytes = sizeof(ERRINFO) + sizeof(ULONG) + len + 1;
  auto* block = static_cast<char*>(std::calloc(1, bytes));
  if (block == nullptr) return nullptr;
  // cbFixedErrInfo keeps the value of its default initializer, sizeof(ERRINFO).
  ERRINFO info;
  info.idError = id;
  info.cDetailLevel = 1;
  info.offaoffszMsg = sizeof(ERRINFO);
  info.offBinaryData = static_cast<ULONG>(bytes);
  std::memcpy(block, &info, sizeof info);
  // Offsets count from the block start. With 4-byte fields the offset array is at 20 and the text
  // at 24.
  ULONG textOffset = static_cast<ULONG>(sizeof(ERRINFO) + sizeof(ULONG));
  std::memcpy(block + sizeof(ERRINFO), &textOffset, sizeof textOffset);
  std::memcpy(block + textOffset, text, len + 1);
  return reinterpret_cast<ERRINFO*>(block);
}

BOOL WinFreeErrorInfo(ERRINFO* perrinfo) {
  if (perrinfo == nullptr) return FALSE;
  // Matches the calloc in WinGetErrorInfo; the whole block is one allocation.
  std::free(perrinfo);
  return TRUE;
}
