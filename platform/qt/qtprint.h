// The print backend for users: jobs go to a printer of the host's print
// system (CUPS) through Qt Print Support.
#pragma once

#include <memory>
#include <string>

#include "platform/spl/splbackend.h"

// The queue the job names when the host has a printer of that name (in any
// letter case), else the host's default printer; no job when the host has
// no printer at all.
std::shared_ptr<PlatPrintBackend> PlatQtPrintBackend();
// Every job into the PDF file pdfPath instead (the same page and font as a
// printer), to see a print without a printer.
std::shared_ptr<PlatPrintBackend> PlatQtPdfPrintBackend(const std::string& pdfPath);
