#pragma once

// The emulator served on its own thread, and the other end of its line as a
// program sees it: a plain socket or terminal descriptor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render_helpers.h"
#include "virtual_printer/emulator.h"

namespace vprinter::test {

// An emulator served on its own thread for the life of the object.
class ServedEmulator {
 public:
  enum class Line { kPty, kTcp };
  explicit ServedEmulator(EmulatorConfig config, Line line = Line::kPty,
                          const std::filesystem::path& ptyLink = {})
      : emulator_(std::move(config)) {
    line_ = line == Line::kTcp ? EmulatorLine::Listen(emulator_, "127.0.0.1", 0)
                               : EmulatorLine::OpenPty(emulator_, ptyLink);
    thread_ = std::thread([this] { line_->Run(); });
  }
  explicit ServedEmulator(EmulatorConfig config, bool tcp)
      : ServedEmulator(std::move(config), tcp ? Line::kTcp : Line::kPty) {}
  ~ServedEmulator() {
    line_->Stop();
    thread_.join();
  }
  Emulator& Get() { return emulator_; }
  EmulatorLine& Served() { return *line_; }
  const std::string& Address() const { return line_->Address(); }

  // Waits until `count` pages are written; false after two seconds.
  bool WaitForPages(std::size_t count) {
    for (int i = 0; i < 200 && emulator_.PageCount() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return emulator_.PageCount() >= count;
  }

 private:
  Emulator emulator_;
  std::unique_ptr<EmulatorLine> line_;
  std::thread thread_;
};

// A descriptor on the printer's line: a TCP connection or an open terminal.
class Peer {
 public:
  // Connects to "host:port"; Open() says whether it worked.
  static Peer Connect(const std::string& address) {
    const auto colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr);
    Peer peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(peer.fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) peer.Close();
    return peer;
  }
  // Opens a terminal (or a link to one) as a serial line: raw.
  static Peer OpenTerminal(const std::string& path) {
    Peer peer(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (peer.fd_ >= 0 && ::tcgetattr(peer.fd_, &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(peer.fd_, TCSANOW, &settings);
    }
    return peer;
  }

  Peer(Peer&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Peer& operator=(Peer&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Peer() { Close(); }

  bool Open() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Send(const Bytes& bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Up to `count` bytes that arrive within `limit`; fewer when the line
  // ends or the time is up.
  Bytes Read(std::size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd in{fd_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buffer[64];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  explicit Peer(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vprinter::test
