/*
 * Wraps one iconv descriptor that turns UTF-8 into a single charset. Both conversions go through
 * Available, which opens the descriptor on first need and remembers a failure so that it is not
 * tried again. Convert is all or nothing on top of ConvertUntilMissing, which keeps the part
 * before a character the charset lacks.
 */
#include "text/charset_converter.h"

#include <iconv.h>

#include <cerrno>

namespace pelcor::text {

namespace {
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
}

CharsetConverter::~CharsetConverter() {
  if (cd_ != nullptr) iconv_close(static_cast<iconv_t>(cd_));
}

bool CharsetConverter::Available() {
  if (cd_ == nullptr && !failed_) {
    const iconv_t opened = iconv_open(charset_.c_str(), "UTF-8");
    if (opened == kNoConverter) {
      failed_ = true;
    } else {
      cd_ = opened;
    }
  }
  return cd_ != nullptr;
}

std::size_t CharsetConverter::ConvertUntilMissing(std::string_view utf8, std::vector<std::uint8_t>& out) {
  if (!Available()) return 0;
  const auto cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // no state left from a refused character
  const std::size_t start = out.size();
  std::size_t written = 0;
  // Only a first guess at the room: on E2BIG the buffer doubles and iconv resumes at `in`, writing
  // behind `written`.
  out.resize(start + utf8.size() * 4 + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  for (;;) {
    char* to = reinterpret_cast<char*>(out.data() + start + written);
    std::size_t toLeft = out.size() - start - written;
    const std::size_t before = toLeft;
    const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    const int error = errno;
    written += before - toLeft;
    if (done == static_cast<std::size_t>(-1) && error == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    break;  // finished, or stopped at a character the charset lacks
  }
  out.resize(start + written);
  return utf8.size() - inLeft;
}

bool CharsetConverter::Convert(std::string_view utf8, std::vector<std::uint8_t>& out) {
  const std::size_t before = out.size();
  // Available is asked again because an empty text without a converter also compares equal, 0 with
  // 0.
  if (ConvertUntilMissing(utf8, out) == utf8.size() && Available()) return true;
  out.resize(before);
  return false;
}

}  // namespace pelcor::text
