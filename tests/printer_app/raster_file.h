#pragma once

#include <filesystem>

#include "support/image_writers.h"

namespace pelcor::test {

// The raster documents IPP clients send: PWG raster in one-bit black or
// 8-bit grey, and Apple raster (URF) in 8-bit grey.
enum class RasterKind { kPwgBlack1, kPwgGrey8, kAppleGrey8 };

// Writes a one-page raster document of width x height dots at 203 dpi,
// each dot black or white as the filler's colour is dark or light.
bool WriteRasterFile(const std::filesystem::path& path, RasterKind kind, int width, int height,
                     const RowFiller& fill);

}  // namespace pelcor::test
