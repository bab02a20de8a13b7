#include "pdf/pdf_sending.h"

#include "commands/command_frame.h"
#include "pelcor.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"

namespace pelcor::pdf {

namespace {

int BandFor(const raster::Picture& page, const SendingChoices& choices) {
  if (choices.bandHeight > 0) return choices.bandHeight;
  const int largest = choices.largestBand > 0 ? choices.largestBand : static_cast<int>(raster::kHeaderFieldLimit);
  return page.Height() > largest ? largest : 0;
}

// The one place that turns a page into commands.
// TODO(compact): the compact encoder once it is in main; plain meanwhile.
bool SendPage(Link& link, const raster::Picture& page, const SendingChoices& choices) {
  return raster::EmitRasterImages(page, BandFor(page, choices), [&](const std::uint8_t* bytes, std::size_t length) {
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
