// Why a call failed: real failures on real parts (pseudo-terminals, sockets
// on 127.0.0.1, files), each giving the export's documented status and the
// system's error and sentence from ZqLastError.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <stdexcept>

#include "pelcor.h"
#include "support/pseudo_terminal.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;

// Provokes real failures through the exports and compares the returned status, the errno and the
// sentence from ZqLastError. Cases builds a table whose entries each cause one failure and report
// what they saw; the first test runs them and fills the expected sentence with the device, address
// or file used. The record is read right after the failing call, before any cleanup, because a
// later export may overwrite it. The other tests check when the record is empty, how its message
// is cut, and a failure that has no errno.
struct Reason {
  int error = 0;
  std::string message;
};

Reason LastReason() {
  char message[256];
  const int error = ZqLastError(message, sizeof message);
  return {error, message};
}

// A TCP socket on 127.0.0.1 at an ephemeral port, listening or not (then a
// connection to it is refused). Closed with the object.
class LoopbackSocket {
 public:
  // The port stays 0 in `at`, so bind picks a free one and getsockname reads it back into `at`.
  // Without listen the port is taken, but a connection to it is refused.
  explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0 ||
        (listening && ::listen(fd_, 1) != 0)) {
      throw std::runtime_error("no loopback socket");
    }
    port_ = ntohs(at.sin_port);
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  std::string Where() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Address() const { return "socket://" + Where(); }
  // Takes the waiting connection and closes it at once: the printer hung up.
  void AcceptAndClose() const {
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection >= 0) ::close(connection);
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// What a failing call returned and what ZqLastError said right after it.
struct Observed {
  std::int32_t status;
  Reason reason;
};

// The failing call is the argument, so it has finished before the record is read.
Observed Seen(std::int32_t status) { return {status, LastReason()}; }

// One failure: `provoke` makes it happen with the exports, naming in
// `where` the device, address or file, and returns what it observed.
struct FailureCase {
  const char* what;
  // `where` is set inside, since a terminal's path or a socket's port is known only once it
  // exists.
  std::function<Observed(std::string& where)> provoke;
  std::int32_t status;
  int error;
  std::string message;  // "@" stands for `where`
};

const std::uint8_t kJob[] = {0x1B, 0x40, 'h', 'i', '\n'};

Observed OpenFails(const std::string& address) {
  ZqLink* link = nullptr;
  const Observed seen = Seen(ZqOpenLink(address.c_str(), &link));
  // An opening that succeeds against expectation is still closed, after its record was read.
  if (link != nullptr) ZqCloseLink(link);
  return seen;
}

// Opens `address`, lets `breakIt` break the line, then writes once.
Observed WriteAfter(const std::string& address, const std::function<void()>& breakIt) {
  ZqLink* link = nullptr;
  // 99 marks an opening that failed before the line could be broken; the reason then tells why.
  if (ZqOpenLink(address.c_str(), &link) != ZQ_STATUS_OK) return {99, LastReason()};
  breakIt();
  const Observed seen = Seen(ZqWriteLink(link, kJob, sizeof kJob));
  ZqCloseLink(link);
  return seen;
}

// The lambdas copy `folder`: they run after this function returns, when the caller's temporary
// string may be gone.
std::vector<FailureCase> Cases(const std::string& folder) {
  return {
      {"a capture file in a folder that is not there",
       [folder](std::string& where) {
         where = folder + "/missing/job.prn";
         return OpenFails("file:" + where);
       },
       ZQ_STATUS_LINK_FAILED, ENOENT, "open @ failed: No such file or directory"},
      {"a serial line whose device is not there",
       [folder](std::string& where) {
         where = folder + "/no-such-line";
         return OpenFails("serial:" + where);
       },
       ZQ_STATUS_LINK_FAILED, ENOENT, "open @ failed: No such file or directory"},
      {"a serial line another link holds",
       [](std::string& where) {
         PseudoTerminal pty;
         where = pty.SlavePath();
         ZqLink* holder = nullptr;
         // `holder` stays open during the second opening, which is what makes the line busy.
         if (ZqOpenLink(("serial:" + where).c_str(), &holder) != ZQ_STATUS_OK) return Observed{99, {}};
         const Observed seen = OpenFails("serial:" + where);
         ZqCloseLink(holder);
         return seen;
       },
       ZQ_STATUS_LINK_FAILED, EBUSY, "open @ failed: Device or resource busy"},
      {"a pseudo-terminal closed under the link",
       [](std::string& where) {
         PseudoTerminal pty;
         where = pty.SlavePath();
         // Once the master side is closed, a write to the slave side gives EIO.
         return WriteAfter("serial:" + where, [&pty] { pty.CloseMaster(); });
       },
       ZQ_STATUS_LINK_FAILED, EIO, "write to @ failed: Input/output error"},
      {"a TCP peer that refuses",
       [](std::string& where) {
         // Lives until the opening has been refused, which keeps the port from being given to
         // another socket.
         const LoopbackSocket refusing(false);
         where = refusing.Where();
         return OpenFails(refusing.Address());
       },
       ZQ_STATUS_LINK_FAILED, ECONNREFUSED, "connect to @ failed: Connection refused"},
      {"a TCP peer that closes",
       [](std::string& where) {
         const LoopbackSocket printer(true);
         where = printer.Where();
         // TCP usually accepts the first send after the peer's close and fails only a later one.
         // WriteAfter writes once, so EPIPE here means the close was noticed within that single
         // call.
         return WriteAfter(printer.Address(), [&printer] {
           printer.AcceptAndClose();
           std::this_thread::sleep_for(100ms);  // the close travels to the library's socket
         });
       },
       ZQ_STATUS_LINK_FAILED, EPIPE, "write to @ failed: Broken pipe"},
  };
}

// Replaces the first "@" only, and an "@" inside `where` is not searched again. "open @ failed"
// with /tmp/a gives "open /tmp/a failed".
std::string Filled(std::string message, const std::string& where) {
  const std::size_t at = message.find('@');
  if (at != std::string::npos) message.replace(at, 1, where);
  return message;
}

TEST(LastErrorTest, EachFailureGivesItsStatusAndSaysWhy) {
  const TempWorkDir dir;
  for (const FailureCase& failure : Cases(dir.Path().string())) {
    SCOPED_TRACE(failure.what);
    std::string where;
    const Observed seen = failure.provoke(where);
    EXPECT_EQ(seen.status, failure.status);
    EXPECT_EQ(seen.reason.error, failure.error);
    EXPECT_EQ(seen.reason.message, Filled(failure.message, where));
  }
}

TEST(LastErrorTest, ACallThatSucceedsFindsTheRecordEmpty) {
  PseudoTerminal pty;
  // Leaves ENOENT in the record first; otherwise the empty record below would prove nothing.
  ASSERT_EQ(OpenFails("serial:/dev/pelcor-no-such-line").reason.error, ENOENT);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(("serial:" + pty.SlavePath()).c_str(), &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqWriteLink(link, kJob, sizeof kJob), static_cast<std::int32_t>(sizeof kJob));
  const Reason reason = LastReason();
  EXPECT_EQ(reason.error, 0);
  EXPECT_EQ(reason.message, "");
  ZqCloseLink(link);
}

TEST(LastErrorTest, AFailureForNoReasonOfTheSystemsLeavesTheRecordEmpty) {
  const TempWorkDir dir;
  ZqLink* closed = nullptr;
  ASSERT_EQ(ZqOpenLink(("file:" + (dir.Path() / "x.prn").string()).c_str(), &closed), ZQ_STATUS_OK);
  ASSERT_EQ(ZqCloseLink(closed), ZQ_STATUS_OK);
  // Fills the record with ENOENT after the close, so the write on the closed handle has something
  // to clear.
  ASSERT_EQ(OpenFails("file:" + (dir.Path() / "missing" / "x.prn").string()).reason.error, ENOENT);
  // A closed handle: -4, and the failure before is not taken for this one's.
  EXPECT_EQ(ZqWriteLink(closed, kJob, sizeof kJob), ZQ_STATUS_NO_LINK);
  const Reason reason = LastReason();
  EXPECT_EQ(reason.error, 0);
  EXPECT_EQ(reason.message, "");
}

TEST(LastErrorTest, TheMessageIsCutToTheCallersRoomAndEndsWithANul) {
  const TempWorkDir dir;
  ASSERT_EQ(OpenFails("file:" + (dir.Path() / "missing" / "x.prn").string()).status, ZQ_STATUS_LINK_FAILED);
  // Filled with x so that the ending NUL must come from the call. Of the 6 bytes, 5 hold "open "
  // and the last the NUL.
  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ZqLastError(small, sizeof small), ENOENT);
  EXPECT_EQ(std::string(small), "open ");
  // Reading does not empty the record: this later read still finds ENOENT, and with size 0 no
  // buffer is needed.
  EXPECT_EQ(ZqLastError(nullptr, 0), ENOENT) << "the number alone";
}

TEST(LastErrorTest, APictureThatCannotBeDecodedSaysSo) {
  const TempWorkDir dir;
  const std::string picture = (dir.Path() / "receipt.png").string();
  {
    std::ofstream file(picture, std::ios::binary);
    file << "not a picture at all";
  }
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(("file:" + (dir.Path() / "x.prn").string()).c_str(), &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPrintPictureWith(link, picture.c_str(), nullptr), ZQ_STATUS_NOT_DONE);
  const Reason reason = LastReason();
  // An error of 0 does not mean an empty record: this reason is not a system error, so only the
  // message is set.
  EXPECT_EQ(reason.error, 0);
  EXPECT_EQ(reason.message, "decode " + picture + " failed: not a BMP, JPEG, PNG or GIF picture, or damaged");
  ZqCloseLink(link);
}

}  // namespace
}  // namespace pelcor::test
