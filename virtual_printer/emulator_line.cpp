#include "emulator_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "emulator.h"

namespace vprinter {

namespace {

using namespace std::chrono_literals;

// Answers beyond this, which nobody reads, are dropped as a printer's
// full send buffer drops them.
constexpr std::size_t kOutboxLimit = 64 * 1024;
// A listener that cannot have its port back (another took it meanwhile)
// tries again this often.
constexpr auto kListenRetry = 100ms;

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

EmulatorLine::EmulatorLine(Emulator& emulator, Kind kind) : emulator_(emulator), kind_(kind) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw SystemError("pipe2");
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

EmulatorLine::~EmulatorLine() {
  RemoveLink();
  for (int* fd : {&lineFd_, &keepFd_, &clientFd_, &wakeRead_, &wakeWrite_}) CloseFd(*fd);
}

// ---- opening -----------------------------------------------------------------

std::unique_ptr<EmulatorLine> EmulatorLine::OpenPty(Emulator& emulator, const std::filesystem::path& link) {
  std::unique_ptr<EmulatorLine> line(new EmulatorLine(emulator, Kind::kPty));
  if (!link.empty()) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(link, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
      errno = EEXIST;
      throw SystemError("pty link " + link.string() + " is not a symbolic link");
    }
  }
  line->link_ = link;
  line->OpenTerminal();
  line->address_ = line->currentAddress_;
  return line;
}

void EmulatorLine::OpenTerminal() {
  lineFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (lineFd_ < 0) throw SystemError("posix_openpt");
  if (::grantpt(lineFd_) != 0 || ::unlockpt(lineFd_) != 0) throw SystemError("unlockpt");
  char path[128];
  if (::ptsname_r(lineFd_, path, sizeof path) != 0) throw SystemError("ptsname_r");
  // Raw from the start: no echo, no line editing, no CR/LF translation.
  keepFd_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keepFd_ < 0) throw SystemError("open pty");
  termios settings{};
  if (::tcgetattr(keepFd_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(keepFd_, TCSANOW, &settings);
  }
  {
    std::lock_guard lock(mutex_);
    currentAddress_ = path;
  }
  PointLink();
}

// A new link beside the old one, renamed over it: whoever opens the path
// finds either terminal, never nothing.
void EmulatorLine::PointLink() const {
  if (link_.empty()) return;
  std::filesystem::path fresh = link_;
  fresh += ".new-" + std::to_string(::getpid());
  std::error_code ignored;
  std::filesystem::remove(fresh, ignored);
  std::filesystem::create_symlink(CurrentAddress(), fresh);
  std::filesystem::rename(fresh, link_);
}

std::unique_ptr<EmulatorLine> EmulatorLine::Listen(Emulator& emulator, const std::string& host, int port) {
  std::unique_ptr<EmulatorLine> line(new EmulatorLine(emulator, Kind::kTcp));
  in_addr ignored{};
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &ignored) != 1) {
    throw std::invalid_argument("not an IPv4 address and port: " + host + ":" + std::to_string(port));
  }
  line->host_ = host;
  line->port_ = port;
  line->OpenListener();
  line->address_ = line->currentAddress_;
  return line;
}

// Listens on host_:port_; port 0 the first time takes a free port, kept for
// every later time (after a power cycle).
void EmulatorLine::OpenListener() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  ::inet_pton(AF_INET, host_.c_str(), &address.sin_addr);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw SystemError("socket");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    throw SystemError("listen on " + host_ + ":" + std::to_string(port_));
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  lineFd_ = fd;
  std::lock_guard lock(mutex_);
  currentAddress_ = host_ + ":" + std::to_string(port_);
}

std::string EmulatorLine::CurrentAddress() const {
  std::lock_guard lock(mutex_);
  return currentAddress_;
}

void EmulatorLine::OnAddressChanged(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  addressChanged_ = std::move(handler);
}

// ---- serving -----------------------------------------------------------------

void EmulatorLine::Stop() {
  stop_ = true;
  Wake();
  switchedOff_.notify_all();
}

// Safe from a signal handler: one write to a non-blocking pipe (a full pipe
// already holds a wake-up).
void EmulatorLine::Wake() const {
  const std::uint8_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &one, 1);
}

void EmulatorLine::Run() {
  emulator_.OnOutput([this] { Wake(); });
  std::vector<std::uint8_t> drain(64);
  while (!stop_) {
    if (hung_) {
      WaitWhileHung();
      continue;
    }
    TakePowerRequest();
    if (powerOnAt_ && Clock::now() >= *powerOnAt_) SwitchOn();
    Collect(emulator_.TakeOutput());
    Flush();
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {ServedFd(), POLLIN, 0}};
    if (clientFd_ >= 0 || kind_ == Kind::kPty)
      fds[1].events = static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT));
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    const std::optional<timespec> wait = TimeToWait();
    if (::ppoll(fds, count, wait ? &*wait : nullptr, nullptr) < 0 && errno != EINTR) break;
    if (stop_) break;
    // Hung while waiting: bytes that arrived meanwhile stay unread.
    if (hung_) continue;
    if (fds[0].revents & POLLIN) {
      while (::read(wakeRead_, drain.data(), drain.size()) > 0) {
      }
    }
    if (count < 2 || fds[1].revents == 0) continue;
    if (kind_ == Kind::kTcp && clientFd_ < 0) {
      Accept();
    } else if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadFrom(fds[1].fd);
    }
  }
  emulator_.OnOutput(nullptr);
}

void EmulatorLine::Hang(bool hung) {
  hung_ = hung;
  Wake();
}

// Only a wake-up (Hang(false), Stop) is looked at: the other side's bytes
// stay in the kernel's buffers, unread.
void EmulatorLine::WaitWhileHung() {
  pollfd wake{wakeRead_, POLLIN, 0};
  if (::ppoll(&wake, 1, nullptr, nullptr) < 0 && errno != EINTR) return;
  std::uint8_t drain[64];
  while (::read(wakeRead_, drain, sizeof drain) > 0) {
  }
}

// The descriptor the line waits on: the terminal, the client, or the
// listener while nobody is served; -1 while switched off.
int EmulatorLine::ServedFd() const {
  if (kind_ == Kind::kTcp && clientFd_ >= 0) return clientFd_;
  return lineFd_;
}

// To the nanosecond: a wait rounded up to whole milliseconds would answer
// GS r up to a millisecond after its paper came out.
std::optional<timespec> EmulatorLine::TimeToWait() const {
  std::optional<Clock::time_point> next = emulator_.NextChange();
  if (powerOnAt_ && (!next || *powerOnAt_ < *next)) next = powerOnAt_;
  if (!next) return std::nullopt;
  const auto wait = std::clamp<Clock::duration>(*next - Clock::now(), Clock::duration::zero(), std::chrono::seconds(60));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

void EmulatorLine::Accept() {
  clientFd_ = ::accept4(lineFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  outbox_.clear();
}

void EmulatorLine::ReadFrom(int fd) {
  std::uint8_t chunk[16384];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got > 0) {
    Collect(emulator_.Receive(chunk, static_cast<std::size_t>(got)));
    Flush();
    return;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (kind_ == Kind::kTcp) {
    DropClient();  // the client left
  } else {
    // A terminal whose other side is closed reads EIO until it is opened
    // again: wait a little instead of spinning.
    ::poll(nullptr, 0, 20);
  }
}

void EmulatorLine::DropClient() {
  CloseFd(clientFd_);
  outbox_.clear();
}

// Answers go to whoever is on the line; with nobody there (no TCP client,
// or switched off) they are lost, as the printer's would be.
void EmulatorLine::Collect(const std::vector<std::uint8_t>& bytes) {
  const bool listener = kind_ == Kind::kTcp ? clientFd_ >= 0 : lineFd_ >= 0;
  if (!listener || bytes.empty()) return;
  const std::size_t room = kOutboxLimit - std::min(kOutboxLimit, outbox_.size());
  outbox_.insert(outbox_.end(), bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
}

void EmulatorLine::Flush() {
  const int fd = kind_ == Kind::kTcp ? clientFd_ : lineFd_;
  while (fd >= 0 && !outbox_.empty()) {
    const ssize_t n = ::write(fd, outbox_.data(), outbox_.size());
    if (n > 0) {
      outbox_.erase(outbox_.begin(), outbox_.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;  // POLLOUT says when
    if (kind_ == Kind::kTcp) DropClient();
    outbox_.clear();
    return;
  }
}

// ---- power -------------------------------------------------------------------

void EmulatorLine::PowerCycle(std::chrono::milliseconds off) {
  std::unique_lock lock(mutex_);
  const std::uint64_t before = offCount_;
  offRequest_ = std::max(off, std::chrono::milliseconds(0));
  Wake();
  switchedOff_.wait_for(lock, 1s, [&] { return offCount_ != before || stop_; });
}

bool EmulatorLine::PoweredOn() const {
  std::lock_guard lock(mutex_);
  return poweredOn_;
}

void EmulatorLine::TakePowerRequest() {
  std::optional<std::chrono::milliseconds> off;
  {
    std::lock_guard lock(mutex_);
    off = std::exchange(offRequest_, std::nullopt);
  }
  if (!off) return;
  SwitchOff(*off);
  std::lock_guard lock(mutex_);
  ++offCount_;
  poweredOn_ = false;
  switchedOff_.notify_all();
}

// Only a link that still names this line's terminal is ours to remove.
void EmulatorLine::RemoveLink() const {
  if (link_.empty()) return;
  std::error_code error;
  if (std::filesystem::read_symlink(link_, error) == CurrentAddress()) std::filesystem::remove(link_, error);
}

void EmulatorLine::SwitchOff(std::chrono::milliseconds off) {
  emulator_.PowerOff();
  // The link goes while the printer is off, as a USB adapter's by-id link
  // does: left in place it would name a terminal number the system may give
  // to someone else's new terminal, and a program opening it again would
  // send its job there.
  RemoveLink();
  // The listener goes first: a client that hears its connection close and
  // connects again at once must be refused, not taken into the backlog of a
  // listener about to close (it would see the printer come back and go).
  CloseFd(lineFd_);
  CloseFd(clientFd_);
  CloseFd(keepFd_);
  outbox_.clear();
  powerOnAt_ = Clock::now() + off;
}

void EmulatorLine::SwitchOn() {
  try {
    if (kind_ == Kind::kTcp) {
      OpenListener();
    } else {
      OpenTerminal();
    }
  } catch (const std::exception&) {
    CloseFd(lineFd_);
    CloseFd(keepFd_);
    powerOnAt_ = Clock::now() + kListenRetry;
    return;
  }
  powerOnAt_.reset();
  emulator_.PowerOn();
  std::function<void(const std::string&)> changed;
  {
    std::lock_guard lock(mutex_);
    poweredOn_ = true;
    if (kind_ == Kind::kPty) changed = addressChanged_;
  }
  if (changed) changed(CurrentAddress());
}

}  // namespace vprinter
