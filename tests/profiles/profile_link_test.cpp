// Profiles on links: ?profile= in addresses, the exports that set and name
// a link's profile, and the question a printer answers with its identity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/printer_address.h"
#include "pelcor.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// Follows a profile from the ?profile= of an address to the link opened with it, then through the
// exports that set, name and look up profiles. The address cases need no printer, and the link
// tests open file: addresses instead of devices. A null link stands for the process's link, which
// outlives a single test, so the tests that use it must close or reset it before the next one. The
// identity tests put a scripted port under that link, queue the printer's bytes and check both the
// answer and what was written.
struct AddressCase {
  const char* text;
  const char* profile;  // null: the address is malformed
};

TEST(ProfileAddress, TheProfileOptionNamesAKnownProfileOrTheAddressIsMalformed) {
  // Options may be joined by '+' or '&'. Among the refused are a repeated option, a '+' with
  // nothing after it, a name in the wrong case, an unknown option beside a good profile, and a
  // file address with no path.
  const AddressCase cases[] = {
      {"socket://printer.local?profile=epson-tm-t88v", "epson-tm-t88v"},
      {"socket://[::1]:9101?timeout=250+profile=generic-58mm", "generic-58mm"},
      {"socket://printer?profile=generic-58mm&timeout=250", "generic-58mm"},
      {"serial:/dev/ttyUSB0?baud=115200+flow=rtscts+profile=pelcor-reference", "pelcor-reference"},
      {"parallel:/dev/lp0?profile=generic-80mm", "generic-80mm"},
      {"usb://0483:7540?index=1+profile=pelcor-reference-58mm", "pelcor-reference-58mm"},
      {"usb:/dev/usb/lp0?profile=epson-tm-t20ii", "epson-tm-t20ii"},
      {"file:/tmp/job.bin?profile=generic-58mm", "generic-58mm"},
      {"file:job?1.bin?profile=generic-58mm", "generic-58mm"},
      {"socket://printer?profile=no-such-model", nullptr},
      {"socket://printer?profile=", nullptr},
      {"socket://printer?profile=../generic-80mm", nullptr},
      {"socket://printer?profile=generic-80mm+profile=generic-58mm", nullptr},
      {"serial:/dev/ttyUSB0?profile=GENERIC-80MM", nullptr},
      {"parallel:/dev/lp0?profile=generic-80mm+mode=ecp", nullptr},
      {"usb:/dev/usb/lp0?profile=nope", nullptr},
      {"usb://0483:7540?profile=generic-80mm+", nullptr},
      {"file:/tmp/job.bin?profile=nope", nullptr},
      {"file:/tmp/job.bin?profile=", nullptr},
      {"file:?profile=generic-80mm", nullptr},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParsePrinterAddress(c.text);
    // A malformed address is also tried on the export, which must refuse it and leave the caller's
    // link null. The good ones are parsed but not opened, as they name hosts and devices the test
    // machine need not have.
    if (c.profile == nullptr) {
      EXPECT_FALSE(parsed.has_value());
      ZqLink* link = nullptr;
      EXPECT_EQ(ZqOpenLink(c.text, &link), ZQ_STATUS_INVALID_ARGUMENT);
      EXPECT_EQ(link, nullptr);
      continue;
    }
    ASSERT_TRUE(parsed.has_value());
    ASSERT_TRUE(parsed->profile);
    EXPECT_EQ(parsed->profile->name, c.profile);
  }
  // Only a last ?profile= is an option of a file address; the rest is the
  // file's name.
  EXPECT_EQ(ParsePrinterAddress("file:job?1.bin?profile=generic-58mm")->path, "job?1.bin");
  // Without the option the parsed address holds no profile. The default comes in when the link is
  // opened, as file:b.bin shows below.
  EXPECT_FALSE(ParsePrinterAddress("file:/tmp/job.bin")->profile);
  EXPECT_FALSE(ParsePrinterAddress("socket://printer")->profile);
}

// Gives the link's profile name, or "status N" when the export returns a negative number, so that
// a test can compare names and failures alike. The length returned leaves out the NUL.
std::string LinkProfileName(ZqLink* link) {
  char name[64] = {};
  const int32_t length = ZqGetLinkProfileName(link, name, sizeof name);
  if (length < 0) return "status " + std::to_string(length);
  EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(name));
  return name;
}

class ProfileLink : public ::testing::Test {
 protected:
  // Lives as long as the test, since the links are opened on relative names such as file:a.bin.
  TempWorkDir dir_;
};

TEST_F(ProfileLink, AnOpenedLinkHasTheAddresssProfileOrTheDefault) {
  ZqLink* chosen = nullptr;
  ZqLink* plain = nullptr;
  ASSERT_EQ(ZqOpenLink("file:a.bin?profile=epson-tm-t88v", &chosen), ZQ_STATUS_OK);
  ASSERT_EQ(ZqOpenLink("file:b.bin", &plain), ZQ_STATUS_OK);
  EXPECT_EQ(LinkProfileName(chosen), "epson-tm-t88v");
  EXPECT_EQ(LinkProfileName(plain), "generic-80mm");

  EXPECT_EQ(ZqSetLinkProfile(plain, "generic-58mm"), ZQ_STATUS_OK);
  EXPECT_EQ(LinkProfileName(plain), "generic-58mm");
  EXPECT_EQ(LinkProfileName(chosen), "epson-tm-t88v");  // links keep their own
  EXPECT_EQ(ZqSetLinkProfile(plain, "no-such-model"), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqSetLinkProfile(plain, "../generic-80mm"), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqSetLinkProfile(plain, nullptr), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(LinkProfileName(plain), "generic-58mm");  // a refused name changes nothing

  // Filled with 'x' so that any write shows.
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ZqGetLinkProfileName(plain, small, sizeof small), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(small[0], 'x');  // nothing copied, not even a cut name
  EXPECT_EQ(ZqGetLinkProfileName(plain, nullptr, 64), ZQ_STATUS_INVALID_ARGUMENT);
  // The smallest buffer that will do: 12 characters and the NUL make 13, and the call returns 12.
  char exact[13] = {};  // "generic-58mm" and its NUL
  EXPECT_EQ(ZqGetLinkProfileName(plain, exact, sizeof exact), 12);

  ASSERT_EQ(ZqCloseLink(chosen), ZQ_STATUS_OK);
  ASSERT_EQ(ZqCloseLink(plain), ZQ_STATUS_OK);
  // A closed link is answered with a status by both calls; the helper turns the second one's -4
  // into text.
  EXPECT_EQ(ZqSetLinkProfile(plain, "generic-80mm"), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(LinkProfileName(plain), "status -4");
}

// The process's link forgets the profile of the printer it held before.
TEST_F(ProfileLink, TheProcesssLinkTakesEachOpeningsProfile) {
  // The result is not checked, as an earlier test may or may not have left the link open. The next
  // line needs it closed.
  ZqCloseDevice();
  EXPECT_EQ(ZqSetLinkProfile(nullptr, "generic-58mm"), ZQ_STATUS_NO_LINK);
  ASSERT_EQ(ZqOpenDeviceAt("file:first.bin?profile=pelcor-reference"), ZQ_STATUS_OK);
  EXPECT_EQ(LinkProfileName(nullptr), "pelcor-reference");
  // Open already: nothing changes, the profile neither.
  EXPECT_EQ(ZqOpenDeviceAt("file:other.bin?profile=generic-58mm"), ZQ_STATUS_OK);
  EXPECT_EQ(LinkProfileName(nullptr), "pelcor-reference");
  // Without this close the second address would be ignored like file:other.bin above, though the
  // call returns OK.
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  ASSERT_EQ(ZqOpenDeviceAt("file:second.bin"), ZQ_STATUS_OK);
  EXPECT_EQ(LinkProfileName(nullptr), "generic-80mm");
  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
}

TEST(ProfileExports, NamesAndIdentitiesFindProfiles) {
  char names[4096] = {};
  const int32_t length = ZqGetProfileNames(names, sizeof names);
  ASSERT_GT(length, 0);
  // Built from the returned length. The names come as one text, each searched for here with the
  // newline that ends it.
  const std::string listed(names, static_cast<std::size_t>(length));
  EXPECT_NE(listed.find("generic-80mm\n"), std::string::npos);
  EXPECT_NE(listed.find("pelcor-reference\n"), std::string::npos);
  EXPECT_EQ(ZqGetProfileNames(names, 8), ZQ_STATUS_INVALID_ARGUMENT);

  char match[64] = {};
  // 14 is the length of "epson-tm-t20ii" without its NUL.
  EXPECT_EQ(ZqFindProfileForIdentity("EPSON", "TM-T20II", match, sizeof match), 14);
  EXPECT_STREQ(match, "epson-tm-t20ii");
  EXPECT_EQ(ZqFindProfileForIdentity("EPSON", "TM-X", match, sizeof match), ZQ_STATUS_NOT_DONE);
  // A miss empties the buffer, so the name found by the call before does not linger in it.
  EXPECT_STREQ(match, "");
  EXPECT_EQ(ZqFindProfileForIdentity(nullptr, "TM-T20II", match, sizeof match), ZQ_STATUS_INVALID_ARGUMENT);
}

// GS I on the process's link, answered by a scripted printer.
class IdentityQuery : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so the scripted port does not stay on the
  // process's link for later tests.
  void TearDown() override { ResetProcessLink(); }
};

// Keeps NULs inside the text, provided the string was built with its length, as the replies below
// are.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(IdentityQuery, TheAnswersTextIsReadWholeEvenInPieces) {
  ScriptedPort& port = InstallScriptedPort();
  port.QueueReply(Bytes(std::string("_TM-T", 5)));
  port.QueueReply(Bytes(std::string("88V\0", 4)));
  char text[81] = {};
  // The two pieces make "_TM-T88V" and a NUL; the '_' and the NUL are stripped, which leaves 7
  // characters.
  EXPECT_EQ(ZqQueryIdentity(nullptr, 67, text, sizeof text), 7);
  EXPECT_STREQ(text, "TM-T88V");
  // The argument goes out as the last byte of the question: 67 is 0x43.
  EXPECT_EQ(port.AllWritten(), (std::vector<std::uint8_t>{0x1D, 0x49, 0x43}));
}

TEST_F(IdentityQuery, AnAnswerNotInTheFormIsNotTakenAndNothingIsGuessed) {
  const std::string replies[] = {
      std::string("EPSON\0", 6),                     // no '_' in front
      std::string("_") + std::string(100, 'A'),      // no NUL where the longest answer ends
      std::string("_EPS", 4),                        // cut off: the NUL never comes
  };
  for (const std::string& reply : replies) {
    ScriptedPort& port = InstallScriptedPort();
    // Once the queue is empty a read returns 0, so the reply that is cut off ends there and the
    // query gives up.
    port.SetSilentReadResult(0);
    port.QueueReply(Bytes(reply));
    // Starts with an 'x' to show that a failed answer empties the buffer.
    char text[81] = {'x'};
    EXPECT_EQ(ZqQueryIdentity(nullptr, 66, text, sizeof text), ZQ_STATUS_NOT_DONE) << reply;
    EXPECT_STREQ(text, "");
  }
}

TEST_F(IdentityQuery, ArgumentsAndLinkAreChecked) {
  char text[81];
  // Must come before the port is installed, while the process has no link.
  EXPECT_EQ(ZqQueryIdentity(nullptr, 67, text, sizeof text), ZQ_STATUS_NO_LINK);
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqQueryIdentity(nullptr, 64, text, sizeof text), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqQueryIdentity(nullptr, 70, text, sizeof text), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqQueryIdentity(nullptr, 67, nullptr, 81), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(port.AllWritten().empty());  // nothing asked
  // Too small a buffer: the answer is still read whole (it would otherwise
  // be taken for the next question's), and nothing is copied.
  port.QueueReply(Bytes(std::string("_EPSON\0", 7)));
  // "EPSON" and its NUL need 6 bytes, and there are 4. A cut copy would have put 'P' at index 1.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ZqQueryIdentity(nullptr, 66, small, sizeof small), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(small[1], 'x');
}

}  // namespace
}  // namespace pelcor::test
