// The shipped profile files: each one is well-formed, named as its file,
// compiled in exactly as it is in the source folder, and found by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "profiles/builtin_profiles.h"
#include "profiles/profile_catalog.h"
#include "profiles/profile_format.h"
#include "text/code_page_table.h"

namespace pelcor {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShippedProfiles, EveryFileInTheFolderIsCompiledInUnchanged) {
  std::set<std::string> folder;
  for (const auto& entry : fs::directory_iterator(PELCOR_PROFILE_DIR)) {
    ASSERT_EQ(entry.path().extension(), ".profile") << entry.path() << " does not belong in the profile folder";
    folder.insert(entry.path().filename().string());
  }
  std::set<std::string> builtin;
  for (const BuiltinProfileFile& file : BuiltinProfileFiles()) {
    builtin.insert(std::string(file.fileName));
    EXPECT_EQ(file.text, ReadFile(fs::path(PELCOR_PROFILE_DIR) / std::string(file.fileName))) << file.fileName;
  }
  EXPECT_EQ(builtin, folder);
}

TEST(ShippedProfiles, EveryOneParsesAndIsNamedAsItsFile) {
  std::vector<std::string> stems;
  for (const BuiltinProfileFile& file : BuiltinProfileFiles()) {
    const ParsedProfile parsed = ParseProfile(file.text, file.fileName);
    ASSERT_TRUE(parsed.profile) << parsed.error.Message();
    const std::string stem(file.fileName.substr(0, file.fileName.size() - std::string_view(".profile").size()));
    EXPECT_EQ(parsed.profile->name, stem);
    EXPECT_FALSE(parsed.profile->description.empty()) << stem;
    // A profile states what its printer prints on, at least.
    EXPECT_GT(parsed.profile->printableDots, 0) << stem;
    EXPECT_FALSE(parsed.profile->fonts.empty()) << stem;
    stems.push_back(stem);
    const ProfileHandle found = FindProfile(stem);
    ASSERT_TRUE(found) << stem;
    EXPECT_EQ(found->name, stem);
  }
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(ProfileNames(), stems);  // sorted, all of them
  for (const char* required : {"generic-58mm", "generic-80mm", "pelcor-reference"}) {
    EXPECT_NE(std::find(stems.begin(), stems.end(), required), stems.end()) << required;
  }
}

TEST(ShippedProfiles, TheDefaultIsTheGeneric80mmFile) {
  const ProfileHandle generic = DefaultProfile();
  ASSERT_TRUE(generic);
  EXPECT_EQ(generic, FindProfile("generic-80mm"));
  EXPECT_EQ(generic->printableDots, 576);
  EXPECT_EQ(FindProfile("generic-58mm")->printableDots, 384);
  EXPECT_EQ(ProfileOrDefault(nullptr), generic);
  const ProfileHandle chosen = FindProfile("generic-58mm");
  EXPECT_EQ(ProfileOrDefault(chosen), chosen);
}

// Nothing about a generic printer is guessed: what varies between models
// stays unknown.
TEST(ShippedProfiles, GenericProfilesClaimNoModelsFeatures) {
  for (const char* name : {"generic-58mm", "generic-80mm"}) {
    const ProfileHandle p = FindProfile(name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(p->nativeQr, Capability::kUnknown) << name;
    EXPECT_EQ(p->nativePdf417, Capability::kUnknown) << name;
    EXPECT_EQ(p->automaticStatus, Capability::kUnknown) << name;
    EXPECT_FALSE(p->barcodeSystems) << name;
    EXPECT_TRUE(p->identityMaker.empty() && p->identityModel.empty()) << name;
  }
}

// The reference printer is the one the dialog drives: GBK Chinese mode and
// the codes its sample page prints with the printer's own commands.
TEST(ShippedProfiles, TheReferencePrinterHasWhatTheDialogUses) {
  const ProfileHandle p = FindProfile("pelcor-reference");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->twoByte, TwoByteMode::kGbk);
  EXPECT_EQ(p->nativeQr, Capability::kYes);
  EXPECT_EQ(p->nativePdf417, Capability::kYes);
  ASSERT_TRUE(p->barcodeSystems);
  EXPECT_NE(std::find(p->barcodeSystems->begin(), p->barcodeSystems->end(), "CODE128"), p->barcodeSystems->end());
  EXPECT_EQ(p->partialCut, Capability::kYes);
  ASSERT_TRUE(p->codePages);
  const auto cp858 = std::find_if(p->codePages->begin(), p->codePages->end(),
                                  [](const ProfileCodePage& page) { return page.name == "cp858"; });
  ASSERT_NE(cp858, p->codePages->end());
  EXPECT_EQ(cp858->escT, 19);
}

// A page a profile lists under a name the text conversion does not know is
// never used for text: the names of the two must agree. The pages some
// models have that the project's table does not hold yet (it holds the pages
// of the common ESC t numbering, which the virtual printer reads too) are
// listed here, so that a misspelt name cannot slip in unnoticed.
TEST(ShippedProfiles, TheirCodePagesAreInTheProjectsTable) {
  const std::set<std::string> withoutChart = {"cp720", "cp874", "cp1125"};
  for (const std::string& name : ProfileNames()) {
    const ProfileHandle profile = FindProfile(name);
    ASSERT_TRUE(profile) << name;
    if (!profile->codePages) continue;
    for (const ProfileCodePage& page : *profile->codePages) {
      if (withoutChart.count(page.name)) continue;
      EXPECT_NE(text::FindCodePage(page.name), nullptr) << name << " lists " << page.name;
    }
  }
}

TEST(ShippedProfiles, FindRefusesNamesThatAreNotNamesAndSaysWhy) {
  const char* refused[] = {"../generic-80mm", "models/generic-80mm", "/generic-80mm", "generic-80mm.profile/..",
                           "", "..", "generic 80mm", "generic-80mm\n", "no-such-printer"};
  for (const char* name : refused) {
    std::string why;
    EXPECT_FALSE(FindProfile(name, &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
  std::string why;
  FindProfile("../etc/passwd", &why);
  EXPECT_NE(why.find("not a profile name"), std::string::npos) << why;
  FindProfile("no-such-printer", &why);
  EXPECT_NE(why.find("no profile named"), std::string::npos) << why;
}

TEST(ShippedProfiles, APrintersAnswersFindItsProfile) {
  const ProfileHandle found = ProfileForIdentity("EPSON", "TM-T88V");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "epson-tm-t88v");
  EXPECT_FALSE(ProfileForIdentity("EPSON", "TM-T88"));    // exact, not a prefix
  EXPECT_FALSE(ProfileForIdentity("epson", "TM-T88V"));   // as the printer spells it
  EXPECT_FALSE(ProfileForIdentity("", ""));               // unknown identities match nothing
}

}  // namespace
}  // namespace pelcor
