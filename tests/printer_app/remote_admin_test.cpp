// A client on another host: two network namespaces of the test's own, a
// veth pair between them and private addresses that exist only there. The
// server listens on its side; the client may print but not administer,
// with or without the password (which must never cross the network
// unencrypted).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app_server.h"
#include "guarded_server.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kServerAddress = "10.213.77.1";
constexpr const char* kClientAddress = "10.213.77.2";
constexpr const char* kIp = "/usr/sbin/ip";

bool Run(const std::vector<std::string>& argv) { return RunProcess(argv, 10s).exitCode == 0; }

// The two namespaces and the link between them, removed with the object.
class HostPair {
 public:
  HostPair()
      : server_("pelcor-srv-" + std::to_string(getpid())),
        client_("pelcor-cli-" + std::to_string(getpid())) {
    const std::string serverEnd = "pcs" + std::to_string(getpid());
    const std::string clientEnd = "pcc" + std::to_string(getpid());
    ready_ = Run({kIp, "netns", "add", server_}) && Run({kIp, "netns", "add", client_}) &&
             Run({kIp, "link", "add", serverEnd, "netns", server_, "type", "veth", "peer", "name", clientEnd, "netns",
                  client_}) &&
             Run(In(server_, {kIp, "addr", "add", std::string(kServerAddress) + "/24", "dev", serverEnd})) &&
             Run(In(client_, {kIp, "addr", "add", std::string(kClientAddress) + "/24", "dev", clientEnd})) &&
             Run(In(server_, {kIp, "link", "set", serverEnd, "up"})) &&
             Run(In(client_, {kIp, "link", "set", clientEnd, "up"})) &&
             Run(In(server_, {kIp, "link", "set", "lo", "up"})) && Run(In(client_, {kIp, "link", "set", "lo", "up"}));
  }
  ~HostPair() {
    // Deleting a namespace deletes its end of the veth pair, and the pair.
    RunProcess({kIp, "netns", "delete", server_}, 10s);
    RunProcess({kIp, "netns", "delete", client_}, 10s);
  }
  HostPair(const HostPair&) = delete;
  HostPair& operator=(const HostPair&) = delete;

  bool Ready() const { return ready_; }
  std::vector<std::string> OnServer() const { return {kIp, "netns", "exec", server_}; }
  std::vector<std::string> OnClient() const { return {kIp, "netns", "exec", client_}; }

 private:
  static std::vector<std::string> In(const std::string& name, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {kIp, "netns", "exec", name});
    return argv;
  }
  std::string server_;
  std::string client_;
  bool ready_ = false;
};

bool RefusedByAuthorization(int httpStatus) { return httpStatus == 401 || httpStatus == 403 || httpStatus == 426; }

TEST(RemoteAdministration, AnotherHostMayPrintButNotAdminister) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  HostPair hosts;
  if (!hosts.Ready()) GTEST_SKIP() << "this machine does not allow network namespaces (ip netns add failed)";
  GuardedServerSetup setup;
  setup.prefix = hosts.OnServer();
  setup.listenHost = kServerAddress;
  GuardedServer server(setup);
  ASSERT_TRUE(server.Running()) << server.Log();
  const fs::path capture = server.Folder() / "receipt.bin";
  ASSERT_EQ(server.Command({"add", "-d", "receipt", "-m", "pelcor_80mm", "-v", "pelcor-file:" + capture.string()})
                .exitCode,
            0);
  const std::string elsewhere = "pelcor-file:" + (server.Folder() / "remote.bin").string();
  const std::string admin = std::string(kAdminName) + ":" + kAdminPassword;

  for (const std::string& userPass : {std::string(), admin}) {
    SCOPED_TRACE(userPass.empty() ? "without the password" : "with the password");
    const IpptoolAnswer create =
        Ipptool(hosts.OnClient(), server.SystemUri(userPass), "create_printer.test",
                {{"printer_name", "remote"}, {"driver", "pelcor_80mm"}, {"device_uri", elsewhere}});
    EXPECT_FALSE(create.Passed()) << create.run.output;
    const IpptoolAnswer remove =
        Ipptool(hosts.OnClient(), server.SystemUri(userPass), "delete_printer.test", {{"printer_id", "1"}});
    EXPECT_FALSE(remove.Passed()) << remove.run.output;

    const std::string web = "http://" + std::string(kServerAddress) + ":" + std::to_string(server.Port());
    // The page itself is not served (PAPPL sends a browser to https, which
    // this server does not have).
    const WebReply page = WebRequest(hosts.OnClient(), web + "/receipt/delete", {}, userPass);
    EXPECT_NE(page.status, 200) << page.body;
    // Whatever token the page gave, the forms are refused before it is
    // looked at (a bad token would be answered 200 with the form again).
    const std::string token = FormToken(page.body);
    const WebReply webAdd = WebRequest(hosts.OnClient(), web + "/addprinter",
                                       {{"session", token}, {"printer_name", "remote"}, {"driver_name", "pelcor_80mm"},
                                        {"device_uri", elsewhere}},
                                       userPass);
    EXPECT_TRUE(RefusedByAuthorization(webAdd.status)) << webAdd.status << webAdd.body;
    const WebReply webDelete = WebRequest(hosts.OnClient(), web + "/receipt/delete", {{"session", token}}, userPass);
    EXPECT_TRUE(RefusedByAuthorization(webDelete.status)) << webDelete.status << webDelete.body;
  }
  EXPECT_EQ(server.PrinterNames(), std::vector<std::string>{"receipt"});
  // No password from another host was ever checked: the server refuses
  // before it would ask for one.
  EXPECT_EQ(server.Log().find("Administrator"), std::string::npos) << server.Log();

  const fs::path document = server.Folder() / "from-another-host.bin";
  std::ofstream(document) << "printed from another host\n";
  const IpptoolAnswer print = Ipptool(hosts.OnClient(), server.PrinterUri("receipt"), "print_and_wait.test",
                                      {{"filename", document.string()}, {"format", "application/vnd.escpos"}});
  EXPECT_EQ(LastJobState(print.run.output), "completed") << print.run.output;
  std::ifstream in(capture);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(printed.find("printed from another host"), std::string::npos);
}

}  // namespace
}  // namespace pelcor::test
