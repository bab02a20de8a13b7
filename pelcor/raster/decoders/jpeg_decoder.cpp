// JPEG through libjpeg-turbo, one scanline at a time. Gray, YCbCr and RGB
// files come out of the library as blue, green, red, alpha directly; CMYK
// and YCCK files come out as CMYK and are turned into RGB here.

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

#include "raster/decoders/decoder_factories.h"

namespace pelcor::raster {
namespace {

// libjpeg's error manager with a way back: errors longjmp to the call that
// caused them instead of ending the process, and no message is printed.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}
void OnJpegMessage(j_common_ptr) {}

// Feeds libjpeg from a ByteSource. At the end of the data it hands over a
// made-up end-of-image marker (the library's own habit) and notes that the
// file was cut short: rows decoded after that are filler, not picture.
struct SourceFeed {
  jpeg_source_mgr manager;
  ByteSource* source;
  bool ranOut;
  JOCTET buffer[4096];
};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
  auto* feed = reinterpret_cast<SourceFeed*>(cinfo->src);
  std::size_t got = feed->source->Read(feed->buffer, sizeof feed->buffer);
  if (got == 0) {
    feed->ranOut = true;
    feed->buffer[0] = 0xFF;
    feed->buffer[1] = JPEG_EOI;
    got = 2;
  }
  feed->manager.next_input_byte = feed->buffer;
  feed->manager.bytes_in_buffer = got;
  return TRUE;
}
void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* feed = reinterpret_cast<SourceFeed*>(cinfo->src);
  while (count > 0) {
    if (feed->manager.bytes_in_buffer == 0) FillInput(cinfo);
    const auto step = std::min(static_cast<std::size_t>(count), feed->manager.bytes_in_buffer);
    feed->manager.next_input_byte += step;
    feed->manager.bytes_in_buffer -= step;
    count -= static_cast<long>(step);
    if (feed->ranOut) return;
  }
}
void TermSource(j_decompress_ptr) {}

// The calls into libjpeg, each guarded by a setjmp of its own. They hold no
// object with a destructor, since an error leaves them by longjmp.
bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorTrap* trap) {
  if (setjmp(trap->jump)) return false;
  return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}
bool Start(jpeg_decompress_struct* cinfo, ErrorTrap* trap) {
  if (setjmp(trap->jump)) return false;
  return jpeg_start_decompress(cinfo) != 0;
}
bool ReadScanline(jpeg_decompress_struct* cinfo, ErrorTrap* trap, JSAMPROW row) {
  if (setjmp(trap->jump)) return false;
  return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

class JpegDecoder final : public RowDecoder {
 public:
  explicit JpegDecoder(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {
    cinfo_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = OnJpegError;
    trap_.manager.output_message = OnJpegMessage;
  }
  ~JpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  bool Open() {
    if (!Create()) return false;
    feed_.manager.init_source = InitSource;
    feed_.manager.fill_input_buffer = FillInput;
    feed_.manager.skip_input_data = SkipInput;
    feed_.manager.resync_to_restart = jpeg_resync_to_restart;
    feed_.manager.term_source = TermSource;
    feed_.manager.bytes_in_buffer = 0;
    feed_.manager.next_input_byte = nullptr;
    feed_.source = source_.get();
    feed_.ranOut = false;
    cinfo_.src = &feed_.manager;
    if (!ReadHeader(&cinfo_, &trap_)) return false;
    if (!IsAcceptableSize(cinfo_.image_width, cinfo_.image_height)) return false;
    width_ = static_cast<int>(cinfo_.image_width);
    height_ = static_cast<int>(cinfo_.image_height);
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
    // Progressive files keep every coefficient in memory; hold libjpeg to
    // the same bound as the decoded picture.
    cinfo_.mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes);
    return true;
  }

  bool NextRow(std::uint8_t* bgra) override {
    if (failed_ || nextRow_ >= height_) return false;
    if (nextRow_ == 0) failed_ = !Start(&cinfo_, &trap_) || cinfo_.output_components != 4;
    if (!failed_) failed_ = !(cmyk_ ? ReadCmykRow(bgra) : ReadScanline(&cinfo_, &trap_, bgra));
    if (feed_.ranOut) failed_ = true;  // the file was cut short
    if (!failed_) ++nextRow_;
    return !failed_;
  }

 private:
  bool Create() {
    if (setjmp(trap_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    return true;
  }

  // Adobe writers store CMYK inverted (0 is full ink) and mark their files
  // with an Adobe segment; other writers store plain ink amounts.
  bool ReadCmykRow(std::uint8_t* bgra) {
    try {
      cmykRow_.resize(static_cast<std::size_t>(width_) * 4);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!ReadScanline(&cinfo_, &trap_, cmykRow_.data())) return false;
    const bool inverted = cinfo_.saw_Adobe_marker != 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      unsigned ink[4];
      for (int i = 0; i < 4; ++i) {
        const unsigned stored = cmykRow_[4 * x + i];
        ink[i] = inverted ? 255 - stored : stored;
      }
      const unsigned paperLeft = 255 - ink[3];
      auto channel = [&](unsigned inkAmount) {
        return static_cast<std::uint8_t>(((255 - inkAmount) * paperLeft + 127) / 255);
      };
      std::uint8_t* p = bgra + 4 * x;
      p[0] = channel(ink[2]);  // yellow takes blue away
      p[1] = channel(ink[1]);  // magenta takes green
      p[2] = channel(ink[0]);  // cyan takes red
      p[3] = 255;
    }
    return true;
  }

  std::unique_ptr<ByteSource> source_;
  jpeg_decompress_struct cinfo_{};
  ErrorTrap trap_{};
  SourceFeed feed_{};
  bool created_ = false;
  bool cmyk_ = false;
  bool failed_ = false;
  int nextRow_ = 0;
  std::vector<std::uint8_t> cmykRow_;
};

}  // namespace

std::unique_ptr<RowDecoder> OpenJpegDecoder(std::unique_ptr<ByteSource> source) {
  auto decoder = std::make_unique<JpegDecoder>(std::move(source));
  if (!decoder->Open()) return nullptr;
  return decoder;
}

}  // namespace pelcor::raster
