/*
 * Turns the confirm option into a request, then words the outcome of a job on stderr for the
 * command line. A caller reads BytesSentOn before the job, so that ReportUnsentJob can subtract
 * that count if sending fails; ConfirmPrinted is for a job that has gone out whole. Both reports
 * take the link's counters through one helper, so the link must still be open when they run.
 */
#include "confirmation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "transfer.h"

namespace pelcor_cli {

namespace {

// --confirm=SECONDS beyond this is a typing mistake, not a printer.
constexpr double kLongestMarginSeconds = 3600.0;

// A refused query becomes nullopt, so callers can tell it from counters that are really zero.
std::optional<ZqLinkCounters> Counters(ZqLink* link) {
  ZqLinkCounters counters{};
  if (ZqGetLinkCounters(link, &counters) != ZQ_STATUS_OK) return std::nullopt;
  return counters;
}

// " (Connection reset by peer)" for the link's last failure, or nothing.
std::string FailureWords(ZqLink* link) {
  const std::optional<ZqLinkCounters> counters = Counters(link);
  if (!counters || counters->lastError == 0) return "";
  return " (" + std::string(std::strerror(counters->lastError)) + ")";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

// The request is written only when the option is accepted; on nullopt or a problem text it keeps
// its earlier value.
std::optional<std::string> ParseConfirmOption(const std::string& arg, ConfirmRequest& request) {
  if (arg == "--confirm") {
    request = {true, 0};
    return std::string();
  }
  const std::string prefix = "--confirm=";
  if (arg.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string value = arg.substr(prefix.size());
  const std::string problem = "--confirm=SECONDS takes more than 0 and at most 3600 seconds";
  // strtod alone would also take signs, leading blanks, exponents, hex and "inf"; the character
  // check rules these out first.
  if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos) return problem;
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // "1.2.3" passes the character check, but strtod stops after "1.2", so the end test refuses it.
  // Accepted seconds become rounded milliseconds: 2.5 gives 2500, while 0.0004 rounds to 0 and is
  // raised to 1.
  if (end != value.c_str() + value.size() || !(seconds > 0.0) || seconds > kLongestMarginSeconds) return problem;
  // A margin under a millisecond is still one, never the library's default.
  request = {true, std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(seconds * 1000.0)))};
  return std::string();
}

std::uint64_t BytesSentOn(ZqLink* link) {
  const std::optional<ZqLinkCounters> counters = Counters(link);
  return counters ? counters->bytesSent : 0;
}

void ReportUnsentJob(std::string_view command, ZqLink* link, const std::string& address,
                     std::uint64_t sentBefore, std::size_t jobBytes) {
  // Before the counters are asked: that call empties the reason.
  const std::string why = LastFailureWords();
  std::cerr << "pelcor " << command << ": the link to " << address << " failed";
  if (const std::optional<ZqLinkCounters> counters = Counters(link)) {
    // The counts are unsigned, so a count below sentBefore would wrap to a huge number; it is
    // reported as 0 instead. With 100 before, 700 now and a 500-byte job, the difference of 600 is
    // capped at 500.
    const std::uint64_t sent = counters->bytesSent >= sentBefore ? counters->bytesSent - sentBefore : 0;
    std::cerr << " after " << std::min<std::uint64_t>(sent, jobBytes) << " of the job's " << jobBytes << " bytes";
  } else {
    std::cerr << " before the whole job went out";
  }
  // Only without a recorded reason does the link's last error number supply the words.
  if (why.empty()) {
    std::cerr << FailureWords(link) << "\n";
  } else {
    std::cerr << ": " << why << "\n";
  }
}

// Blocks in a single library call; each outcome other than printed leaves the switch and returns
// 1.
int ConfirmPrinted(std::string_view command, ZqLink* link, const std::string& address,
                   const ConfirmRequest& request, std::size_t jobBytes) {
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t outcome = ZqConfirmPrinted(link, request.marginMs);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string stopped = ": the printer at " + address + " stopped before the end of the job";
  switch (outcome) {
    case ZQ_CONFIRM_PRINTED:
      return 0;
    case ZQ_CONFIRM_PAPER_OUT:
      std::cerr << "pelcor " << command << ": paper out" << stopped << "\n";
      break;
    case ZQ_CONFIRM_COVER_OPEN:
      std::cerr << "pelcor " << command << ": cover open" << stopped << "\n";
      break;
    case ZQ_CONFIRM_OFFLINE:
      std::cerr << "pelcor " << command << ": offline or in error" << stopped << "\n";
      break;
    case ZQ_CONFIRM_LINK_FAILED:
      std::cerr << "pelcor " << command << ": the link to " << address
                << " failed before the printer confirmed the job" << FailureWords(link) << "; all " << jobBytes
                << " bytes of it had gone out\n";
      break;
    case ZQ_CONFIRM_NO_ANSWER:
      // Gives the measured wait, since the margin may be 0 and excludes the paper time.
      std::cerr << "pelcor " << command << ": no answer within " << Seconds(waited) << ": the printer at "
                << address << " did not confirm the job\n";
      break;
    default:
      std::cerr << "pelcor " << command << ": cannot ask " << address << " to confirm the job (status "
                << outcome << ")\n";
      break;
  }
  return 1;
}

}  // namespace pelcor_cli
