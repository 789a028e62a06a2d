// Printing: device contexts and presentation spaces for text printed line by
// line, as a print job of the spooler.
//
// A job is opened on a queued device context (DevOpenDC with the queue, the
// driver, the driver data and the data type "PM_Q_STD"), a presentation space
// in pels is created on it, DevEscape starts the document, lines are drawn
// with GpiCharStringAt at positions measured by GpiQueryCharStringPosAt,
// DevEscape starts new pages and ends the document, and the presentation
// space and device context are destroyed. Coordinates have their origin at
// the bottom left of the page; a text position is the left end of the
// character baseline.
//
// Where the pages go depends on the print backend in place
// (platform/spl/splbackend.h): the user's printers through the presenter,
// or the recording printer of the tests. Without a backend there is no
// printer and DevOpenDC fails.
//
// Every call may be made from any thread; a job's handles belong to the
// thread that opened them only by convention. Failing calls set the PM last
// error of the calling thread.
#pragma once

#include <cstdint>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

using HDC = uintptr_t;

struct SIZEL {
  LONG cx = 0;
  LONG cy = 0;
};

// Fixed-point number with 16 fraction bits.
using FIXED = LONG;
constexpr FIXED MAKEFIXED(SHORT whole, USHORT fraction) {
  return static_cast<FIXED>((static_cast<ULONG>(static_cast<USHORT>(whole)) << 16) | fraction);
}
constexpr SHORT FIXEDINT(FIXED fx) { return static_cast<SHORT>(static_cast<ULONG>(fx) >> 16); }
struct SIZEF {
  FIXED cx = 0;
  FIXED cy = 0;
};

// Driver data as the printer's entry gives it: a device name of up to 32
// characters and one byte of the driver's own data. cb counts the packed
// record (41 bytes), as stored in profiles.
struct DRIVDATA {
  LONG cb = 41;
  LONG lVersion = 0;
  CHAR szDeviceName[32] = {};
  CHAR abGeneralData[1] = {};
};

// The open fields of DevOpenDC, in order; lCount says how many are given.
struct DEVOPENSTRUC {
  PCSZ pszLogAddress = nullptr;  // the queue name
  PCSZ pszDriverName = nullptr;
  const DRIVDATA* pdriv = nullptr;
  PCSZ pszDataType = nullptr;    // "PM_Q_STD"
  PCSZ pszComment = nullptr;
  PCSZ pszQueueProcName = nullptr;
  PCSZ pszQueueProcParams = nullptr;
  PCSZ pszSpoolerParams = nullptr;
  PCSZ pszNetworkParams = nullptr;
};

// Device context types. Only queued printing is offered.
constexpr LONG OD_QUEUED = 2;
constexpr LONG OD_DIRECT = 5;
constexpr LONG OD_INFO = 6;
constexpr LONG OD_MEMORY = 8;

// Results of the Dev calls.
constexpr LONG DEV_ERROR = 0;
constexpr LONG DEV_OK = 1;
constexpr LONG DEVESC_ERROR = -1;
constexpr LONG DEVESC_NOTIMPLEMENTED = 0;

// Escape codes.
constexpr LONG DEVESC_STARTDOC = 1;  // in data: the document name (may be empty)
constexpr LONG DEVESC_ENDDOC = 2;
constexpr LONG DEVESC_NEWFRAME = 3;
constexpr LONG DEVESC_ABORTDOC = 4;

// DevQueryCaps items (pels).
constexpr LONG CAPS_WIDTH = 1;        // page width
constexpr LONG CAPS_HEIGHT = 2;       // page height
constexpr LONG CAPS_CHAR_WIDTH = 3;   // default character box width
constexpr LONG CAPS_CHAR_HEIGHT = 4;  // default character box height

// Opens a device context: lType OD_QUEUED with pszToken "*" and at least
// the first four open fields. 0 when no printer takes the job.
HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, const DEVOPENSTRUC* pdopData, HDC hdcComp);
// Closes the context; a document still open is ended first. DEV_OK or DEV_ERROR.
LONG DevCloseDC(HDC hdc);
// DEV_OK, DEVESC_ERROR, or DEVESC_NOTIMPLEMENTED for an unknown code.
LONG DevEscape(HDC hdc, LONG lCode, LONG lInCount, const BYTE* pbInData, LONG* plOutCount, BYTE* pbOutData);
// Fills alArray with lCount items from lStart (CAPS_*); FALSE on failure.
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray);

// Presentation space options.
constexpr ULONG PU_PELS = 0x0008;
constexpr ULONG GPIT_NORMAL = 0x0000;
constexpr ULONG GPIT_MICRO = 0x1000;
constexpr ULONG GPIA_NOASSOC = 0x0000;
constexpr ULONG GPIA_ASSOC = 0x4000;
constexpr ULONG GPIF_DEFAULT = 0x0000;

constexpr LONG GPI_ERROR = 0;
constexpr LONG GPI_OK = 1;

// Creates a presentation space in pels. A size of 0 x 0 takes the page of
// the device context. With GPIA_ASSOC it is associated with hdc at once.
HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL* psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
// Associates hps with hdc (0: releases the association).
BOOL GpiAssociate(HPS hps, HDC hdc);
// The page size into *psizlSize; returns the options, GPI_ERROR on failure.
ULONG GpiQueryPS(HPS hps, SIZEL* psizlSize);
// The character box of the device's default font, in pels as fixed-point numbers.
BOOL GpiQueryCharBox(HPS hps, SIZEF* psizfxBox);
BOOL GpiMove(HPS hps, const POINTL* pptlPoint);
BOOL GpiQueryCurrentPosition(HPS hps, POINTL* pptlPoint);

// Positions of the first lCount characters of pchString drawn from
// *pptlStart: aptlPos receives lCount + 1 points, the last one where a
// following character would start. alAdx (increments) is not supported and
// must be null. FALSE on failure.
BOOL GpiQueryCharStringPosAt(HPS hps, const POINTL* pptlStart, ULONG flOptions, LONG lCount, PCSZ pchString,
                             const LONG* alAdx, POINTL* aptlPos);
// Draws lCount characters from *pptlStart; the current position moves to
// their end. GPI_OK or GPI_ERROR.
LONG GpiCharStringAt(HPS hps, const POINTL* pptlStart, LONG lCount, PCSZ pchString);
// The same at the current position.
LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString);

// PM error codes of this area (the layer's own).
constexpr ULONG PMERR_INV_HDC = 0x2F01;          // not an open device context
constexpr ULONG PMERR_INV_HPS = 0x2F02;          // not a presentation space, or not associated
constexpr ULONG PMERR_NOT_IN_DOC = 0x2F03;       // drawing or a new page outside a document
constexpr ULONG PMERR_SPL_NO_PRINTER = 0x2F04;   // no printer takes the job
constexpr ULONG PMERR_DEVICE_FAILURE = 0x2F05;   // the printer refused a page or the text
