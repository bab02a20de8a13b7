// How the three real-time status answers become the status label's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "texts/status_text.h"

namespace zqravelo {
namespace {

using C = PrinterCondition;

struct StatusCase {
  std::int32_t s1;
  std::int32_t s2;
  std::int32_t s4;
  std::optional<C> expected;
};

// A status byte in hex, a failure code as the number it is.
std::string Answer(std::int32_t value) {
  if (value < 0) return "code " + std::to_string(value);
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << "s1 " << Answer(c.s1) << " s2 " << Answer(c.s2) << " s4 " << Answer(c.s4);
}

class JudgeStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(JudgeStatusTest, ChoosesTheCondition) {
  const StatusCase& c = GetParam();
  EXPECT_EQ(JudgeStatus(c.s1, c.s2, c.s4), c.expected)
      << std::hex << "s1=" << c.s1 << " s2=" << c.s2 << " s4=" << c.s4;
}

INSTANTIATE_TEST_SUITE_P(
    StatusBytes, JudgeStatusTest,
    ::testing::Values(
        StatusCase{0x00, 0x00, 0x00, C::Ready},
        StatusCase{0x00, 0x00, 0x0C, C::PaperNearEnd},
        StatusCase{0x00, 0x00, 0x04, C::PaperNearEnd},   // either near-end bit
        StatusCase{0x00, 0x00, 0x08, C::PaperNearEnd},
        StatusCase{0x00, 0x04, 0x60, C::Ready},           // on-line: paper end not judged
        StatusCase{0x08, 0x00, 0x60, C::PaperEnd},
        StatusCase{0x08, 0x04, 0x60, C::PaperEnd},        // paper end wins over cover
        StatusCase{0x08, 0x04, 0x20, C::PaperEnd},        // either paper-end bit
        StatusCase{0x08, 0x04, 0x40, C::PaperEnd},
        StatusCase{0x08, 0x04, 0x00, C::CoverOpen},
        StatusCase{0x08, 0x04, 0x0C, C::CoverOpen},       // off-line: near end not judged
        StatusCase{0x08, 0x00, 0x00, std::nullopt},       // off-line, other cause
        StatusCase{0x08, 0x00, 0x0C, std::nullopt},
        StatusCase{0xF7, 0xFF, 0x0C, C::PaperNearEnd},    // only bit 3 of s1 counts
        StatusCase{0x12, 0x12, 0x12, C::Ready},           // typical idle bytes
        StatusCase{0x100, 0x00, 0x00, C::Ready},          // low eight bits only
        // A failed query is reported as such, not read as bits.
        StatusCase{-6, 0x00, 0x00, C::NotResponding},
        StatusCase{0x00, -6, 0x00, C::NotResponding},
        StatusCase{0x00, 0x00, -6, C::NotResponding},
        StatusCase{-4, -4, -4, C::NotResponding},
        StatusCase{-1, 0x00, 0x00, C::NotResponding}));

TEST(ConditionText, GivesBothLanguages) {
  EXPECT_EQ(ConditionText(C::PaperEnd).In(false), QString::fromUtf8("打印机纸用完了"));
  EXPECT_EQ(ConditionText(C::PaperEnd).In(true), "Paper end");
  EXPECT_EQ(ConditionText(C::CoverOpen).In(false), QString::fromUtf8("打印机开盖"));
  EXPECT_EQ(ConditionText(C::CoverOpen).In(true), "Printer cover opening");
  EXPECT_EQ(ConditionText(C::PaperNearEnd).In(false), QString::fromUtf8("打印机纸少"));
  EXPECT_EQ(ConditionText(C::PaperNearEnd).In(true), "Paper low");
  EXPECT_EQ(ConditionText(C::Ready).In(false), QString::fromUtf8("打印机正常"));
  EXPECT_EQ(ConditionText(C::Ready).In(true), "Paper OK");
  EXPECT_EQ(ConditionText(C::NotResponding).In(false), QString::fromUtf8("打印机无响应"));
  EXPECT_EQ(ConditionText(C::NotResponding).In(true), "Printer not responding");
}

}  // namespace
}  // namespace zqravelo
