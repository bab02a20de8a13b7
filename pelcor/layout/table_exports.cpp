// The table exports: a row or a rule laid out on the paper of the link's
// profile and converted with its tables. The whole row is made before a
// byte goes out, so a refused one sends nothing.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "layout/table_printing.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"
#include "text/code_page_table.h"

namespace pelcor::layout {

namespace {

constexpr int kMostCells = 1024;  // a line wider than any printer's, still small to lay out
constexpr int kMostColumns = 256;

// The checked arguments of a row or a rule, in the layout's terms.
struct TextChoice {
  // An empty tableName means that the caller named no encoding; ProfileForEncoding relies on this.
  TextTables tables;
  int paperCells = 0;  // 0: the profile's
};

// Goes case by case, so that a number outside the three constants gives nullopt and never becomes
// an enum value.
std::optional<UnprintableCharacter> Unprintable(std::int32_t value) {
  switch (value) {
    case ZQ_UNPRINTABLE_REFUSE: return UnprintableCharacter::kRefuse;
    case ZQ_UNPRINTABLE_REPLACE: return UnprintableCharacter::kReplace;
    case ZQ_UNPRINTABLE_PICTURE: return UnprintableCharacter::kDrawAsPicture;
    default: return std::nullopt;
  }
}

// Checks what rows and rules have in common. A paperCells of 0 passes and stays 0 until MakeBytes
// replaces it with the profile's width.
std::optional<TextChoice> CheckText(const ZqTextOptions& text, std::int32_t paperCells) {
  const std::optional<UnprintableCharacter> unprintable = Unprintable(text.unprintable);
  if (!unprintable || paperCells < 0 || paperCells > kMostCells) return std::nullopt;
  TextChoice choice;
  choice.tables.unprintable = *unprintable;
  choice.paperCells = paperCells;
  // A null and an empty encoding are treated alike: both leave tableName empty.
  if (text.encoding != nullptr && text.encoding[0] != '\0') {
    const std::string_view name = text.encoding;
    // The Chinese table is tested by its own name before the code pages are searched; a name that
    // is neither refuses the whole call.
    if (!text::SameNameIgnoringCase(name, kChineseTableName) && text::FindCodePage(name) == nullptr) return std::nullopt;
    choice.tables.tableName = std::string(name);
  }
  return choice;
}

std::optional<Alignment> AlignmentOf(std::int32_t align) {
  switch (align) {
    case ZQ_ALIGN_LEFT: return Alignment::kLeft;
    case ZQ_ALIGN_CENTRE: return Alignment::kCenter;
    case ZQ_ALIGN_RIGHT: return Alignment::kRight;
    default: return std::nullopt;
  }
}

// A row's arguments as the layout takes them; nullopt when one is invalid.
struct CheckedRow {
  RowRequest row;
  TextChoice text;
};

// Null options mean normal size, no emphasis and the profile's paper; null columns mean that every
// cell is left-aligned with a shared width. The first invalid value refuses the whole row.
std::optional<CheckedRow> CheckRow(const char* const* cells, std::int32_t cellCount, const ZqColumn* columns,
                                   const ZqRowOptions* options) {
  if (cells == nullptr || cellCount < 1 || cellCount > kMostColumns) return std::nullopt;
  const ZqRowOptions plain{1, 1, 0, 0, ZqTextOptions{nullptr, ZQ_UNPRINTABLE_REFUSE}};
  const ZqRowOptions& given = options != nullptr ? *options : plain;
  // 0 counts as 1, so a zero-filled options struct gives normal size. The range test below sees
  // the mapped value: 0 passes as 1, 9 and -1 are refused.
  const auto multiple = [](std::int32_t m) { return m == 0 ? 1 : m; };
  const int width = multiple(given.width);
  const int height = multiple(given.height);
  if (width < 1 || width > 8 || height < 1 || height > 8 || (given.emphasis != 0 && given.emphasis != 1)) {
    return std::nullopt;
  }
  std::optional<TextChoice> text = CheckText(given.text, given.paperCells);
  if (!text) return std::nullopt;
  CheckedRow checked{RowRequest{}, *text};
  RowRequest& row = checked.row;
  row.style.width = width;
  row.style.height = height;
  row.style.emphasis = given.emphasis == 1;
  for (std::int32_t i = 0; i < cellCount; ++i) {
    // A null cell refuses the row, while an empty string is accepted here as a cell without text.
    if (cells[i] == nullptr) return std::nullopt;
    row.cells.emplace_back(cells[i]);
    const ZqColumn column = columns != nullptr ? columns[i] : ZqColumn{0, ZQ_ALIGN_LEFT};
    const std::optional<Alignment> align = AlignmentOf(column.align);
    if (!align || column.width < 0 || column.width > kMostCells) return std::nullopt;
    row.aligns.push_back(*align);
    // Widths 10, 0, 8 become Cells(10), Share(), Cells(8). Each width is checked only by itself
    // here, not the sum against the paper.
    row.widths.push_back(column.width == 0 ? ColumnWidth::Share() : ColumnWidth::Cells(column.width));
  }
  return checked;
}

std::optional<TextChoice> CheckRule(const ZqRuleOptions* options) {
  if (options == nullptr) return TextChoice{};
  return CheckText(options->text, options->paperCells);
}

char32_t DrawingOf(const ZqRuleOptions* options) { return options != nullptr ? options->drawing : 0; }

// What a row or a rule becomes on a profile: its bytes and the state
// after them.
template <typename Make>
TableBytes MakeBytes(const TextChoice& text, const PrinterProfile& profile, TextEncoderState& state, Make&& make) {
  // The caller's width wins over the profile's: 48 is used as 48 on any profile, 0 asks
  // PaperCells.
  const int paperCells = text.paperCells > 0 ? text.paperCells : PaperCells(profile);
  return make(paperCells, profile, state);
}

// An empty problem text is what marks success. On failure, tableUnavailable separates a row that
// could not be done from one whose arguments were wrong.
std::int32_t StatusOf(const TableBytes& made) {
  if (made.problem.empty()) return ZQ_STATUS_OK;
  return made.tableUnavailable ? ZQ_STATUS_NOT_DONE : ZQ_STATUS_INVALID_ARGUMENT;
}

// Makes the bytes with the link's profile and sends them in one write.
template <typename Make>
std::int32_t PrintOnLink(ZqLink* handle, const TextChoice& text, Make&& make) {
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  // The hold is taken before the link is tested for being open and lasts until the return, so the
  // test, the reading of the profile and the sending all happen under it.
  const auto hold = commands::HoldLink(*target.link);
  if (!commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  const ProfileHandle profile = ProfileOrDefault(target.link->Profile());
  // Each printed row or rule starts from a default state, and what the encoder leaves in it is
  // dropped, so nothing is carried over from one print call to the next.
  TextEncoderState unknown;
  const TableBytes made = MakeBytes(text, *profile, unknown, make);
  if (const std::int32_t status = StatusOf(made); status != ZQ_STATUS_OK) return status;
  // Send takes its length as an int, so a larger size must be refused before the cast.
  if (made.bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return ZQ_STATUS_INVALID_ARGUMENT;
  return commands::Send(*target.link, made.bytes.data(), static_cast<int>(made.bytes.size()));
}

// The profile the encode-only forms use; null when it is needed from a link
// and there is none open.
ProfileHandle ProfileForEncoding(ZqLink* handle, const TextChoice& text) {
  // An open link's profile comes first, even when the arguments would do without it. The hold ends
  // with this function, so the encoding itself runs without it.
  const ResolvedLink target = ResolveLink(handle);
  if (target.link != nullptr) {
    const auto hold = commands::HoldLink(*target.link);
    if (commands::LinkIsOpen(*target.link)) return ProfileOrDefault(target.link->Profile());
  }
  // With both a paper width and a table name given, no link is needed and the default profile
  // serves. With 48 cells but no encoding named, and no open link, the result is null, which
  // EncodeOnly reports as ZQ_STATUS_NO_LINK.
  const bool profileNotNeeded = text.paperCells > 0 && !text.tables.tableName.empty();
  return profileNotNeeded ? DefaultProfile() : nullptr;
}

// Returns the size of the bytes whether or not they fit. If 200 bytes are made for a capacity of
// 64, it returns 200 and leaves `out` and `state` untouched, so the caller can repeat the call
// with a larger buffer.
template <typename Make>
std::int32_t EncodeOnly(ZqLink* handle, const TextChoice& text, ZqTextState* state, std::uint8_t* out,
                        std::size_t capacity, Make&& make) {
  if (state != nullptr && (state->table < -1 || state->table > 255)) return ZQ_STATUS_INVALID_ARGUMENT;
  const ProfileHandle profile = ProfileForEncoding(handle, text);
  if (!profile) return ZQ_STATUS_NO_LINK;
  TextEncoderState now;
  // The encoder works on a copy, so a failed call leaves the caller's state as it was. Without a
  // state it starts from the default one.
  if (state != nullptr) now = TextEncoderState{state->table, state->twoByte != 0};
  const TableBytes made = MakeBytes(text, *profile, now, make);
  if (const std::int32_t status = StatusOf(made); status != ZQ_STATUS_OK) return status;
  // The size is also the return value, so it has to fit in an int32_t.
  if (made.bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  if (made.bytes.size() <= capacity) {
    std::memcpy(out, made.bytes.data(), made.bytes.size());
    // Written back only together with the bytes: a call that merely asked for the size must not
    // move the state on, or the repeated call would start from the wrong one.
    if (state != nullptr) *state = ZqTextState{now.escT, now.twoByte ? 1 : 0};
  }
  return static_cast<std::int32_t>(made.bytes.size());
}

// The returned function keeps a reference to `checked`, which must outlive it; the exports hold it
// in a local for the whole call. The row is copied because the paper width is known only once a
// profile is chosen.
auto RowMaker(const CheckedRow& checked) {
  return [&checked](int paperCells, const PrinterProfile& profile, TextEncoderState& state) {
    RowRequest row = checked.row;
    row.paperCells = paperCells;
    return RowBytes(row, profile, checked.text.tables, state);
  };
}

// Refers to `text` in the same way as RowMaker, but copies `drawing`, which callers pass as a
// temporary.
auto RuleMaker(const TextChoice& text, char32_t drawing) {
  return [&text, drawing](int paperCells, const PrinterProfile& profile, TextEncoderState& state) {
    return RuleBytes(paperCells, drawing, profile, text.tables, state);
  };
}

using commands::Guarded;

}  // namespace

}  // namespace pelcor::layout

extern "C" {

using namespace pelcor::layout;

// The arguments are checked before the link is looked up, so a wrong row is reported as such even
// when there is no link.
int32_t ZqPrintTableRow(ZqLink* link, const char* const* cells, int32_t cellCount, const ZqColumn* columns,
                        const ZqRowOptions* options) {
  return Guarded([&]() -> int32_t {
    const std::optional<CheckedRow> checked = CheckRow(cells, cellCount, columns, options);
    if (!checked) return ZQ_STATUS_INVALID_ARGUMENT;
    return PrintOnLink(link, checked->text, RowMaker(*checked));
  });
}

int32_t ZqEncodeTableRow(ZqLink* link, const char* const* cells, int32_t cellCount, const ZqColumn* columns,
                         const ZqRowOptions* options, ZqTextState* state, uint8_t* out, size_t capacity) {
  return Guarded([&]() -> int32_t {
    const std::optional<CheckedRow> checked = CheckRow(cells, cellCount, columns, options);
    // A null `out` is accepted only with a capacity of 0, which is the way to ask for the size
    // alone.
    if (!checked || (out == nullptr && capacity > 0)) return ZQ_STATUS_INVALID_ARGUMENT;
    return EncodeOnly(link, checked->text, state, out, capacity, RowMaker(*checked));
  });
}

// Null options are allowed: the rule then has the profile's width, and 0 is passed on as its
// drawing.
int32_t ZqPrintRule(ZqLink* link, const ZqRuleOptions* options) {
  return Guarded([&]() -> int32_t {
    const std::optional<TextChoice> text = CheckRule(options);
    if (!text) return ZQ_STATUS_INVALID_ARGUMENT;
    return PrintOnLink(link, *text, RuleMaker(*text, DrawingOf(options)));
  });
}

// Gives the width that a row or rule gets on this link when its paperCells is 0, so a caller can
// plan columns beforehand. It needs an open link, as printing does.
int32_t ZqGetLinkPaperCells(ZqLink* link) {
  return Guarded([&]() -> int32_t {
    const pelcor::ResolvedLink target = pelcor::ResolveLink(link);
    if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
    const auto hold = pelcor::commands::HoldLink(*target.link);
    if (!pelcor::commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
    return PaperCells(*pelcor::ProfileOrDefault(target.link->Profile()));
  });
}

// Follows the same size and state rules as ZqEncodeTableRow, so one state can be passed through
// rows and rules in the order they are to be sent.
int32_t ZqEncodeRule(ZqLink* link, const ZqRuleOptions* options, ZqTextState* state, uint8_t* out,
                     size_t capacity) {
  return Guarded([&]() -> int32_t {
    const std::optional<TextChoice> text = CheckRule(options);
    if (!text || (out == nullptr && capacity > 0)) return ZQ_STATUS_INVALID_ARGUMENT;
    return EncodeOnly(link, *text, state, out, capacity, RuleMaker(*text, DrawingOf(options)));
  });
}

}  // extern "C"
