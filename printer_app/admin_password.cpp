/*
 * Hashes administrators' passwords with crypt and edits the text that holds the hashes; reading
 * and writing the file is left to the callers. Setting a password runs HashPassword and passes the
 * result to WithHash; a login takes the hash from StoredHash to PasswordMatches. No state is kept
 * between calls.
 */
#include "admin_password.h"

#include <crypt.h>

#include <algorithm>
#include <sstream>

namespace pelcor::app {

namespace {

// yescrypt at libxcrypt's default cost: slow enough to make guessing dear,
// and what Debian uses for its own accounts.
constexpr const char* kHashPrefix = "$y$";

bool SameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered with OR and no early exit, so the time taken does not tell how many
  // leading bytes agree.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt draws the salt from the system.
  if (crypt_gensalt_rn(kHashPrefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) return "";
  crypt_data data{};
  const char* hashed = crypt_rn(password.c_str(), setting, &data, sizeof data);
  // A failed crypt_rn returns null or a string starting with '*'.
  if (hashed == nullptr || hashed[0] == '*') return "";
  // hashed points into data, which ends with this call; the returned string is a copy.
  return hashed;
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$') return false;
  crypt_data data{};
  // The stored hash serves as the setting: it carries the method, cost and salt, so the same
  // password gives the same string again.
  const char* hashed = crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
  return hashed != nullptr && hashed[0] != '*' && SameBytes(hashed, hash);
}

bool ValidAdministratorName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::optional<std::string> StoredHash(const std::string& fileText, const std::string& name) {
  std::istringstream lines(fileText);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(':');
    // The whole name must match: for "ann", the line "anna:..." has its colon at 4, not 3, and is
    // passed over.
    if (colon != std::string::npos && line.compare(0, colon, name) == 0 && colon == name.size()) {
      return line.substr(colon + 1);
    }
  }
  return std::nullopt;
}

// Other lines keep their order, and a last line without a newline gains one. Name and hash go in
// unchecked, so the caller must have validated the name and made sure the hash is not empty.
std::string WithHash(const std::string& fileText, const std::string& name, const std::string& hash) {
  std::istringstream lines(fileText);
  std::string line;
  std::string out;
  bool replaced = false;
  while (std::getline(lines, line)) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
      // Further lines for the same name are dropped, leaving one.
      if (replaced) continue;
      line = name + ":" + hash;
      replaced = true;
    }
    out += line + "\n";
  }
  if (!replaced) out += name + ":" + hash + "\n";
  return out;
}

}  // namespace pelcor::app
