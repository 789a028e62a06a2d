// Printer entries of the live profile pair as the spooler keeps them: the
// default printer "PM_SPOOLER"/"PRINTER" ("NAME;") in the user profile and
// each printer's "PM_SPOOLER_PRINTER"/NAME ("port;drivers;queues;;") in the
// system profile, whole, without a device, or with fields missing.
#pragma once

#include <string>

namespace fixture {

// The text of a printer entry: "port;driver[.device];queue;;". An empty
// queue leaves out the third field and what follows ("port;driver;"), an
// empty driver the second as well ("port").
std::string PrinterEntryText(const std::string& port, const std::string& driver, const std::string& device,
                             const std::string& queue);

// Names the default printer ("NAME;"); an empty name removes the entry.
// FALSE when the profile write failed.
bool SetDefaultPrinter(const std::string& name);
// Writes the printer's entry text as given; an empty text removes it.
bool SetPrinterEntry(const std::string& name, const std::string& text);
// Both: the default printer and its entry.
bool SetPrinter(const std::string& name, const std::string& port, const std::string& driver,
                const std::string& device, const std::string& queue);

}  // namespace fixture
