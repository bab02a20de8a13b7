/*
 * Reads a property column in braces into keys with unescaped values, and decodes base64 text into
 * bytes. ReadProperty walks the column once, looking for the unescaped characters that end a
 * member, and hands each raw piece to ReadMember. That splits it at the colon, checks the key and
 * only then resolves the escapes. A bad member costs only itself, while a bad brace structure
 * discards the whole column.
 */
#include "receipt/markup_property.h"

#include <map>

namespace pelcor::receipt {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same characters, so it lives no longer than they do. Line ends are
// kept.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value with its escapes resolved: \\ \| \{ \} \; as themselves, \n a
// line end, \xhh the byte hh; any other escaped character is dropped.
std::string Unescape(std::string_view raw, std::vector<std::string>& problems) {
  std::string value;
  for (std::size_t at = 0; at < raw.size(); ++at) {
    if (raw[at] != '\\') {
      value += raw[at];
      continue;
    }
    // A lone backslash at the end has nothing to escape and is dropped.
    if (at + 1 >= raw.size()) break;
    const char next = raw[++at];
    if (next == '\\' || next == '|' || next == '{' || next == '}' || next == ';') {
      value += next;
    } else if (next == 'n') {
      value += '\n';
    } else if (next == 'x') {
      // A digit beyond the end counts as -1, the same as a character that is no digit, so one test
      // covers both.
      const int high = at + 1 < raw.size() ? HexValue(raw[at + 1]) : -1;
      const int low = at + 2 < raw.size() ? HexValue(raw[at + 2]) : -1;
      if (high < 0 || low < 0) {
        problems.push_back("\\x needs two hexadecimal digits after it; left out");
        // Only the backslash and the x are lost: "\xg1" leaves "g1".
        continue;
      }
      // "\x41" gives 4 * 16 + 1 = 65, the letter A. The result is one raw byte, not a code point,
      // and may be 0.
      value += static_cast<char>(high * 16 + low);
      at += 2;
    } else {
      // The escaped character goes with its backslash; a UTF-8 character
      // goes whole.
      while (at + 1 < raw.size() && (static_cast<unsigned char>(raw[at + 1]) & 0xC0) == 0x80) ++at;
    }
  }
  return value;
}

bool IsKeyName(std::string_view key) {
  if (key.empty()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// The transparent comparison lets a string_view be looked up without building a string. Keys are
// matched in their exact case, so "Image" is a valid name but an unknown property.
const std::map<std::string, PropertyKey, std::less<>>& KeyNames() {
  using K = PropertyKey;
  static const std::map<std::string, K, std::less<>> names = {
      {"image", K::kImage},     {"i", K::kImage},   {"code", K::kCode},      {"c", K::kCode},
      {"option", K::kOption},   {"o", K::kOption},  {"align", K::kAlign},    {"a", K::kAlign},
      {"width", K::kWidth},     {"w", K::kWidth},   {"border", K::kBorder},  {"b", K::kBorder},
      {"text", K::kText},       {"t", K::kText},    {"command", K::kCommand}, {"x", K::kCommand},
      {"comment", K::kComment}, {"_", K::kComment},
  };
  return names;
}

void ReadMember(std::string_view raw, std::vector<PropertyMember>& members, std::vector<std::string>& problems) {
  const std::string_view member = Trim(raw);
  if (member.empty()) return;  // "{;;}" and "{ }" hold nothing
  // The first colon splits, so the value may hold more of them: "text: a:b" has the value "a:b".
  const std::size_t colon = member.find(':');
  if (colon == std::string_view::npos) {
    problems.push_back("property member '" + std::string(member.substr(0, 40)) + "' has no ':'; left out");
    return;
  }
  const std::string_view key = Trim(member.substr(0, colon));
  if (!IsKeyName(key)) {
    problems.push_back("'" + std::string(key.substr(0, 40)) + "' is not a property name; left out");
    return;
  }
  const auto known = KeyNames().find(key);
  if (known == KeyNames().end()) {
    problems.push_back("unknown property '" + std::string(key.substr(0, 40)) + "'; left out");
    return;
  }
  // Trimming comes before unescaping, so a blank written as \x20 at either end survives. Repeated
  // keys are all kept, in the order written.
  members.push_back(PropertyMember{known->second, Unescape(Trim(member.substr(colon + 1)), problems)});
}

}  // namespace

// The caller must pass a column that starts with '{'; the first character is skipped unchecked.
std::optional<std::vector<PropertyMember>> ReadProperty(std::string_view column,
                                                       std::vector<std::string>& problems) {
  std::vector<PropertyMember> members;
  std::size_t start = 1;  // after '{'
  for (std::size_t at = 1; at < column.size(); ++at) {
    const char c = column[at];
    if (c == '\\') {
      // Escapes stay in the piece for Unescape to resolve. Stepping over the character here is
      // what lets "\;" and "\}" stand in a value.
      ++at;  // the escaped character never ends a member
      continue;
    }
    if (c == '{') {
      problems.push_back("'{' inside a property (write \\{); the line was left out");
      return std::nullopt;
    }
    if (c != ';' && c != '}') continue;
    // The closing brace ends a member as a semicolon does, so the last one needs no semicolon.
    ReadMember(column.substr(start, at - start), members, problems);
    start = at + 1;
    if (c == '}') {
      if (!Trim(column.substr(at + 1)).empty()) {
        problems.push_back("text after a property's '}' left out (a property takes a line of its own)");
      }
      return members;
    }
  }
  problems.push_back("'{' without its '}' (a '|' inside a property is written \\|); the line was left out");
  return std::nullopt;
}

// Collects 6 bits a character and puts out three bytes for every four characters. Empty or blank
// text gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;    // sextets taken since the last whole byte group
  int padding = 0;  // '=' seen; only more '=' or blanks may follow
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=') {
      ++padding;
      // Padding can only complete a group that has two or three characters: after two, "=="
      // reaches 4 and passes; after three, the second '=' would make 5 and is refused.
      if (padding > 2 || count + padding > 4 || count < 2) return std::nullopt;
      continue;
    } else {
      return std::nullopt;
    }
    if (padding) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      // "TWFu" holds the values 19, 22, 5 and 46, which come out as the bytes 77, 97 and 110. The
      // casts keep the low 8 bits of each shift.
      bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
      bytes.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Padding may be left out altogether, but once begun it must fill the group: "TQ" and "TQ=="
  // decode, "TQ=" does not.
  if (padding && count + padding != 4) return std::nullopt;
  // One leftover character has 6 bits, too few for a byte.
  if (count == 1) return std::nullopt;
  // Two characters hold 12 bits, one byte and 4 spare bits, which are dropped unchecked: "TQ" is
  // 19 * 64 + 16 = 1232, and shifted by 4 gives 77.
  if (count == 2) bytes.push_back(static_cast<std::uint8_t>(bits >> 4));
  // Three characters hold 18 bits: two bytes and 2 spare bits.
  if (count == 3) {
    bytes.push_back(static_cast<std::uint8_t>(bits >> 10));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 2));
  }
  return bytes;
}

}  // namespace pelcor::receipt
