#pragma once

#include <cstdint>
#include <vector>

#include "link/link.h"
#include "raster/picture.h"

namespace pelcor::pdf {

// How drawn pages go out as raster bit images.
struct SendingChoices {
  int bandHeight = 0;    // 0: one command a page, bands only where it is too long for one
  int largestBand = 0;   // the profile's largest band; 0: what a command carries
  bool plain = false;    // full-width rows instead of compact ones
};

// Sends the pages one after the other, white pages skipped; the caller
// holds the link. 0 or -6 (the link failed part-way).
std::int32_t SendPages(Link& link, const std::vector<raster::Picture>& pages, const SendingChoices& choices);

}  // namespace pelcor::pdf
