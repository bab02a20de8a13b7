#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelcor {

// What a run of bytes from the printer is.
enum class ReplyKind : std::uint8_t {
  kAutomaticStatus,  // a 4-byte block the printer sends unasked (GS a)
  kRealTimeStatus,   // the 1-byte answer to DLE EOT n
  kPaperStatus,      // the 1-byte answer to GS r n
  kIdentityText,     // the text of a GS I answer, without its 5F and NUL
  kBadIdentity,      // 5F and then no NUL where the longest text ends: dropped
  kFlowControl,      // XON or XOFF
  kOther,            // bytes nobody asked for, in the order they came
};

struct Reply {
  ReplyKind kind;
  const std::uint8_t* bytes;
  std::size_t size;
};

class ReplySink {
 public:
  virtual void OnReply(const Reply& reply) = 0;

 protected:
  ~ReplySink() = default;
};

// Sorts what a printer sends into its replies. Nothing here reads a port or
// keeps time: the owner says what it has asked for and hands over bytes as
// they arrive, cut anywhere; a reply cut across two deliveries is held back
// until it is whole. The same bytes give the same replies however they are
// cut.
//
// A byte is taken for the first of these that fits it:
//   - the start of an automatic status block, only while automatic status
//     is on (the owner switched it on): bits 0, 1 and 7 clear, bit 4 set;
//     the next three bytes have bits 4 and 7 clear, else the first byte was
//     not a block's after all and is sorted again without this rule;
//   - the start of an identity text (5F), only while one is asked for: the
//     text runs to its NUL, nothing inside it is looked at (a printer sends
//     each reply whole);
//   - XON or XOFF, only while flow control is watched;
//   - a real-time status reply while one is asked for: any byte, as the
//     status functions always took it, except that with a GS r answer
//     outstanding too only a byte with bit 4 set (a GS r answer has it
//     clear);
//   - a GS r answer while one is outstanding: bits 4 and 7 clear;
//   - other bytes.
// Every reply that is taken uses up one request of its kind.
class ReplyClassifier {
 public:
  static constexpr std::size_t kBlockSize = 4;
  // A GS I text is at most 80 bytes.
  static constexpr std::size_t kLongestIdentityText = 80;

  void SetAutomaticStatus(bool on) { automaticStatus_ = on; }
  void SetFlowControl(bool on) { flowControl_ = on; }
  bool AutomaticStatus() const { return automaticStatus_; }

  void ExpectRealTimeStatus() { ++realTimeAsked_; }
  // The asker gave up: a late answer is then other bytes.
  void ForgetRealTimeStatus();
  void ExpectPaperStatus() { ++paperAsked_; }
  void ForgetPaperStatus();
  void ExpectIdentityText() { ++identityAsked_; }
  void ForgetIdentityText();
  int RealTimeAsked() const { return realTimeAsked_; }
  int PaperAsked() const { return paperAsked_; }
  int IdentityAsked() const { return identityAsked_; }

  // A new connection: nothing asked, nothing held back, no mode on.
  void Reset();

  // Sorts `size` bytes; every whole reply goes to the sink in order, other
  // bytes in runs.
  void Feed(const std::uint8_t* bytes, std::size_t size, ReplySink& sink);
  // Bytes held back as the start of a reply not yet whole.
  std::size_t HeldBack() const { return held_.size(); }

 private:
  enum class Unit { kNone, kBlock, kIdentity };

  void Step(std::uint8_t byte, bool blockMayStart, ReplySink& sink);
  void StepInBlock(std::uint8_t byte, ReplySink& sink);
  void StepInIdentity(std::uint8_t byte, ReplySink& sink);
  void StartOrSingle(std::uint8_t byte, bool blockMayStart, ReplySink& sink);
  void Emit(ReplyKind kind, const std::uint8_t* bytes, std::size_t size, ReplySink& sink);
  void FlushOther(ReplySink& sink);

  bool automaticStatus_ = false;
  bool flowControl_ = false;
  int realTimeAsked_ = 0;
  int paperAsked_ = 0;
  int identityAsked_ = 0;

  Unit unit_ = Unit::kNone;
  std::vector<std::uint8_t> held_;   // the reply in progress, its first byte included
  std::vector<std::uint8_t> other_;  // other bytes not yet handed over
};

}  // namespace pelcor
