// The profiles the library knows: the shipped profile files, compiled in
// (builtin_profiles.h) and read once, at the first question.
#include "profiles/profile_catalog.h"

#include <algorithm>
#include <map>
#include <memory>

#include "profiles/builtin_profiles.h"
#include "profiles/profile_format.h"

namespace pelcor {

namespace {

constexpr std::string_view kDefaultName = "generic-80mm";

// Each shipped file, read: a profile, or why its file is refused (a fault
// the tests of the shipped files keep from ever being released).
struct Entry {
  ProfileHandle profile;
  std::string error;
};

const std::map<std::string, Entry, std::less<>>& Catalog() {
  static const std::map<std::string, Entry, std::less<>> catalog = [] {
    std::map<std::string, Entry, std::less<>> entries;
    for (const BuiltinProfileFile& file : BuiltinProfileFiles()) {
      std::string name(file.fileName.substr(0, file.fileName.rfind('.')));
      ParsedProfile parsed = ParseProfile(file.text, file.fileName);
      entries[std::move(name)] = {parsed.profile, parsed.profile ? std::string() : parsed.error.Message()};
    }
    return entries;
  }();
  return catalog;
}

}  // namespace

ProfileHandle DefaultProfile() {
  static const ProfileHandle generic = [] {
    if (ProfileHandle found = FindProfile(kDefaultName)) return found;
    // Only a broken build gets here; a profile that knows nothing keeps
    // every caller on its safe way.
    auto nothingKnown = std::make_shared<PrinterProfile>();
    nothingKnown->name = std::string(kDefaultName);
    return ProfileHandle(std::move(nothingKnown));
  }();
  return generic;
}

ProfileHandle FindProfile(std::string_view name, std::string* why) {
  if (!IsValidProfileName(name)) {
    if (why) *why = "\"" + std::string(name) + "\" is not a profile name (letters, digits, '-', '_', '.')";
    return nullptr;
  }
  const auto& catalog = Catalog();
  const auto found = catalog.find(name);
  if (found == catalog.end()) {
    if (why) *why = "no profile named \"" + std::string(name) + "\"";
    return nullptr;
  }
  if (!found->second.profile && why) *why = found->second.error;
  return found->second.profile;
}

std::vector<std::string> ProfileNames() {
  std::vector<std::string> names;
  for (const auto& [name, entry] : Catalog()) {
    if (entry.profile) names.push_back(name);
  }
  return names;  // the map keeps them sorted
}

ProfileHandle ProfileForIdentity(std::string_view maker, std::string_view model) {
  if (maker.empty() || model.empty()) return nullptr;
  for (const auto& [name, entry] : Catalog()) {
    if (entry.profile && entry.profile->identityMaker == maker && entry.profile->identityModel == model) {
      return entry.profile;
    }
  }
  return nullptr;
}

}  // namespace pelcor
