#include "link/reply_classifier.h"

#include "escpos_bytes.h"

namespace pelcor {

namespace {

constexpr std::uint8_t kIdentityStart = 0x5F;

// Bits 0, 1 and 7 clear and bit 4 set: the first byte of a block.
constexpr bool StartsBlock(std::uint8_t b) { return (b & 0x93) == 0x10; }
// Bits 4 and 7 clear: the other bytes of a block, and a GS r answer.
constexpr bool FixedBitsClear(std::uint8_t b) { return (b & 0x90) == 0; }
constexpr bool Bit4(std::uint8_t b) { return (b & 0x10) != 0; }

void Decrement(int& count) {
  if (count > 0) --count;
}

}  // namespace

void ReplyClassifier::ForgetRealTimeStatus() { Decrement(realTimeAsked_); }
void ReplyClassifier::ForgetPaperStatus() { Decrement(paperAsked_); }
void ReplyClassifier::ForgetIdentityText() { Decrement(identityAsked_); }

void ReplyClassifier::Reset() {
  *this = ReplyClassifier{};
}

void ReplyClassifier::Feed(const std::uint8_t* bytes, std::size_t size, ReplySink& sink) {
  for (std::size_t i = 0; i < size; ++i) Step(bytes[i], true, sink);
  FlushOther(sink);
}

void ReplyClassifier::Step(std::uint8_t byte, bool blockMayStart, ReplySink& sink) {
  switch (unit_) {
    case Unit::kBlock:
      StepInBlock(byte, sink);
      return;
    case Unit::kIdentity:
      StepInIdentity(byte, sink);
      return;
    case Unit::kNone:
      StartOrSingle(byte, blockMayStart, sink);
      return;
  }
}

void ReplyClassifier::StartOrSingle(std::uint8_t byte, bool blockMayStart, ReplySink& sink) {
  if (automaticStatus_ && blockMayStart && StartsBlock(byte)) {
    unit_ = Unit::kBlock;
    held_.assign(1, byte);
    return;
  }
  if (identityAsked_ > 0 && byte == kIdentityStart) {
    unit_ = Unit::kIdentity;
    held_.assign(1, byte);
    return;
  }
  if (flowControl_ && (byte == escpos::kXon || byte == escpos::kXoff)) {
    Emit(ReplyKind::kFlowControl, &byte, 1, sink);
    return;
  }
  if (realTimeAsked_ > 0 && (paperAsked_ == 0 || Bit4(byte))) {
    --realTimeAsked_;
    Emit(ReplyKind::kRealTimeStatus, &byte, 1, sink);
    return;
  }
  if (paperAsked_ > 0 && FixedBitsClear(byte)) {
    --paperAsked_;
    Emit(ReplyKind::kPaperStatus, &byte, 1, sink);
    return;
  }
  other_.push_back(byte);
}

void ReplyClassifier::StepInBlock(std::uint8_t byte, ReplySink& sink) {
  if (FixedBitsClear(byte)) {
    held_.push_back(byte);
    if (held_.size() == kBlockSize) {
      unit_ = Unit::kNone;
      Emit(ReplyKind::kAutomaticStatus, held_.data(), held_.size(), sink);
      held_.clear();
    }
    return;
  }
  // Not a block: its first byte is sorted again as any other, then the rest.
  // The bytes after the first cannot start a block themselves (bit 4 is
  // clear), so this goes no deeper than one step.
  const std::vector<std::uint8_t> replay = std::move(held_);
  held_.clear();
  unit_ = Unit::kNone;
  StartOrSingle(replay.front(), false, sink);
  for (std::size_t i = 1; i < replay.size(); ++i) Step(replay[i], true, sink);
  Step(byte, true, sink);
}

void ReplyClassifier::StepInIdentity(std::uint8_t byte, ReplySink& sink) {
  if (byte == 0) {
    unit_ = Unit::kNone;
    Decrement(identityAsked_);
    Emit(ReplyKind::kIdentityText, held_.data() + 1, held_.size() - 1, sink);
    held_.clear();
    return;
  }
  if (held_.size() - 1 < kLongestIdentityText) {
    held_.push_back(byte);
    return;
  }
  // No NUL where the longest text ends: not an answer to this question.
  unit_ = Unit::kNone;
  Decrement(identityAsked_);
  Emit(ReplyKind::kBadIdentity, held_.data(), held_.size(), sink);
  held_.clear();
  Step(byte, true, sink);
}

void ReplyClassifier::Emit(ReplyKind kind, const std::uint8_t* bytes, std::size_t size, ReplySink& sink) {
  FlushOther(sink);
  sink.OnReply({kind, bytes, size});
}

void ReplyClassifier::FlushOther(ReplySink& sink) {
  if (other_.empty()) return;
  sink.OnReply({ReplyKind::kOther, other_.data(), other_.size()});
  other_.clear();
}

}  // namespace pelcor
