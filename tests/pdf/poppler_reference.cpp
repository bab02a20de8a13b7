/*
 * Gives tests a second opinion on how a PDF page looks by running the pdftoppm program and reading
 * the grey image it writes. The levels can then be turned into one dark flag per pixel, and the
 * flags into packed rows without the white margin above and below. The drawing step gives no value
 * when the program fails or its image cannot be read as expected; the two later steps work on
 * memory alone.
 */
#include "pdf/poppler_reference.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace pelcor::test {

std::optional<GreyPage> PdftoppmGrey(const std::filesystem::path& pdf, int pageNumber, int width) {
  // The page number in the name keeps the images of different pages apart in the PDF's own folder.
  const std::filesystem::path stem = pdf.parent_path() / ("reference-" + std::to_string(pageNumber));
  // The crop box, as the library draws; anti-aliasing is pdftoppm's default.
  const std::string command = "pdftoppm -q -cropbox -gray -scale-dimension-before-rotation -singlefile -f " + std::to_string(pageNumber) + " -l " +
                              std::to_string(pageNumber) + " -scale-to-x " + std::to_string(width) +
                              " -scale-to-y -1 '" + pdf.string() + "' '" + stem.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream file(stem.string() + ".pgm", std::ios::binary);
  std::string magic;
  int maxLevel = 0;
  GreyPage page;
  file >> magic >> page.width >> page.height >> maxLevel;
  file.get();  // the one white space before the pixels
  // Only binary grey with a top level of 255 is taken, since the read below counts one byte per
  // pixel.
  if (!file || magic != "P5" || maxLevel != 255 || page.width <= 0 || page.height <= 0) return std::nullopt;
  page.levels.resize(static_cast<std::size_t>(page.width) * page.height);
  file.read(reinterpret_cast<char*>(page.levels.data()), static_cast<std::streamsize>(page.levels.size()));
  // A file with fewer pixels than its header promises fails the read and is dropped.
  if (!file) return std::nullopt;
  return page;
}

std::vector<std::uint8_t> Thresholded(const GreyPage& page, int threshold) {
  std::vector<std::uint8_t> dark(page.levels.size());
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = page.levels[i] < threshold ? 1 : 0;
  return dark;
}

PackedDots PackTrimmed(const std::vector<std::uint8_t>& dark, int width, int height) {
  const auto rowHasInk = [&](int y) {
    for (int x = 0; x < width; ++x) {
      if (dark[static_cast<std::size_t>(y) * width + x] != 0) return true;
    }
    return false;
  };
  // On an all-white page top runs to height, bottom stays there too, and the result has height 0
  // and no bits.
  int top = 0;
  while (top < height && !rowHasInk(top)) ++top;
  int bottom = height;
  while (bottom > top && !rowHasInk(bottom - 1)) --bottom;
  PackedDots dots;
  dots.width = width;
  dots.height = bottom - top;
  const int bytesPerRow = (width + 7) / 8;
  dots.bits.assign(static_cast<std::size_t>(dots.height) * bytesPerRow, 0);
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      if (dark[static_cast<std::size_t>(y) * width + x] == 0) continue;
      // With width 10 a row takes 2 bytes, and x = 9 sets mask 0x40 in the second.
      dots.bits[static_cast<std::size_t>(y - top) * bytesPerRow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return dots;
}

}  // namespace pelcor::test
