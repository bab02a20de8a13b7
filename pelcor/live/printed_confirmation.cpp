#include "live/printed_confirmation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

#include "commands/printer_state.h"
#include "escpos_bytes.h"
#include "link/process_link.h"
#include "live/state_watch.h"
#include "profiles/profile_catalog.h"

namespace pelcor::live {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint8_t kPaperStatusRequest[] = {escpos::kGs, escpos::gs::kPaperSensorStatus,
                                                escpos::gs::kPaperSensorRoll};
// A wait longer than a day is no bound at all.
constexpr double kLongestWaitMs = 24.0 * 3600 * 1000;

// Why the printer stopped, or nullopt while it prints on.
std::optional<std::int32_t> StopOf(const ZqPrinterState& s) {
  if (s.paperEnd || s.paperEndStop) return ZQ_CONFIRM_PAPER_OUT;
  if (s.coverOpen) return ZQ_CONFIRM_COVER_OPEN;
  if (!s.online || s.error || s.cutterError || s.unrecoverableError) return ZQ_CONFIRM_OFFLINE;
  return std::nullopt;
}

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
}

// DLE EOT 1..4 asked one after another while the wait for the GS r answer
// goes on: each answer sends the next request, a round ends with a state.
class StatePolling {
 public:
  StatePolling(Link& link, StateWatch* watch) : link_(link), watch_(watch) {}
  ~StatePolling() {
    if (step_ > 0) link_.Reader().ForgetRealTimeStatus();
  }

  // Moves the round on as far as the answers allow: a state when a round
  // ended, false in `sent` when a request did not go out.
  std::optional<ZqPrinterState> Advance(bool& sent) {
    sent = true;
    ReplyReader& reader = link_.Reader();
    const auto now = Clock::now();
    if (step_ == 0) {
      if (now >= nextRound_) Ask(1, sent);
      return std::nullopt;
    }
    if (const auto answer = reader.TakeRealTimeStatus()) {
      raw_[static_cast<std::size_t>(step_ - 1)] = *answer;
      if (step_ < 4) {
        Ask(step_ + 1, sent);
        return std::nullopt;
      }
      step_ = 0;
      nextRound_ = now + milliseconds(kConfirmPollMs);
      if (watch_ != nullptr) watch_->OnPolledState(raw_);
      return commands::DecodePrinterState(raw_);
    }
    if (now >= answerDue_) {  // unanswered: the next round starts afresh
      reader.ForgetRealTimeStatus();
      step_ = 0;
      nextRound_ = now + milliseconds(kConfirmPollMs);
    }
    return std::nullopt;
  }

  bool Asking() const { return step_ > 0; }
  Clock::time_point NextEvent() const { return step_ > 0 ? answerDue_ : nextRound_; }

 private:
  void Ask(int n, bool& sent) {
    link_.Reader().ExpectRealTimeStatus();
    const std::uint8_t request[3] = {escpos::kDle, escpos::dle::kTransmitStatus, static_cast<std::uint8_t>(n)};
    if (link_.Write(request, 3, kWriteTimeoutMs) != 3) {
      link_.Reader().ForgetRealTimeStatus();
      step_ = 0;
      sent = false;
      return;
    }
    step_ = n;
    answerDue_ = Clock::now() + milliseconds(kReadTimeoutMs);
  }

  Link& link_;
  StateWatch* watch_;
  int step_ = 0;  // the request waiting for its answer; 0 none
  std::array<std::uint8_t, 4> raw_{};
  Clock::time_point nextRound_ = Clock::now();
  Clock::time_point answerDue_{};
};

// The bound of the wait: the paper sent since the last confirmed job, at
// the profile's speed, plus the margin.
io::Deadline WaitBound(Link& link, const PrinterProfile& profile, int marginMs) {
  const int speed = profile.printSpeedMmS > 0 ? profile.printSpeedMmS : kSlowestPrintSpeedMmS;
  const double paperMs = link.Paper().Millimetres() / speed * 1000.0;
  const double total = std::min(std::ceil(paperMs) + marginMs, kLongestWaitMs);
  return io::Deadline(milliseconds(static_cast<long long>(total)));
}

// A printer that never answers GS r: its state is all there is to say.
std::int32_t WithoutPaperStatus(Link& link, StateWatch* watch) {
  std::optional<ZqPrinterState> state;
  if (watch != nullptr && watch->Automatic()) {
    if (const auto block = link.Reader().LatestBlock()) {
      state = commands::DecodePrinterState(commands::RealTimeBytesOfBlock(block->bytes));
    }
  } else if (const auto raw = commands::AskRealTimeStatus(link)) {
    state = commands::DecodePrinterState(*raw);
  }
  if (link.LineFailed()) return ZQ_CONFIRM_LINK_FAILED;
  if (state) {
    if (const auto stop = StopOf(*state)) return *stop;
  }
  return ZQ_CONFIRM_NO_ANSWER;
}

}  // namespace

std::int32_t ConfirmPrinted(Link& link, int marginMs) {
  const LinkLock hold(link.Mutex());
  if (link.OpenPort() == nullptr) return ZQ_STATUS_NO_LINK;
  if (link.LineFailed()) return ZQ_CONFIRM_LINK_FAILED;
  const ProfileHandle profile = ProfileOrDefault(link.Profile());
  auto* watch = static_cast<StateWatch*>(link.Watcher());
  if (profile->paperStatusReply == Capability::kNo) return WithoutPaperStatus(link, watch);

  const io::Deadline deadline = WaitBound(link, *profile, marginMs);
  ReplyReader& reader = link.Reader();
  const bool blocks = watch != nullptr && watch->Automatic();
  // With automatic status the newest block may be a moment old: the state
  // is asked once first, and blocks count from then on.
  std::uint64_t staleBlocks = 0;
  if (blocks) {
    const std::uint64_t before = reader.BlockCount();
    if (const auto raw = commands::AskRealTimeStatus(link)) {
      staleBlocks = before;
      if (const auto stop = StopOf(commands::DecodePrinterState(*raw))) return *stop;
    }
    if (link.LineFailed()) return ZQ_CONFIRM_LINK_FAILED;
  }
  const std::uint64_t ticket = reader.ExpectPaperStatus();
  if (link.Write(kPaperStatusRequest, 3, kWriteTimeoutMs) != 3) {
    reader.WithdrawPaperStatus(ticket);
    return ZQ_CONFIRM_LINK_FAILED;
  }
  StatePolling polling(link, blocks ? nullptr : watch);
  for (;;) {
    if (reader.PaperStatusFor(ticket)) {
      link.Paper().Restart();
      return ZQ_CONFIRM_PRINTED;
    }
    if (link.LineFailed()) return ZQ_CONFIRM_LINK_FAILED;
    std::optional<ZqPrinterState> state;
    std::uint64_t blocksSeen = staleBlocks;
    if (blocks) {
      const std::optional<StatusBlock> block = reader.LatestBlock();
      if (block && block->number > staleBlocks) {
        blocksSeen = block->number;
        state = commands::DecodePrinterState(commands::RealTimeBytesOfBlock(block->bytes));
      }
    } else {
      bool sent = true;
      state = polling.Advance(sent);
      if (!sent) return ZQ_CONFIRM_LINK_FAILED;
    }
    if (state) {
      if (const auto stop = StopOf(*state)) return *stop;
    }
    if (deadline.Passed()) return ZQ_CONFIRM_NO_ANSWER;

    const Clock::time_point wake =
        blocks ? Clock::now() + milliseconds(deadline.RemainingMs())
               : std::min(polling.NextEvent(), Clock::now() + milliseconds(deadline.RemainingMs()));
    const bool asking = polling.Asking();
    const ReplyWait end = reader.WaitUntil(
        io::Deadline(MillisecondsUntil(wake)),
        [ticket, asking, blocks, blocksSeen](const ReceivedReplies& r) {
          return r.paperAnswered >= ticket || (asking && !r.realTime.empty()) ||
                 (blocks && r.blockCount > blocksSeen);
        },
        ReplyReader::Patience::kWholeTime);
    if (end == ReplyWait::kLineFailed) return ZQ_CONFIRM_LINK_FAILED;
  }
}

}  // namespace pelcor::live
