// ZqCommandBytes: the whole commands every front end takes from the library,
// as a table of arguments and bytes, refusals included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pelcor.h"

namespace {

// Each row gives a command number with three arguments and the exact bytes expected, and one
// parameterised test runs them all. It first asks for the size alone, which settles the refused
// rows, then fetches the bytes into a roomy buffer and finally offers one that is a byte short.
struct BytesCase {
  std::string name;
  int32_t command, a, b, c;
  std::vector<uint8_t> bytes;  // empty: refused with -3
};

// GoogleTest finds this by the argument's type and shows the name in place of a dump of the
// fields.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class CommandBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(CommandBytesTest, GivesTheCommandOrRefusesIt) {
  const BytesCase& c = GetParam();
  // No buffer and capacity 0: the call only reports the size or the refusal.
  const int32_t size = ZqCommandBytes(c.command, c.a, c.b, c.c, nullptr, 0);
  if (c.bytes.empty()) {
    EXPECT_EQ(size, ZQ_STATUS_INVALID_ARGUMENT);
    return;
  }
  ASSERT_EQ(size, static_cast<int32_t>(c.bytes.size()));
  // Must stay longer than the longest command in the table, now 5 bytes, because the byte after
  // the command is checked too. 0xEE marks untouched bytes and should not end a command here.
  std::vector<uint8_t> out(16, 0xEE);
  ASSERT_EQ(ZqCommandBytes(c.command, c.a, c.b, c.c, out.data(), out.size()), size);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), c.bytes);
  EXPECT_EQ(out[static_cast<std::size_t>(size)], 0xEE) << "wrote past the command";
  // Too small a buffer learns the size and is left alone.
  std::vector<uint8_t> small(static_cast<std::size_t>(size) - 1, 0xEE);
  // Still the full size, not an error and not the number of bytes that would fit.
  EXPECT_EQ(ZqCommandBytes(c.command, c.a, c.b, c.c, small.data(), small.size()), size);
  EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xEE));
}

// The drawer rows fix the arithmetic: pins 2 and 5 become 0 and 1, and times are halved, rounding
// up. So 448 gives 0xE0 (224), 3 gives 2 and 510 gives 255, while 511 would need 256 and is
// refused. A time of -1 picks the default, 0x19 on and 0xFA off, but -2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandBytesTest,
    ::testing::Values(
        BytesCase{"Initialize", ZQ_COMMAND_INITIALIZE, 0, 0, 0, {0x1B, 0x40}},
        BytesCase{"InitializeWithArgument", ZQ_COMMAND_INITIALIZE, 1, 0, 0, {}},
        BytesCase{"Cut", ZQ_COMMAND_CUT, 0, 0, 0, {0x1D, 0x56, 0x42, 0x00}},
        BytesCase{"CutAfter255", ZQ_COMMAND_CUT, 255, 0, 0, {0x1D, 0x56, 0x42, 0xFF}},
        BytesCase{"Cut256", ZQ_COMMAND_CUT, 256, 0, 0, {}},
        BytesCase{"CutNegative", ZQ_COMMAND_CUT, -1, 0, 0, {}},
        BytesCase{"DrawerDefault", ZQ_COMMAND_DRAWER_PULSE, 2, -1, -1, {0x1B, 0x70, 0x00, 0x19, 0xFA}},
        BytesCase{"DrawerDefaultOffOnly", ZQ_COMMAND_DRAWER_PULSE, 5, 100, -1, {0x1B, 0x70, 0x01, 0x32, 0xFA}},
        BytesCase{"DrawerLong", ZQ_COMMAND_DRAWER_PULSE, 2, 448, 480, {0x1B, 0x70, 0x00, 0xE0, 0xF0}},
        BytesCase{"DrawerRoundsUp", ZQ_COMMAND_DRAWER_PULSE, 5, 3, 510, {0x1B, 0x70, 0x01, 0x02, 0xFF}},
        BytesCase{"DrawerZero", ZQ_COMMAND_DRAWER_PULSE, 2, 0, 0, {0x1B, 0x70, 0x00, 0x00, 0x00}},
        BytesCase{"DrawerPin3", ZQ_COMMAND_DRAWER_PULSE, 3, -1, -1, {}},
        BytesCase{"Drawer511", ZQ_COMMAND_DRAWER_PULSE, 2, 511, 0, {}},
        BytesCase{"DrawerMinusTwo", ZQ_COMMAND_DRAWER_PULSE, 2, 50, -2, {}},
        BytesCase{"UnknownCommand", 99, 0, 0, 0, {}},
        BytesCase{"NoCommand", 0, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

}  // namespace
