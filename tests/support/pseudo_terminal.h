#pragma once

#include <string>

namespace pelcor::test {

// A pseudo-terminal pair, both ends in raw mode. The master end is the
// "printer" side; the slave path is what the library opens as a COM line.
// The object keeps a descriptor of the slave open for its whole life, so the
// master never sees a hang-up just because the library closed its end, and
// tests can read the line's settings back through SlaveFd().
class PseudoTerminal {
 public:
  PseudoTerminal();  // throws std::system_error when no pty can be had
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Non-blocking, close-on-exec; -1 after CloseMaster().
  int MasterFd() const { return master_; }
  // Blocking, close-on-exec, not the controlling terminal.
  int SlaveFd() const { return slave_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Closing the master hangs the line up for everyone holding the slave.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace pelcor::test
