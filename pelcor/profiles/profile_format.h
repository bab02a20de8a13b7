#pragma once

#include <string>
#include <string_view>

#include "profiles/printer_profile.h"

namespace pelcor {

// The text of a profile file (see README, "Printer profiles"): one
// `key = value` a line, whole-line `#` comments, blank lines, lists joined
// by commas, `unknown` for a fact nobody has established. Every key is
// optional but `name`; whatever a file leaves out stays unknown.
//
//   name = generic-80mm
//   fonts = A:12x24:48, B:9x17:64
//   code_pages = cp437:0, katakana:1
//   native_qr = unknown
//   paper_status_reply = yes
//   print_speed_mm_s = 150

// Where a profile text is wrong: the file, the line (1 for the first; 0
// when the fault is the file's as a whole) and why.
struct ProfileError {
  std::string fileName;
  int line = 0;
  std::string reason;
  // "generic-80mm.profile:7: unknown key 'colour'"
  std::string Message() const;
};

struct ParsedProfile {
  ProfileHandle profile;  // null when the text is refused
  ProfileError error;     // set when profile is null
};

// Reads a profile text. fileName names the file in messages; when it ends in
// ".profile" the profile's name must be the file's name without it, so that
// a profile has one name wherever it is found. A text is refused at its
// first fault: an unknown or repeated key, a line that is not `key = value`,
// a value the key cannot take, a missing name, or a text too long for a
// profile.
ParsedProfile ParseProfile(std::string_view text, std::string_view fileName);

// Letters, digits, '-', '_' and '.', not starting with '.', at most 64
// characters: what a profile's name, and so its file's, may be.
bool IsValidProfileName(std::string_view name);

// The longest profile text read; a real one is a few hundred bytes.
inline constexpr std::size_t kLongestProfileText = 64 * 1024;

}  // namespace pelcor
