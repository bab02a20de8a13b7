// libFuzzer harness for ParseProfile: any text is either a profile that
// keeps every rule of the format, or a refusal that names a line inside the
// text and a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/profile_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pelcor::ParsedProfile parsed = pelcor::ParseProfile(text, "fuzz.profile");
  if (!parsed.profile) {
    const long lines = std::count(text.begin(), text.end(), '\n') + 1;
    if (parsed.error.reason.empty() || parsed.error.line < 0 || parsed.error.line > lines) std::abort();
    if (parsed.error.fileName != "fuzz.profile") std::abort();
    return 0;
  }
  const pelcor::PrinterProfile& p = *parsed.profile;
  // A profile read from fuzz.profile is named fuzz.
  if (p.name != "fuzz" || !pelcor::IsValidProfileName(p.name)) std::abort();
  if (p.qrLargestVersion < 0 || p.qrLargestVersion > 40) std::abort();
  for (const pelcor::ProfileFont& font : p.fonts) {
    if (font.number < 0 || font.number > 4 || font.cellWidthDots <= 0 || font.charsPerLine <= 0) std::abort();
  }
  if (p.codePages) {
    for (const pelcor::ProfileCodePage& page : *p.codePages) {
      if (page.escT < 0 || page.escT > 255 || page.name.empty()) std::abort();
    }
  }
  if (p.drawerPins) {
    for (int pin : *p.drawerPins) {
      if (pin != 2 && pin != 5) std::abort();
    }
  }
  return 0;
}
