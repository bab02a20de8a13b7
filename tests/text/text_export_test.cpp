// ZqPrintText and ZqEncodeText: the link's profile decides the tables, a
// refused text sends nothing and says where, and the results are those of
// the other exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/printer_profile.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A link into a capture file whose printer is a model with cp437 and
// wpc1252 and the GB 18030 two-byte mode.
class TextExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZqOpenLink("file:text.bin", &link_), ZQ_STATUS_OK);
    auto model = std::make_shared<PrinterProfile>();
    model->name = "two-tables";
    model->fonts = {{0, 12, 24, 48}};
    model->codePages = std::vector<ProfileCodePage>{{"cp437", 0}, {"wpc1252", 16}};
    model->twoByte = TwoByteMode::kGb18030;
    ResolveLink(link_).link->SetProfile(model);
  }
  void TearDown() override {
    if (link_ != nullptr) ZqCloseLink(link_);
  }
  Bytes Sent() {
    EXPECT_EQ(ZqCloseLink(link_), ZQ_STATUS_OK);
    link_ = nullptr;
    return ReadFileBytes("text.bin");
  }

  TempWorkDir dir_;
  ZqLink* link_ = nullptr;
};

TEST_F(TextExports, PrintTextSendsTheProfilesTables) {
  ZqTextProblem problem{};
  ASSERT_EQ(ZqPrintText(link_, "é €\n中", nullptr, &problem), ZQ_STATUS_OK);
  EXPECT_EQ(problem.byteOffset, -1);
  EXPECT_EQ(Sent(), (Bytes{0x1C, 0x2E, 0x1B, 0x74, 0, 0x82, ' ', 0x1B, 0x74, 16, 0x80, '\n', 0x1C, 0x26, 0xD6, 0xD0}));
}

TEST_F(TextExports, ARefusedTextSendsNothingAndSaysWhere) {
  struct Case {
    const char* text;
    int64_t byteOffset, characterIndex;
    uint32_t codePoint;
  };
  // Bytes that are not UTF-8: a lead byte without its continuation, one cut short.
  for (const Case& c : {Case{"ok\n\xC3(", 3, 3, 0xFFFD}, Case{"ab\xF0\x9F", 2, 2, 0xFFFD}}) {
    SCOPED_TRACE(c.text);
    ZqTextProblem problem{};
    EXPECT_EQ(ZqPrintText(link_, c.text, nullptr, &problem), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(problem.byteOffset, c.byteOffset);
    EXPECT_EQ(problem.characterIndex, c.characterIndex);
    EXPECT_EQ(problem.codePoint, c.codePoint);
  }
  // A table named by the caller that lacks the character.
  const ZqTextOptions cp437{"cp437", ZQ_UNPRINTABLE_REFUSE};
  ZqTextProblem problem{};
  EXPECT_EQ(ZqPrintText(link_, "1 €", &cp437, &problem), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(problem.byteOffset, 2);
  EXPECT_EQ(problem.characterIndex, 2);
  EXPECT_EQ(problem.codePoint, 0x20ACu);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(TextExports, BadArgumentsAndNoLink) {
  ZqTextProblem problem{};
  const ZqTextOptions unknownTable{"utf-8", ZQ_UNPRINTABLE_REFUSE};
  const ZqTextOptions badRule{nullptr, 7};
  EXPECT_EQ(ZqPrintText(link_, nullptr, nullptr, &problem), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintText(link_, "x", &unknownTable, &problem), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintText(link_, "x", &badRule, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(problem.byteOffset, -1);
  EXPECT_TRUE(Sent().empty());
  // The link is closed now, and the process has none.
  EXPECT_EQ(ZqPrintText(nullptr, "x", nullptr, nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqEncodeText(nullptr, "x", 1, nullptr, nullptr, nullptr, 0, nullptr), ZQ_STATUS_NO_LINK);
}

TEST_F(TextExports, EncodeTextMeasuresThenWritesAndKeepsTheState) {
  const std::string text = "5 €";
  ZqTextState state{-1, 0};
  ZqTextProblem problem{};
  const int32_t size = ZqEncodeText(link_, text.data(), text.size(), nullptr, &state, nullptr, 0, &problem);
  ASSERT_EQ(size, 8);
  EXPECT_EQ(state.table, -1) << "nothing written, nothing changed";
  Bytes out(static_cast<std::size_t>(size));
  ASSERT_EQ(ZqEncodeText(link_, text.data(), text.size(), nullptr, &state, out.data(), out.size(), &problem), size);
  // The model has a two-byte mode: not knowing the state, FS . goes first.
  EXPECT_EQ(out, (Bytes{'5', ' ', 0x1C, 0x2E, 0x1B, 0x74, 16, 0x80}));
  EXPECT_EQ(state.table, 16);
  EXPECT_EQ(state.twoByte, 0);
  // Going on from there: no switch for the same table.
  ASSERT_EQ(ZqEncodeText(link_, "€", 3, nullptr, &state, out.data(), out.size(), &problem), 1);
  EXPECT_EQ(out[0], 0x80);
  ZqTextState badState{300, 0};
  EXPECT_EQ(ZqEncodeText(link_, "x", 1, nullptr, &badState, out.data(), out.size(), &problem),
            ZQ_STATUS_INVALID_ARGUMENT);
}

TEST_F(TextExports, ANamedTableNeedsNoLinkAndPrintsWhatItEncodes) {
  const ZqTextOptions cp858{"CP858", ZQ_UNPRINTABLE_REPLACE};
  const std::string text = "Preis 5 € 中\n";
  Bytes out(64);
  const int32_t size = ZqEncodeText(nullptr, text.data(), text.size(), &cp858, nullptr, out.data(), out.size(), nullptr);
  ASSERT_GT(size, 0);
  out.resize(static_cast<std::size_t>(size));
  Bytes expected = {0x1C, 0x2E, 0x1B, 0x74, 19};
  for (const char c : std::string("Preis 5 \xD5 ?\n")) expected.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(out, expected);
  ASSERT_EQ(ZqPrintText(link_, text.c_str(), &cp858, nullptr), ZQ_STATUS_OK);
  EXPECT_EQ(Sent(), expected);
}

TEST_F(TextExports, PicturesForWhatNoTableHolds) {
  // GB 18030 holds every character: the model's own tables leave none to
  // draw, cp437 alone does.
  const ZqTextOptions draw{"cp437", ZQ_UNPRINTABLE_PICTURE};
  ASSERT_EQ(ZqPrintText(link_, "a✓", &draw, nullptr), ZQ_STATUS_OK);
  const Bytes sent = Sent();
  ASSERT_EQ(sent.size(), 5u + 1 + 5 + 12 * 3);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 11),
            (Bytes{0x1C, 0x2E, 0x1B, 0x74, 0, 'a', 0x1B, 0x2A, 33, 12, 0}));
}

TEST(TextEncodingNames, ListTheChineseModeAndEveryPage) {
  std::vector<std::string> names;
  int32_t escT = 0;
  for (int32_t i = 0; const char* name = ZqTextEncodingName(i, &escT); ++i) {
    names.emplace_back(name);
    if (names.back() == "gb18030") EXPECT_EQ(escT, -1);
    if (names.back() == "cp858") EXPECT_EQ(escT, 19);
    if (names.back() == "katakana") EXPECT_EQ(escT, 1);
  }
  for (const char* expected : {"gb18030", "cp437", "katakana", "wpc1252", "cp1252", "cp858", "cp866"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  EXPECT_EQ(ZqTextEncodingName(-1, nullptr), nullptr);
  EXPECT_EQ(ZqTextEncodingName(static_cast<int32_t>(names.size()), nullptr), nullptr);
}

}  // namespace
}  // namespace pelcor::test
