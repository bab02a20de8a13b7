// pelcor probe: asks a printer who it is and names the profile made for
// it; --profiles lists the profiles the library has.
#include <iostream>
#include <optional>
#include <string>

#include "subcommand.h"
#include "transfer.h"

namespace pelcor_cli {

namespace {

constexpr std::string_view kName = "probe";
// GS I's text questions.
constexpr std::int32_t kFirmware = 65;
constexpr std::int32_t kMaker = 66;
constexpr std::int32_t kModel = 67;
// An answer's text is at most 80 bytes, and a NUL.
constexpr std::int32_t kAnswerBuffer = 81;

void PrintHelp() {
  std::cout <<
      "Usage: pelcor probe --to ADDRESS\n"
      "       pelcor probe --profiles\n"
      "\n"
      "Asks the printer for its maker, model and firmware version (GS I 66, 67\n"
      "and 65), shows what it answers, and names the printer profile made for\n"
      "that maker and model, or says that none is and which generic profile a\n"
      "link uses then. Choose a profile with ?profile=NAME in the address or\n"
      "--profile NAME. --profiles lists every profile by name.\n"
      "\n"
      "Exit status: 0 the printer told its maker or model, 1 it told neither (or\n"
      "the link failed), 2 bad usage.\n";
}

// Returns nullopt when the query reports a negative result. An answer with empty text still counts
// as an answer, which matters to the exit status in RunProbe.
std::optional<std::string> Ask(ZqLink* link, std::int32_t which) {
  char answer[kAnswerBuffer] = {};
  if (ZqQueryIdentity(link, which, answer, kAnswerBuffer) < 0) return std::nullopt;
  return std::string(answer);
}

int ListProfiles() {
  std::string names(1 << 16, '\0');
  const std::int32_t length = ZqGetProfileNames(names.data(), static_cast<std::int32_t>(names.size()));
  if (length < 0) {
    std::cerr << "pelcor probe: the profile names do not fit the buffer\n";
    return 1;
  }
  // Cutting at the returned length keeps the buffer's zero fill out of the output.
  std::cout << names.substr(0, static_cast<std::size_t>(length));
  return 0;
}

}  // namespace

// Arguments are checked in full before a link is opened, so bad usage does not reach the printer.
int RunProbe(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  std::string address;
  bool list = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--to" && i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, even one starting with dashes, and steps
      // over it. If --to is repeated, the last address wins.
      address = args[++i];
    } else if (args[i] == "--to") {
      return UsageError(kName, "--to needs an address");
    } else if (args[i] == "--profiles") {
      list = true;
    } else {
      return UsageError(kName, "unknown option '" + args[i] + "'");
    }
  }
  // An empty address stands for "not given", so --to with an empty string is treated as if it were
  // missing.
  if (list) return address.empty() ? ListProfiles() : UsageError(kName, "give --to or --profiles, not both");
  if (address.empty()) return UsageError(kName, "--to ADDRESS is required");

  ZqLink* link = nullptr;
  // A nonzero status from OpenLink becomes the exit status as it is. The code below relies on link
  // being set after a zero.
  if (const int status = OpenLink(kName, address, &link); status != 0) return status;
  const std::optional<std::string> maker = Ask(link, kMaker);
  const std::optional<std::string> model = Ask(link, kModel);
  const std::optional<std::string> firmware = Ask(link, kFirmware);
  char linkProfile[kAnswerBuffer] = {};
  // The name has to be fetched while the link is open, though it is needed only if no profile
  // matches further down.
  const bool named = ZqGetLinkProfileName(link, linkProfile, kAnswerBuffer) >= 0;
  // Everything wanted from the printer is in local copies by now. Closing here, ahead of the
  // returns below, lets one call serve them all.
  ZqCloseLink(link);

  // One of the two is enough to succeed: a printer that tells its model but not its maker gets
  // "(no answer)" for the maker and exit status 0. A missing firmware answer does not affect the
  // status.
  if (!maker && !model) {
    std::cerr << "pelcor probe: the printer at " << address << " does not say who it is\n";
    return 1;
  }
  const auto shown = [](const std::optional<std::string>& answer) { return answer ? *answer : "(no answer)"; };
  std::cout << "maker:    " << shown(maker) << "\n"
            << "model:    " << shown(model) << "\n"
            << "firmware: " << shown(firmware) << "\n";
  char match[kAnswerBuffer] = {};
  // A match needs both answers, and testing them first also guards the two dereferences. This
  // lookup does not use the link, so it can run after the close.
  if (maker && model && ZqFindProfileForIdentity(maker->c_str(), model->c_str(), match, kAnswerBuffer) >= 0) {
    std::cout << "profile:  " << match << "\n";
  } else {
    std::cout << "profile:  none matches; the link uses " << (named ? linkProfile : "the default profile")
              << " (choose one with ?profile=NAME)\n";
  }
  return 0;
}

}  // namespace pelcor_cli
