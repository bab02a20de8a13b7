// The text exports: the conversion of text/text_encoder.h with the link's
// profile. The whole text is converted before a byte goes out, so a refused
// character sends nothing.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"
#include "text/code_page_table.h"
#include "text/text_encoder.h"

namespace pelcor::text {

namespace {

// `encoded` holds bytes fit for use only while `status` is ZQ_STATUS_OK.
struct Conversion {
  std::int32_t status = ZQ_STATUS_OK;
  EncodedText encoded;
};

// Offsets of -1 mean no problem was found. The exports clear first, so a caller never reads a
// position left by an earlier call.
void ClearProblem(ZqTextProblem* problem) {
  if (problem != nullptr) *problem = ZqTextProblem{-1, -1, 0};
}

void ReportProblem(const TextProblem& found, ZqTextProblem* problem) {
  if (problem == nullptr) return;
  problem->byteOffset = static_cast<std::int64_t>(found.byteOffset);
  problem->characterIndex = static_cast<std::int64_t>(found.characterIndex);
  problem->codePoint = static_cast<std::uint32_t>(found.character);
}

// Null options mean refuse. The value comes in through the C interface and may be outside the
// enumeration, which gives nullopt.
std::optional<UnprintableCharacter> Unprintable(const ZqTextOptions* options) {
  if (options == nullptr) return UnprintableCharacter::kRefuse;
  switch (options->unprintable) {
    case ZQ_UNPRINTABLE_REFUSE: return UnprintableCharacter::kRefuse;
    case ZQ_UNPRINTABLE_REPLACE: return UnprintableCharacter::kReplace;
    case ZQ_UNPRINTABLE_PICTURE: return UnprintableCharacter::kDrawAsPicture;
    default: return std::nullopt;
  }
}

// An empty name counts as none, so the tables are then chosen character by character.
bool NamesAnEncoding(const ZqTextOptions* options) {
  return options != nullptr && options->encoding != nullptr && options->encoding[0] != '\0';
}

bool IsKnownEncoding(std::string_view name) {
  return SameNameIgnoringCase(name, kChineseTableName) || FindCodePage(name) != nullptr;
}

// Checks the options and converts with `profile`; status -3 or -6 on a
// refusal (problem filled), else 0.
Conversion Convert(std::string_view utf8, const ZqTextOptions* options, const PrinterProfile& profile,
                   TextEncoderState& state, ZqTextProblem* problem) {
  // Both callers run OptionsValid first, which is why `*unprintable` may be read here without a
  // check and why a missing result below cannot mean an unknown name.
  Conversion done;
  const std::optional<UnprintableCharacter> unprintable = Unprintable(options);
  if (NamesAnEncoding(options)) {
    std::optional<EncodedText> encoded = EncodeTextInTable(utf8, options->encoding, profile, state, *unprintable);
    if (!encoded) {
      done.status = ZQ_STATUS_NOT_DONE;  // the name was checked: this system cannot convert into it
      return done;
    }
    done.encoded = std::move(*encoded);
  } else {
    done.encoded = EncodeText(utf8, profile, state, *unprintable);
  }
  if (done.encoded.problem) {
    ReportProblem(*done.encoded.problem, problem);
    done.status = ZQ_STATUS_INVALID_ARGUMENT;
  }
  return done;
}

// Must pass before Convert is called. It looks only at the options, so a bad name is refused
// before a link or profile is looked up.
bool OptionsValid(const ZqTextOptions* options) {
  if (!Unprintable(options)) return false;
  return !NamesAnEncoding(options) || IsKnownEncoding(options->encoding);
}

// Converts the whole text, then sends it in one call. `hold` lasts until the return, so the open
// check, the reading of the profile and the sending all happen under the same hold.
std::int32_t PrintText(ZqLink* handle, const char* utf8, const ZqTextOptions* options, ZqTextProblem* problem) {
  ClearProblem(problem);
  if (utf8 == nullptr || !OptionsValid(options)) return ZQ_STATUS_INVALID_ARGUMENT;
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr) return ZQ_STATUS_NO_LINK;
  const auto hold = commands::HoldLink(*target.link);
  if (!commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  const ProfileHandle profile = ProfileOrDefault(target.link->Profile());
  // Each call starts from an unknown table, since nothing here records what earlier output
  // selected. The first character that needs a page therefore brings its ESC t along, while plain
  // ASCII without a named encoding goes out with no switch.
  TextEncoderState unknown;
  const Conversion done = Convert(utf8, options, *profile, unknown, problem);
  if (done.status != ZQ_STATUS_OK) return done.status;
  const std::vector<std::uint8_t>& bytes = done.encoded.bytes;
  // An empty text without a named encoding comes to no bytes, which is success and not an error.
  if (bytes.empty()) return ZQ_STATUS_OK;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return ZQ_STATUS_INVALID_ARGUMENT;
  return commands::Send(*target.link, bytes.data(), static_cast<int>(bytes.size()));
}

// The profile ZqEncodeText converts with; null when it needs a link and has none.
ProfileHandle ProfileForEncoding(ZqLink* handle, bool encodingNamed) {
  // An open link gives its own profile. Without one, a named encoding can still be converted with
  // the default profile, but choosing tables by character depends on the printer, so the answer is
  // null.
  const ResolvedLink target = ResolveLink(handle);
  if (target.link != nullptr) {
    const auto hold = commands::HoldLink(*target.link);
    if (commands::LinkIsOpen(*target.link)) return ProfileOrDefault(target.link->Profile());
  }
  return encodingNamed ? DefaultProfile() : nullptr;
}

// Returns the size the text needs, whether or not it fitted. With too little room neither `out`
// nor `state` is touched, so a caller can ask with capacity 0 and call again with the same state.
// For example, "é" in cp858 from an unknown state takes 6 bytes: FS . (2), ESC t n (3) and the
// character (1); a capacity of 4 returns 6 and writes nothing.
std::int32_t EncodeOnly(ZqLink* handle, const char* utf8, std::size_t length, const ZqTextOptions* options,
                        ZqTextState* state, std::uint8_t* out, std::size_t capacity, ZqTextProblem* problem) {
  ClearProblem(problem);
  if ((utf8 == nullptr && length > 0) || (out == nullptr && capacity > 0) || !OptionsValid(options)) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  // ESC t takes a one-byte number, hence 0 to 255; -1 says the table is not known.
  if (state != nullptr && (state->table < -1 || state->table > 255)) return ZQ_STATUS_INVALID_ARGUMENT;
  const ProfileHandle profile = ProfileForEncoding(handle, NamesAnEncoding(options));
  if (!profile) return ZQ_STATUS_NO_LINK;
  TextEncoderState now;
  // Works on a copy, so the caller's state moves only together with the bytes that were really
  // handed over.
  if (state != nullptr) now = TextEncoderState{state->table, state->twoByte != 0};
  const Conversion done = Convert(std::string_view(utf8 == nullptr ? "" : utf8, length), options, *profile, now,
                                  problem);
  if (done.status != ZQ_STATUS_OK) return done.status;
  const std::vector<std::uint8_t>& bytes = done.encoded.bytes;
  // The size is returned as an int32, where a larger one would turn into a negative number and
  // read as a status.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  if (bytes.size() <= capacity) {
    // `out` may be null when the capacity is 0, and memcpy must not be given a null pointer even
    // for no bytes.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    if (state != nullptr) *state = ZqTextState{now.escT, now.twoByte ? 1 : 0};
  }
  return static_cast<std::int32_t>(bytes.size());
}

// Every name the options accept: Chinese mode, then each page by its names.
struct EncodingList {
  // The two vectors run in parallel: entry i of one belongs to entry i of the other, so they grow
  // only through `add`.
  std::vector<std::string> names;
  std::vector<int> escT;  // the common number of each
};

const EncodingList& Encodings() {
  // Built once and not changed afterwards, which keeps the c_str pointers handed out by
  // ZqTextEncodingName valid after the call.
  static const EncodingList list = [] {
    EncodingList made;
    const auto add = [&made](std::string_view name, int escT) {
      made.names.emplace_back(name);
      made.escT.push_back(escT);
    };
    // Chinese mode is switched on by FS &, so it has no ESC t number.
    add(kChineseTableName, -1);
    for (const CodePage& page : kCodePages) {
      add(page.name, page.commonEscT);
      // Another name gets an entry of its own with the same number: index 11 is wpc1252 and index
      // 12 is cp1252, both 16. Indexes here are thus not indexes into kCodePages.
      if (!page.otherName.empty()) add(page.otherName, page.commonEscT);
    }
    return made;
  }();
  return list;
}

using commands::Guarded;

}  // namespace

}  // namespace pelcor::text

extern "C" {

int32_t ZqPrintText(ZqLink* link, const char* utf8, const ZqTextOptions* options, ZqTextProblem* problem) {
  return pelcor::text::Guarded([&] { return pelcor::text::PrintText(link, utf8, options, problem); });
}

int32_t ZqEncodeText(ZqLink* link, const char* utf8, size_t length, const ZqTextOptions* options,
                     ZqTextState* state, uint8_t* out, size_t capacity, ZqTextProblem* problem) {
  return pelcor::text::Guarded(
      [&] { return pelcor::text::EncodeOnly(link, utf8, length, options, state, out, capacity, problem); });
}

const char* ZqTextEncodingName(int32_t index, int32_t* escT) {
  // Building the list on the first call allocates and may throw, and an exception must not cross
  // into a C caller.
  try {
    const pelcor::text::EncodingList& list = pelcor::text::Encodings();
    // A caller can list the names by counting up from 0 until null comes back; `escT` is left as
    // it was then.
    if (index < 0 || static_cast<std::size_t>(index) >= list.names.size()) return nullptr;
    if (escT != nullptr) *escT = list.escT[static_cast<std::size_t>(index)];
    return list.names[static_cast<std::size_t>(index)].c_str();
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
