// Where printed pages go. The spl calls (platform/spl/spl.h) keep the job's
// state (document, page, current position) and hand pages and text to a
// print backend: the presenter registers one that prints on the user's
// printers; tests install the recording printer, which keeps every job in
// memory with fixed metrics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os2def.h"

// What DevOpenDC was asked to open.
struct PlatPrintTarget {
  std::string queue;     // logical address
  std::string driver;
  std::string device;    // device name of the driver data ("" without)
  std::string dataType;  // "PM_Q_STD"
};

// Page and default character box in pels.
struct PlatPrintMetrics {
  LONG cxPage = 0;
  LONG cyPage = 0;
  LONG cxChar = 0;
  LONG cyChar = 0;
};

// One open device. Calls come from the thread that prints, one at a time.
class PlatPrintDevice {
 public:
  virtual ~PlatPrintDevice() = default;
  virtual bool Metrics(PlatPrintMetrics* metrics) = 0;
  virtual bool CharBox(LONG* cx, LONG* cy) = 0;
  // Start of each character of text drawn from x, and its end: text.size() + 1 values.
  virtual bool CharPositions(const std::string& text, LONG x, std::vector<LONG>* xs) = 0;
  virtual bool StartDoc(const std::string& name) = 0;
  virtual bool NewPage() = 0;
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
  // Text whose baseline starts at (x, y), origin bottom-left of the page.
  virtual bool DrawText(LONG x, LONG y, const std::string& text) = 0;
};

class PlatPrintBackend {
 public:
  virtual ~PlatPrintBackend() = default;
  // The device for a job, nullptr when no printer takes it.
  virtual std::unique_ptr<PlatPrintDevice> Open(const PlatPrintTarget& target) = 0;
};

// Installs the backend for jobs opened from now on (nullptr: no printer).
// Open jobs keep the device they have.
void PlatSplSetBackend(std::shared_ptr<PlatPrintBackend> backend);
std::shared_ptr<PlatPrintBackend> PlatSplQueryBackend();

// ---------------------------------------------------------------------------
// The recording printer.
struct PlatRecordedLine {
  LONG x = 0;
  LONG y = 0;
  std::string text;
};
struct PlatRecordedPage {
  std::vector<PlatRecordedLine> lines;
};
struct PlatRecordedJob {
  PlatPrintTarget target;
  std::string docName;
  std::vector<PlatRecordedPage> pages;  // a started document has at least one
  bool started = false;
  bool ended = false;
  bool aborted = false;
  bool closed = false;  // its device context was closed
};

// Faults the recorder can be told to give; a count n > 0 makes the n-th
// call of that kind (from installation on) fail, 0 never.
struct PlatRecorderOptions {
  // 80 columns of 10 pels, 60 lines of 20 pels.
  PlatPrintMetrics metrics{800, 1200, 10, 20};
  bool noPrinter = false;     // every open fails
  bool failMetrics = false;   // the page size cannot be taken
  bool failCharBox = false;   // the character box cannot be taken
  ULONG failStartDocAt = 0;   // the n-th StartDoc fails
  ULONG failPositionsAt = 0;  // the n-th CharPositions fails
  ULONG failDrawAt = 0;       // the n-th DrawText fails
};

// Installs a new recording printer as the backend (forgetting earlier jobs).
void PlatSplUseRecorder(const PlatRecorderOptions& options = PlatRecorderOptions());
// The jobs of the recording printer in place, in the order they were opened.
std::vector<PlatRecordedJob> PlatSplRecordedJobs();
// The text lines of every page of a job, in the order drawn.
std::vector<std::string> PlatSplJobTexts(const PlatRecordedJob& job);
