// libFuzzer harness for ReplyClassifier. The first byte says what was asked
// (automatic status, flow control, real-time and GS r requests, an identity
// text), the second where to cut; the rest is what the printer sent. The
// replies must be the same whole and in pieces, account for every byte, and
// each be in its form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "link/reply_classifier.h"

namespace {

using pelcor::Reply;
using pelcor::ReplyClassifier;
using pelcor::ReplyKind;

struct Sorted {
  ReplyKind kind;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Sorted&) const = default;
};

class Collector final : public pelcor::ReplySink {
 public:
  void OnReply(const Reply& reply) override {
    // Only an identity text may be empty ("_" NUL).
    if (reply.size == 0 && reply.kind != ReplyKind::kIdentityText) std::abort();
    const std::vector<std::uint8_t> bytes(reply.bytes, reply.bytes + reply.size);
    if (reply.kind == ReplyKind::kOther && !replies.empty() && replies.back().kind == ReplyKind::kOther) {
      replies.back().bytes.insert(replies.back().bytes.end(), bytes.begin(), bytes.end());
      return;
    }
    replies.push_back({reply.kind, bytes});
  }
  std::vector<Sorted> replies;
};

ReplyClassifier Prepared(std::uint8_t asked) {
  ReplyClassifier classifier;
  classifier.SetAutomaticStatus((asked & 0x01) != 0);
  classifier.SetFlowControl((asked & 0x02) != 0);
  for (int i = 0; i < ((asked >> 2) & 0x03); ++i) classifier.ExpectRealTimeStatus();
  for (int i = 0; i < ((asked >> 4) & 0x03); ++i) classifier.ExpectPaperStatus();
  if ((asked & 0x40) != 0) classifier.ExpectIdentityText();
  return classifier;
}

// Bytes the reply stands for in the stream.
std::size_t StreamBytes(const Sorted& s) {
  return s.kind == ReplyKind::kIdentityText ? s.bytes.size() + 2 : s.bytes.size();
}

void CheckForm(const Sorted& s) {
  switch (s.kind) {
    case ReplyKind::kAutomaticStatus:
      if (s.bytes.size() != 4 || (s.bytes[0] & 0x93) != 0x10) std::abort();
      for (std::size_t i = 1; i < 4; ++i) {
        if ((s.bytes[i] & 0x90) != 0) std::abort();
      }
      return;
    case ReplyKind::kRealTimeStatus:
    case ReplyKind::kFlowControl:
      if (s.bytes.size() != 1) std::abort();
      return;
    case ReplyKind::kPaperStatus:
      if (s.bytes.size() != 1 || (s.bytes[0] & 0x90) != 0) std::abort();
      return;
    case ReplyKind::kIdentityText:
      if (s.bytes.size() > ReplyClassifier::kLongestIdentityText) std::abort();
      for (std::uint8_t b : s.bytes) {
        if (b == 0) std::abort();
      }
      return;
    case ReplyKind::kBadIdentity:
      if (s.bytes.size() != ReplyClassifier::kLongestIdentityText + 1 || s.bytes[0] != 0x5F) std::abort();
      return;
    case ReplyKind::kOther: return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t asked = data[0];
  const std::uint8_t step = data[1];
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;

  ReplyClassifier whole = Prepared(asked);
  Collector wholeReplies;
  whole.Feed(stream, length, wholeReplies);

  ReplyClassifier pieces = Prepared(asked);
  Collector pieceReplies;
  for (std::size_t at = 0; at < length;) {
    const std::size_t piece = std::min<std::size_t>(step % 7 + at % 3 + 1, length - at);
    pieces.Feed(stream + at, piece, pieceReplies);
    at += piece;
  }
  if (!(wholeReplies.replies == pieceReplies.replies)) std::abort();
  if (whole.HeldBack() != pieces.HeldBack()) std::abort();

  std::size_t accounted = whole.HeldBack();
  for (const Sorted& s : wholeReplies.replies) {
    CheckForm(s);
    accounted += StreamBytes(s);
  }
  if (accounted != length) std::abort();
  if (whole.RealTimeAsked() < 0 || whole.PaperAsked() < 0 || whole.IdentityAsked() < 0) std::abort();
  return 0;
}
