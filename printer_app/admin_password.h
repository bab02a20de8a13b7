#pragma once

// The administrators' passwords as the server keeps them: one line
// "NAME:HASH" per administrator in a file, HASH being crypt(3)'s salted
// yescrypt hash (the form of /etc/shadow), never the password itself.
#include <optional>
#include <string>

namespace pelcor::app {

// A fresh salted hash of password; empty when the system's crypt(3) cannot
// make one.
std::string HashPassword(const std::string& password);
// Whether password hashes to hash. The two hashes are compared in a time
// that does not depend on where they differ.
bool PasswordMatches(const std::string& password, const std::string& hash);

// Names are letters, digits, '.', '_' and '-' (a ':' would end the name in
// the file, and the name travels in HTTP Basic's "name:password").
bool ValidAdministratorName(const std::string& name);

// NAME's hash in the file's text; nothing when NAME has no line.
std::optional<std::string> StoredHash(const std::string& fileText, const std::string& name);
// The file's text with NAME's line set to hash (added or replaced).
std::string WithHash(const std::string& fileText, const std::string& name, const std::string& hash);

}  // namespace pelcor::app
