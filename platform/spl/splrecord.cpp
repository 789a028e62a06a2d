// The recording printer: fixed metrics, every job kept in memory, and
// faults on request, so that printing is tested without a printer.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spl/splbackend.h"

namespace {

// Stands in for a printer by writing down what each job does. PlatSplUseRecorder installs a
// Recorder as the backend; its Open adds a job and returns a RecorderDevice that writes into that
// job by index. Devices share the recorder's lock, options and call counters, and
// PlatSplRecordedJobs copies the jobs out for inspection.
class Recorder;

class RecorderDevice : public PlatPrintDevice {
 public:
  RecorderDevice(std::shared_ptr<Recorder> recorder, size_t job) : recorder_(std::move(recorder)), job_(job) {}
  ~RecorderDevice() override;
  bool Metrics(PlatPrintMetrics* metrics) override;
  bool CharBox(LONG* cx, LONG* cy) override;
  bool CharPositions(const std::string& text, LONG x, std::vector<LONG>* xs) override;
  bool StartDoc(const std::string& name) override;
  bool NewPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
  bool DrawText(LONG x, LONG y, const std::string& text) override;

 private:
  // The device shares ownership, so a job opened before another recorder is installed can still
  // write to its own one.
  std::shared_ptr<Recorder> recorder_;
  // An index stays good when jobs_ grows and moves its elements; a pointer or reference to the job
  // would not.
  size_t job_;
};

// Open calls shared_from_this, so a Recorder must be owned by a shared_ptr, as PlatSplUseRecorder
// arranges.
class Recorder : public PlatPrintBackend, public std::enable_shared_from_this<Recorder> {
 public:
  explicit Recorder(const PlatRecorderOptions& options) : options_(options) {}

  std::unique_ptr<PlatPrintDevice> Open(const PlatPrintTarget& target) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A refused open leaves no job in the list.
    if (options_.noPrinter) return nullptr;
    PlatRecordedJob job;
    job.target = target;
    jobs_.push_back(job);
    return std::make_unique<RecorderDevice>(shared_from_this(), jobs_.size() - 1);
  }

  std::vector<PlatRecordedJob> Jobs() {
    std::lock_guard<std::mutex> guard(lock_);
    return jobs_;
  }

  std::mutex lock_;
  PlatRecorderOptions options_;
  std::vector<PlatRecordedJob> jobs_;
  // These counters run over the jobs of one recorder together and include the calls made to fail.
  ULONG startDocCalls_ = 0;
  ULONG positionCalls_ = 0;
  ULONG drawCalls_ = 0;
};

// DevCloseDC destroys the device, which is what marks the job as closed.
RecorderDevice::~RecorderDevice() {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  recorder_->jobs_[job_].closed = true;
}

bool RecorderDevice::Metrics(PlatPrintMetrics* metrics) {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  if (recorder_->options_.failMetrics) return false;
  *metrics = recorder_->options_.metrics;
  return true;
}

bool RecorderDevice::CharBox(LONG* cx, LONG* cy) {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  if (recorder_->options_.failCharBox) return false;
  *cx = recorder_->options_.metrics.cxChar;
  *cy = recorder_->options_.metrics.cyChar;
  return true;
}

bool RecorderDevice::CharPositions(const std::string& text, LONG x, std::vector<LONG>* xs) {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  // The count starts at 1, so a setting of 0 does not match; with 2 the second call fails and the
  // third works again. GpiCharStringAt measures after drawing, so its calls count here too.
  if (++recorder_->positionCalls_ == recorder_->options_.failPositionsAt) return false;
  xs->clear();
  // The loop runs one step past the text to give its end: "abc" from x 100 with 10 pels a
  // character gives 100, 110, 120, 130.
  for (size_t i = 0; i <= text.size(); ++i)
    xs->push_back(x + static_cast<LONG>(i) * recorder_->options_.metrics.cxChar);
  return true;
}

bool RecorderDevice::StartDoc(const std::string& name) {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  if (++recorder_->startDocCalls_ == recorder_->options_.failStartDocAt) return false;
  PlatRecordedJob& job = recorder_->jobs_[job_];
  job.docName = name;
  job.started = true;
  job.pages.emplace_back();
  return true;
}

bool RecorderDevice::NewPage() {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  recorder_->jobs_[job_].pages.emplace_back();
  return true;
}

bool RecorderDevice::EndDoc() {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  recorder_->jobs_[job_].ended = true;
  return true;
}

void RecorderDevice::AbortDoc() {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  recorder_->jobs_[job_].aborted = true;
}

bool RecorderDevice::DrawText(LONG x, LONG y, const std::string& text) {
  std::lock_guard<std::mutex> guard(recorder_->lock_);
  if (++recorder_->drawCalls_ == recorder_->options_.failDrawAt) return false;
  PlatRecordedJob& job = recorder_->jobs_[job_];
  // A direct user of the device may draw without StartDoc; the line then gets a page of its own.
  if (job.pages.empty()) job.pages.emplace_back();
  job.pages.back().lines.push_back(PlatRecordedLine{x, y, text});
  return true;
}

std::mutex gRecorderLock;
std::shared_ptr<Recorder> gRecorder;

}  // namespace

void PlatSplUseRecorder(const PlatRecorderOptions& options) {
  auto recorder = std::make_shared<Recorder>(options);
  {
    std::lock_guard<std::mutex> guard(gRecorderLock);
    // Replacing the backend by other means leaves gRecorder in place, so the jobs recorded so far
    // can still be read.
    gRecorder = recorder;
  }
  PlatSplSetBackend(recorder);
}

std::vector<PlatRecordedJob> PlatSplRecordedJobs() {
  std::shared_ptr<Recorder> recorder;
  {
    std::lock_guard<std::mutex> guard(gRecorderLock);
    recorder = gRecorder;
  }
  return recorder ? recorder->Jobs() : std::vector<PlatRecordedJob>();
}

std::vector<std::string> PlatSplJobTexts(const PlatRecordedJob& job) {
  std::vector<std::string> texts;
  for (const PlatRecordedPage& page : job.pages)
    for (const PlatRecordedLine& line : page.lines) texts.push_back(line.text);
  return texts;
}
