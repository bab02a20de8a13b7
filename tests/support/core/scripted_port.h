#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/printer_port.h"

namespace pelcor::test {

// A port whose behaviour a test scripts: it records every write, can accept
// only part of a write or fail it, answers reads from a queue of replies,
// and can report itself closed at a chosen moment. Put it in the slot with
// InstallScriptedPort().
class ScriptedPort final : public PrinterPort {
 public:
  struct Call {
    std::vector<std::uint8_t> bytes;
    int timeoutMs;
  };

  int Open() override;
  int Close() override;
  int DiscardInput() override { return IsOpen() ? 0 : -1; }
  int Read(std::uint8_t* buffer, int length, int timeoutMs) override;
  int Write(const std::uint8_t* data, int length, int timeoutMs) override;

  // Every write, in order, as the port received it.
  const std::vector<Call>& Writes() const { return writes_; }
  // All bytes written, back to back.
  std::vector<std::uint8_t> AllWritten() const;
  std::vector<int> ReadTimeouts() const { return readTimeouts_; }

  // The next writes report these results in turn (a count below the length
  // is a short write, a negative value a failure); afterwards all succeed.
  void QueueWriteResults(std::vector<int> results);
  // The next reads answer with these replies in turn; an empty reply, or no
  // reply left, makes the read report `silentResult`.
  void QueueReply(std::vector<std::uint8_t> reply) { replies_.push_back(std::move(reply)); }
  void SetSilentReadResult(int result) { silentResult_ = result; }
  // Write number `writeNumber` (counted from 0) goes out, then the port
  // reports itself closed: the link vanishes between two writes.
  void CloseAfterWrite(int writeNumber) { closeAfterWrite_ = writeNumber; }
  void FailOpen() { failOpen_ = true; }

  int OpenCount() const { return openCount_; }
  int CloseCount() const { return closeCount_; }
  // What became of the port after the slot let go of it.
  struct Fate {
    bool destroyed = false;
    bool openWhenDestroyed = false;
    int closeCount = 0;
  };
  void WatchFate(std::shared_ptr<Fate> fate) { fate_ = std::move(fate); }
  ~ScriptedPort() override;

 private:
  std::vector<Call> writes_;
  std::vector<int> readTimeouts_;
  std::deque<int> writeResults_;
  std::deque<std::vector<std::uint8_t>> replies_;
  int silentResult_ = -1;
  std::optional<int> closeAfterWrite_;
  bool failOpen_ = false;
  int openCount_ = 0;
  int closeCount_ = 0;
  std::shared_ptr<Fate> fate_;
};

// Stores a new, open ScriptedPort in the library's slot and returns it (the
// slot owns it). Any port held before is destroyed.
ScriptedPort& InstallScriptedPort();

// Empties the slot, closing an open port first, as unloading would.
void ResetProcessLink();

}  // namespace pelcor::test
