// The administrators' password file: salted hashes, one line per name.
#include <gtest/gtest.h>

#include <vector>

#include "admin_password.h"

namespace pelcor::app {
namespace {

TEST(AdminPassword, AHashMatchesItsPasswordOnly) {
  const std::string hash = HashPassword("open sesame");
  ASSERT_FALSE(hash.empty());
  // The password must not be readable in what is stored.
  EXPECT_EQ(hash.find("open sesame"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("open sesame", hash));
  // Near misses: one letter in another case, a trailing space, nothing at all, and a mere
  // beginning.
  for (const std::string wrong : {"open sesamE", "open sesame ", "", "open"}) {
    EXPECT_FALSE(PasswordMatches(wrong, hash)) << wrong;
  }
  // A new salt each time: equal passwords do not show as equal hashes.
  EXPECT_NE(HashPassword("open sesame"), hash);
  EXPECT_FALSE(PasswordMatches("open sesame", ""));
  // A stored value that is the password itself does not match, so plain text in the file is no
  // login.
  EXPECT_FALSE(PasswordMatches("open sesame", "open sesame"));
}

TEST(AdminPassword, TheFileKeepsOneLinePerName) {
  std::string file = WithHash("", "boss", "$y$one");
  file = WithHash(file, "clerk", "$y$two");
  file = WithHash(file, "boss", "$y$three");
  // Three writes leave two lines: the second hash for "boss" replaces the first in its place,
  // ahead of "clerk".
  EXPECT_EQ(file, "boss:$y$three\nclerk:$y$two\n");
  EXPECT_EQ(StoredHash(file, "boss"), "$y$three");
  EXPECT_EQ(StoredHash(file, "clerk"), "$y$two");
  // Names match whole: neither a beginning of "boss" nor a longer name finds its hash.
  EXPECT_EQ(StoredHash(file, "bos"), std::nullopt);
  EXPECT_EQ(StoredHash(file, "bossy"), std::nullopt);
  EXPECT_EQ(StoredHash(file, ""), std::nullopt);
}

TEST(AdminPassword, NamesThatCannotBreakTheFileOrTheHeader) {
  for (const std::string good : {"boss", "shop-1", "a.b_c"}) EXPECT_TRUE(ValidAdministratorName(good)) << good;
  // A colon ends the name and a line break ends the entry, so neither may be part of a name.
  for (const std::string& bad : std::vector<std::string>{"", "a:b", "a b", "a\nb", std::string(65, 'a')}) {
    EXPECT_FALSE(ValidAdministratorName(bad)) << bad;
  }
}

}  // namespace
}  // namespace pelcor::app
