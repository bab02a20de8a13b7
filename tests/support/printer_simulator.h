#pragma once
// Why a simulator beside the virtual printer's emulator. A test that needs
// a printer which prints and answers as a printer does uses the emulator
// (`pelcor emulate`, tests/printer_app/pty_emulator.h,
// tests/virtual_printer/served_emulator.h): its answers follow from the
// condition it models. The simulator serves the tests the emulator cannot:
//   - the exact bytes the host wrote, with waits on their count (job order,
//     whole commands under concurrent writers, spool limits): the emulator
//     interprets and prints what it receives and keeps no raw record;
//   - any answer to DLE EOT n, none for one n only, or none at all while
//     still taking the bytes (SetStatus, SetSilent), soft-switch reads left
//     unanswered (SetBank) and identity replies given verbatim: the
//     emulator's answers are those of a printer in a real condition, never
//     an odd or a missing one (its line's Hang stops the reading too);
//   - timing and line faults: answers held back (SetReplyDelay), XON/XOFF,
//     a printer that stops reading, a hang-up without a power cycle.
// It needs nothing but a pseudo-terminal, so the dialog's tests, which link
// only the shared library, use it too (SimulatedComLine puts it on COM<n>).
// StatusPrinter (status_printer.h) is the scripted printer for automatic
// status (GS a) and paper sensors (GS r) over TCP or a pty, with its own
// faults (no replies to a kind of request, paper out or a dropped
// connection after a number of bytes); PtyDevice (pty_device.h) is a bare
// pty on which the test plays the printer itself, byte by byte.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pseudo_terminal.h"

namespace pelcor::test {

// A thermal printer on the master side of a pseudo-terminal pair in raw mode,
// served by a thread of its own; the library opens DevicePath() (through
// PELCOR_COM<n>). It records every byte it receives and answers, the way a
// printer does, the requests it recognises in that stream, even when a
// request arrives split over several reads:
//   10 04 n                 real-time status n         -> 1 byte (SetStatus)
//   1D 28 42 02 00 op v     soft switch bank: op 00/01 writes bank 0/1 with v,
//                           op 02/03 reads bank 0/1     -> 1 byte (SetBank)
//   1D 28 41 02 00 00 06    firmware version            -> SetIdentityReplies
//   1D 49 43                printer name                -> SetIdentityReplies
// Defaults: every status answered with 0x00, both banks 0x00 and answered,
// no identity replies, answers at once, not silent, reading.
class PrinterSimulator {
 public:
  PrinterSimulator();  // opens the pty pair, starts serving the master side
  ~PrinterSimulator();  // stops the thread, closes everything
  PrinterSimulator(const PrinterSimulator&) = delete;
  PrinterSimulator& operator=(const PrinterSimulator&) = delete;

  const std::string& DevicePath() const;  // slave path, e.g. "/dev/pts/7"
  std::vector<std::uint8_t> Received() const;  // every byte received so far, in order
  std::size_t ReceivedCount() const;
  // Waits until at least `count` bytes have been received in all; false on time-out.
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearReceived();

  // Real-time status request n is answered with `value`; nullopt = no answer.
  void SetStatus(int n, std::optional<std::uint8_t> value);
  // Sets soft switch bank 0 or 1. nullopt = reads of that bank get no answer;
  // writes from the host still change the bank's value.
  void SetBank(int bank, std::optional<std::uint8_t> value);
  // The bank's value: what SetBank or the host last wrote (nullopt if SetBank
  // cleared it and the host has not written it since).
  std::optional<std::uint8_t> Bank(int bank) const;
  // Replies to the version and name requests, sent verbatim; empty = no answer.
  void SetIdentityReplies(std::vector<std::uint8_t> versionReply,
                          std::vector<std::uint8_t> nameReply);
  void SetSilent(bool silent);  // answer nothing at all (still records)
  // Each answer goes out this long after its request came in, like a busy
  // printer's; requests answered before a change keep their time.
  void SetReplyDelay(std::chrono::milliseconds delay);
  // Waits until every answer given so far has been written to the line.
  bool WaitForRepliesSent(std::chrono::milliseconds timeout) const;

  void Send(const std::vector<std::uint8_t>& bytes);  // unsolicited bytes to the host
  void SendXoff();  // 0x13
  void SendXon();   // 0x11
  // false: stop reading the master, so the host's output backs up.
  void SetReading(bool reading);
  // Closes the master side: the host sees a hang-up. Waits until it is done.
  void HangUp();

  // The pty pair itself, e.g. to read the line's settings back from the slave.
  const PseudoTerminal& Terminal() const { return pty_; }

 private:
  void Serve();
  void WakeServer() const;
  void ReceiveFromMaster(std::unique_lock<std::mutex>& lock);
  void ParseRequests();
  // Length of the request at pending_[at] if complete, 0 if it may still
  // become one, -1 if that byte starts no request.
  int MatchRequest(std::size_t at) const;
  void Answer(std::size_t at, std::size_t requestLength);
  // Sends an answer now or, with a reply delay, once it is due.
  void Reply(const std::vector<std::uint8_t>& bytes);
  void QueueDueReplies();
  // poll() time-out until the next delayed answer is due; -1 when none waits.
  int MillisecondsToNextReply() const;
  void Queue(const std::vector<std::uint8_t>& bytes);
  void FlushOutbox();
  bool OutboxEmpty() const { return outboxSent_ == outbox_.size(); }

  struct DelayedReply {
    std::chrono::steady_clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  PseudoTerminal pty_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::uint8_t> received_;
  std::vector<std::uint8_t> pending_;  // received bytes not yet parsed
  // Bytes for the host; the first outboxSent_ of them are written already
  // (dropped from the front only in large steps, so that a big Send does
  // not cost a copy of the rest for every piece the pty takes).
  std::vector<std::uint8_t> outbox_;
  std::size_t outboxSent_ = 0;
  std::array<std::optional<std::uint8_t>, 256> statuses_{};
  std::array<std::optional<std::uint8_t>, 2> banks_{};
  std::array<bool, 2> bankAnswers_{};
  std::vector<std::uint8_t> versionReply_;
  std::vector<std::uint8_t> nameReply_;
  bool silent_ = false;
  std::chrono::milliseconds replyDelay_{0};
  std::vector<DelayedReply> delayed_;  // in the order they fall due
  bool reading_ = true;
  bool hangUpRequested_ = false;
  bool hungUp_ = false;
  bool stop_ = false;

  std::thread server_;
};

}  // namespace pelcor::test
