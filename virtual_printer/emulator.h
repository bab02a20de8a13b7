#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interpreter.h"

namespace vprinter {

// What the printer reports about itself in the real-time status bytes.
struct PrinterCondition {
  bool paperNearEnd = false;
  bool paperEnd = false;
  bool coverOpen = false;
  bool drawerPinHigh = false;  // drawer kick-out connector pin 3 (drawer open)
};

// The status byte that DLE EOT n (1..4) is answered with; the fixed bits 1
// and 4 are set, as the printers of this family send them.
std::uint8_t StatusByte(const PrinterCondition& condition, int n);

struct EmulatorConfig {
  PrinterConfig printer;
  PrinterCondition condition;
  std::array<std::uint8_t, 2> softSwitches{0x00, 0x00};                      // banks 0 and 1
  std::vector<std::uint8_t> versionReply{'V', '1', '.', '0', 0x00};          // GS ( A 02 00 00 06
  std::vector<std::uint8_t> nameReply{0x5F, 'P', 'E', 'L', 'V', 'P', 0x00};  // GS I 67
  std::vector<std::uint8_t> makerReply{0x5F, 'P', 'E', 'L', 'C', 'O', 'R', 0x00};  // GS I 66
  std::vector<std::uint8_t> firmwareReply{0x5F, 'V', '1', '.', '0', 0x00};        // GS I 65
  std::filesystem::path pagesDir;                                            // empty: pages are not written
};

// The printer behind a line: bytes in, answers out, every finished page
// written as page-NNNN.png into the pages folder. Thread-safe: the line's
// thread feeds it while others read its state.
class Emulator {
 public:
  explicit Emulator(EmulatorConfig config);
  ~Emulator();

  // Interprets the bytes and returns what the printer answers to them.
  std::vector<std::uint8_t> Receive(const std::uint8_t* bytes, std::size_t length);
  // Ends the stream: the page in progress is written out.
  void Finish();

  void SetCondition(const PrinterCondition& condition);
  std::uint8_t SoftSwitch(int bank) const;
  void SetSoftSwitch(int bank, std::uint8_t value);
  std::vector<std::filesystem::path> PagesWritten() const;
  std::vector<PrinterEvent> Events() const;
  // Called (on the line's thread) with each page file written.
  void OnPageWritten(std::function<void(const std::filesystem::path&)> handler);

 private:
  void Answer(const PrinterEvent& event);
  void WritePage(Page&& page);

  EmulatorConfig config_;
  mutable std::mutex mutex_;
  Interpreter interpreter_;
  std::vector<std::uint8_t> replies_;
  std::vector<PrinterEvent> events_;
  std::vector<std::filesystem::path> pages_;
  std::function<void(const std::filesystem::path&)> pageWritten_;
};

// Serves an emulator on a pseudo-terminal or a TCP listener until Stop().
// The line is opened by the constructor, so Address() is ready before Run.
class EmulatorLine {
 public:
  // A pseudo-terminal; Address() is the path of its terminal side
  // (/dev/pts/N), which a program opens as a serial line.
  static std::unique_ptr<EmulatorLine> OpenPty(Emulator& emulator);
  // A TCP listener on host:port (port 0: one the system chooses). Address()
  // is "host:port". One client at a time; the next is taken when it leaves.
  static std::unique_ptr<EmulatorLine> Listen(Emulator& emulator, const std::string& host, int port);

  ~EmulatorLine();
  EmulatorLine(const EmulatorLine&) = delete;
  EmulatorLine& operator=(const EmulatorLine&) = delete;

  const std::string& Address() const { return address_; }
  // Serves until Stop() is called (from any thread or a signal handler).
  void Run();
  void Stop();

 private:
  enum class Kind { kPty, kTcp };
  EmulatorLine(Emulator& emulator, Kind kind);
  void Serve(int fd);
  bool SendAll(int fd, const std::vector<std::uint8_t>& bytes);

  Emulator& emulator_;
  Kind kind_;
  int lineFd_ = -1;  // pty master or listening socket
  int keepFd_ = -1;  // pty slave kept open: no hang-up when a client closes
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stop_{false};
  std::string address_;
};

}  // namespace vprinter
