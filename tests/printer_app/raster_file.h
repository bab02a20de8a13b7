#pragma once

#include <filesystem>
#include <optional>

#include "support/image_writers.h"

namespace pelcor::test {

// The raster documents IPP clients send: PWG raster in one-bit black, grey
// or sRGB (8 or 16 bits a colour), and Apple raster (URF) in grey or sRGB.
enum class RasterKind { kPwgBlack1, kPwgGrey8, kPwgSrgb8, kPwgGrey16, kAppleGrey8, kAppleSrgb8 };

// Writes a one-page raster document of width x height dots at 203 dpi,
// each dot black or white as the filler's colour is dark or light. With
// rowsWritten, the header still claims `height` rows but only that many
// follow: a document that lies about its size.
bool WriteRasterFile(const std::filesystem::path& path, RasterKind kind, int width, int height,
                     const RowFiller& fill, std::optional<int> rowsWritten = std::nullopt);

}  // namespace pelcor::test
