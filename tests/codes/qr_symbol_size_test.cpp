// The size of a QR code asked alone (for printers that draw their own) is
// the size of the symbol libzint draws for the same data: numeric,
// alphanumeric, byte and mixed data at every error correction level, at
// lengths on both sides of version and mode boundaries, and beyond what any
// version holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codes/zint_symbols.h"

namespace pelcor::codes {
namespace {

// `length` characters repeating `pattern`.
std::string Repeat(const std::string& pattern, std::size_t length) {
  std::string data;
  data.reserve(length);
  while (data.size() < length) data += pattern[data.size() % pattern.size()];
  return data;
}

struct Content {
  const char* name;
  std::string pattern;
};

const Content kContents[] = {
    {"numeric", "0123456789"},
    {"alphanumeric", "ABC $%*+-./:0123"},
    {"byte", "abc\xc3\xa9\x01\xff~"},
    // Runs of digits and capitals inside bytes: libzint may switch modes.
    {"mixed", "https://EXAMPLE.COM/r/000123456789?q=ABCDEF&n=42"},
};

// Lengths around the capacities of small, middle and large versions, where
// the character count field also grows (versions 10 and 27).
const std::size_t kLengths[] = {1,   2,   7,   10,  14,  17,  20,  25,   26,   32,   34,   41,   42,   47,
                                48,  77,  78,  114, 115, 154, 155, 230,  231,  271,  272,  321,  322,  395,
                                396, 652, 653, 858, 859, 1273, 1274, 1852, 1853, 2331, 2332, 2953, 2954, 4296,
                                4297, 7089, 7090};

const QrErrorCorrection kLevels[] = {QrErrorCorrection::kL, QrErrorCorrection::kM, QrErrorCorrection::kQ,
                                     QrErrorCorrection::kH};

TEST(QrSymbolSizeTest, TheSizeAloneIsTheSizeOfTheDrawnSymbol) {
  int encoded = 0, refused = 0;
  for (const Content& content : kContents) {
    for (const std::size_t length : kLengths) {
      const std::string data = Repeat(content.pattern, length);
      for (const QrErrorCorrection level : kLevels) {
        SCOPED_TRACE(std::string(content.name) + " length " + std::to_string(length) + " level " +
                     std::to_string(static_cast<int>(level)));
        const SymbolSize size = QrSymbolSize(data, level);
        const ModuleGrid drawn = EncodeQr(data, level);
        ASSERT_EQ(size.Ok(), drawn.Ok());
        EXPECT_EQ(size.problem, drawn.problem);
        if (!drawn.Ok()) {
          ++refused;
          continue;
        }
        ++encoded;
        EXPECT_EQ(size.columns, drawn.columns);
        EXPECT_EQ(drawn.rows.size(), static_cast<std::size_t>(drawn.columns));
        const int version = QrVersion(size.columns);
        EXPECT_GE(version, 1);
        EXPECT_LE(version, 40);
        EXPECT_EQ(size.columns, 17 + 4 * version);
      }
    }
  }
  // The table reaches both ends: symbols made, and data no version holds.
  EXPECT_GT(encoded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace pelcor::codes
