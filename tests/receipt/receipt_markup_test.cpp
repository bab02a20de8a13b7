// Receipt markup read into the operations that print it: lines, columns and
// their alignment, decorations, escapes, properties, codes and pictures, and
// every kind of malformed markup reported with its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_description.h"
#include "receipt/receipt_markup.h"

namespace pelcor::receipt {
namespace {

using test::Describe;

// Markup is read with settings built afresh, so a width, border or option set by one case cannot
// carry over into the next. Only the paper width is changed from its default, and the space counts
// in the expected lines below depend on that 20.
ReceiptDocument Read(const std::string& markup) {
  MarkupSettings settings;
  settings.paperCells = 20;
  return ReadReceiptMarkup(markup, settings);
}

// The count must be zero or more, since the cast would turn a negative number into a huge length.
std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One piece of markup and the operations it must give, written as Describe writes them. An empty
// list means that the markup prints nothing, as comments and empty properties do. The name appears
// only in failure messages.
struct MarkupCase {
  const char* name;
  std::string markup;
  std::vector<std::string> operations;
};

// Each case on paper 20 cells wide. Two columns share the 19 cells left by
// the border between them: 10 and 9.
TEST(ReceiptMarkup, ReadsWhatTheMarkupSays) {
  // In "Asparagus | 0.99" the name leaves 1 of its 10 cells blank, the border takes 1 and the
  // price has 5 blanks before it in its 9 cells, hence 7 spaces. Centred text puts an odd spare
  // cell on the right: "mid" leaves 17, split 8 and 9. Enlarged text counts its width factor, so
  // TOTAL at 2x1 fills 10 cells and 5.97 fills 8, leaving 2. A row narrower than the paper is
  // placed as a whole: widths 5 and 5 with the border make 11 cells, and align decides where the
  // other 9 go.
  const MarkupCase cases[] = {
      {"two_columns", "Asparagus | 0.99", {"T|Asparagus" + Spaces(7) + "0.99|"}},
      {"price_list",
       "Asparagus | 0.99\nBroccoli | 1.99\nCarrot | 2.99\n---\n^TOTAL | ^5.97",
       {"T|Asparagus" + Spaces(7) + "0.99|", "T|Broccoli" + Spaces(8) + "1.99|", "T|Carrot" + Spaces(10) + "2.99|",
        "R|" + std::string(20, '-') + "|", "T|{2x1:TOTAL}  {2x1:5.97}|"}},
      {"width_with_comment",
       "{ width: * 10; comment: the widths are in characters }\nAsparagus | 0.99\nLong asparagus | 0.99",
       {"T|Asparagus" + Spaces(7) + "0.99|", "T|Long" + Spaces(12) + "0.99|", "T|asparagus" + Spaces(11) + "|"}},
      {"three_columns", "a | b | c", {"T|a" + Spaces(8) + "b" + Spaces(9) + "c|"}},
      {"sizes_per_column", "^TOTAL | ^5.97", {"T|{2x1:TOTAL}  {2x1:5.97}|"}},
      {"centre_alone", "center", {"T|" + Spaces(7) + "center" + Spaces(7) + "|"}},
      {"left_by_pipe", "|left", {"T|left" + Spaces(16) + "|"}},
      {"right_by_pipe", "right|", {"T|" + Spaces(15) + "right|"}},
      {"centre_between_spaced_pipes", "| spaced |", {"T|" + Spaces(7) + "spaced" + Spaces(7) + "|"}},
      {"centre_between_pipes", "|mid|", {"T|" + Spaces(8) + "mid" + Spaces(9) + "|"}},
      {"left_touching_then_spaced", "|a |", {"T|a" + Spaces(19) + "|"}},
      {"right_spaced_then_touching", "| a|", {"T|" + Spaces(19) + "a|"}},
      {"right_spaced_pipe_only", "| a", {"T|" + Spaces(19) + "a|"}},
      {"left_spaced_pipe_after", "a |", {"T|a" + Spaces(19) + "|"}},
      {"columns_pulled_to_pipes", "a|b", {"T|" + Spaces(9) + "a b" + Spaces(8) + "|"}},
      {"decorations", R"("bold" _u_ `i`)", {"T|" + Spaces(6) + "{B:bold} {U:u} {I:i}" + Spaces(6) + "|"}},
      {"decorations_combine", R"(|_"x"_ y)", {"T|{BU:x} y" + Spaces(17) + "|"}},
      {"double_height", "|^^x", {"T|{1x2:x}" + Spaces(19) + "|"}},
      {"triple_size", "|^^^^x", {"T|{3x3:x}" + Spaces(17) + "|"}},
      {"largest_size", "|^^^^^^^^^x", {"T|{6x6:x}" + Spaces(14) + "|"}},
      {"same_size_again_ends_it", "|^a^b", {"T|{2x1:a}b" + Spaces(17) + "|"}},
      {"escapes", R"(|\|\{\}\-\=\~\_\"\`\^\\)", {R"(T||{}-=~_"`^\)" + Spaces(9) + "|"}},
      {"escaped_dashes_are_text", R"(\---)", {"T|" + Spaces(8) + "---" + Spaces(9) + "|"}},
      {"manual_wrap", R"(|a\nb)", {"T|a" + Spaces(19) + "|", "T|b" + Spaces(19) + "|"}},
      {"hex_codes", R"(|\x41\x42\xe9\x0a\x7F!)", {"T|ABé!" + Spaces(16) + "|"}},
      {"other_escapes_dropped", R"(|a\qb\中c)", {"T|abc" + Spaces(17) + "|"}},
      {"tildes_are_spaces", "~~x~~", {"T|" + Spaces(9) + "x" + Spaces(10) + "|"}},
      {"wraps_long_text", "abcdefghijklmnopqrstuvwxyz",
       {"T|abcdefghijklmnopqrst|", "T|" + Spaces(7) + "uvwxyz" + Spaces(7) + "|"}},
      {"rule", "---", {"R|" + std::string(20, '-') + "|"}},
      {"rule_with_blanks", "  -  ", {"R|" + std::string(20, '-') + "|"}},
      {"rule_in_a_column", "-- | ab", {"T|" + std::string(10, '-') + Spaces(8) + "ab|"}},
      {"cut", "=", {"cut"}},
      {"blank_lines_feed", "a\n\n\nb",
       {"T|" + Spaces(9) + "a" + Spaces(10) + "|", "feed 2", "T|" + Spaces(9) + "b" + Spaces(10) + "|"}},
      {"crlf_and_cr", "|a\r\n\r|b", {"T|a" + Spaces(19) + "|", "feed 1", "T|b" + Spaces(19) + "|"}},
      {"fixed_and_share", "{width: 4 *}\na | b", {"T|a" + Spaces(18) + "b|"}},
      {"auto_again", "{width: 4 *}\n{w: auto}\nAsparagus | 0.99", {"T|Asparagus" + Spaces(7) + "0.99|"}},
      {"narrow_row_left", "{width: 5 5; align: left}\na|b", {"T|" + Spaces(4) + "a b" + Spaces(13) + "|"}},
      {"narrow_row_right", "{width:5,5;a:right}\na|b", {"T|" + Spaces(13) + "a b" + Spaces(4) + "|"}},
      {"hidden_column", "{width: 0 *}\nsecret | shown", {"T|" + Spaces(15) + "shown|"}},
      {"missing_columns_blank", "{width: * * *}\n|a", {"T|a" + Spaces(19) + "|"}},
      {"border_line", "{border: line}\na | b", {"T|a" + Spaces(9) + "|" + Spaces(8) + "b|"}},
      {"border_none", "{border: none}\na | b", {"T|a" + Spaces(18) + "b|"}},
      {"border_two", "{b: 2}\na | b", {"T|a" + Spaces(18) + "b|"}},
      {"no_wrap", "{text: nowrap}\nabcdefghijklmnopqrstuvwxyz", {"T|abcdefghijklmnopqrst|"}},
      {"barcode", "{code: 1234567890128; option: ean 3 80 hri}", {"barcode EAN13 w3 h80 hri '1234567890128' center"}},
      {"short_ean", "{code: 1234567; option: jan}", {"barcode EAN8 w2 h72 nohri '1234567' center"}},
      {"upc_forms", "{o: upc}\n{c: 01234565}\n{c: 03600029145}",
       {"barcode UPC-E w2 h72 nohri '01234565' center", "barcode UPC-A w2 h72 nohri '03600029145' center"}},
      {"other_systems", "{o:code39,4,240}\n{c:AB}\n{o:nw7}\n{c:A1B}\n{o:itf}\n{c:12}\n{o:code93 hri}\n{c:x}",
       {"barcode CODE39 w4 h240 nohri 'AB' center", "barcode CODABAR w2 h72 nohri 'A1B' center",
        "barcode ITF w2 h72 nohri '12' center", "barcode CODE93 w2 h72 hri 'x' center"}},
      {"default_options", "{code: ABC}", {"barcode CODE128 w2 h72 nohri 'ABC' center"}},
      {"default_options_written", "{option: code128 2 72 nohri 3 l; code: Z}",
       {"barcode CODE128 w2 h72 nohri 'Z' center"}},
      {"qr_code", "{c:https://example.com/?a=1; o:qrcode 5 h}", {"qr cell5 H 'https://example.com/?a=1' center"}},
      {"options_kept", "{option: QRCODE,m}\n{align: left}\n{code: X}", {"qr cell3 M 'X' left"}},
      {"qr_numbers_for_bar_codes_skipped", "{option: qrcode 2 72 3 q; code: Y}", {"qr cell3 Q 'Y' center"}},
      {"code_escapes", R"({code: a\;b\|c\{\}\\\x41\n})", {"barcode CODE128 w2 h72 nohri 'a;b|c{}\\A\n' center"}},
      {"picture", "{align: right; image: iVBORw0KGgo=}", {"picture 8 bytes right"}},
      {"command", R"({command: \x1b\x70\x00\x19\xfa})", {"command 1b 70 00 19 fa"}},
      {"comments_and_empty", "{comment: anything; _: x}\n{}\n{ ; }", {}},
  };
  for (const MarkupCase& c : cases) {
    const ReceiptDocument document = Read(c.markup);
    // The whole list is compared, so a missing, extra or reordered operation fails the case.
    EXPECT_EQ(Describe(document), c.operations) << c.name;
    // The streamed message is evaluated only when the check fails, that is when there is a
    // problem, so front() is not called on an empty list.
    EXPECT_TRUE(document.problems.empty()) << c.name << ": " << document.problems.front().what;
    // Printed lines must be padded to the full paper width. Feeds, cuts, codes, pictures and
    // commands are skipped because they carry no laid-out text to measure.
    for (const ReceiptOperation& op : document.operations) {
      if (op.kind == ReceiptOperation::Kind::kText || op.kind == ReceiptOperation::Kind::kRule) {
        // Cells are counted rather than bytes or characters, so wide and enlarged text is measured
        // by the room it takes on paper.
        EXPECT_EQ(op.line.Cells(), 20) << c.name;
      }
    }
  }
}

TEST(ReceiptMarkup, OperationsKnowTheirLines) {
  // Each of the five lines gives one operation here, including the blank second line, which
  // becomes a feed. The expected numbers therefore start at 1 and have no gaps.
  const ReceiptDocument document = Read("a\n\n{code: 1}\n---\n=");
  std::vector<int> lines;
  for (const ReceiptOperation& op : document.operations) lines.push_back(op.sourceLine);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Markup with a fault, the line the problem must be reported on, counted from 1, and a fragment
// its message must contain. Matching a fragment leaves the rest of the wording free to change.
struct ProblemCase {
  const char* name;
  std::string markup;
  int line;
  std::string says;
  std::vector<std::string> operations;  // what still prints
};

// A problem does not stop the reading: the rest of the markup still has to print, and the
// surviving operations are compared as strictly as for correct markup.
TEST(ReceiptMarkup, ReportsWhatCannotBePrintedWithItsLine) {
  // Two letters leave 18 of the 20 cells, 9 on either side.
  const std::string okLine = "T|" + Spaces(9) + "ok" + Spaces(9) + "|";
  // Damage stays small in these cases. An unclosed property loses its own line, yet the "ok" after
  // it prints. An unknown property leaves the code beside it working, and a bar code option out of
  // range falls back to the default width 2. In "{code: a|b}" the pipe still splits columns, so
  // "b}" starts after 10 blank cells and the border, at 11 spaces. With widths 30 and 30, a stands
  // in cell 19, the border takes cell 20 and b is not printed. A two-cell 中 cannot fit a column of
  // 1, so its place stays blank.
  const ProblemCase cases[] = {
      {"unclosed_property", "ok\n{width: 10\nok", 2, "without its '}'", {okLine, okLine}},
      {"pipe_inside_property", "{code: a|b}", 1, "written \\|", {"T|" + Spaces(11) + "b}" + Spaces(7) + "|"}},
      {"brace_inside_property", "{a{b}", 1, "'{' inside a property", {}},
      {"unknown_property", "{foo: 1; code: X}", 1, "unknown property 'foo'",
       {"barcode CODE128 w2 h72 nohri 'X' center"}},
      {"key_case", "{Width: 5}", 1, "unknown property 'Width'", {}},
      {"no_colon", "{ width 5 }", 1, "has no ':'", {}},
      {"not_a_name", "{1a: x}", 1, "'1a' is not a property name", {}},
      {"text_after_property", "{align: left} more", 1, "text after a property's '}'", {}},
      {"bad_align", "{align: middle}", 1, "align 'middle'", {}},
      {"bad_width", "{width: 10 x}\na | b", 1, "width 'x'", {"T|a" + Spaces(18) + "b|"}},
      {"empty_width", "{width: }", 1, "empty width", {}},
      {"bad_border", "{border: 3}", 1, "border '3'", {}},
      {"bad_text", "{text: none}", 1, "text 'none'", {}},
      {"option_out_of_range", "{option: code128 1; code: A}", 1, "code option 1 is out of range",
       {"barcode CODE128 w2 h72 nohri 'A' center"}},
      {"unknown_option", "{option: pdf417}", 1, "unknown code option 'pdf417'", {}},
      {"code_without_data", "{code: }", 1, "a code without data", {}},
      {"image_not_base64", "{image: !!!}", 1, "not base64", {}},
      {"image_not_png", "{image: QUJD}", 1, "not a PNG", {}},
      {"property_among_columns", "a | {width: 5}", 1, "column 2: a property takes a line of its own",
       {"T|a" + Spaces(19) + "|"}},
      {"cut_among_columns", "a | ===", 1, "column 2: a cut takes a line of its own", {"T|a" + Spaces(19) + "|"}},
      {"brace_in_text", "|abc {x}", 1, "'{' in text printed as itself", {"T|abc {x}" + Spaces(13) + "|"}},
      {"short_hex", "x\n|\\x4g", 2, "two hexadecimal digits",
       {"T|" + Spaces(9) + "x" + Spaces(10) + "|", "T|4g" + Spaces(18) + "|"}},
      {"widths_too_wide", "{width: 30 30}\na|b", 2, "more than the 20 cells", {"T|" + Spaces(18) + "a |"}},
      {"more_columns_than_widths", "{width: 2}\na | b", 2, "2 columns and the width property 1",
       {"T|" + Spaces(9) + "a" + Spaces(10) + "|"}},
      {"not_utf8", "|a\xff", 1, "not UTF-8", {"T|a\uFFFD" + Spaces(18) + "|"}},
      {"columns_beyond_the_line", "{border: 2}\n" + std::string(12, '|'), 2, "found no room on the line",
       {"T|" + Spaces(20) + "|"}},
      {"wide_character_in_narrow_column", "{width: 1 *}\n中 | x", 2, "1 characters wider than their column",
       {"T|" + Spaces(19) + "x|"}},
  };
  for (const ProblemCase& c : cases) {
    const ReceiptDocument document = Read(c.markup);
    EXPECT_EQ(Describe(document), c.operations) << c.name;
    // This has to stop the test rather than just record a failure, because the message below calls
    // front() on the list. The cases after a failing one are then not run.
    ASSERT_FALSE(document.problems.empty()) << c.name;
    // One fault may be reported along with others, so the expected problem can stand anywhere in
    // the list and additional ones are accepted.
    bool found = false;
    for (const MarkupProblem& problem : document.problems) {
      // Line and wording must match in the same problem. The right text on another line does not
      // count.
      if (problem.line == c.line && problem.what.find(c.says) != std::string::npos) found = true;
    }
    // Only the first problem is shown as a hint, and it need not be the one closest to the
    // expected text.
    EXPECT_TRUE(found) << c.name << ": first problem is line " << document.problems.front().line << ": "
                       << document.problems.front().what;
  }
}

// Markup that could make a careless reader loop, overflow or run out of
// memory reads in bounded work; the harness in fuzz/receipt_markup tries
// far more.
TEST(ReceiptMarkup, HostileMarkupReadsSafely) {
  // The inputs press on different limits: thousands of columns, size marks, braces and
  // backslashes, widths adding up to far more than the paper, 3000 shares of 20 cells, a long run
  // of image data, and a long word in a column one cell wide. The last string needs its explicit
  // length of 5, since a string built from the bare literal would end at the first zero byte and
  // be empty.
  const std::vector<std::string> inputs = {
      std::string(5000, '|'),
      std::string(5000, '^') + "x",
      "{width: 9999 9999 9999}\n" + std::string(100, 'a') + "|b",
      "{width: " + std::string(3000, '*') + "}\na",
      std::string(2000, '{'),
      std::string(2000, '\\'),
      "{image: " + std::string(4000, 'A') + "}",
      "{width: 1}\n" + std::string(3000, 'W'),
      std::string("\0\0\0|\0", 5),
  };
  // What is printed or reported is left open here. The demands are that reading returns and that
  // the text lines it yields keep their width.
  for (const std::string& input : inputs) {
    const ReceiptDocument document = Read(input);
    for (const ReceiptOperation& op : document.operations) {
      if (op.kind == ReceiptOperation::Kind::kText) {
        // Even when columns are dropped or cut short for lack of room, a text line must come out
        // at exactly 20 cells, neither short nor running over the paper.
        EXPECT_EQ(op.line.Cells(), 20);
      }
    }
  }
}

}  // namespace
}  // namespace pelcor::receipt
