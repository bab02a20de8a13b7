// The sorting of what a printer sends: a table of byte streams, each fed
// whole and cut into two and three pieces at every place; every cut must
// give the same replies, each reply intact and each block once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/reply_classifier.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reply with its own copy of the bytes, so that it can be compared after the feeding is over;
// the defaulted == looks at both kind and bytes.
struct Sorted {
  ReplyKind kind;
  Bytes bytes;
  bool operator==(const Sorted&) const = default;
};

const char* Name(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::kAutomaticStatus: return "block";
    case ReplyKind::kRealTimeStatus: return "dle-eot";
    case ReplyKind::kPaperStatus: return "gs-r";
    case ReplyKind::kIdentityText: return "identity";
    case ReplyKind::kBadIdentity: return "bad-identity";
    case ReplyKind::kFlowControl: return "flow";
    case ReplyKind::kOther: return "other";
  }
  // Only a value outside the enumerators gets here. With no default label, a compiler's switch
  // warnings can still point at a kind that has no name yet.
  return "?";
}

// Text for comparisons and failure messages: Flow(0x13) becomes "flow[13 ] ", an empty list the
// empty string.
std::string Show(const std::vector<Sorted>& replies) {
  std::string text;
  for (const Sorted& r : replies) {
    text += std::string(Name(r.kind)) + "[";
    for (std::uint8_t b : r.bytes) {
      // Two hex digits, the space and the closing NUL fill the four chars exactly.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", b);
      text += hex;
    }
    text += "] ";
  }
  return text;
}

// Collects the replies; runs of other bytes are joined, since where a run
// is cut depends on the pieces.
class Collector final : public ReplySink {
 public:
  void OnReply(const Reply& reply) override {
    const Bytes bytes(reply.bytes, reply.bytes + reply.size);
    // Only kOther is joined: a block cut in half or reported twice still shows as a difference,
    // while FF 80 compares equal whether it came in one run or two.
    if (reply.kind == ReplyKind::kOther && !replies.empty() && replies.back().kind == ReplyKind::kOther) {
      replies.back().bytes.insert(replies.back().bytes.end(), bytes.begin(), bytes.end());
      return;
    }
    replies.push_back({reply.kind, bytes});
  }
  std::vector<Sorted> replies;
};

// What the classifier is told before the first byte. The counts are requests still open, each to
// be used up by one answer.
struct Asked {
  bool automaticStatus = false;
  bool flowControl = false;
  int realTime = 0;
  int paper = 0;
  int identity = 0;
};

struct StreamCase {
  const char* name;
  Asked asked;
  Bytes stream;
  std::vector<Sorted> expected;
};

// Each run gets a classifier of its own, so neither half a reply nor an unused request passes from
// one cut to the next. Every request is made before any byte is fed.
ReplyClassifier Prepared(const Asked& asked) {
  ReplyClassifier classifier;
  classifier.SetAutomaticStatus(asked.automaticStatus);
  classifier.SetFlowControl(asked.flowControl);
  for (int i = 0; i < asked.realTime; ++i) classifier.ExpectRealTimeStatus();
  for (int i = 0; i < asked.paper; ++i) classifier.ExpectPaperStatus();
  for (int i = 0; i < asked.identity; ++i) classifier.ExpectIdentityText();
  return classifier;
}

// Feeds the stream in pieces that end at the given places.
std::vector<Sorted> SortInPieces(const StreamCase& c, const std::vector<std::size_t>& cuts) {
  ReplyClassifier classifier = Prepared(c.asked);
  Collector collector;
  std::size_t from = 0;
  // The cuts must rise and stay within the stream, or cut - from wraps around. Equal cuts feed an
  // empty piece: {1, 1} on four bytes feeds 1, 0 and 3.
  for (std::size_t cut : cuts) {
    classifier.Feed(c.stream.data() + from, cut - from, collector);
    from = cut;
  }
  classifier.Feed(c.stream.data() + from, c.stream.size() - from, collector);
  return collector.replies;
}

// In these four blocks bit 7 is clear throughout and bit 4 is set in the first byte only. The
// false starts in the cases go wrong at 0x90 and 0x80, where bit 7 is set.
constexpr std::uint8_t kIdle[] = {0x10, 0x00, 0x00, 0x00};          // online, nothing wrong
constexpr std::uint8_t kPaperOut[] = {0x18, 0x00, 0x0C, 0x00};      // offline, roll end
constexpr std::uint8_t kCoverOpen[] = {0x38, 0x00, 0x00, 0x00};     // offline, cover open
constexpr std::uint8_t kNearEnd[] = {0x10, 0x00, 0x03, 0x00};

// The reference to an array of four keeps the length in the type; an array of another size does
// not compile.
Bytes Block(const std::uint8_t (&b)[4]) { return Bytes(b, b + 4); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A literal ends at its first NUL on the way into the string, so the cases add the closing 0x00 as
// a part of its own.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Sorted B(const std::uint8_t (&b)[4]) { return {ReplyKind::kAutomaticStatus, Block(b)}; }
Sorted RealTime(std::uint8_t b) { return {ReplyKind::kRealTimeStatus, {b}}; }
Sorted Paper(std::uint8_t b) { return {ReplyKind::kPaperStatus, {b}}; }
// The expected text leaves out the leading '_' and the closing NUL that are in the stream.
Sorted Identity(const std::string& text) { return {ReplyKind::kIdentityText, Text(text)}; }
Sorted Other(Bytes bytes) { return {ReplyKind::kOther, std::move(bytes)}; }
Sorted Flow(std::uint8_t b) { return {ReplyKind::kFlowControl, {b}}; }

// The expected replies are those of the uncut stream, with runs of other bytes joined. In the
// longest identity case '_' and 81 letters come in: the bad identity takes '_' and 80 of them, and
// the last 'A' is sorted anew as another byte.
std::vector<StreamCase> Cases() {
  const Asked blocks{.automaticStatus = true};
  // Where 0x10 is followed by 0x80, the first byte could have begun a block; once that fails it is
  // sorted again and uses up the one status request, so 0x80 is left as another byte. In the text
  // case the literal is split before "B" because B is a hex digit and would become part of the
  // \x03 escape.
  return {
      {"blocks around a status answer", {.automaticStatus = true, .realTime = 1},
       Join({Block(kIdle), {0x16}, Block(kPaperOut)}),
       {B(kIdle), RealTime(0x16), B(kPaperOut)}},
      {"a status answer between blocks that came first", {.automaticStatus = true, .realTime = 1},
       Join({Block(kCoverOpen), Block(kIdle), {0x12}}),
       {B(kCoverOpen), B(kIdle), RealTime(0x12)}},
      {"blocks around an identity text", {.automaticStatus = true, .identity = 1},
       Join({Block(kIdle), Text("_TM-T88V"), {0x00}, Block(kNearEnd)}),
       {B(kIdle), Identity("TM-T88V"), B(kNearEnd)}},
      {"what looks like a block inside the text is text", {.automaticStatus = true, .identity = 1},
       Join({Text("_A"), {0x10, 0x01, 0x02, 0x03}, Text("B"), {0x00}}),
       {Identity(std::string("A\x10\x01\x02\x03" "B"))}},
      {"blocks around a GS r answer", {.automaticStatus = true, .paper = 1},
       Join({Block(kIdle), {0x0C}, Block(kPaperOut)}),
       {B(kIdle), Paper(0x0C), B(kPaperOut)}},
      {"a status answer and a GS r answer told apart by bit 4", {.realTime = 1, .paper = 1},
       {0x00, 0x12},
       {Paper(0x00), RealTime(0x12)}},
      {"blocks while a raster job goes out, with stray bytes", blocks,
       Join({Block(kIdle), {0xFF, 0x80}, Block(kNearEnd), Block(kPaperOut), {0xFF}}),
       {B(kIdle), Other({0xFF, 0x80}), B(kNearEnd), B(kPaperOut), Other({0xFF})}},
      {"flow control between blocks", {.automaticStatus = true, .flowControl = true},
       Join({{0x13}, Block(kIdle), {0x11}}),
       {Flow(0x13), B(kIdle), Flow(0x11)}},
      {"flow control bytes not watched are other bytes", {}, {0x13, 0x11}, {Other({0x13, 0x11})}},
      {"without automatic status a block is other bytes", {}, Block(kIdle), {Other(Block(kIdle))}},
      {"a block start that is not followed by a block", blocks,
       {0x14, 0x00, 0x90, 0x41},
       {Other({0x14, 0x00, 0x90, 0x41})}},
      {"a false block start then a real block", blocks,
       Join({{0x14, 0x80}, Block(kIdle)}),
       {Other({0x14, 0x80}), B(kIdle)}},
      {"a false block start sorted again as the status answer", {.automaticStatus = true, .realTime = 1},
       {0x10, 0x80},
       {RealTime(0x10), Other({0x80})}},
      {"any byte answers a status request, as always", {.realTime = 1}, {0x00, 0x00}, {RealTime(0x00), Other({0x00})}},
      {"nothing asked: a status-like byte is other", {}, {0x12}, {Other({0x12})}},
      {"two requests, two answers", {.realTime = 2}, {0x12, 0x16, 0x1A}, {RealTime(0x12), RealTime(0x16), Other({0x1A})}},
      {"an identity without NUL where the longest ends", {.identity = 1},
       Join({Text("_"), Bytes(81, 'A')}),
       {{ReplyKind::kBadIdentity, Join({Text("_"), Bytes(80, 'A')})}, Other({'A'})}},
      {"a GS r answer with bit 4 set is not one", {.paper = 1}, {0x1C, 0x00}, {Other({0x1C}), Paper(0x00)}},
  };
}

TEST(ReplyClassifierTest, EveryCutGivesTheSameRepliesIntact) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.stream.size();
    // The uncut stream goes first, so a wrong reply there is told apart from one that depends on
    // the cut.
    ASSERT_EQ(Show(SortInPieces(c, {})), Show(c.expected));
    for (std::size_t i = 0; i <= n; ++i) {
      // Both ends count and j may equal i, so empty pieces and cuts in two are covered as well: a
      // stream of four bytes gives 15 pairs.
      for (std::size_t j = i; j <= n; ++j) {
        const auto got = SortInPieces(c, {i, j});
        if (got != c.expected) {
          ADD_FAILURE() << "cut at " << i << " and " << j << ": " << Show(got);
          // Leaves the whole test, not just this case: one bad cut is reported and the later cases
          // do not run.
          return;
        }
      }
    }
    std::vector<std::size_t> everyByte;
    // The last byte needs no cut, since SortInPieces feeds whatever remains; a stream of one byte
    // leaves the list empty.
    for (std::size_t i = 1; i < n; ++i) everyByte.push_back(i);
    EXPECT_EQ(Show(SortInPieces(c, everyByte)), Show(c.expected)) << "one byte at a time";
  }
}

TEST(ReplyClassifierTest, AnswersUseUpTheirRequestsAndForgettingEndsThem) {
  ReplyClassifier classifier;
  Collector collector;
  classifier.ExpectRealTimeStatus();
  classifier.ForgetRealTimeStatus();
  const std::uint8_t late[] = {0x12};
  classifier.Feed(late, 1, collector);
  EXPECT_EQ(Show(collector.replies), Show({Other({0x12})})) << "a late answer nobody waits for";

  // The same classifier goes on, with nothing open after the forgetting. Two requests meet three
  // fitting bytes: the third finds no request and is another byte, and the count stays at 0.
  classifier.ExpectPaperStatus();
  classifier.ExpectPaperStatus();
  const std::uint8_t answers[] = {0x00, 0x0C, 0x00};
  collector.replies.clear();
  classifier.Feed(answers, 3, collector);
  EXPECT_EQ(Show(collector.replies), Show({Paper(0x00), Paper(0x0C), Other({0x00})}));
  EXPECT_EQ(classifier.PaperAsked(), 0);
}

TEST(ReplyClassifierTest, ResetForgetsAHalfReplyAndEveryRequest) {
  ReplyClassifier classifier;
  classifier.SetAutomaticStatus(true);
  classifier.ExpectRealTimeStatus();
  Collector collector;
  // This could be the first half of a block, so it is held back even though a status request is
  // open.
  const std::uint8_t half[] = {0x10, 0x00};
  classifier.Feed(half, 2, collector);
  EXPECT_EQ(classifier.HeldBack(), 2u);
  classifier.Reset();
  EXPECT_EQ(classifier.HeldBack(), 0u);
  EXPECT_EQ(classifier.RealTimeAsked(), 0);
  // These bytes would show anything that survived the reset: with the half kept they would
  // complete the block 10 00 00 00, with the request kept the first would be its answer.
  const std::uint8_t next[] = {0x00, 0x00};
  classifier.Feed(next, 2, collector);
  EXPECT_EQ(Show(collector.replies), Show({Other({0x00, 0x00})}));
}

}  // namespace
}  // namespace pelcor::test
