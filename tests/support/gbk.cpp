/*
 * Converts a whole string in one iconv call.
 */
#include "support/gbk.h"

#include <iconv.h>

#include <stdexcept>

namespace pelcor::test {

std::string Utf8ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GBK converter");
  std::string in = utf8;
  // GBK needs at most two bytes a character, so the room suffices and a failure below means bad
  // text. One three-byte character gets 14 bytes, of which 12 stay unused and are cut off.
  std::string out(in.size() * 2 + 8, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (converted == static_cast<std::size_t>(-1)) {
    throw std::invalid_argument("not convertible to GBK: " + utf8);
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace pelcor::test
