// The receipt exports: ReceiptLine markup read for the link's printer
// model, built whole, then sent in one write. A receipt with any problem is
// not sent at all: half a receipt (a total without its items, a missing
// bar code) is worse than none.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"
#include "receipt/receipt_content.h"

namespace pelcor::receipt {

namespace {

constexpr int kWidestPaperCells = 1024;  // as the markup reader clamps it

// Filled by ReadOptions. Null options leave both fields at their defaults, which are handed on to
// PrinterReceipt as they are.
struct ReceiptRequest {
  ContentChoices choices;
  int paperCells = 0;
};

// Checks the caller's options and copies them into `request`. A false return may come after some
// fields were already written, so both callers drop the request then and never build from it.
bool ReadOptions(const ZqReceiptOptions* options, ReceiptRequest& request) {
  if (options == nullptr) return true;
  if (options->paperCells < 0 || options->paperCells > kWidestPaperCells) return false;
  request.paperCells = options->paperCells;
  switch (options->unprintable) {
    case ZQ_UNPRINTABLE_REFUSE: request.choices.unprintable = UnprintableCharacter::kRefuse; break;
    case ZQ_UNPRINTABLE_REPLACE: request.choices.unprintable = UnprintableCharacter::kReplace; break;
    case ZQ_UNPRINTABLE_PICTURE: request.choices.unprintable = UnprintableCharacter::kDrawAsPicture; break;
    // The options come over a C interface, where an enum field can hold a number that is none of
    // its names. Such a value is refused, not read as some default.
    default: return false;
  }
  switch (options->codeForm) {
    case ZQ_SYMBOL_AS_PROFILE_ALLOWS: request.choices.codeForm = SymbolForm::kAsProfileAllows; break;
    case ZQ_SYMBOL_PICTURE: request.choices.codeForm = SymbolForm::kPicture; break;
    default: return false;
  }
  return true;
}


// The receipt for the link's printer: status 0 and the bytes, or -3/-4
// (problems handed out).
struct Built {
  std::int32_t status = ZQ_STATUS_OK;
  std::vector<std::uint8_t> bytes;
};

// Shared by Print and Encode, both of which hold the link before calling, so the profile read here
// stays matched to the link's state. On any status but 0 the bytes stay empty.
Built Build(Link& link, const char* markup, const ReceiptRequest& request, char* problems,
            std::int32_t problemsLength) {
  Built built;
  if (!commands::LinkIsOpen(link)) {
    built.status = ZQ_STATUS_NO_LINK;
    return built;
  }
  // The handle is kept in a local because PrinterReceipt works on `*profile`, which has to stay
  // alive until the receipt is made.
  const ProfileHandle profile = ProfileOrDefault(link.Profile());
  EscposReceipt receipt = PrinterReceipt(markup, *profile, request.choices, request.paperCells);
  if (!receipt.problems.empty()) {
    commands::HandOutText(ProblemLines(receipt.problems), problems, problemsLength);
    built.status = ZQ_STATUS_INVALID_ARGUMENT;
    return built;
  }
  // The size later becomes an `int` for Send and the `int32_t` result of Encode. Above 2147483647
  // that cast could come out negative and read as an error status, so the receipt stops here.
  if (receipt.bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    commands::HandOutText("line 1: the receipt is larger than one write can carry\n", problems, problemsLength);
    built.status = ZQ_STATUS_INVALID_ARGUMENT;
    return built;
  }
  built.bytes = std::move(receipt.bytes);
  return built;
}

std::int32_t Print(ZqLink* handle, const char* markup, const ZqReceiptOptions* options, char* problems,
                   std::int32_t problemsLength) {
  // Done before any check, so that a return on a bad argument or a missing link does not leave the
  // text of an earlier call in the caller's buffer.
  commands::HandOutText("", problems, problemsLength);
  ReceiptRequest request;
  if (markup == nullptr || !ReadOptions(options, request)) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  // Held from the profile to the last byte, so no other call's bytes come
  // into the receipt.
  const auto hold = commands::HoldLink(*target.link);
  const Built built = Build(*target.link, markup, request, problems, problemsLength);
  if (built.status != ZQ_STATUS_OK) return built.status;
  return commands::Send(*target.link, built.bytes.data(), static_cast<int>(built.bytes.size()));
}

// Returns the receipt's size in bytes, or a negative status. A null `out` is accepted only with
// capacity 0, which makes a call that just asks for the size.
std::int32_t Encode(ZqLink* handle, const char* markup, const ZqReceiptOptions* options, std::uint8_t* out,
                    std::size_t capacity, char* problems, std::int32_t problemsLength) {
  commands::HandOutText("", problems, problemsLength);
  ReceiptRequest request;
  if (markup == nullptr || (out == nullptr && capacity > 0) || !ReadOptions(options, request)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  Built built;
  {
    // The hold covers only the building. `built` owns its bytes, so the copy to the caller's
    // buffer needs no link and other calls can go on meanwhile.
    const auto hold = commands::HoldLink(*target.link);
    built = Build(*target.link, markup, request, problems, problemsLength);
  }
  if (built.status != ZQ_STATUS_OK) return built.status;
  // All or nothing: with 500 bytes built and a capacity of 200 nothing is copied and 500 is
  // returned, so the caller has to compare the result with its capacity before using `out`.
  if (built.bytes.size() <= capacity) std::memcpy(out, built.bytes.data(), built.bytes.size());
  return static_cast<std::int32_t>(built.bytes.size());
}

using commands::Guarded;

}  // namespace

}  // namespace pelcor::receipt

extern "C" {

int32_t ZqPrintReceipt(ZqLink* link, const char* markup, const ZqReceiptOptions* options, char* problems,
                       int32_t problemsLength) {
  return pelcor::receipt::Guarded(
      [&] { return pelcor::receipt::Print(link, markup, options, problems, problemsLength); });
}

int32_t ZqEncodeReceipt(ZqLink* link, const char* markup, const ZqReceiptOptions* options, uint8_t* out,
                        size_t capacity, char* problems, int32_t problemsLength) {
  return pelcor::receipt::Guarded(
      [&] { return pelcor::receipt::Encode(link, markup, options, out, capacity, problems, problemsLength); });
}

}  // extern "C"
