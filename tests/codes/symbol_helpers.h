#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profiles/printer_profile.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"
#include "virtual_printer/zbar_reader.h"

namespace pelcor::test {

// A printer that has every symbol of its own, and one that has none.
inline PrinterProfile ProfileWithEverySymbol() {
  PrinterProfile profile;
  profile.name = "every-symbol";
  profile.printableDots = 576;
  profile.barcodeSystems =
      std::vector<std::string>{"UPC-A", "UPC-E", "EAN13", "EAN8", "CODE39", "ITF", "CODABAR", "CODE93", "CODE128"};
  profile.nativeQr = Capability::kYes;
  profile.nativePdf417 = Capability::kYes;
  return profile;
}

inline PrinterProfile ProfileWithoutSymbols() {
  PrinterProfile profile;
  profile.name = "no-symbols";
  profile.printableDots = 576;
  profile.barcodeSystems = std::vector<std::string>{};
  profile.nativeQr = Capability::kNo;
  profile.nativePdf417 = Capability::kNo;
  return profile;
}

// The symbol's bytes centred on a page of the virtual printer, with paper
// after it.
inline vprinter::RenderResult RenderCentred(const std::vector<std::uint8_t>& symbol) {
  std::vector<std::uint8_t> bytes{0x1B, 0x61, 1};
  bytes.insert(bytes.end(), symbol.begin(), symbol.end());
  bytes.insert(bytes.end(), {0x1B, 0x64, 2});
  return vprinter::Render(bytes);
}

// What zbarimg reads on the page the bytes print.
inline std::vector<std::string> ScanPrinted(const std::vector<std::uint8_t>& symbol) {
  const vprinter::RenderResult result = RenderCentred(symbol);
  if (result.pages.size() != 1) return {"pages: " + std::to_string(result.pages.size())};
  TempWorkDir folder;
  const std::string path = (folder.Path() / "page.png").string();
  vprinter::WritePng(result.pages[0], path, 40);
  return vprinter::test::ScanWithZbar(path);
}

// Two pages of the same size with the same dots.
inline bool SameDots(const vprinter::Page& a, const vprinter::Page& b) {
  if (a.Width() != b.Width() || a.Length() != b.Length()) return false;
  for (int y = 0; y < a.Length(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Dot(x, y) != b.Dot(x, y)) return false;
    }
  }
  return true;
}

}  // namespace pelcor::test
