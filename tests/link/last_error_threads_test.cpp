// Each thread has its own reason: two threads failing differently at the
// same moment each read their own. Built and run under ThreadSanitizer and
// AddressSanitizer by the test run (scripts/test.d), like the other
// concurrency tests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <barrier>
#include <cerrno>
#include <string>
#include <thread>

#include "pelcor.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

constexpr int kRounds = 20;

// "socket://127.0.0.1:PORT" of a socket bound and not listening: connecting
// to it is refused. The socket stays bound while `fd` is open.
std::string RefusingAddress(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    return "";
  }
  return "socket://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
}

struct Seen {
  int error = 0;
  std::string message;
};

TEST(LastErrorThreadsTest, TwoThreadsFailingDifferentlyEachReadTheirOwnReason) {
  const TempWorkDir dir;
  int refusingFd = -1;
  const std::string refusing = RefusingAddress(refusingFd);
  ASSERT_FALSE(refusing.empty());
  const std::string missingFile = "file:" + (dir.Path() / "missing" / "x.prn").string();

  // Both threads have failed before either reads: a record shared between
  // them would show the other's reason to one of them.
  std::barrier bothFailed(2);
  Seen fileSeen[kRounds];
  Seen socketSeen[kRounds];
  const auto failThenRead = [&bothFailed](const std::string& address, Seen* seen) {
    for (int round = 0; round < kRounds; ++round) {
      ZqLink* link = nullptr;
      const std::int32_t status = ZqOpenLink(address.c_str(), &link);
      bothFailed.arrive_and_wait();
      char message[256] = "";
      seen[round].error = status == ZQ_STATUS_LINK_FAILED ? ZqLastError(message, sizeof message) : -status;
      seen[round].message = message;
      bothFailed.arrive_and_wait();
    }
  };
  std::thread fileThread(failThenRead, missingFile, fileSeen);
  std::thread socketThread(failThenRead, refusing, socketSeen);
  fileThread.join();
  socketThread.join();
  ::close(refusingFd);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(fileSeen[round].error, ENOENT);
    EXPECT_EQ(fileSeen[round].message.rfind("open ", 0), 0u) << fileSeen[round].message;
    EXPECT_EQ(socketSeen[round].error, ECONNREFUSED);
    EXPECT_EQ(socketSeen[round].message.rfind("connect to 127.0.0.1:", 0), 0u) << socketSeen[round].message;
  }
}

}  // namespace
}  // namespace pelcor::test
