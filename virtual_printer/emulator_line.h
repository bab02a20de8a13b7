#pragma once

#include <ctime>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vprinter {

class Emulator;

// Serves an emulator on a pseudo-terminal or a TCP listener until Stop().
// The line is opened by the constructor, so Address() is ready before Run.
// The line, like the printer, can be switched off and on (PowerCycle).
class EmulatorLine {
 public:
  using Clock = std::chrono::steady_clock;

  // A pseudo-terminal; Address() is the path of its terminal side
  // (/dev/pts/N), which a program opens as a serial line. With a link path,
  // a symbolic link there always names the current terminal (a power cycle
  // makes a new one), as /dev/serial/by-id does for an adapter; it is
  // removed when the line goes. A file other than a link in its place is
  // left alone (std::system_error).
  static std::unique_ptr<EmulatorLine> OpenPty(Emulator& emulator, const std::filesystem::path& link = {});
  // A TCP listener on host:port (port 0: one the system chooses). Address()
  // is "host:port". One client at a time; the next is taken when it leaves.
  static std::unique_ptr<EmulatorLine> Listen(Emulator& emulator, const std::string& host, int port);

  ~EmulatorLine();
  EmulatorLine(const EmulatorLine&) = delete;
  EmulatorLine& operator=(const EmulatorLine&) = delete;

  // Where the line was opened first. A TCP line keeps it; a pseudo-terminal
  // is a new one after each power cycle: CurrentAddress() or the link.
  const std::string& Address() const { return address_; }
  std::string CurrentAddress() const;
  const std::filesystem::path& LinkPath() const { return link_; }
  // Called on the line's thread with the new terminal's path when a
  // pseudo-terminal comes back after a power cycle.
  void OnAddressChanged(std::function<void(const std::string&)> handler);

  // Serves until Stop() is called (from any thread or a signal handler).
  void Run();
  void Stop();

  // Switches the printer off and the line with it: the TCP connection is
  // closed and new ones are refused (nothing listens), or the
  // pseudo-terminal hangs up (its both sides closed). After `off` it is on
  // again: listening on the same port, or on a new pseudo-terminal with the
  // link pointed at it. Returns once the printer is off (Run does it; when
  // Run is not serving, after a second, the switch still to come).
  void PowerCycle(std::chrono::milliseconds off);
  bool PoweredOn() const;

  // A printer that hangs with its power on (its firmware stuck, say) until
  // Hang(false): the line reads, answers and accepts nothing, and prints
  // nothing more, but stays connected, so a sender fills the connection's
  // window (or the terminal's buffer) and its writes block. Takes effect
  // before the line's next read; returns at once.
  void Hang(bool hung);
  bool Hung() const { return hung_.load(); }

 private:
  enum class Kind { kPty, kTcp };
  EmulatorLine(Emulator& emulator, Kind kind);

  void OpenTerminal();
  void PointLink() const;
  void OpenListener();
  void Wake() const;
  void TakePowerRequest();
  void WaitWhileHung();
  void SwitchOff(std::chrono::milliseconds off);
  void SwitchOn();
  int ServedFd() const;
  std::optional<timespec> TimeToWait() const;
  void RemoveLink() const;
  void Collect(const std::vector<std::uint8_t>& bytes);
  void ReadFrom(int fd);
  void Accept();
  void Flush();
  void DropClient();

  Emulator& emulator_;
  Kind kind_;
  int lineFd_ = -1;    // pty master or listening socket
  int keepFd_ = -1;    // pty slave kept open: no hang-up when a client closes
  int clientFd_ = -1;  // the TCP client served
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hung_{false};
  std::string address_;
  std::string host_;
  int port_ = 0;
  std::filesystem::path link_;
  std::vector<std::uint8_t> outbox_;  // answers not yet taken by the other side
  std::optional<Clock::time_point> powerOnAt_;
  std::function<void(const std::string&)> addressChanged_;

  mutable std::mutex mutex_;  // guards what other threads read or ask
  std::condition_variable switchedOff_;
  std::string currentAddress_;
  std::optional<std::chrono::milliseconds> offRequest_;
  std::uint64_t offCount_ = 0;
  bool poweredOn_ = true;
};

}  // namespace vprinter
