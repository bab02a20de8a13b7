/*
 * Checks a printed raster against the picture it came from, dot by dot. The picture is decoded
 * into rows of dots that must be black, must be white or may be either, and blank rows are trimmed
 * from its top and bottom. The comparison then skips the uncertain dots and returns a text of
 * differences, empty when the print matches.
 */
#include "picture_dots.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "raster/decoders/open_decoder.h"

namespace pelcor::test {

namespace {

constexpr int kClearlyDark = 40;
constexpr int kClearlyLight = 215;

// The weights add up to 1000, so grey stays within 0 to 255. Pure blue gives 29 and must print
// black, pure red gives 76 and may go either way, yellow gives 225 and must stay white. Alpha is
// ignored.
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
  // Rows with only light or uncertain dots count as blank here. If no row has black, the list is
  // already empty and nothing is erased.
  const auto firstInk = std::find_if(dots.rows.begin(), dots.rows.end(), HasBlack);
  dots.rows.erase(dots.rows.begin(), firstInk);
  return dots;
}

std::string DotDifferences(const ExpectedDots& expected, const PrintedStream& printed) {
  std::ostringstream out;
  if (!printed.error.empty()) return "unreadable stream: " + printed.error;
  // The width and row count must match before any dot is compared, because the loops below index
  // the printed rows by the expected sizes.
  if (printed.widthBytes * 8 != expected.width) {
    out << "printed " << printed.widthBytes * 8 << " dots wide, expected " << expected.width;
    return out.str();
  }
  if (printed.rows.size() != expected.rows.size()) {
    out << "printed " << printed.rows.size() << " rows, expected " << expected.rows.size();
    return out.str();
  }
  std::size_t compared = 0;
  std::size_t wrong = 0;
  for (std::size_t y = 0; y < expected.rows.size(); ++y) {
    for (std::size_t x = 0; x < expected.rows[y].size(); ++x) {
      if (expected.rows[y][x] == Dot::kEither) continue;
      ++compared;
      if (printed.rows[y][x] == (expected.rows[y][x] == Dot::kBlack)) continue;
      if (++wrong <= 5) out << "dot " << x << "," << y << " differs; ";
    }
  }
  if (wrong > 0) out << wrong << " dots differ";
  const std::size_t all = expected.rows.size() * static_cast<std::size_t>(expected.width);
  // Keeps a mostly grey picture from passing with little checked: of 20 dots, 19 certain ones are
  // too few. A picture with no black at all also ends here, as 0 of 0.
  if (compared <= all * 95 / 100) out << "only " << compared << " of " << all << " dots were certain";
  return out.str();
}

}  // namespace pelcor::test
