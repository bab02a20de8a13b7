// The profile file format: what a file says arrives in the profile, what it
// leaves out stays unknown, and a wrong file is refused with its file, line
// and reason.
#include <gtest/gtest.h>

#include <string>

#include "profiles/profile_format.h"

namespace pelcor {
namespace {

// Hands profile texts straight to ParseProfile, with no file on disk, and looks at the
// ParsedProfile that comes back: either its profile is set, or its error holds a file name, a line
// and a reason. The second argument is the file's name, used in messages and compared with the
// name key. The tests share no state and can run in any order. The last one leaves the parser and
// tries IsValidProfileName alone, the rule that keeps a profile name from being a path.
TEST(ProfileFormat, EveryFieldCanBeStated) {
  // The text is uneven on purpose: a comment, a blank line, a CRLF ending, spaces around a line,
  // an '=' without spaces and a comma without one. The description holds a second '=', so a line
  // must be split at its first.
  const ParsedProfile parsed = ParseProfile(
      "# a comment\n"
      "name = shop-printer\n"
      "description = The shop's printer = the one by the till\n"
      "identity_maker = ACME\n"
      "identity_model = TP 80 II\n"
      "\n"
      "dots_per_inch = 180\r\n"
      "  paper_width_mm=80  \n"
      "printable_dots = 512\n"
      "fonts = A:12x24:42, B:9x17:56,C:8x16:64\n"
      "code_pages = cp437:0, iso8859-15:40, wpc1252:16\n"
      "two_byte = shift-jis\n"
      "barcode_systems = EAN13, CODE128\n"
      "native_qr = yes\n"
      "qr_largest_version = 40\n"
      "native_pdf417 = no\n"
      "raster = graphics\n"
      "largest_band_rows = 256\n"
      "full_cut = no\n"
      "partial_cut = yes\n"
      "drawer_pins = 5, 2\n"
      "automatic_status = yes\n"
      "identity_replies = no\n"
      "paper_status_reply = yes\n"
      "print_speed_mm_s = 150\n",
      "shop-printer.profile");
  // ASSERT rather than EXPECT, as the next line dereferences the profile; the parser's message
  // says which line was refused.
  ASSERT_TRUE(parsed.profile) << parsed.error.Message();
  const PrinterProfile& p = *parsed.profile;
  EXPECT_EQ(p.name, "shop-printer");
  EXPECT_EQ(p.description, "The shop's printer = the one by the till");
  EXPECT_EQ(p.identityMaker, "ACME");
  EXPECT_EQ(p.identityModel, "TP 80 II");
  EXPECT_EQ(p.dotsPerInch, 180);
  EXPECT_EQ(p.paperWidthMm, 80);
  EXPECT_EQ(p.printableDots, 512);
  // A font's letter becomes its number, A to 0, B to 1, C to 2. So B:9x17:56 arrives as number 1,
  // a cell 9 dots wide and 17 high, and 56 characters to the line.
  ASSERT_EQ(p.fonts.size(), 3u);
  EXPECT_EQ(p.fonts[0].number, 0);
  EXPECT_EQ(p.fonts[1].number, 1);
  EXPECT_EQ(p.fonts[1].cellWidthDots, 9);
  EXPECT_EQ(p.fonts[1].cellHeightDots, 17);
  EXPECT_EQ(p.fonts[1].charsPerLine, 56);
  EXPECT_EQ(p.fonts[2].number, 2);
  EXPECT_EQ(p.fonts[2].charsPerLine, 64);
  ASSERT_TRUE(p.codePages);
  ASSERT_EQ(p.codePages->size(), 3u);
  EXPECT_EQ((*p.codePages)[1].name, "iso8859-15");
  EXPECT_EQ((*p.codePages)[1].escT, 40);
  EXPECT_EQ(p.twoByte, TwoByteMode::kShiftJis);
  ASSERT_TRUE(p.barcodeSystems);
  EXPECT_EQ(*p.barcodeSystems, (std::vector<std::string>{"EAN13", "CODE128"}));
  EXPECT_EQ(p.nativeQr, Capability::kYes);
  EXPECT_EQ(p.qrLargestVersion, 40);
  EXPECT_EQ(p.nativePdf417, Capability::kNo);
  EXPECT_EQ(p.raster, RasterCommand::kGraphics);
  EXPECT_EQ(p.largestBandRows, 256);
  EXPECT_EQ(p.fullCut, Capability::kNo);
  EXPECT_EQ(p.partialCut, Capability::kYes);
  ASSERT_TRUE(p.drawerPins);
  // The pins keep the order of the file and are not sorted.
  EXPECT_EQ(*p.drawerPins, (std::vector<int>{5, 2}));
  EXPECT_EQ(p.automaticStatus, Capability::kYes);
  EXPECT_EQ(p.identityReplies, Capability::kNo);
  EXPECT_EQ(p.paperStatusReply, Capability::kYes);
  EXPECT_EQ(p.printSpeedMmS, 150);
}

// Left out and written `unknown` read the same: nothing is assumed.
TEST(ProfileFormat, WhatIsNotStatedStaysUnknown) {
  // The first text leaves the keys out and the second writes them as unknown; both go through the
  // same checks below.
  const char* texts[] = {
      "name = bare\n",
      "name = bare\nidentity_maker = unknown\nidentity_model = unknown\ndots_per_inch = unknown\n"
      "paper_width_mm = unknown\nprintable_dots = unknown\nfonts = unknown\ncode_pages = unknown\n"
      "two_byte = unknown\nbarcode_systems = unknown\nnative_qr = unknown\nqr_largest_version = unknown\n"
      "native_pdf417 = unknown\nraster = unknown\nlargest_band_rows = unknown\nfull_cut = unknown\n"
      "partial_cut = unknown\ndrawer_pins = unknown\nautomatic_status = unknown\nidentity_replies = unknown\n"
      "paper_status_reply = unknown\nprint_speed_mm_s = unknown\n"};
  for (const char* text : texts) {
    const ParsedProfile parsed = ParseProfile(text, "bare.profile");
    ASSERT_TRUE(parsed.profile) << parsed.error.Message();
    const PrinterProfile& p = *parsed.profile;
    EXPECT_TRUE(p.identityMaker.empty() && p.identityModel.empty());
    // In the number fields 0 is what unknown looks like, so a file cannot state it as a value:
    // dots_per_inch = 0 is refused in the malformed cases.
    EXPECT_EQ(p.dotsPerInch + p.paperWidthMm + p.printableDots + p.qrLargestVersion + p.largestBandRows +
                  p.printSpeedMmS,
              0);
    // Fonts are a plain list whose emptiness means unknown, which is why fonts = none is refused.
    // The three lists below are optional, so that unset and empty can differ.
    EXPECT_TRUE(p.fonts.empty());
    EXPECT_FALSE(p.codePages);
    EXPECT_FALSE(p.barcodeSystems);
    EXPECT_FALSE(p.drawerPins);
    EXPECT_EQ(p.twoByte, TwoByteMode::kUnknown);
    EXPECT_EQ(p.raster, RasterCommand::kUnknown);
    for (Capability c : {p.nativeQr, p.nativePdf417, p.fullCut, p.partialCut, p.automaticStatus, p.identityReplies,
                         p.paperStatusReply}) {
      EXPECT_EQ(c, Capability::kUnknown);
    }
  }
}

// `none` is a known empty list, unlike `unknown`.
TEST(ProfileFormat, NoneIsAnEmptyListThatIsKnown) {
  // With an empty file name there is nothing to compare the name key with, so name = n is
  // accepted.
  const ParsedProfile parsed =
      ParseProfile("name = n\ncode_pages = none\nbarcode_systems = none\ndrawer_pins = none\ntwo_byte = none\n", "");
  ASSERT_TRUE(parsed.profile) << parsed.error.Message();
  // Set first, then empty: an unset optional here would mean that none had been read as unknown.
  ASSERT_TRUE(parsed.profile->codePages && parsed.profile->barcodeSystems && parsed.profile->drawerPins);
  EXPECT_TRUE(parsed.profile->codePages->empty());
  EXPECT_TRUE(parsed.profile->barcodeSystems->empty());
  EXPECT_TRUE(parsed.profile->drawerPins->empty());
  EXPECT_EQ(parsed.profile->twoByte, TwoByteMode::kNone);
}

// A text that must be refused. The line counts from 1, comments and blank lines included; 0 means
// that no single line is at fault, as when the name is missing.
struct Malformed {
  const char* text;
  int line;
  const char* reasonPart;  // a piece of the reason the message must hold
};

TEST(ProfileFormat, AMalformedFileIsRefusedWithItsLineAndWhy) {
  const Malformed cases[] = {
      {"name = m\ncolour = black\n", 2, "unknown key 'colour'"},
      {"name = m\n# fine\nnative_qr = yes\nnative_qr = no\n", 4, "'native_qr' is given twice"},
      {"name = m\nname = m\n", 2, "'name' is given twice"},
      {"name = m\njust words\n", 2, "expected key = value"},
      {"name = m\nfull_cut =\n", 2, "no value for 'full_cut'"},
      {"name = m\nfull_cut = maybe\n", 2, "expected yes, no or unknown"},
      {"name = m\ndots_per_inch = 0\n", 2, "dots_per_inch"},
      {"name = m\ndots_per_inch = 203dpi\n", 2, "'203dpi'"},
      {"name = m\nprintable_dots = -576\n", 2, "printable_dots"},
      {"name = m\nqr_largest_version = 41\n", 2, "from 1 to 40"},
      {"name = m\nprint_speed_mm_s = 0\n", 2, "print_speed_mm_s"},
      {"name = m\nprint_speed_mm_s = fast\n", 2, "'fast'"},
      {"name = m\npaper_status_reply = sometimes\n", 2, "expected yes, no or unknown"},
      {"name = m\nfonts = A:12x24\n", 2, "LETTER:WIDTHxHEIGHT:CHARACTERS"},
      {"name = m\nfonts = F:12x24:48\n", 2, "A to E"},
      {"name = m\nfonts = A:12*24:48\n", 2, "WIDTHxHEIGHT"},
      {"name = m\nfonts = A:12x24:48, A:9x17:64\n", 2, "font 'A' is given twice"},
      {"name = m\nfonts = none\n", 2, "at least one font"},
      {"name = m\ncode_pages = cp437\n", 2, "NAME:NUMBER"},
      {"name = m\ncode_pages = CP437:0\n", 2, "lower-case"},
      {"name = m\ncode_pages = cp437:256\n", 2, "0 to 255"},
      {"name = m\ncode_pages = cp437:0, cp437:50\n", 2, "code page 'cp437' is given twice"},
      {"name = m\ncode_pages = cp437:0, cp850:0\n", 2, "ESC t number '0' is given twice"},
      {"name = m\ncode_pages = cp437:0,, cp850:2\n", 2, "empty item"},
      {"name = m\ntwo_byte = utf8\n", 2, "gb18030"},
      {"name = m\nbarcode_systems = CODE128, QR\n", 2, "unknown bar code system 'QR'"},
      {"name = m\nbarcode_systems = code128\n", 2, "unknown bar code system"},
      {"name = m\nbarcode_systems = EAN8, EAN8\n", 2, "given twice"},
      {"name = m\nraster = escstar\n", 2, "gsv0"},
      {"name = m\ndrawer_pins = 3\n", 2, "2 or 5"},
      {"name = m\ndescription = tab\there\n", 2, "control character"},
      {"name = ../m\n", 1, "a name is letters"},
      {"description = no name\n", 0, "no name"},
      {"# nothing at all\n", 0, "no name"},
      {"\n\nname = other\n", 3, "not the file's name 'm'"},
  };
  for (const Malformed& c : cases) {
    // The folder is not part of the comparison: name = m agrees with models/m.profile, while name
    // = other does not.
    const ParsedProfile parsed = ParseProfile(c.text, "models/m.profile");
    EXPECT_FALSE(parsed.profile) << c.text;
    EXPECT_EQ(parsed.error.fileName, "models/m.profile") << c.text;
    EXPECT_EQ(parsed.error.line, c.line) << c.text;
    EXPECT_NE(parsed.error.reason.find(c.reasonPart), std::string::npos)
        << c.text << " gave: " << parsed.error.reason;
    EXPECT_EQ(parsed.error.Message().rfind("models/m.profile:" + std::to_string(c.line) + ": ", 0), 0u)
        << parsed.error.Message();
  }
}

TEST(ProfileFormat, ATextTooLongOrHoldingNulIsRefused) {
  std::string huge = "name = m\n";
  // The comment line alone has more than kLongestProfileText characters, and the text is otherwise
  // good, so its length is the reason for the refusal.
  huge += "# " + std::string(kLongestProfileText, 'x') + "\n";
  EXPECT_FALSE(ParseProfile(huge, "m.profile").profile);
  // The count of 10 takes in the NUL: eight characters of "name = m", the NUL and the newline.
  // Without it the string would end before the NUL and nothing would be tested.
  EXPECT_FALSE(ParseProfile(std::string("name = m\0\n", 10), "m.profile").profile);
}

TEST(ProfileFormat, ProfileNamesAreNeverPaths) {
  for (const char* good : {"generic-80mm", "epson-tm-t20ii", "Shop_2.v1", "a"}) {
    EXPECT_TRUE(IsValidProfileName(good)) << good;
  }
  // A dot is fine inside a name, as in Shop_2.v1, but not at its start. Separators of either kind,
  // spaces, '?' and bytes beyond ASCII are refused too.
  for (const char* bad : {"", ".", "..", ".hidden", "../etc/passwd", "models/generic-80mm", "/tmp/x",
                          "a b", "a\\b", "name?x", "caf\xC3\xA9"}) {
    EXPECT_FALSE(IsValidProfileName(bad)) << bad;
  }
  EXPECT_FALSE(IsValidProfileName(std::string(65, 'a')));
}

}  // namespace
}  // namespace pelcor
