#include "pdf/pdf_sending.h"

#include "commands/command_frame.h"
#include "pelcor.h"
#include "raster/raster_encoder.h"

namespace pelcor::pdf {

namespace {

int BandFor(const raster::Picture& page, const SendingChoices& choices) {
  if (choices.bandHeight > 0) return choices.bandHeight;
  // 0 lets the encoder make commands as tall as their header carries.
  return choices.largestBand > 0 && page.Height() > choices.largestBand ? choices.largestBand : 0;
}

// The one place that turns a page into commands: the library's raster
// encoder, compact unless plain was asked for.
bool SendPage(Link& link, const raster::Picture& page, const SendingChoices& choices) {
  raster::RasterRows rows;
  rows.bits = page.Bits();
  rows.bytesPerRow = page.BytesPerRow();
  rows.count = static_cast<std::size_t>(page.Height());
  raster::RasterEncoding encoding;
  encoding.bandHeight = static_cast<std::size_t>(BandFor(page, choices));
  encoding.compact = !choices.plain;
  return raster::EncodeRaster(rows, encoding, [&](const std::uint8_t* bytes, std::size_t length) {
    return commands::Send(link, bytes, static_cast<int>(length)) == ZQ_STATUS_OK;
  });
}

}  // namespace

std::int32_t SendPages(Link& link, const std::vector<raster::Picture>& pages, const SendingChoices& choices) {
  for (const raster::Picture& page : pages) {
    if (page.Empty()) continue;
    if (!SendPage(link, page, choices)) return ZQ_STATUS_NOT_DONE;
  }
  return ZQ_STATUS_OK;
}

}  // namespace pelcor::pdf
