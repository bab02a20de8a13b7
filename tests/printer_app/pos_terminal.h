#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pelcor::test {

class AppServer;

// A POS terminal on a printer's raw port of 127.0.0.1: a TCP connection
// that sends ESC/POS, reads the one-byte answers to its status requests and
// ends a job by closing its side.
class PosTerminal {
 public:
  explicit PosTerminal(int port);
  ~PosTerminal();
  PosTerminal(const PosTerminal&) = delete;
  PosTerminal& operator=(const PosTerminal&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // The answer's one byte, or nothing within `limit`.
  std::optional<std::uint8_t> Answer(std::chrono::milliseconds limit);
  std::optional<std::uint8_t> Ask(const std::string& request,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Says it has sent everything and waits for the server to close: the
  // job is on disk and queued by then. False when it did not close.
  bool Finish(std::chrono::seconds limit = std::chrono::seconds(10));

 private:
  int fd_;
};

// Sets the printer's raw port through the program's "modify" sub-command and
// waits until the port takes connections: "" then, else what went wrong.
std::string OpenRawPort(const AppServer& server, const std::string& printer, int port);

}  // namespace pelcor::test
