// A network printer that closes or resets the connection: every transfer
// after that fails at once instead of waiting in silence, closing does not
// wait for a printer that is gone, and opening again connects afresh.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "link/socket_port.h"
#include "support/byte_pattern.h"
#include "support/fake_network_printer.h"

namespace pelcor::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Well under SocketPort::kCloseWaitMs and any read time-out used here.
constexpr auto kPrompt = 500ms;

// A printer end that the test drives by hand: the connection is accepted
// after the port has opened (the system completes it meanwhile).
class HandDrivenPrinter {
 public:
  HandDrivenPrinter() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~HandDrivenPrinter() {
    if (peer_ >= 0) ::close(peer_);
    ::close(listener_);
  }

  std::uint16_t Port() const { return port_; }
  void Accept() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer_, 0);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void Close() {
    ::close(peer_);
    peer_ = -1;
  }
  void Reset() {
    const linger abort{1, 0};
    ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
  }
  std::string Receive(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::recv(peer_, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  std::uint16_t port_ = 0;
};

// Waits until the printer's close or reset has reached the port's socket,
// so that what follows does not race the loopback.
void AwaitPrinterEnd(const SocketPort& port) {
  pollfd entry{port.Descriptor(), POLLRDHUP, 0};
  ASSERT_EQ(::poll(&entry, 1, 2000), 1);
}

template <typename Action>
Clock::duration TimeOf(Action&& action) {
  const auto start = Clock::now();
  action();
  return Clock::now() - start;
}

TEST(SocketLossTest, AfterThePrinterClosesOrResetsEveryTransferFailsAtOnceAndOpenConnectsAgain) {
  struct Case {
    const char* name;
    bool reset;       // else an orderly close
    bool readFirst;   // else the first call after the end is a write
    int error;        // LastError
  };
  const Case cases[] = {
      {"close, then read", false, true, EPIPE},
      {"close, then write", false, false, EPIPE},
      {"reset, then read", true, true, ECONNRESET},
      {"reset, then write", true, false, ECONNRESET},
  };
  const std::uint8_t job[] = {0x1B, 0x40, 'A', 'B'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandDrivenPrinter printer;
    SocketPort port("127.0.0.1", printer.Port(), 1000);
    ASSERT_EQ(port.Open(), 0);
    printer.Accept();
    c.reset ? printer.Reset() : printer.Close();
    AwaitPrinterEnd(port);

    std::uint8_t buffer[8];
    const auto took = TimeOf([&] {
      if (c.readFirst) {
        EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 2000), -1);
      } else {
        EXPECT_EQ(port.Write(job, sizeof job, 2000), -1);
        EXPECT_EQ(port.LastWriteSent(), 0);
      }
    });
    EXPECT_LT(took, kPrompt);
    EXPECT_EQ(port.LastError(), c.error);
    // Every later transfer fails too, without waiting, and keeps the reason.
    EXPECT_LT(TimeOf([&] {
                EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 2000), -1);
                EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000), -2);
                EXPECT_EQ(port.Write(job, sizeof job, 2000), -1);
              }),
              kPrompt);
    EXPECT_EQ(port.LastError(), c.error);
    EXPECT_TRUE(port.IsOpen()) << "the port stays for its owner to close";
    EXPECT_TRUE(port.LineLost());

    EXPECT_LT(TimeOf([&] { EXPECT_EQ(port.Close(), 0); }), kPrompt);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_FALSE(port.LineLost());
    printer.Accept();
    EXPECT_EQ(port.Write(job, sizeof job, 2000), 4);
    EXPECT_EQ(port.LastWriteSent(), 4);
    EXPECT_EQ(printer.Receive(4), "\x1b@AB");
    printer.Close();  // as printers do once the client is done
  }
}

TEST(SocketLossTest, WhatThePrinterSentBeforeClosingIsReadFirst) {
  HandDrivenPrinter printer;
  SocketPort port("127.0.0.1", printer.Port(), 1000);
  ASSERT_EQ(port.Open(), 0);
  printer.Accept();
  printer.Send("\x16\x12");
  printer.Close();
  AwaitPrinterEnd(port);
  const std::uint8_t request[] = {0x10, 0x04, 0x01};
  EXPECT_EQ(port.Write(request, sizeof request, 1000), -1) << "the printer will not read it";
  std::uint8_t buffer[8] = {};
  ASSERT_EQ(port.ReadWithin(buffer, sizeof buffer, 1000), 2);
  EXPECT_EQ(buffer[0], 0x16);
  EXPECT_EQ(buffer[1], 0x12);
  EXPECT_EQ(port.ReadWithin(buffer, sizeof buffer, 1000), -1);
  EXPECT_EQ(port.LastError(), EPIPE);
}

TEST(SocketLossTest, AResetMidJobFailsTheWriteAndSaysHowMuchWent) {
  FakeNetworkPrinter printer;
  printer.ResetAfter(1000);
  SocketPort port("127.0.0.1", printer.Port(), 1000);
  ASSERT_EQ(port.Open(), 0);
  const std::vector<std::uint8_t> job = Pattern(8 << 20);
  EXPECT_EQ(port.Write(job.data(), static_cast<int>(job.size()), 5000), -1);
  EXPECT_TRUE(port.LastError() == ECONNRESET || port.LastError() == EPIPE) << port.LastError();
  EXPECT_TRUE(port.LineLost());
  // What the printer took went out, and not the whole job.
  EXPECT_GE(static_cast<std::size_t>(port.LastWriteSent()), printer.Received(0).size());
  EXPECT_GE(port.LastWriteSent(), 1000);
  EXPECT_LT(static_cast<std::size_t>(port.LastWriteSent()), job.size());
  EXPECT_LT(TimeOf([&] { EXPECT_EQ(port.Close(), 0); }), kPrompt);

  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(job.data(), 100, 1000), 100);
  EXPECT_EQ(port.Close(), 0);
  ASSERT_EQ(printer.ConnectionCount(), 2u);
  EXPECT_EQ(printer.Received(1), std::vector<std::uint8_t>(job.begin(), job.begin() + 100));
}

TEST(SocketLossTest, AWriteThePrinterDoesNotTakeInTimeLeavesTheConnectionUsable) {
  HandDrivenPrinter printer;
  SocketPort port("127.0.0.1", printer.Port(), 1000);
  ASSERT_EQ(port.Open(), 0);
  printer.Accept();
  const std::vector<std::uint8_t> flood = Pattern(32 << 20);
  EXPECT_EQ(port.Write(flood.data(), static_cast<int>(flood.size()), 200), -1);
  EXPECT_EQ(port.LastError(), ETIMEDOUT);
  EXPECT_FALSE(port.LineLost());
  EXPECT_GT(port.LastWriteSent(), 0);
  EXPECT_LT(static_cast<std::size_t>(port.LastWriteSent()), flood.size());
  // Still alive: the printer reads what was queued, and then some.
  EXPECT_EQ(printer.Receive(static_cast<std::size_t>(port.LastWriteSent())).size(),
            static_cast<std::size_t>(port.LastWriteSent()));
  const std::uint8_t more[] = {0x0A};
  EXPECT_EQ(port.Write(more, 1, 1000), 1);
  EXPECT_EQ(printer.Receive(1), "\n");
  printer.Close();
}

}  // namespace
}  // namespace pelcor::test
