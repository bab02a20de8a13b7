#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pelcor.h"

namespace pelcor_cli {

// --confirm[=SECONDS] of `pelcor print` and `pelcor send`: after the job,
// wait until the printer says it printed it.
struct ConfirmRequest {
  bool wanted = false;
  // Time allowed beyond the job's paper time; 0 leaves it to the library.
  std::int32_t marginMs = 0;
};

// nullopt when arg is no --confirm, an empty string when it was taken, else
// what is wrong with it.
std::optional<std::string> ParseConfirmOption(const std::string& arg, ConfirmRequest& request);

// Bytes the link has sent since it was opened (0 when it cannot say).
std::uint64_t BytesSentOn(ZqLink* link);

// Says on stderr that a job did not go out whole, and how much of it did:
// what the link sent beyond sentBefore (its count when the job began).
void ReportUnsentJob(std::string_view command, ZqLink* link, const std::string& address,
                     std::uint64_t sentBefore, std::size_t jobBytes);

// Asks the printer to confirm everything sent on the link: the exit status,
// 0 when it printed it all, 1 (the reason on stderr) when not.
int ConfirmPrinted(std::string_view command, ZqLink* link, const std::string& address,
                   const ConfirmRequest& request, std::size_t jobBytes);

}  // namespace pelcor_cli
