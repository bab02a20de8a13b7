// A text/plain document as the printer app takes one (text_document.h):
// the bytes are checked and tidied, and each page converted on a capture
// link of a model with the two-byte mode and of one without. The result
// keeps its promises: no control character but tab and line feed in a
// page, every page ends in a line feed, a document that is UTF-8 is never
// refused, and every page converts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text_document.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// The capture is never written (the harness only converts); it goes when
// the run ends.
std::string CapturePath(const char* profile) {
  return "/tmp/fuzz-text-job-" + std::to_string(getpid()) + "-" + profile + ".capture";
}

void RemoveCaptures() {
  for (const char* profile : {"pelcor-reference", "epson-tm-t20iii"}) unlink(CapturePath(profile).c_str());
}

ZqLink* CaptureLink(const char* profile) {
  const std::string address = "file:" + CapturePath(profile) + "?profile=" + profile;
  ZqLink* link = nullptr;
  Require(ZqOpenLink(address.c_str(), &link) == 0);
  static const bool removing = std::atexit(RemoveCaptures) == 0;
  (void)removing;
  return link;
}

void CheckPage(const std::string& page) {
  Require(!page.empty() && page.back() == '\n');
  for (const char c : page) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte == '\t' || byte == '\n' || (byte >= 0x20 && byte != 0x7F));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ZqLink* const withChinese = CaptureLink("pelcor-reference");
  static ZqLink* const withoutChinese = CaptureLink("epson-tm-t20iii");
  if (size > 64 * 1024) return 0;
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const pelcor::app::PreparedText prepared = pelcor::app::PrepareText(document);
  if (!prepared.text) {
    Require(prepared.notUtf8.byteOffset < size);
    Require(static_cast<unsigned char>(document[prepared.notUtf8.byteOffset]) == prepared.notUtf8.byte);
    return 0;
  }
  const pelcor::app::TextPages& text = *prepared.text;
  Require(text.pages.size() == text.firstLines.size());
  for (ZqLink* link : {withChinese, withoutChinese}) {
    ZqTextState state{-1, 0};
    pelcor::app::Bytes out;
    pelcor::app::PageConversion conversion;
    for (std::size_t page = 0; page < text.pages.size(); ++page) {
      CheckPage(text.pages[page]);
      Require(pelcor::app::AppendConvertedPage(link, text.pages[page], text.firstLines[page], state, out, conversion));
    }
    for (const pelcor::app::UnheldCharacter& unheld : conversion.unheld) {
      Require(!unheld.utf8.empty() && unheld.line >= 1);
      Require(!pelcor::app::DescribeUnheld(unheld).empty());
    }
  }
  return 0;
}
