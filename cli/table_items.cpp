/*
 * Turns the column settings and rows typed by the user into printer bytes. The two column parsers
 * fill a TableSettings, SplitRow cuts a row into cells, and RowBytes brings both together, checks
 * that they fit each other and the paper, and has the library encode them. Rows and rules both go
 * through Encoded, which calls the library once for the size and once for the bytes. The caller's
 * ZqTextState runs through these calls, so items must be encoded in the order they are to be
 * printed. Failures come back as text in the result, not as exceptions.
 */
#include "table_items.h"

#include <cstdio>
#include <sstream>

namespace pelcor_cli {

namespace {

std::vector<std::string> SplitList(const std::string& spec) {
  std::vector<std::string> parts;
  std::stringstream in(spec);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  // std::getline yields no last empty part, so "24," would pass as one column. Adding it gives
  // "24" and "", and the parsers refuse the empty one. An empty spec gives no parts at all, which
  // they report separately.
  if (!spec.empty() && spec.back() == ',') parts.emplace_back();
  return parts;
}

// Both "*" and "0" give 0, the mark for an even share. Four digits at most keep the sum far from
// overflow; the limit of 1024 is checked by the caller.
std::optional<int> ParseWidth(const std::string& text) {
  if (text == "*") return 0;
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

ZqTextOptions TextOptionsOf(const TableText& text) {
  // The result points into text.encoding, so text must outlive it and stay unchanged. An empty
  // name becomes a null pointer, which stands for the tables of the link's printer.
  return ZqTextOptions{text.encoding.empty() ? nullptr : text.encoding.c_str(),
                       text.replace ? ZQ_UNPRINTABLE_REPLACE : ZQ_UNPRINTABLE_REFUSE};
}

// Why the library refused a row whose columns fit the paper: the first
// cell with a character no table holds, else a character too wide.
std::string WhyRefused(ZqLink* link, const std::vector<std::string>& cells, const TableText& text) {
  const ZqTextOptions options = TextOptionsOf(text);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ZqTextProblem problem{};
    ZqTextState state{-1, 0};
    // With no buffer and no capacity the call serves only as a test, and a result of 0 or more
    // means this cell is not the cause. Each cell starts from a fresh state, so the row's own
    // state is not touched.
    if (ZqEncodeText(link, cells[i].c_str(), cells[i].size(), &options, &state, nullptr, 0, &problem) >= 0) continue;
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(problem.codePoint));
    const std::string what = problem.codePoint == 0xFFFD ? std::string("bytes that are not UTF-8")
                                                          : std::string(codePoint) + " is in none of the printer's tables";
    return "cell " + std::to_string(i + 1) + ": " + what + (text.replace ? "" : " (--replace prints '?' instead)");
  }
  // Reached when every cell can be encoded by itself, which leaves only the widths as the reason.
  return "a column is left no room, or a character is wider than its column";
}

// The bytes an encode-only export makes: asked for their size, then made.
template <typename Encode>
TableItemBytes Encoded(Encode&& encode, ZqTextState& state) {
  TableItemBytes made;
  ZqTextState sizing = state;  // the same state: the table in force decides the switches
  const std::int32_t size = encode(&sizing, nullptr, 0);
  if (size < 0) {
    // The status number is kept as text for the caller: RowBytes compares it with
    // ZQ_STATUS_INVALID_ARGUMENT and then puts words in its place.
    made.problem = std::to_string(size);
    return made;
  }
  made.bytes.resize(static_cast<std::size_t>(size));
  // Only this second call works on the caller's state, so a failure while sizing leaves it as it
  // was. A size other than the one announced is treated as a failure too.
  if (encode(&state, made.bytes.data(), made.bytes.size()) != size) made.problem = std::to_string(ZQ_STATUS_NOT_DONE);
  return made;
}

}  // namespace

std::optional<std::string> ParseColumnWidths(const std::string& spec, TableSettings& settings) {
  std::vector<ZqColumn> columns;
  for (const std::string& part : SplitList(spec)) {
    const std::optional<int> width = ParseWidth(part);
    if (!width || *width > 1024) {
      return "--columns takes widths in cells separated by commas (0 or '*' shares what is left), not '" + spec + "'";
    }
    // The alignment is only a placeholder: --align is stored separately, and RowBytes lays it over
    // the widths, so the two options may come in either order.
    columns.push_back(ZqColumn{*width, ZQ_ALIGN_LEFT});
  }
  if (columns.empty()) return std::string("--columns needs at least one width");
  // Replaced only after the whole spec has parsed, so a wrong one leaves the earlier settings in
  // force.
  settings.columns = std::move(columns);
  return std::nullopt;
}

std::optional<std::string> ParseColumnAligns(const std::string& spec, TableSettings& settings) {
  std::vector<std::int32_t> aligns;
  for (const std::string& part : SplitList(spec)) {
    if (part == "l" || part == "left") {
      aligns.push_back(ZQ_ALIGN_LEFT);
    } else if (part == "c" || part == "centre" || part == "center") {
      aligns.push_back(ZQ_ALIGN_CENTRE);
    } else if (part == "r" || part == "right") {
      aligns.push_back(ZQ_ALIGN_RIGHT);
    } else {
      return "--align takes l, c or r for each column, separated by commas, not '" + spec + "'";
    }
  }
  if (aligns.empty()) return std::string("--align needs at least one alignment");
  settings.aligns = std::move(aligns);
  return std::nullopt;
}

std::vector<std::string> SplitRow(const std::string& row) {
  // Starts with one cell, so an empty row is one empty cell, and each bar opens another: "a||b"
  // has three cells and "a|" has two.
  std::vector<std::string> cells(1);
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    // A backslash counts as an escape only before a bar or another backslash. Before anything
    // else, or at the end of the row, it stays in the text: "a\|b" is one cell, while "a\b" keeps
    // its backslash.
    if (c == '\\' && i + 1 < row.size() && (row[i + 1] == '|' || row[i + 1] == '\\')) {
      cells.back() += row[++i];
    } else if (c == '|') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

TableItemBytes RowBytes(ZqLink* link, const std::vector<std::string>& cells, const TableSettings& settings,
                        const TableText& text, ZqTextState& state) {
  const auto refused = [](const std::string& why) { return TableItemBytes{{}, why}; };
  const std::size_t n = cells.size();
  // The counts can only be compared here, since each row brings its own number of cells. Empty
  // settings fit any row.
  if (!settings.columns.empty() && settings.columns.size() != n) {
    return refused("the row has " + std::to_string(n) + " cells, --columns gives " +
                   std::to_string(settings.columns.size()) + " widths");
  }
  if (!settings.aligns.empty() && settings.aligns.size() != n) {
    return refused("the row has " + std::to_string(n) + " cells, --align gives " +
                   std::to_string(settings.aligns.size()) + " alignments");
  }
  std::vector<ZqColumn> columns(n, ZqColumn{0, ZQ_ALIGN_LEFT});
  int fixed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!settings.columns.empty()) columns[i].width = settings.columns[i].width;
    if (!settings.aligns.empty()) columns[i].align = settings.aligns[i];
    // Shared columns add 0, so only the given widths count: 24, 0 and 16 make 40, which passes on
    // 48 cells and is refused on 32.
    fixed += columns[i].width;
  }
  const std::int32_t paper = ZqGetLinkPaperCells(link);
  // A paper width of zero or less skips this check and leaves the decision to the library.
  if (paper > 0 && fixed > paper) {
    return refused("the columns take " + std::to_string(fixed) + " cells, the paper holds " + std::to_string(paper));
  }
  // The pointers lead into cells, which must not change until both encoding calls are over.
  std::vector<const char*> texts;
  for (const std::string& cell : cells) texts.push_back(cell.c_str());
  const ZqRowOptions options{settings.size, settings.size, 0, 0, TextOptionsOf(text)};
  TableItemBytes made = Encoded(
      [&](ZqTextState* s, std::uint8_t* out, std::size_t capacity) {
        return ZqEncodeTableRow(link, texts.data(), static_cast<std::int32_t>(n), columns.data(), &options, s, out,
                                capacity);
      },
      state);
  // Only this status is worth a search through the cells. The count and width checks above have
  // passed by then, so WhyRefused need not consider them.
  if (made.problem == std::to_string(ZQ_STATUS_INVALID_ARGUMENT)) return refused(WhyRefused(link, cells, text));
  if (!made.problem.empty()) return refused("cannot be converted into '" + text.encoding + "' on this system");
  return made;
}

TableItemBytes RuleBytes(ZqLink* link, const TableText& text, ZqTextState& state) {
  const ZqRuleOptions options{0, 0, TextOptionsOf(text)};
  TableItemBytes made = Encoded(
      [&](ZqTextState* s, std::uint8_t* out, std::size_t capacity) {
        return ZqEncodeRule(link, &options, s, out, capacity);
      },
      state);
  // Whatever the status was, the number from Encoded is replaced by words for the user.
  if (!made.problem.empty()) made.problem = "the printer's tables cannot draw a line";
  return made;
}

}  // namespace pelcor_cli
