#include "picture_dots.h"

#include <algorithm>
#include <cstdint>

#include "raster/decoders/open_decoder.h"

namespace pelcor::test {

namespace {

constexpr int kClearlyDark = 40;
constexpr int kClearlyLight = 215;

Dot DotOf(const std::uint8_t* bgra) {
  const int grey = (bgra[2] * 299 + bgra[1] * 587 + bgra[0] * 114) / 1000;
  if (grey <= kClearlyDark) return Dot::kBlack;
  if (grey >= kClearlyLight) return Dot::kWhite;
  return Dot::kEither;
}

bool HasBlack(const std::vector<Dot>& row) { return std::find(row.begin(), row.end(), Dot::kBlack) != row.end(); }

}  // namespace

std::optional<ExpectedDots> ExpectedDotsOf(const std::filesystem::path& picture) {
  auto decoder = raster::OpenDecoder(picture.c_str(), raster::PictureFormat::Detect);
  if (!decoder) return std::nullopt;
  decoder->AskForFourByteRows();  // blue, green, red, alpha for every file
  ExpectedDots dots;
  dots.width = decoder->Width();
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(decoder->Width()) * 4);
  for (int y = 0; y < decoder->Height(); ++y) {
    if (!decoder->NextRow(bgra.data())) return std::nullopt;
    std::vector<Dot> row(static_cast<std::size_t>(decoder->Width()));
    for (std::size_t x = 0; x < row.size(); ++x) row[x] = DotOf(&bgra[x * 4]);
    dots.rows.push_back(std::move(row));
  }
  while (!dots.rows.empty() && !HasBlack(dots.rows.back())) dots.rows.pop_back();
  const auto firstInk = std::find_if(dots.rows.begin(), dots.rows.end(), HasBlack);
  dots.rows.erase(dots.rows.begin(), firstInk);
  return dots;
}

}  // namespace pelcor::test
