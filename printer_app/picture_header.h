#pragma once

#include <cstdint>
#include <optional>

namespace pelcor::app {

// What a picture file's header declares, read without decoding anything
// (picture_filter.cpp). Only the numbers are taken; nothing here says the
// file is a good picture.
struct DeclaredSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The size in pixels that a PNG, JPEG, GIF or BMP header claims; empty
// for other files and for headers cut short.
std::optional<DeclaredSize> ReadDeclaredSize(const char* path);

// The resolution in pixels per inch that a PNG (pHYs) or JPEG (JFIF)
// file records; 0 when it records none, none in a known unit, or
// different ones across and down.
int ReadDeclaredResolution(const char* path);

}  // namespace pelcor::app
