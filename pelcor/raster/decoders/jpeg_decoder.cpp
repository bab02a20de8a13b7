// JPEG through libjpeg-turbo, one scanline at a time. Gray, YCbCr and RGB
// files come out of the library as blue, green, red, alpha directly; CMYK
// and YCCK files come out as CMYK and are turned into RGB here.
//
// Two kinds of hostile file are stopped here. A file of many scans makes
// libjpeg go over the whole coefficient buffer once a scan (minutes for a
// few thousand scans of a large picture): such files are refused by
// counting their scans before decoding. And a file whose data stops short
// of its size (or is corrupt) is a warning to libjpeg, which then goes on
// with made-up filler: here those warnings fail the decode.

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

// The warnings that mean picture data is missing or damaged: libjpeg fills
// the gap with gray or black and carries on, which would print a picture
// that the file does not hold. Other warnings (stray bytes between
// segments, an odd JFIF version or ICC profile) leave the pixels whole.
bool LosesPictureData(int code) {
  switch (code) {
    case JWRN_HIT_MARKER:        // data segment ends before the picture does
    case JWRN_JPEG_EOF:          // file ends before the picture does
    case JWRN_HUFF_BAD_CODE:     // corrupt entropy-coded data
    case JWRN_MUST_RESYNC:       // restart markers lost
    case JWRN_NOT_SEQUENTIAL:    // scans out of order
    case JWRN_BOGUS_PROGRESSION: // a scan that repeats or contradicts an earlier one
      return true;
    default:
      return false;
  }
}

// Messages at level -1 are warnings; higher levels are trace output.
void OnJpegWarning(j_common_ptr cinfo, int level) {
  if (level < 0 && LosesPictureData(cinfo->err->msg_code)) OnJpegError(cinfo);
}

// What libjpeg may allocate for one picture: a progressive colour photo of
// about 40 million pixels (4:2:0) or a gray one of 64 million.
constexpr long kMaxWorkingMemory = 128L << 20;

// No encoder writes more scans than this (libjpeg-turbo's own tools refuse
// files beyond it); a full progression of a colour picture has a few dozen.
constexpr int kMaxScans = 500;

// Sequential reading of a ByteSource for the scan count.
class MarkerReader {
 public:
  explicit MarkerReader(ByteSource& source) : source_(source) {}
  int Next() {
    if (position_ == end_) {
      end_ = source_.Read(buffer_, sizeof buffer_);
      position_ = 0;
      if (end_ == 0) return -1;
    }
    return buffer_[position_++];
  }

 private:
  ByteSource& source_;
  std::uint8_t buffer_[16384];
  std::size_t position_ = 0;
  std::size_t end_ = 0;
};

// The number of start-of-scan markers from the start of the source, counted
// up to one past `limit`: segments are stepped over by their length, and
// inside entropy-coded data only a 0xFF followed by a marker code counts
// (stuffed zeros and restart markers do not). A file that breaks off simply
// ends the count; the decoder reports it.
int CountScans(ByteSource& source, int limit) {
  MarkerReader reader(source);
  int scans = 0;
  for (;;) {
    int byte = reader.Next();
    if (byte < 0) return scans;
    if (byte != 0xFF) continue;
    do {
      byte = reader.Next();
    } while (byte == 0xFF);
    if (byte < 0 || byte == JPEG_EOI) return scans;
    const bool standalone = byte == 0x00 || byte == 0x01 || byte == 0xD8 || (byte >= 0xD0 && byte <= 0xD7);
    if (standalone) continue;
    const int high = reader.Next();
    const int low = reader.Next();
    if (low < 0) return scans;
    for (int length = (high << 8 | low) - 2; length > 0; --length) {
      if (reader.Next() < 0) return scans;
    }
    if (byte == 0xDA && ++scans > limit) return scans;
  }
}

// The progress monitor's check of the same limit, for scans that the count
// above could not see (libjpeg reads on past a marker that the count took
// for the end).
void CheckScanCount(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > kMaxScans) OnJpegError(common);
}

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
    trap_.manager.emit_message = OnJpegWarning;
    progress_.progress_monitor = CheckScanCount;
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
    if (HasTooManyScans()) return false;
    cinfo_.progress = &progress_;
    width_ = static_cast<int>(cinfo_.image_width);
    height_ = static_cast<int>(cinfo_.image_height);
    pixelsPerInch_ = FileResolution();
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
    // Files of several scans keep every coefficient in memory (2 bytes a
    // sample): more than the dots can ever take, so this is the one kind of
    // picture whose memory is not bounded by its bits. A file that would
    // need more than this fails (libjpeg has no disk to fall back on).
    cinfo_.mem->max_memory_to_use = kMaxWorkingMemory;
    return true;
  }

  // The JFIF density: per inch (unit 1) or per centimetre (unit 2).
  int FileResolution() const {
    if (!cinfo_.saw_JFIF_marker || cinfo_.X_density != cinfo_.Y_density) return 0;
    if (cinfo_.density_unit == 1) return cinfo_.X_density;
    if (cinfo_.density_unit == 2) return cinfo_.X_density * 254 / 100;
    return 0;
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

  // Only files of several scans (progressive, or one component a scan) go
  // through the coefficient buffer scan after scan; a file whose first scan
  // holds every component ends at that scan, so its count is skipped.
  bool HasTooManyScans() {
    const bool severalScans = cinfo_.progressive_mode != 0 || cinfo_.comps_in_scan < cinfo_.num_components;
    if (!severalScans) return false;
    const std::uint64_t resumeAt = source_->Position();
    const bool tooMany = !source_->Seek(0) || CountScans(*source_, kMaxScans) > kMaxScans;
    return !source_->Seek(resumeAt) || tooMany;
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
  jpeg_progress_mgr progress_{};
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
