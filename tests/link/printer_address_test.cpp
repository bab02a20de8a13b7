// Every address form, good and malformed, through the parser and through
// the exports (a malformed address opens nothing).
#include <gtest/gtest.h>

#include <filesystem>

#include "link/printer_address.h"
#include "pelcor.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// The parser is tested with good addresses, where each part is compared, and with malformed ones,
// which are then also given to the two opening exports. A good case lists every part, even those
// its scheme has no use for, and these must keep their defaults: port 9100, timeout 3000, speed
// 9600 and zero for the rest.
struct GoodCase {
  const char* text;
  AddressScheme scheme;
  // The host for a socket address and the path for other schemes; it is empty for a USB printer
  // named by its ids.
  const char* hostOrPath;
  int port;
  int timeoutMs;
  int baud;
  // The table gives 0 for none, 1 for dtrdsr, 2 for rtscts and 3 for xonxoff.
  int flowMode;
  int vendor;
  int product;
  int index;
};

TEST(PrinterAddressTest, GoodAddressesGiveTheirParts) {
  using S = AddressScheme;
  // Forms worth noting: the brackets of an IPv6 host are dropped, a slash may end a socket
  // address, options are joined by + or &, and hex digits may be in either case. In a file address
  // the question mark belongs to the name, so job?1.bin has no options.
  const GoodCase cases[] = {
      {"socket://printer.local", S::kSocket, "printer.local", 9100, 3000, 9600, 0, 0, 0, 0},
      {"socket://192.168.1.50:9101", S::kSocket, "192.168.1.50", 9101, 3000, 9600, 0, 0, 0, 0},
      {"socket://[fe80::1]", S::kSocket, "fe80::1", 9100, 3000, 9600, 0, 0, 0, 0},
      {"socket://[::1]:65535?timeout=250", S::kSocket, "::1", 65535, 250, 9600, 0, 0, 0, 0},
      {"socket://kitchen_2:1/", S::kSocket, "kitchen_2", 1, 3000, 9600, 0, 0, 0, 0},
      {"serial:/dev/ttyUSB0", S::kSerial, "/dev/ttyUSB0", 9100, 3000, 9600, 0, 0, 0, 0},
      {"serial:/dev/rfcomm0?baud=115200", S::kSerial, "/dev/rfcomm0", 9100, 3000, 115200, 0, 0, 0, 0},
      {"serial:/dev/pts/4?baud=19200+flow=rtscts", S::kSerial, "/dev/pts/4", 9100, 3000, 19200, 2, 0, 0, 0},
      {"serial:/dev/ttyS0?flow=dtrdsr", S::kSerial, "/dev/ttyS0", 9100, 3000, 9600, 1, 0, 0, 0},
      {"serial:/dev/ttyS1?flow=xonxoff&baud=4800", S::kSerial, "/dev/ttyS1", 9100, 3000, 4800, 3, 0, 0, 0},
      {"serial:/dev/ttyS1?flow=none", S::kSerial, "/dev/ttyS1", 9100, 3000, 9600, 0, 0, 0, 0},
      {"parallel:/dev/lp0", S::kParallel, "/dev/lp0", 9100, 3000, 9600, 0, 0, 0, 0},
      {"usb://04b8:0202", S::kUsbByIds, "", 9100, 3000, 9600, 0, 0x04b8, 0x0202, 0},
      {"usb://0483:7540?index=9", S::kUsbByIds, "", 9100, 3000, 9600, 0, 0x0483, 0x7540, 9},
      {"usb://ABCD:ef01", S::kUsbByIds, "", 9100, 3000, 9600, 0, 0xabcd, 0xef01, 0},
      {"usb:/dev/usb/lp1", S::kUsbDevice, "/dev/usb/lp1", 9100, 3000, 9600, 0, 0, 0, 0},
      {"file:cmd.dat", S::kFile, "cmd.dat", 9100, 3000, 9600, 0, 0, 0, 0},
      {"file:/tmp/job?1.bin", S::kFile, "/tmp/job?1.bin", 9100, 3000, 9600, 0, 0, 0, 0},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParsePrinterAddress(c.text);
    // The parts are read through parsed below, which is not allowed on an empty optional. A
    // failure here therefore ends the test, along with the cases that follow.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->scheme, c.scheme);
    const std::string where = c.scheme == S::kSocket ? parsed->host : parsed->path;
    EXPECT_EQ(where, c.hostOrPath);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->connectTimeoutMs, c.timeoutMs);
    EXPECT_EQ(parsed->baud, c.baud);
    EXPECT_EQ(parsed->flowMode, c.flowMode);
    EXPECT_EQ(parsed->vendorId, c.vendor);
    EXPECT_EQ(parsed->productId, c.product);
    EXPECT_EQ(parsed->index, c.index);
  }
}

// Many entries sit just outside a limit or one slip from a good form: port 0 and 65536, index 10,
// ids of three or five digits, an option given twice, a scheme in capitals. Device paths without a
// leading slash are refused, although a file address may be relative. Line breaks and tabs are
// refused in file names.
const char* const kMalformed[] = {
    "",
    "cmd.dat",
    "ftp://printer",
    "SOCKET://printer",
    "socket://",
    "socket://:9100",
    "socket://printer:",
    "socket://printer:0",
    "socket://printer:65536",
    "socket://printer:-1",
    "socket://printer:+80",
    "socket://printer:91a",
    "socket://pr inter",
    "socket://printer/queue",
    "socket://[::1",
    "socket://[nonsense]",
    "socket://::1",
    "socket://[::1]9100",
    "socket://printer?timeout=0",
    "socket://printer?timeout=120001",
    "socket://printer?timeout=",
    "socket://printer?timeout=10+timeout=20",
    "socket://printer?colour=red",
    "socket://printer?",
    "serial:",
    "serial:ttyUSB0",
    "serial:/dev/ttyUSB0?baud=9601",
    "serial:/dev/ttyUSB0?baud=0",
    "serial:/dev/ttyUSB0?baud=-9600",
    "serial:/dev/ttyUSB0?flow=hardware",
    "serial:/dev/ttyUSB0?parity=even",
    "serial:/dev/ttyUSB0?baud=9600+",
    "serial:/dev/ttyUSB0?baud",
    "parallel:",
    "parallel:lp0",
    "parallel:/dev/lp0?mode=ecp",
    "usb://0483",
    "usb://0483:754",
    "usb://0483:75400",
    "usb://g483:7540",
    "usb://0483-7540",
    "usb://0483:7540?index=10",
    "usb://0483:7540?index=-1",
    "usb://0483:7540?serial=1",
    "usb:",
    "usb:lp0",
    "file:",
    "file:bad\nname",
    "file:tab\there",
};

TEST(PrinterAddressTest, MalformedAddressesAreRejected) {
  for (const char* text : kMalformed) {
    // The quotes make the empty string and stray blanks visible in a failure message.
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    EXPECT_FALSE(ParsePrinterAddress(text).has_value());
  }
}

TEST(PrinterAddressTest, MalformedAddressesOpenNothingThroughTheExports) {
  // There is no fixture here, so a link left by an earlier test is removed by hand; otherwise
  // ZqIsDeviceOpen could answer true.
  ResetProcessLink();
  TempWorkDir dir;
  for (const char* text : kMalformed) {
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    EXPECT_EQ(ZqOpenDeviceAt(text), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_FALSE(ZqIsDeviceOpen());
    // Starting from a pointer that is not null is what gives the check its meaning: with null, a
    // call that never touched the handle would pass too.
    ZqLink* link = reinterpret_cast<ZqLink*>(&dir);  // must be overwritten
    EXPECT_EQ(ZqOpenLink(text, &link), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(link, nullptr);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no file was created";
  EXPECT_EQ(ZqOpenDeviceAt(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(nullptr, &link), ZQ_STATUS_INVALID_ARGUMENT);
  // The address is good, so only the missing place for the handle can be the reason.
  EXPECT_EQ(ZqOpenLink("file:x", nullptr), ZQ_STATUS_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace pelcor::test
