// Printing text lines on a host printer. Painting on a printer is allowed
// outside Qt's GUI thread, so each job runs on the thread that prints it.
#include "platform/qt/qtprint.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Turns print jobs into QPainter output on a QPrinter, either a host printer or a PDF file. A
// backend's Open hands out a device, which measures text in the printer's own pixels. StartDoc
// must succeed before DrawText will draw, because it starts the painter that NewPage, DrawText and
// EndDoc rely on. Measuring and drawing share one font and one character cell, so measured
// positions match the printed ones.
class QtPrintDevice : public PlatPrintDevice {
 public:
  explicit QtPrintDevice(const QPrinterInfo& info) : printer_(info, QPrinter::HighResolution) { Init(); }
  explicit QtPrintDevice(const std::string& pdfPath) : printer_(QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(QString::fromStdString(pdfPath));
    Init();
  }

 private:
  void Init() {
    // Fixed pitch keeps the columns of dumps and lists in line.
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setStyleHint(QFont::TypeWriter);
    font_.setPointSize(10);
  }

 public:

  // Sizes are pixels at the printer's resolution. It fails on an empty page or a cell without
  // width or height, and CharBox, CharPositions and DrawText then fail too.
  bool Metrics(PlatPrintMetrics* metrics) override {
    QRect page = printer_.pageLayout().paintRectPixels(printer_.resolution());
    if (page.isEmpty()) return false;
    // Given the printer, the metrics are for its resolution; without it they would be the screen's
    // and far too small.
    QFontMetrics fm(font_, &printer_);
    metrics->cxPage = page.width();
    metrics->cyPage = page.height();
    metrics->cxChar = fm.horizontalAdvance(QLatin1Char('M'));
    metrics->cyChar = fm.height();
    return metrics->cxChar > 0 && metrics->cyChar > 0;
  }

  bool CharBox(LONG* cx, LONG* cy) override {
    PlatPrintMetrics metrics;
    if (!Metrics(&metrics)) return false;
    *cx = metrics.cxChar;
    *cy = metrics.cyChar;
    return true;
  }

  // Characters stand on the grid of the fixed-pitch cell, so that the
  // positions a job measures are where the text is drawn.
  bool CharPositions(const std::string& text, LONG x, std::vector<LONG>* xs) override {
    LONG cx = 0, cy = 0;
    if (!CharBox(&cx, &cy)) return false;
    xs->clear();
    // One entry more than there are characters: the last is where the text ends. With x 100 and cx
    // 50, "abc" gives 100, 150, 200, 250.
    for (size_t i = 0; i <= text.size(); ++i) xs->push_back(x + static_cast<LONG>(i) * cx);
    return true;
  }

  bool StartDoc(const std::string& name) override {
    printer_.setDocName(name.empty() ? QStringLiteral("Veltrane") : QString::fromLatin1(name.c_str()));
    if (!painter_.begin(&printer_)) return false;
    painter_.setFont(font_);
    return true;
  }

  bool NewPage() override { return printer_.newPage(); }

  bool EndDoc() override { return painter_.end(); }

  void AbortDoc() override {
    // The abort comes before end(), which would otherwise finish the job normally. The painter may
    // be inactive if StartDoc failed.
    printer_.abort();
    if (painter_.isActive()) painter_.end();
  }

  bool DrawText(LONG x, LONG y, const std::string& text) override {
    if (!painter_.isActive()) return false;
    LONG cx = 0, cy = 0;
    if (!CharBox(&cx, &cy)) return false;
    // This is the height Metrics reports as cyPage, so y flips against the same page: height 6000
    // and y 100 put the baseline at 5900.
    QRect page = printer_.pageLayout().paintRectPixels(printer_.resolution());
    // The page's origin is its bottom left; the painter's its top left.
    int baseline = page.height() - y;
    // Drawing character by character forces the grid, whatever the font's own advances; skipped
    // spaces still take up a cell.
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] != ' ')
        painter_.drawText(QPoint(x + static_cast<int>(i) * cx, baseline), QString(QChar::fromLatin1(text[i])));
    return true;
  }

 private:
  QPrinter printer_;
  // Declared after printer_, so it is destroyed first, while the device it paints on still exists.
  QPainter painter_;
  QFont font_;
};

class QtPrintBackend : public PlatPrintBackend {
 public:
  std::unique_ptr<PlatPrintDevice> Open(const PlatPrintTarget& target) override {
    QPrinterInfo chosen;
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
      if (info.printerName().compare(QString::fromStdString(target.queue), Qt::CaseInsensitive) == 0) chosen = info;
    if (chosen.isNull()) chosen = QPrinterInfo::defaultPrinter();
    if (chosen.isNull()) return nullptr;
    return std::make_unique<QtPrintDevice>(chosen);
  }
};

class QtPdfBackend : public PlatPrintBackend {
 public:
  explicit QtPdfBackend(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<PlatPrintDevice> Open(const PlatPrintTarget&) override {
    return std::make_unique<QtPrintDevice>(path_);
  }

 private:
  std::string path_;
};

}  // namespace

std::shared_ptr<PlatPrintBackend> PlatQtPdfPrintBackend(const std::string& pdfPath) {
  return std::make_shared<QtPdfBackend>(pdfPath);
}

std::shared_ptr<PlatPrintBackend> PlatQtPrintBackend() { return std::make_shared<QtPrintBackend>(); }
