// Scaffolding until the profile files land: the default profile is built
// here, and no profile can be found by name.
#include "profiles/profile_catalog.h"

namespace pelcor {

ProfileHandle DefaultProfile() {
  static const ProfileHandle generic = [] {
    auto profile = std::make_shared<PrinterProfile>();
    profile->name = "generic-80mm";
    profile->description = "An ESC/POS printer for 80 mm paper";
    profile->dotsPerInch = 203;
    profile->paperWidthMm = 80;
    profile->printableDots = 576;
    profile->fonts = {{0, 12, 24, 48}, {1, 9, 17, 64}};
    profile->codePages = std::vector<ProfileCodePage>{{"cp437", 0}};
    profile->raster = RasterCommand::kGsV0;
    return ProfileHandle(profile);
  }();
  return generic;
}

ProfileHandle FindProfile(std::string_view name, std::string* why) {
  if (why) *why = "no profile named \"" + std::string(name) + "\"";
  return nullptr;
}

std::vector<std::string> ProfileNames() { return {}; }

}  // namespace pelcor
