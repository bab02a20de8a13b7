/*
 * Feeds the receipt's bytes to a local emulator and reads the dots back from the page file it
 * wrote.
 */
#include "reference_page.h"

#include <cstdint>
#include <system_error>
#include <vector>

#include "emulated_printer.h"

namespace pelcor::test {

namespace fs = std::filesystem;

std::optional<ExpectedDots> ReferencePage(const fs::path& folder, const std::string& receipt) {
  std::optional<ExpectedDots> dots;
  {
    // The inner block destroys the emulator before its folder is removed below.
    vprinter::Emulator reference(PrinterConfig(folder, 0));
    reference.Receive(reinterpret_cast<const std::uint8_t*>(receipt.data()), receipt.size());
    reference.Finish();
    const std::vector<fs::path> pages = reference.PagesWritten();
    if (pages.size() == 1) dots = ExpectedDotsOf(pages.front());
  }
  // Taking an error code keeps a failed removal from throwing, so the dots are still returned.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return dots;
}

}  // namespace pelcor::test
