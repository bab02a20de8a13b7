#include "emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "png_output.h"

namespace vprinter {

namespace {

constexpr std::uint8_t kFixedBits = 0x12;

std::system_error SystemError(const char* what) {
  return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::uint8_t StatusByte(const PrinterCondition& c, int n) {
  std::uint8_t status = kFixedBits;
  const auto set = [&status](bool on, std::uint8_t bits) {
    if (on) status = static_cast<std::uint8_t>(status | bits);
  };
  const bool offline = c.coverOpen || c.paperEnd;
  switch (n) {
    case 1:
      set(c.drawerPinHigh, 0x04);
      set(offline, 0x08);
      break;
    case 2:
      set(c.coverOpen, 0x04);
      set(c.paperEnd, 0x20);
      break;
    case 3: break;
    case 4:
      set(c.paperNearEnd, 0x0C);
      set(c.paperEnd, 0x60);
      break;
    default: break;
  }
  return status;
}

// ---- Emulator ---------------------------------------------------------------

Emulator::Emulator(EmulatorConfig config) : config_(std::move(config)), interpreter_(config_.printer) {
  if (!config_.pagesDir.empty()) std::filesystem::create_directories(config_.pagesDir);
  interpreter_.OnEvent([this](const PrinterEvent& event) { Answer(event); });
  interpreter_.OnPage([this](Page&& page) { WritePage(std::move(page)); });
}

Emulator::~Emulator() = default;

std::vector<std::uint8_t> Emulator::Receive(const std::uint8_t* bytes, std::size_t length) {
  std::lock_guard lock(mutex_);
  interpreter_.Feed(bytes, length);
  std::vector<std::uint8_t> out;
  out.swap(replies_);
  return out;
}

void Emulator::Finish() {
  std::lock_guard lock(mutex_);
  interpreter_.Finish();
}

// Runs inside Feed, with the lock held.
void Emulator::Answer(const PrinterEvent& event) {
  events_.push_back(event);
  const auto reply = [this](const std::vector<std::uint8_t>& bytes) {
    replies_.insert(replies_.end(), bytes.begin(), bytes.end());
  };
  switch (event.kind) {
    case PrinterEvent::Kind::kStatusRequest:
      if (event.value >= 1 && event.value <= 4) reply({StatusByte(config_.condition, event.value)});
      break;
    case PrinterEvent::Kind::kSoftSwitchRead:
      reply({config_.softSwitches[static_cast<std::size_t>(event.value & 1)]});
      break;
    case PrinterEvent::Kind::kSoftSwitchWrite:
      config_.softSwitches[static_cast<std::size_t>(event.value & 1)] =
          static_cast<std::uint8_t>(event.value2);
      break;
    case PrinterEvent::Kind::kVersionRequest: reply(config_.versionReply); break;
    case PrinterEvent::Kind::kNameRequest:
      // The text answers of GS I; the others it does not know and ignores.
      if (event.value == 0x41) reply(config_.firmwareReply);
      if (event.value == 0x42) reply(config_.makerReply);
      if (event.value == 0x43) reply(config_.nameReply);
      break;
    default: break;
  }
}

// Runs inside Feed or Finish, with the lock held.
void Emulator::WritePage(Page&& page) {
  if (config_.pagesDir.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "page-%04zu.png", pages_.size() + 1);
  const std::filesystem::path path = config_.pagesDir / name;
  WritePng(page, path.string());
  pages_.push_back(path);
  if (pageWritten_) pageWritten_(path);
}

void Emulator::SetCondition(const PrinterCondition& condition) {
  std::lock_guard lock(mutex_);
  config_.condition = condition;
}

std::uint8_t Emulator::SoftSwitch(int bank) const {
  std::lock_guard lock(mutex_);
  return config_.softSwitches[static_cast<std::size_t>(bank & 1)];
}

void Emulator::SetSoftSwitch(int bank, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  config_.softSwitches[static_cast<std::size_t>(bank & 1)] = value;
}

std::vector<std::filesystem::path> Emulator::PagesWritten() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

std::vector<PrinterEvent> Emulator::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void Emulator::OnPageWritten(std::function<void(const std::filesystem::path&)> handler) {
  std::lock_guard lock(mutex_);
  pageWritten_ = std::move(handler);
}

// ---- EmulatorLine -----------------------------------------------------------

EmulatorLine::EmulatorLine(Emulator& emulator, Kind kind) : emulator_(emulator), kind_(kind) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw SystemError("pipe2");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

EmulatorLine::~EmulatorLine() {
  for (int fd : {lineFd_, keepFd_, wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::unique_ptr<EmulatorLine> EmulatorLine::OpenPty(Emulator& emulator) {
  std::unique_ptr<EmulatorLine> line(new EmulatorLine(emulator, Kind::kPty));
  line->lineFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (line->lineFd_ < 0) throw SystemError("posix_openpt");
  if (::grantpt(line->lineFd_) != 0 || ::unlockpt(line->lineFd_) != 0) throw SystemError("unlockpt");
  char path[128];
  if (::ptsname_r(line->lineFd_, path, sizeof path) != 0) throw SystemError("ptsname_r");
  line->address_ = path;
  // Raw from the start: no echo, no line editing, no CR/LF translation.
  line->keepFd_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line->keepFd_ < 0) throw SystemError("open pty");
  termios settings{};
  if (::tcgetattr(line->keepFd_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(line->keepFd_, TCSANOW, &settings);
  }
  return line;
}

std::unique_ptr<EmulatorLine> EmulatorLine::Listen(Emulator& emulator, const std::string& host, int port) {
  std::unique_ptr<EmulatorLine> line(new EmulatorLine(emulator, Kind::kTcp));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    throw std::invalid_argument("not an IPv4 address and port: " + host + ":" + std::to_string(port));
  }
  line->lineFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (line->lineFd_ < 0) throw SystemError("socket");
  const int yes = 1;
  ::setsockopt(line->lineFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(line->lineFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw SystemError("bind");
  if (::listen(line->lineFd_, 1) != 0) throw SystemError("listen");
  socklen_t size = sizeof address;
  ::getsockname(line->lineFd_, reinterpret_cast<sockaddr*>(&address), &size);
  line->address_ = host + ":" + std::to_string(ntohs(address.sin_port));
  return line;
}

void EmulatorLine::Stop() {
  stop_ = true;
  const std::uint8_t one = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &one, 1);
}

void EmulatorLine::Run() {
  if (kind_ == Kind::kPty) {
    Serve(lineFd_);
    return;
  }
  while (!stop_) {
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {lineFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (stop_) break;
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(lineFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) continue;
      Serve(client);
      ::close(client);
    }
  }
}

// Reads whatever arrives, hands it to the emulator and writes the answers,
// until Stop() or (for a TCP client) the other end closes.
void EmulatorLine::Serve(int fd) {
  std::vector<std::uint8_t> chunk(16384);
  while (!stop_) {
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (stop_) return;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t got = ::read(fd, chunk.data(), chunk.size());
      if (got > 0) {
        if (!SendAll(fd, emulator_.Receive(chunk.data(), static_cast<std::size_t>(got)))) return;
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO)) {
        if (kind_ == Kind::kTcp) return;  // the client left
      } else if (errno == EIO) {
        // A pty whose other side is closed reads EIO until it is reopened:
        // wait a little instead of spinning.
        ::poll(fds, 1, 20);
      }
    }
  }
}

bool EmulatorLine::SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !stop_) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return kind_ == Kind::kPty;
    pollfd out{fd, POLLOUT, 0};
    ::poll(&out, 1, 100);
  }
  return true;
}

}  // namespace vprinter
