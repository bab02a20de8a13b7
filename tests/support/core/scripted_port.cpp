/*
 * Plays back scripted results for a port and records what it is asked to do. Read and Write take
 * the front of their own queues and fall back to a default once these are empty.
 * InstallScriptedPort puts an open port in the slot of ProcessLink, and ResetProcessLink empties
 * that slot again.
 */
#include "support/core/scripted_port.h"

#include <algorithm>

#include "link/process_link.h"

namespace pelcor::test {

int ScriptedPort::Open() {
  ++openCount_;
  if (failOpen_) return -1;
  SetOpen(true);
  return 0;
}

int ScriptedPort::Close() {
  ++closeCount_;
  SetOpen(false);
  return 0;
}

ScriptedPort::~ScriptedPort() {
  if (fate_) *fate_ = {true, IsOpen(), closeCount_};
}

int ScriptedPort::Read(std::uint8_t* buffer, int length, int timeoutMs) {
  readTimeouts_.push_back(timeoutMs);
  if (replies_.empty()) return silentResult_;
  std::vector<std::uint8_t> reply = std::move(replies_.front());
  replies_.pop_front();
  if (reply.empty()) return silentResult_;
  // A reply answers one read only: 5 queued bytes read with length 2 give 2, and the other 3 are
  // dropped.
  const int n = std::min<int>(length, static_cast<int>(reply.size()));
  std::copy_n(reply.begin(), n, buffer);
  return n;
}

int ScriptedPort::Write(const std::uint8_t* data, int length, int timeoutMs) {
  const int writeNumber = static_cast<int>(writes_.size());
  writes_.push_back({std::vector<std::uint8_t>(data, data + length), timeoutMs});
  // A write on a closed port is recorded too, but takes no queued result. After
  // CloseAfterWrite(1), writes 0 and 1 report as usual and write 2 returns -1.
  if (!IsOpen()) return -1;
  if (closeAfterWrite_ && *closeAfterWrite_ == writeNumber) SetOpen(false);
  if (writeResults_.empty()) return length;
  const int result = writeResults_.front();
  writeResults_.pop_front();
  return result;
}

std::vector<std::uint8_t> ScriptedPort::AllWritten() const {
  std::vector<std::uint8_t> all;
  for (const Call& call : writes_) all.insert(all.end(), call.bytes.begin(), call.bytes.end());
  return all;
}

void ScriptedPort::QueueWriteResults(std::vector<int> results) {
  writeResults_.insert(writeResults_.end(), results.begin(), results.end());
}

ScriptedPort& InstallScriptedPort() {
  auto port = std::make_unique<ScriptedPort>();
  // Taken before the move, which empties port; the object itself stays where it is.
  ScriptedPort& ref = *port;
  port->Open();
  ProcessLink().Store(std::move(port));
  return ref;
}

void ResetProcessLink() {
  Link& slot = ProcessLink();
  if (slot.Port() != nullptr && slot.Port()->IsOpen()) slot.Port()->Close();
  slot.Clear();
}

}  // namespace pelcor::test
