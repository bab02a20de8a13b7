/*
 * Plays the client of a raw print port: sends bytes, reads one-byte answers, then closes its
 * sending side and waits for the server to close too. One socket, opened by the constructor and
 * closed by the destructor, serves all of this, and nothing can be sent after Finish. OpenRawPort
 * prepares the port beforehand.
 */
#include "pos_terminal.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "app_server.h"

namespace pelcor::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

PosTerminal::PosTerminal(int port) : fd_(ConnectToLoopback(port, 10s)) {}

PosTerminal::~PosTerminal() {
  if (fd_ >= 0) close(fd_);
}

bool PosTerminal::Send(const std::string& bytes) {
  // MSG_NOSIGNAL makes a closed connection an error here; otherwise SIGPIPE would end the test
  // process. A partial send counts as failure.
  return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::uint8_t> PosTerminal::Answer(std::chrono::milliseconds limit) {
  pollfd watched{fd_, POLLIN, 0};
  if (poll(&watched, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
  std::uint8_t byte = 0;
  // A closed connection also wakes poll, and recv then returns 0: no answer.
  if (recv(fd_, &byte, 1, 0) != 1) return std::nullopt;
  return byte;
}

std::optional<std::uint8_t> PosTerminal::Ask(const std::string& request, std::chrono::milliseconds limit) {
  if (!Send(request)) return std::nullopt;
  return Answer(limit);
}

bool PosTerminal::Finish(std::chrono::seconds limit) {
  // Only the sending side closes, so late answers can still arrive; the loop reads and drops them.
  shutdown(fd_, SHUT_WR);
  const auto deadline = Clock::now() + limit;
  char buffer[64];
  while (Clock::now() < deadline) {
    pollfd watched{fd_, POLLIN, 0};
    // Short waits let the deadline be checked about every 100 ms.
    if (poll(&watched, 1, 100) != 1) continue;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    // 0 is the server's orderly close; a negative result, such as a reset, is a failure.
    if (got <= 0) return got == 0;
  }
  return false;
}

std::string OpenRawPort(const AppServer& server, const std::string& printer, int port) {
  const ProcessResult result = server.Command({"modify", "-d", printer, "-o", "raw-port=" + std::to_string(port)});
  if (result.exitCode != 0) return result.output;
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    // A trial connection, closed without sending a byte, shows that the port listens.
    const int fd = ConnectToLoopback(port, 1s);
    if (fd >= 0) {
      close(fd);
      return "";
    }
    std::this_thread::sleep_for(20ms);
  }
  return "the raw port does not listen";
}

}  // namespace pelcor::test
