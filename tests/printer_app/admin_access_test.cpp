// Who may administer a running server: other local users, over loopback
// IPP, the web forms and the control socket, may not; the administrator
// with the password may; printing stays open to everyone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_server.h"
#include "guarded_server.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Name and password joined by a colon, the form in which both the IPP URIs and the web requests
// below take a login.
const std::string kAdmin = std::string(kAdminName) + ":" + kAdminPassword;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file only root may reach, which a refused request would have written.
fs::path RootOnlyTarget(const GuardedServer& server) {
  // Mode 0700 lets nobody but the owner in, so a changed target could not be the other user's own
  // doing: the server would have written it for them. The known content makes such a write
  // visible.
  const fs::path folder = server.Folder() / "root-only";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  std::ofstream(folder / "target.bin") << "untouched";
  return folder / "target.bin";
}

// A document other users may read.
fs::path PublicDocument(const GuardedServer& server, const std::string& bytes) {
  const fs::path folder = server.Folder() / "public";
  fs::create_directories(folder);
  // The modes are set outright, whatever the umask left. Other users need the execute bit to pass
  // through the folder as well as the read bit on the document, or the print test would fail
  // before reaching the server.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(folder / "receipt.bin") << bytes;
  fs::permissions(folder / "receipt.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
  return folder / "receipt.bin";
}

// The variables that create_printer.test is run with. The tests differ in name and device URI
// alone; the driver stays the same.
std::vector<std::pair<std::string, std::string>> NewPrinter(const std::string& name, const std::string& deviceUri) {
  return {{"printer_name", name}, {"driver", "pelcor_80mm"}, {"device_uri", deviceUri}};
}

std::string WebUrl(const GuardedServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// Gives each test a server of its own with one printer, "receipt", which writes to a capture file
// in the server's folder. The tests count on that start: they compare the whole list of printers.
// A failed assertion in SetUp keeps the test body from running.
class LoopbackAdministration : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_EQ(server_.Command({"add", "-d", "receipt", "-m", "pelcor_80mm", "-v", "pelcor-file:" + Capture().string()})
                  .exitCode,
              0)
        << server_.Log();
  }
  fs::path Capture() const { return server_.Folder() / "receipt-capture.bin"; }

  GuardedServer server_;
};

// Tries each way in as another user, first without a login and then with a wrong password, and at
// the end checks that the printers and the target file are as they were.
TEST_F(LoopbackAdministration, AnotherLocalUserCannotAddOrDeletePrinters) {
  const fs::path target = RootOnlyTarget(server_);
  const std::string evil = "pelcor-file:" + target.string();
  const std::vector<std::string> nobody = AsNobody({});

  // The device URI points at the root-only file, so an accepted request could also show up as a
  // write there, beyond a new name in the list.
  const IpptoolAnswer create = Ipptool(nobody, server_.SystemUri(), "create_printer.test", NewPrinter("evil", evil));
  EXPECT_FALSE(create.Passed()) << create.run.output;
  EXPECT_EQ(create.status, "client-error-not-authenticated") << create.run.output;
  const IpptoolAnswer guessed =
      Ipptool(nobody, server_.SystemUri("boss:guess"), "create_printer.test", NewPrinter("evil", evil));
  EXPECT_EQ(guessed.status, "client-error-not-authenticated") << guessed.run.output;
  // Deletion is tried as well as creation, on the printer that SetUp added, so that a check placed
  // on one operation alone would not pass.
  const IpptoolAnswer remove = Ipptool(nobody, server_.SystemUri(), "delete_printer.test", {{"printer_id", "1"}});
  EXPECT_EQ(remove.status, "client-error-not-authenticated") << remove.run.output;

  // The forms' token is one per client address, and every local user comes
  // from the same one: taking the administrator's shows that the login,
  // not the token, is what stops the forms.
  const std::string token = FormToken(WebRequest({}, WebUrl(server_, "/receipt/delete"), {}, kAdmin).body);
  // With an empty token the posts below might be turned down for the token, and their 401 would
  // say nothing about the login.
  ASSERT_FALSE(token.empty());
  const WebReply webAdd = WebRequest(nobody, WebUrl(server_, "/addprinter"),
                                     {{"session", token}, {"printer_name", "evil"}, {"driver_name", "pelcor_80mm"},
                                      {"device_uri", evil}});
  EXPECT_EQ(webAdd.status, 401) << webAdd.body;
  const WebReply webDelete = WebRequest(nobody, WebUrl(server_, "/receipt/delete"), {{"session", token}});
  EXPECT_EQ(webDelete.status, 401) << webDelete.body;

  // The control socket needs no password, so no other user may reach it.
  const IpptoolAnswer control =
      Ipptool(nobody, server_.ControlSystemUri(), "create_printer.test", NewPrinter("evil", evil));
  EXPECT_FALSE(control.Passed()) << control.run.output;
  // No status at all, where the loopback attempts got client-error-not-authenticated: the request
  // is expected to end without an IPP answer, not with a refusal from the server.
  EXPECT_EQ(control.status, "") << control.run.output;

  // Refusals alone do not show that nothing happened, so the state is looked at too: the list
  // still has its one printer, and the file its first content.
  EXPECT_EQ(server_.PrinterNames(), std::vector<std::string>{"receipt"});
  EXPECT_EQ(ReadText(target), "untouched");
  ASSERT_TRUE(server_.Running()) << server_.Log();
}

// The other half of the rule: the same user without a login, refused above, gets a job through to
// the end.
TEST_F(LoopbackAdministration, AnotherLocalUserStillPrints) {
  const fs::path document = PublicDocument(server_, "printed by nobody\n");
  const IpptoolAnswer print = Ipptool(AsNobody({}), server_.PrinterUri("receipt"), "print_and_wait.test",
                                      {{"filename", document.string()}, {"format", "application/vnd.escpos"}});
  EXPECT_TRUE(print.Passed()) << print.run.output;
  EXPECT_EQ(LastJobState(print.run.output), "completed") << print.run.output;
  // A completed state is the server's word; the text in the capture file shows that the document
  // reached the device.
  EXPECT_NE(ReadText(Capture()).find("printed by nobody"), std::string::npos);
}

// Goes through the same operations with the login, over IPP and then the web forms. The steps
// build on each other: "second" is added and removed, then "receipt" is deleted, which leaves an
// empty list.
TEST_F(LoopbackAdministration, TheAdministratorWithThePasswordMay) {
  const std::string second = "pelcor-file:" + (server_.Folder() / "second.bin").string();
  const IpptoolAnswer create =
      Ipptool({}, server_.SystemUri(kAdmin), "create_printer.test", NewPrinter("second", second));
  EXPECT_TRUE(create.Passed()) << create.run.output << server_.Log();
  // The extra parentheses keep the comma between the two names from splitting the macro's
  // arguments.
  EXPECT_EQ(server_.PrinterNames(), (std::vector<std::string>{"receipt", "second"}));
  // "receipt" was added first, so the printer created just above has the id 2.
  const IpptoolAnswer remove = Ipptool({}, server_.SystemUri(kAdmin), "delete_printer.test", {{"printer_id", "2"}});
  EXPECT_TRUE(remove.Passed()) << remove.run.output;

  const WebReply media = WebRequest({}, WebUrl(server_, "/receipt/media"), {}, kAdmin);
  EXPECT_EQ(media.status, 200);
  EXPECT_NE(media.body.find("pelcor receipt printers"), std::string::npos);

  // The form is fetched before it is posted because the post needs the token in its body. The
  // other test shows that a token without the login is answered with 401.
  const WebReply form = WebRequest({}, WebUrl(server_, "/receipt/delete"), {}, kAdmin);
  EXPECT_EQ(form.status, 200);
  const WebReply webDelete =
      WebRequest({}, WebUrl(server_, "/receipt/delete"), {{"session", FormToken(form.body)}}, kAdmin);
  // Anything below 400 will do, so the form may answer with a page or with a redirect; the empty
  // list below is what proves the deletion.
  EXPECT_LT(webDelete.status, 400) << webDelete.body;
  EXPECT_EQ(server_.PrinterNames(), std::vector<std::string>{});
  // The log names who logged in, never with what.
  EXPECT_NE(server_.Log().find("Administrator \"boss\" logged in"), std::string::npos);
  EXPECT_EQ(server_.Log().find(kAdminPassword), std::string::npos);
}

// libcups opens every domain socket to all users; a server whose socket
// folder others could enter would hand them administration.
TEST(ControlSocketFolder, AServerRefusesAFolderOthersMayEnter) {
  // The process id keeps the folders of test runs at the same time apart.
  const fs::path folder = fs::temp_directory_path() / ("pelcor-open-control-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // Starts the program directly, since this server is expected to exit by itself and not to come
  // up. SNAP_COMMON names the folder with the open modes, and the log goes to "-" so that the
  // reason can be found in the output.
  const ProcessResult run = RunProcess({"/usr/bin/env", "SNAP_COMMON=" + folder.string(), PELCOR_PRINTER_APP, "server",
                                        "-o", "server-port=" + std::to_string(FreeLoopbackPort()), "-o",
                                        "listen-hostname=127.0.0.1", "-o", "log-file=-", "-o",
                                        "state-file=" + (folder / "state" / "printers.state").string(), "-o",
                                        "spool-directory=" + (folder / "spool").string()},
                                       10s);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("no other user may enter"), std::string::npos) << run.output;
  // The refusal has to come before the socket is made, not after a moment in which others could
  // have connected.
  EXPECT_FALSE(fs::exists(folder / "pelcor-printer-app.sock"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pelcor::test
