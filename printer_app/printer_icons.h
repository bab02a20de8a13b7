#pragma once

// The program's printer icon as PNG files in memory, small (48 pixels),
// medium (128) and large (512): PAPPL's printer-icons and the web
// interface's pictures. Drawn at build time by icons/draw_printer_icons.cpp.
#include <cstddef>

namespace pelcor::app {

struct PrinterIcon {
  const unsigned char* png;
  std::size_t size;
  int pixels;  // width and height
};
extern const PrinterIcon kPrinterIcons[3];

}  // namespace pelcor::app
