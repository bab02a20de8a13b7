// The web interface's words: devices described from their URIs, the
// strings file PAPPL reads, and how bad a set of reasons is.
#include <algorithm>

#include <gtest/gtest.h>

#include "printer_reasons.h"
#include "web_texts.h"

namespace pelcor::app {
namespace {

// Checks the wording helpers as plain functions, with no server or printer. Device URIs go in and
// sentences come out; the table of texts is compared with the strings file made from it and with
// lookups by key. Printer reasons are then followed from PAPPL's bit flags to their keywords,
// their words and a severity.
struct DeviceCase {
  const char* uri;
  const char* words;
};

TEST(WebTextsTest, DevicesInWords) {
  // Parts left out of a URI are filled in: 9600 baud for a serial line, port 9100 for a network
  // printer. The USB index counts from 0, so index=1 reads as the second. One unknown option, as
  // in "speed=fast", is enough for the whole URI to come back unchanged.
  const DeviceCase cases[] = {
      {"serial:/dev/ttyUSB0?baud=115200", "Serial line /dev/ttyUSB0 at 115200 baud"},
      {"serial:/dev/ttyS0", "Serial line /dev/ttyS0 at 9600 baud"},
      {"serial:/dev/ttyUSB1?baud=19200+flow=rtscts", "Serial line /dev/ttyUSB1 at 19200 baud, RTS/CTS flow control"},
      {"parallel:/dev/lp0", "Parallel port /dev/lp0"},
      {"pelcor-usb://0483:7540", "USB printer 0483:7540"},
      {"pelcor-usb://04b8:0202?index=1", "USB printer 04b8:0202 (the second of its kind)"},
      {"pelcor-usb:/dev/usb/lp1", "USB printer at /dev/usb/lp1"},
      {"pelcor-socket://192.168.1.87", "Network printer 192.168.1.87, port 9100"},
      {"pelcor-socket://[fd00::87]:9101", "Network printer [fd00::87], port 9101"},
      {"pelcor-file:/tmp/out.bin", "Capture file /tmp/out.bin"},
      {"socket://10.0.0.5:9102", "Network printer 10.0.0.5, port 9102"},
      // Not an address of ours, or a malformed one: shown as it is.
      {"ipp://printer.local/ipp/print", "ipp://printer.local/ipp/print"},
      {"serial:/dev/ttyS0?speed=fast", "serial:/dev/ttyS0?speed=fast"},
  };
  for (const DeviceCase& c : cases) EXPECT_EQ(DescribeDeviceUri(c.uri), c.words) << c.uri;
}

TEST(WebTextsTest, StringsFileHoldsEveryEntryQuoted) {
  const std::string file = WebStringsFile();
  // One line for each entry: an extra line, or a line break inside a text, would upset the count.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(WebTexts().size()));
  for (const WebText& entry : WebTexts()) {
    EXPECT_NE(file.find("\"" + std::string(entry.key) + "\" = \"" + entry.text + "\";\n"), std::string::npos)
        << entry.key;
    // PAPPL's status sentence ends with its own full stop.
    EXPECT_NE(std::string(entry.text).back(), '.') << entry.key;
  }
  EXPECT_EQ(WebTextFor("media.om_receipt-58mm_48.1x1000mm"), "58 mm roll");
  EXPECT_EQ(WebTextFor("cut-after.page"), "After each page");
  // An unknown key gives an empty text, not an error, so a caller has to check for emptiness to
  // notice a missing entry.
  EXPECT_EQ(WebTextFor("no-such-key"), "");
}

// The reasons the printer's status raises (printer_state_map.cpp and the
// devices' silence) have words, whichever keyword a page looks up.
TEST(WebTextsTest, EveryReasonRaisedReadsTheSameWithAndWithoutItsSuffix) {
  for (pappl_preason_t raised : {PAPPL_PREASON_MEDIA_EMPTY, PAPPL_PREASON_MEDIA_LOW, PAPPL_PREASON_COVER_OPEN,
                                 PAPPL_PREASON_OTHER, PAPPL_PREASON_OFFLINE}) {
    const PrinterReason* reason = FindPrinterReason(raised);
    ASSERT_NE(reason, nullptr) << raised;
    const std::string bare = WebTextFor(std::string("printer-state-reasons.") + reason->bare).data();
    // Needed before the comparison below, because two missing entries would both be empty and
    // compare equal.
    EXPECT_FALSE(bare.empty()) << reason->bare;
    EXPECT_EQ(WebTextFor(std::string("printer-state-reasons.") + reason->keyword), bare) << reason->keyword;
  }
}

TEST(WebTextsTest, ThePrinterIsAsBadAsItsWorstReason) {
  // Reasons are bit flags, so one value can hold several. Low media with an open cover is a
  // warning and an error together and must come out as the error; no reason at all ranks as a mere
  // report.
  const struct {
    pappl_preason_t reasons;
    Severity severity;
  } cases[] = {
      {PAPPL_PREASON_NONE, Severity::kReport},
      {PAPPL_PREASON_MEDIA_LOW, Severity::kWarning},
      {PAPPL_PREASON_MEDIA_EMPTY, Severity::kError},
      {PAPPL_PREASON_MEDIA_LOW | PAPPL_PREASON_COVER_OPEN, Severity::kError},
      {PAPPL_PREASON_OTHER, Severity::kError},
      {PAPPL_PREASON_OFFLINE, Severity::kWarning},
      {PAPPL_PREASON_IDENTIFY_PRINTER_REQUESTED, Severity::kReport},
  };
  for (const auto& c : cases) EXPECT_EQ(WorstSeverity(c.reasons), c.severity) << c.reasons;
  std::vector<std::string> listed;
  ForEachPrinterReason(PAPPL_PREASON_MEDIA_LOW | PAPPL_PREASON_OFFLINE | PAPPL_PREASON_COVER_OPEN,
                       [&](const PrinterReason& reason) { listed.push_back(reason.keyword); });
  // The flags were combined with the cover last, yet it is listed first: a combined value keeps no
  // order, so the sequence is the one ForEachPrinterReason goes through.
  EXPECT_EQ(listed, (std::vector<std::string>{"cover-open-error", "media-low-warning", "offline-warning"}));
}

}  // namespace
}  // namespace pelcor::app
