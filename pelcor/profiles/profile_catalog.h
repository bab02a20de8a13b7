#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profiles/printer_profile.h"

namespace pelcor {

// The profile used when a link names none: the generic 80 mm printer.
ProfileHandle DefaultProfile();
// The installed profile of that name, or null (with `why` set) when there is
// none or its file is malformed. Names are letters, digits, '-', '_' and
// '.', never a path.
ProfileHandle FindProfile(std::string_view name, std::string* why = nullptr);
// The names of every installed profile, sorted.
std::vector<std::string> ProfileNames();
// The shipped profile whose identity_maker and identity_model are exactly
// what the printer answered to GS I 66 and 67; null when none is, or when
// either answer is empty.
ProfileHandle ProfileForIdentity(std::string_view maker, std::string_view model);
// The link's own profile, or the default one.
inline ProfileHandle ProfileOrDefault(const ProfileHandle& chosen) {
  return chosen ? chosen : DefaultProfile();
}

}  // namespace pelcor
