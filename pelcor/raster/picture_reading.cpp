#include "raster/picture_reading.h"

#include <cstring>
#include <string>
#include <utility>

#include "link/last_error.h"
#include "raster/decoded_row.h"
#include "raster/row_packer.h"

namespace pelcor::raster {

namespace {

// Takes the pixels of a decoder whose rows come out of order straight into
// the dots of the picture.
class DotSink final : public PixelSink {
 public:
  explicit DotSink(Picture& picture) : picture_(picture) {}

  void Put(int y, int firstX, int step, const std::uint8_t* bgra, int count) override {
    if (y < 0 || y >= picture_.Height() || firstX < 0 || step < 1 || count < 1) return;
    if (firstX == 0 && step == 1 && count == picture_.Width()) {
      PackDarkRow(bgra, count, picture_.Row(y));  // a whole row: the fast packer
      return;
    }
    std::uint8_t* row = picture_.Row(y);
    for (int i = 0; i < count; ++i) {
      const long long x = firstX + static_cast<long long>(i) * step;
      if (x >= picture_.Width()) return;
      const std::uint8_t* p = bgra + static_cast<std::size_t>(i) * 4;
      const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
      std::uint8_t& byte = row[x / 8];
      byte = static_cast<std::uint8_t>(IsDarkPixel(Colour{p[0], p[1], p[2], p[3]}) ? (byte | bit) : (byte & ~bit));
    }
  }

  void Fill(int y, Colour colour) override {
    if (y < 0 || y >= picture_.Height()) return;
    std::uint8_t* row = picture_.Row(y);
    std::memset(row, IsDarkPixel(colour) ? 0xFF : 0x00, picture_.BytesPerRow());
    const int rest = picture_.Width() % 8;  // the bits beyond the width stay 0
    if (rest != 0) row[picture_.BytesPerRow() - 1] &= static_cast<std::uint8_t>(0xFF00u >> rest);
  }

 private:
  Picture& picture_;
};

// No picture: this thread's ZqLastError says so.
LoadedPicture Undecodable(const char* path) {
  RecordFailure(0, std::string("decode ") + path + " failed: not a BMP, JPEG, PNG or GIF picture, or damaged");
  return {};
}

}  // namespace

std::optional<Picture> ReadPicture(RowDecoder& decoder) {
  const int width = decoder.Width();
  const int height = decoder.Height();
  if (width <= 0 || height <= 0 || width > kMaxPictureWidth) return std::nullopt;

  Picture picture(width, height);
  if (!decoder.DecodesIntoSink()) {
    DecodedRow row(width);
    const auto pack = decoder.BytesPerPixel() == 3 ? &PackDarkRgbRow : &PackDarkRow;
    for (int y = 0; y < height; ++y) {
      if (!decoder.NextRow(row.Data())) return std::nullopt;
      pack(row.Data(), width, picture.Row(y));
    }
  } else {
    DotSink sink(picture);
    if (!decoder.DecodeAll(sink)) return std::nullopt;
  }
  const std::optional<Colour>& background = decoder.Background();
  picture.SetOutsideDark(background ? IsDarkPixel(*background) : picture.IsDark(0, height - 1));
  return picture;
}

LoadedPicture LoadPictureWith(const char* path, PictureFormat hint, const DecoderOpener& open,
                              const FormatDetector& detect, const SizeCheck& admit) {
  // A failed attempt leaves nothing behind: each one starts from a fresh
  // decoder and a fresh picture.
  const auto attempt = [&](PictureFormat format) -> std::optional<LoadedPicture> {
    std::unique_ptr<RowDecoder> decoder = open(path, format);
    if (!decoder) return std::nullopt;
    if (admit && !admit(decoder->Width(), decoder->Height())) return LoadedPicture{Picture(), true};
    std::optional<Picture> picture = ReadPicture(*decoder);
    if (!picture) return std::nullopt;
    return LoadedPicture{std::move(*picture), false};
  };
  if (std::optional<LoadedPicture> loaded = attempt(hint)) return std::move(*loaded);
  if (hint == PictureFormat::Detect) return Undecodable(path);  // already tried
  // Only a file named for another format gets a second decode: one that
  // failed as what it is would only fail again, at the same cost.
  const PictureFormat found = detect(path);
  if (found == PictureFormat::Detect || found == hint) return Undecodable(path);
  if (std::optional<LoadedPicture> loaded = attempt(found)) return std::move(*loaded);
  return Undecodable(path);
}

}  // namespace pelcor::raster
