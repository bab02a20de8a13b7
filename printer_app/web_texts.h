#pragma once

// The words the web interface (and IPP clients reading the printer's
// strings file) show for this program's keywords: the rolls, the vendor
// options, the printer's reasons, and the device a queue prints to. Free of
// any server, so that tables of cases test it.
#include <string>
#include <string_view>
#include <vector>

#include <pappl/pappl.h>

namespace pelcor::app {

// One entry of the strings table: PAPPL's web pages look a keyword up as
// "attribute.keyword" ("media.om_receipt-80mm_72.1x1000mm", "cut-after.job")
// and an option's label by its name ("cash-drawer").
struct WebText {
  const char* key;
  const char* text;
};
const std::vector<WebText>& WebTexts();

// The table in the NeXTStep strings format PAPPL reads.
std::string WebStringsFile();

// The text for a key of the table; empty when the table has none.
std::string_view WebTextFor(std::string_view key);

// The device a queue prints to, in words: "Serial line /dev/ttyUSB0 at
// 115200 baud", "Network printer 192.168.1.87, port 9100". A URI of no
// known scheme is shown as it is.
std::string DescribeDeviceUri(const std::string& uri);

}  // namespace pelcor::app
