#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelcor::text {

// One of glibc's iconv converters from UTF-8, opened on first use and closed
// with the object. The code-page tables are glibc's, not ours.
class CharsetConverter {
 public:
  explicit CharsetConverter(std::string charset) : charset_(std::move(charset)) {}
  ~CharsetConverter();
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  // False when this system's iconv has no such charset.
  bool Available();
  // Appends the bytes of the UTF-8 characters in `utf8`; false (and nothing
  // appended) when the charset lacks one of them.
  bool Convert(std::string_view utf8, std::vector<std::uint8_t>& out);
  // Converts as much of `utf8` as the charset holds, appending it: returns
  // how many bytes of `utf8` were taken, utf8.size() when all of it.
  std::size_t ConvertUntilMissing(std::string_view utf8, std::vector<std::uint8_t>& out);

 private:
  std::string charset_;
  void* cd_ = nullptr;  // iconv_t; null: not opened yet
  bool failed_ = false;
};

}  // namespace pelcor::text
