#include "actions/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/raw_command.h"
#include "action_bytes.h"
#include "support/capture_link.h"

namespace zqravelo::actions {
namespace {

using pelcor::test::ProcessLinkCapture;
using test::Hex;

constexpr std::uint8_t kUntouched = 0xEE;

// Converts into a buffer of exactly the documented size, filled with a
// marker, and checks that nothing past the produced bytes was written.
std::vector<std::uint8_t> Convert(std::string_view text) {
  std::vector<std::uint8_t> buffer(HexBufferSize(text.size()), kUntouched);
  const std::size_t count = HexTextToBytes(text, buffer.data());
  EXPECT_LE(count, text.size() / 2) << text;
  for (std::size_t i = count; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kUntouched) << "byte " << i << " written past the count for " << text;
  }
  buffer.resize(count);
  return buffer;
}

struct HexCase {
  std::string text;
  std::vector<std::uint8_t> bytes;
};

TEST(HexTextToBytes, ConvertsTypedCommands) {
  const HexCase cases[] = {
      {"1D 56 42 00", Hex({0x1D, 0x56, 0x42, 0x00})},
      {"1d 56,42;00", Hex({0x1D, 0x56, 0x42, 0x00})},
      {"1D5642\n00", Hex({0x1D, 0x56, 0x42, 0x00})},
      {"1D5642\r\n00\r\n", Hex({0x1D, 0x56, 0x42, 0x00})},
      {"1B40", Hex({0x1B, 0x40})},
      {"1B4", Hex({0x1B})},              // the lone last digit is dropped
      {"1D 5 42", Hex({0x1D})},          // a separator inside a pair ends it
      {"0x1B", {}},                        // 0 then x: the first pair is broken
      {"", {}},
      {" ,;\n\t  ", {}},
      {"打印机指令", {}},                  // UTF-8: every byte is a separator
      {"\xB4\xF2\xD3\xA1", {}},            // the same kind of text in GBK
      {"1B401D5", Hex({0x1B, 0x40, 0x1D})},  // 7 characters: 3 bytes at most
      {"aBcD eF", Hex({0xAB, 0xCD, 0xEF})},
      {"GG1D zz 0A", Hex({0x1D, 0x0A})},     // letters past F separate
      {"1G", {}},
      {"1D 56", Hex({0x1D, 0x56})},
      {std::string("1D\0" "56", 5), Hex({0x1D})},  // the text ends at its NUL
      {"ff FF 00", Hex({0xFF, 0xFF, 0x00})},
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(Convert(c.text), c.bytes) << '"' << c.text << '"';
  }
}

TEST(HexTextToBytes, BufferSizeIsHalfTheTextPlusTwo) {
  EXPECT_EQ(HexBufferSize(0), 2u);
  EXPECT_EQ(HexBufferSize(7), 5u);
  EXPECT_EQ(HexBufferSize(11), 7u);
}

TEST(HexTextToBytes, LongRunOfDigitsFillsHalfTheText) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "A5";
  const std::vector<std::uint8_t> bytes = Convert(text);
  ASSERT_EQ(bytes.size(), 500u);
  for (std::uint8_t b : bytes) EXPECT_EQ(b, 0xA5);
}

struct SendCase {
  std::string text;
  std::int32_t result;
  std::vector<std::uint8_t> sent;
};

TEST(SendHexCommand, WritesExactlyTheConvertedBytesOrNothing) {
  const SendCase cases[] = {
      {"1D 56 42 00", 4, Hex({0x1D, 0x56, 0x42, 0x00})},
      {"1b40", 2, Hex({0x1B, 0x40})},
      {"1D 5 42", 1, Hex({0x1D})},
      {"0x1B", ZQ_STATUS_INVALID_ARGUMENT, {}},
      {"", ZQ_STATUS_INVALID_ARGUMENT, {}},
      {"不是指令", ZQ_STATUS_INVALID_ARGUMENT, {}},
  };
  for (const SendCase& c : cases) {
    ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    EXPECT_EQ(SendHexCommand(c.text), c.result) << c.text;
    EXPECT_EQ(link.Captured(), c.sent) << c.text;
  }
}

TEST(SendHexCommand, WithoutALinkNothingIsSent) {
  pelcor::test::TempWorkDir folder;
  EXPECT_EQ(SendHexCommand("1D 56 42 00"), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace zqravelo::actions
