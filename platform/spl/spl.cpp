// Device contexts and presentation spaces of print jobs: handle tables, the
// document state of each job, and the text calls, on top of the print
// backend in place.
#include "platform/spl/spl.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winerror.h"
#include "platform/spl/splbackend.h"

namespace {

// Opens print jobs on the backend in place and lets callers measure and draw text through numeric
// handles. DevOpenDC asks the backend for a device and files it under a new handle; GpiCreatePS or
// GpiAssociate ties a presentation space to it, and the text calls go from that space to the
// device. Changes to the tables, the backend pointer, the associations and the current positions
// are made under gTableLock, while a job's own lock covers the calls on its device. This code does
// not hold both locks at once. Drawing and new pages need DEVESC_STARTDOC first.
struct DcState {
  std::mutex lock;  // one job's calls, when several threads share a handle
  PlatPrintTarget target;
  std::unique_ptr<PlatPrintDevice> device;
  bool inDoc = false;
  HPS hpsAssociated = 0;
};

// A space with hdc 0 is still valid: its position can be moved and read, but calls that need the
// device fail with PMERR_INV_HPS until GpiAssociate gives it one. The size and options are fixed
// at creation.
struct PsState {
  HDC hdc = 0;
  ULONG options = 0;
  SIZEL size;  // 0 x 0: the device's page
  POINTL current;
};

std::mutex gTableLock;
std::shared_ptr<PlatPrintBackend> gBackend;
std::map<HDC, std::shared_ptr<DcState>> gDcs;
std::map<HPS, std::shared_ptr<PsState>> gPss;
// Handles of their own ranges so that a device context is never taken for
// a presentation space or a window.
HDC gNextHdc = 0x5D000001;
HPS gNextHps = 0x5E000001;

std::shared_ptr<DcState> FindDc(HDC hdc) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gDcs.find(hdc);
  return it == gDcs.end() ? nullptr : it->second;
}

std::shared_ptr<PsState> FindPs(HPS hps) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gPss.find(hps);
  return it == gPss.end() ? nullptr : it->second;
}

// FALSE has the value of GPI_ERROR, 0, so the Gpi calls that return a number can use this too.
// DevEscape cannot: its error is -1, and 0 there means an unknown escape code.
BOOL Fail(ULONG code) {
  PlatSetPMError(code);
  return FALSE;
}

std::string FieldText(PCSZ psz) { return psz ? std::string(psz) : std::string(); }

// A document the program starts without a name is queued under the
// program's title (string 1 of its resources), so that the user can tell
// its jobs apart in the host's queue; without that string it stays unnamed.
std::string JobName(std::string name) {
  if (!name.empty()) return name;
  CHAR title[256] = {};
  LONG length = WinLoadString(0, RES_PROGRAM, 1, sizeof title, title);
  return length > 0 ? std::string(title, static_cast<size_t>(length)) : std::string();
}

// The device context a presentation space draws on, or null (error set).
std::shared_ptr<DcState> DcOfPs(const std::shared_ptr<PsState>& ps) {
  if (!ps) {
    PlatSetPMError(PMERR_INV_HPS);
    return nullptr;
  }
  // A space that was released and one whose device context is no longer in the table end the same
  // way, with PMERR_INV_HPS rather than PMERR_INV_HDC.
  std::shared_ptr<DcState> dc = ps->hdc ? FindDc(ps->hdc) : nullptr;
  if (!dc) PlatSetPMError(PMERR_INV_HPS);
  return dc;
}

}  // namespace

// DevOpenDC works on its own copy of the shared pointer, so a backend replaced here stays alive
// until an Open already running on it returns.
void PlatSplSetBackend(std::shared_ptr<PlatPrintBackend> backend) {
  std::lock_guard<std::mutex> guard(gTableLock);
  gBackend = std::move(backend);
}

std::shared_ptr<PlatPrintBackend> PlatSplQueryBackend() {
  std::lock_guard<std::mutex> guard(gTableLock);
  return gBackend;
}

HDC DevOpenDC(HAB, LONG lType, PCSZ pszToken, LONG lCount, const DEVOPENSTRUC* pdopData, HDC) {
  // A null token counts as "*". At least four fields must be given because the code below reads
  // the first four of pdopData; with lCount 3 the call fails before touching them.
  if (lType != OD_QUEUED || pdopData == nullptr || lCount < 4 || (pszToken && std::strcmp(pszToken, "*") != 0)) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return 0;
  }
  PlatPrintTarget target;
  target.queue = FieldText(pdopData->pszLogAddress);
  target.driver = FieldText(pdopData->pszDriverName);
  if (pdopData->pdriv) {
    const DRIVDATA& driv = *pdopData->pdriv;
    // A device name that fills all 32 characters has no terminating zero, so the length is bounded
    // by the array's size.
    target.device.assign(driv.szDeviceName, strnlen(driv.szDeviceName, sizeof(driv.szDeviceName)));
  }
  target.dataType = FieldText(pdopData->pszDataType);
  if (target.queue.empty() || target.driver.empty()) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<PlatPrintBackend> backend = PlatSplQueryBackend();
  // The device is opened before the table lock is taken, so a slow printer does not hold up calls
  // that look up other handles. No backend and a backend that declines the job give the same
  // error.
  std::unique_ptr<PlatPrintDevice> device = backend ? backend->Open(target) : nullptr;
  if (!device) {
    PlatSetPMError(PMERR_SPL_NO_PRINTER);
    return 0;
  }
  auto dc = std::make_shared<DcState>();
  dc->target = target;
  dc->device = std::move(device);
  std::lock_guard<std::mutex> guard(gTableLock);
  // The counter only goes up, so the handle of a closed context is not handed out again for a
  // later job.
  HDC hdc = gNextHdc++;
  gDcs[hdc] = dc;
  PlatClearPMError();
  return hdc;
}

LONG DevCloseDC(HDC hdc) {
  std::shared_ptr<DcState> dc;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    auto it = gDcs.find(hdc);
    if (it == gDcs.end()) {
      PlatSetPMError(PMERR_INV_HDC);
      return DEV_ERROR;
    }
    dc = it->second;
    gDcs.erase(it);
    // Presentation spaces outlive the device context. They are set to unassociated here, so they
    // can still be destroyed or given another context.
    for (auto& [hps, ps] : gPss)
      if (ps->hdc == hdc) ps->hdc = 0;
  }
  std::lock_guard<std::mutex> guard(dc->lock);
  // A job left open still reaches the printer with what it has.
  if (dc->inDoc) dc->device->EndDoc();
  dc->inDoc = false;
  dc->device.reset();
  PlatClearPMError();
  return DEV_OK;
}

// Runs one document step under the job's lock. A successful STARTDOC sets inDoc, ENDDOC and
// ABORTDOC clear it, and NEWFRAME leaves it as it was, even when the device refuses the page.
LONG DevEscape(HDC hdc, LONG lCode, LONG lInCount, const BYTE* pbInData, LONG* plOutCount, BYTE*) {
  std::shared_ptr<DcState> dc = FindDc(hdc);
  if (!dc) {
    PlatSetPMError(PMERR_INV_HDC);
    return DEVESC_ERROR;
  }
  if (plOutCount) *plOutCount = 0;
  std::lock_guard<std::mutex> guard(dc->lock);
  bool ok = false;
  switch (lCode) {
    case DEVESC_STARTDOC: {
      if (dc->inDoc) {
        PlatSetPMError(PMERR_INVALID_PARAMETER);
        return DEVESC_ERROR;
      }
      std::string name;
      if (pbInData && lInCount > 0) {
        const char* text = reinterpret_cast<const char*>(pbInData);
        // The name ends at the first zero byte or after lInCount bytes, whichever comes first, so
        // the caller need not terminate it: "Report" with lInCount 6 is taken whole.
        name.assign(text, strnlen(text, static_cast<size_t>(lInCount)));
      }
      ok = dc->device->StartDoc(JobName(name));
      dc->inDoc = ok;
      break;
    }
    case DEVESC_NEWFRAME:
    case DEVESC_ENDDOC:
    case DEVESC_ABORTDOC:
      if (!dc->inDoc) {
        PlatSetPMError(PMERR_NOT_IN_DOC);
        return DEVESC_ERROR;
      }
      if (lCode == DEVESC_NEWFRAME) {
        ok = dc->device->NewPage();
      } else if (lCode == DEVESC_ENDDOC) {
        ok = dc->device->EndDoc();
        // The document counts as closed even when the device reports a failure. A second ENDDOC
        // then gives PMERR_NOT_IN_DOC, and a new STARTDOC is accepted.
        dc->inDoc = false;
      } else {
        dc->device->AbortDoc();
        dc->inDoc = false;
        ok = true;
      }
      break;
    default:
      return DEVESC_NOTIMPLEMENTED;
  }
  if (!ok) {
    PlatSetPMError(PMERR_DEVICE_FAILURE);
    return DEVESC_ERROR;
  }
  PlatClearPMError();
  return DEV_OK;
}

BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray) {
  std::shared_ptr<DcState> dc = FindDc(hdc);
  if (!dc) return Fail(PMERR_INV_HDC);
  // The items asked for must lie within 1 to 4. From item 3 a count of 2 ends at 3 + 2 - 1 = 4 and
  // passes; a count of 3 ends at 5 and is refused. A count of 0 needs no array.
  if (lStart < CAPS_WIDTH || lCount < 0 || lStart + lCount - 1 > CAPS_CHAR_HEIGHT || (lCount > 0 && !alArray))
    return Fail(PMERR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(dc->lock);
  PlatPrintMetrics metrics;
  if (!dc->device->Metrics(&metrics)) return Fail(PMERR_DEVICE_FAILURE);
  for (LONG i = 0; i < lCount; ++i) {
    switch (lStart + i) {
      case CAPS_WIDTH: alArray[i] = metrics.cxPage; break;
      case CAPS_HEIGHT: alArray[i] = metrics.cyPage; break;
      case CAPS_CHAR_WIDTH: alArray[i] = metrics.cxChar; break;
      default: alArray[i] = metrics.cyChar; break;
    }
  }
  PlatClearPMError();
  return TRUE;
}

HPS GpiCreatePS(HAB, HDC hdc, const SIZEL* psizlSize, ULONG flOptions) {
  // Only pel units are kept: text lines need nothing else.
  if ((flOptions & PU_PELS) == 0 || (psizlSize && (psizlSize->cx < 0 || psizlSize->cy < 0))) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return 0;
  }
  auto ps = std::make_shared<PsState>();
  ps->options = flOptions;
  if (psizlSize) ps->size = *psizlSize;
  std::lock_guard<std::mutex> guard(gTableLock);
  if (flOptions & GPIA_ASSOC) {
    auto it = gDcs.find(hdc);
    if (it == gDcs.end()) {
      PlatSetPMError(PMERR_INV_HDC);
      return 0;
    }
    if (it->second->hpsAssociated && gPss.count(it->second->hpsAssociated)) {
      PlatSetPMError(PMERR_INVALID_PARAMETER);
      return 0;
    }
    ps->hdc = hdc;
  }
  // The number is taken after the association checks, so a refused call leaves both tables and the
  // counter as they were.
  HPS hps = gNextHps++;
  gPss[hps] = ps;
  // The context was found above under the same lock, so this lookup cannot insert an empty entry.
  if (ps->hdc) gDcs[hdc]->hpsAssociated = hps;
  PlatClearPMError();
  return hps;
}

BOOL GpiDestroyPS(HPS hps) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gPss.find(hps);
  if (it == gPss.end()) return Fail(PMERR_INV_HPS);
  auto dc = gDcs.find(it->second->hdc);
  // The back reference is cleared only while it names this space. A space without a context has
  // hdc 0, which is not a key of gDcs.
  if (dc != gDcs.end() && dc->second->hpsAssociated == hps) dc->second->hpsAssociated = 0;
  gPss.erase(it);
  PlatClearPMError();
  return TRUE;
}

BOOL GpiAssociate(HPS hps, HDC hdc) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gPss.find(hps);
  if (it == gPss.end()) return Fail(PMERR_INV_HPS);
  PsState& ps = *it->second;
  if (hdc == 0) {
    auto dc = gDcs.find(ps.hdc);
    if (dc != gDcs.end() && dc->second->hpsAssociated == hps) dc->second->hpsAssociated = 0;
    ps.hdc = 0;
    PlatClearPMError();
    return TRUE;
  }
  auto dc = gDcs.find(hdc);
  if (dc == gDcs.end()) return Fail(PMERR_INV_HDC);
  // An association must be released with hdc 0 before a new one is made; even naming the same
  // context again is refused. Releasing a space that has none succeeds.
  if (ps.hdc != 0 || (dc->second->hpsAssociated && dc->second->hpsAssociated != hps))
    return Fail(PMERR_INVALID_PARAMETER);
  ps.hdc = hdc;
  dc->second->hpsAssociated = hps;
  PlatClearPMError();
  return TRUE;
}

ULONG GpiQueryPS(HPS hps, SIZEL* psizlSize) {
  std::shared_ptr<PsState> ps = FindPs(hps);
  if (!ps) return Fail(PMERR_INV_HPS);
  if (!psizlSize) return Fail(PMERR_INVALID_PARAMETER);
  // Both sides must be positive for the space's own size to count; 800 x 0 takes the whole page
  // size from the device, not just the missing side.
  if (ps->size.cx > 0 && ps->size.cy > 0) {
    *psizlSize = ps->size;
  } else {
    std::shared_ptr<DcState> dc = DcOfPs(ps);
    if (!dc) return GPI_ERROR;
    std::lock_guard<std::mutex> guard(dc->lock);
    PlatPrintMetrics metrics;
    if (!dc->device->Metrics(&metrics)) return Fail(PMERR_DEVICE_FAILURE);
    psizlSize->cx = metrics.cxPage;
    psizlSize->cy = metrics.cyPage;
  }
  PlatClearPMError();
  // GpiCreatePS refuses a space without PU_PELS, so the options are not 0 and a success cannot be
  // mistaken for GPI_ERROR.
  return ps->options;
}

BOOL GpiQueryCharBox(HPS hps, SIZEF* psizfxBox) {
  if (!psizfxBox) return Fail(PMERR_INVALID_PARAMETER);
  std::shared_ptr<DcState> dc = DcOfPs(FindPs(hps));
  if (!dc) return FALSE;
  std::lock_guard<std::mutex> guard(dc->lock);
  LONG cx = 0, cy = 0;
  if (!dc->device->CharBox(&cx, &cy)) return Fail(PMERR_DEVICE_FAILURE);
  // The whole pels go into the upper 16 bits: a box 10 pels wide is returned as 10 * 65536 =
  // 655360.
  psizfxBox->cx = MAKEFIXED(static_cast<SHORT>(cx), 0);
  psizfxBox->cy = MAKEFIXED(static_cast<SHORT>(cy), 0);
  PlatClearPMError();
  return TRUE;
}

// Needs neither a device context nor an open document. The point is stored as given, without a
// check against the page size.
BOOL GpiMove(HPS hps, const POINTL* pptlPoint) {
  std::shared_ptr<PsState> ps = FindPs(hps);
  if (!ps) return Fail(PMERR_INV_HPS);
  if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(gTableLock);
  ps->current = *pptlPoint;
  PlatClearPMError();
  return TRUE;
}

BOOL GpiQueryCurrentPosition(HPS hps, POINTL* pptlPoint) {
  std::shared_ptr<PsState> ps = FindPs(hps);
  if (!ps) return Fail(PMERR_INV_HPS);
  if (!pptlPoint) return Fail(PMERR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(gTableLock);
  *pptlPoint = ps->current;
  PlatClearPMError();
  return TRUE;
}

BOOL GpiQueryCharStringPosAt(HPS hps, const POINTL* pptlStart, ULONG, LONG lCount, PCSZ pchString,
                             const LONG* alAdx, POINTL* aptlPos) {
  if (!pptlStart || lCount < 0 || (lCount > 0 && !pchString) || alAdx || !aptlPos)
    return Fail(PMERR_INVALID_PARAMETER);
  std::shared_ptr<DcState> dc = DcOfPs(FindPs(hps));
  if (!dc) return FALSE;
  std::string text(pchString ? pchString : "", static_cast<size_t>(lCount));
  std::vector<LONG> xs;
  {
    std::lock_guard<std::mutex> guard(dc->lock);
    // The caller's array has room for lCount + 1 points, so any other number of positions is
    // treated as a device failure. Nothing is copied to aptlPos until this has passed.
    if (!dc->device->CharPositions(text, pptlStart->x, &xs) || xs.size() != text.size() + 1)
      return Fail(PMERR_DEVICE_FAILURE);
  }
  for (size_t i = 0; i < xs.size(); ++i) {
    aptlPos[i].x = xs[i];
    aptlPos[i].y = pptlStart->y;
  }
  PlatClearPMError();
  return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptlStart, LONG lCount, PCSZ pchString) {
  if (!pptlStart || lCount < 0 || (lCount > 0 && !pchString)) return Fail(PMERR_INVALID_PARAMETER);
  std::shared_ptr<PsState> ps = FindPs(hps);
  std::shared_ptr<DcState> dc = DcOfPs(ps);
  if (!dc) return GPI_ERROR;
  std::string text(pchString ? pchString : "", static_cast<size_t>(lCount));
  POINTL end = *pptlStart;
  {
    std::lock_guard<std::mutex> guard(dc->lock);
    if (!dc->inDoc) return Fail(PMERR_NOT_IN_DOC);
    if (!dc->device->DrawText(pptlStart->x, pptlStart->y, text)) return Fail(PMERR_DEVICE_FAILURE);
    std::vector<LONG> xs;
    // The text is already on the page here, so failing to measure it is not an error; the current
    // position then stays at the start point. With characters 10 pels wide, five of them drawn
    // from x 100 leave it at 150, and y does not change.
    if (dc->device->CharPositions(text, pptlStart->x, &xs) && !xs.empty()) end.x = xs.back();
  }
  std::lock_guard<std::mutex> guard(gTableLock);
  ps->current = end;
  PlatClearPMError();
  return GPI_OK;
}

// Because GpiCharStringAt moves the current position to the end of its text, repeated calls set
// strings one after another on the same line.
LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString) {
  POINTL start;
  if (!GpiQueryCurrentPosition(hps, &start)) return GPI_ERROR;
  return GpiCharStringAt(hps, &start, lCount, pchString);
}
