// Printer entries of the live profile pair, written through the profile
// interface.
#include "tests/support/printerbuilder.h"

#include "platform/prf/prf.h"

namespace fixture {

// Port "P", driver "D", device "V" and queue "Q" give "P;D.V;Q;;", and without the device
// "P;D;Q;;". An empty driver returns at once, so device and queue are then ignored.
std::string PrinterEntryText(const std::string& port, const std::string& driver, const std::string& device,
                             const std::string& queue) {
  if (driver.empty()) return port;
  std::string text = port + ";" + driver + (device.empty() ? "" : "." + device) + ";";
  if (!queue.empty()) text += queue + ";;";
  return text;
}

bool SetDefaultPrinter(const std::string& name) {
  if (name.empty()) {
    // Null data removes the key. The result is not looked at, so removing an entry that is not
    // there still counts as success.
    PrfWriteProfileData(HINI_USERPROFILE, "PM_SPOOLER", "PRINTER", nullptr, 0);
    return true;
  }
  return PrfWriteProfileString(HINI_USERPROFILE, "PM_SPOOLER", "PRINTER", (name + ";").c_str());
}

bool SetPrinterEntry(const std::string& name, const std::string& text) {
  if (text.empty()) {
    PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_SPOOLER_PRINTER", name.c_str(), nullptr, 0);
    return true;
  }
  return PrfWriteProfileString(HINI_SYSTEMPROFILE, "PM_SPOOLER_PRINTER", name.c_str(), text.c_str());
}

// With port and driver both empty the text is empty too, so the printer's entry is removed while
// the default still names it.
bool SetPrinter(const std::string& name, const std::string& port, const std::string& driver,
                const std::string& device, const std::string& queue) {
  return SetDefaultPrinter(name) && SetPrinterEntry(name, PrinterEntryText(port, driver, device, queue));
}

}  // namespace fixture
