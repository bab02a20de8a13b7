// The options a network link's connection carries: without them a small
// command waits for Nagle's delay and a vanished printer is never noticed.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "link/socket_port.h"
#include "support/fake_network_printer.h"

namespace pelcor::test {
namespace {

int Option(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0);
  return value;
}

TEST(SocketOptionsTest, TheConnectionSendsAtOnceAndWatchesThePrinter) {
  FakeNetworkPrinter printer;
  SocketPort port("127.0.0.1", printer.Port(), 1000);
  ASSERT_EQ(port.Open(), 0);
  const int fd = port.Descriptor();
  ASSERT_GE(fd, 0);
  EXPECT_NE(Option(fd, IPPROTO_TCP, TCP_NODELAY), 0);
  EXPECT_NE(Option(fd, SOL_SOCKET, SO_KEEPALIVE), 0);
  EXPECT_EQ(Option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), SocketPort::kUnacknowledgedLimitMs);
  // Keep-alive notices a silent peer within the same ten seconds.
  const int idle = Option(fd, IPPROTO_TCP, TCP_KEEPIDLE);
  const int interval = Option(fd, IPPROTO_TCP, TCP_KEEPINTVL);
  const int count = Option(fd, IPPROTO_TCP, TCP_KEEPCNT);
  EXPECT_LE((idle + interval * count) * 1000, SocketPort::kUnacknowledgedLimitMs);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Descriptor(), -1);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace pelcor::test
