// pelcor status: the printer's state by name, or as JSON for programs.
#include <iostream>
#include <string>

#include "subcommand.h"
#include "transfer.h"

namespace pelcor_cli {

namespace {

constexpr std::string_view kName = "status";

void PrintHelp() {
  std::cout <<
      "Usage: pelcor status --to ADDRESS [--profile NAME] [--json]\n"
      "\n"
      "Asks the printer for its four real-time status bytes and names what they\n"
      "say: online, cover, paper, drawer and errors. --json writes one JSON object\n"
      "instead, with the four bytes as received under \"raw\".\n"
      "\n"
      "Exit status: 0 the printer answered, 1 it did not (or the link failed),\n"
      "2 bad usage.\n";
}

const char* YesNo(bool value) { return value ? "true" : "false"; }

std::string PaperText(const ZqPrinterState& s) {
  if (s.paperEnd || s.paperEndStop) return "out";
  return s.paperNearEnd ? "near its end" : "present";
}

std::string ErrorText(const ZqPrinterState& s) {
  std::string errors;
  const auto add = [&](bool set, const char* name) {
    if (set) errors += (errors.empty() ? "" : ", ") + std::string(name);
  };
  add(s.cutterError, "cutter");
  add(s.unrecoverableError, "unrecoverable");
  add(s.autoRecoverableError, "auto-recoverable (e.g. head too hot)");
  add(s.error && errors.empty(), "error reported");
  return errors.empty() ? "none" : errors;
}

void PrintText(const ZqPrinterState& s) {
  std::cout << "online:  " << (s.online ? "yes" : "no") << "\n"
            << "cover:   " << (s.coverOpen ? "open" : "closed") << "\n"
            << "paper:   " << PaperText(s) << "\n"
            << "drawer:  pin 3 " << (s.drawerPinHigh ? "high" : "low") << "\n"
            << "feed:    " << (s.feedButtonPressed ? "button pressed" : "idle") << "\n"
            << "errors:  " << ErrorText(s) << "\n";
}

void PrintJson(const ZqPrinterState& s) {
  std::cout << "{\"online\": " << YesNo(s.online) << ", \"coverOpen\": " << YesNo(s.coverOpen)
            << ", \"paperNearEnd\": " << YesNo(s.paperNearEnd) << ", \"paperEnd\": " << YesNo(s.paperEnd)
            << ", \"paperEndStop\": " << YesNo(s.paperEndStop) << ", \"drawerPinHigh\": " << YesNo(s.drawerPinHigh)
            << ", \"feedButtonPressed\": " << YesNo(s.feedButtonPressed) << ", \"error\": " << YesNo(s.error)
            << ", \"cutterError\": " << YesNo(s.cutterError)
            << ", \"unrecoverableError\": " << YesNo(s.unrecoverableError)
            << ", \"autoRecoverableError\": " << YesNo(s.autoRecoverableError) << ", \"raw\": [" << int(s.raw[0])
            << ", " << int(s.raw[1]) << ", " << int(s.raw[2]) << ", " << int(s.raw[3]) << "]}\n";
}

}  // namespace

int RunStatus(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  std::string address;
  std::string profile;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--to" && i + 1 < args.size()) {
      address = args[++i];
    } else if (args[i] == "--to") {
      return UsageError(kName, "--to needs an address");
    } else if (args[i] == "--profile" && i + 1 < args.size()) {
      profile = args[++i];
    } else if (args[i] == "--profile") {
      return UsageError(kName, "--profile needs a name");
    } else {
      return UsageError(kName, "unknown option '" + args[i] + "'");
    }
  }
  if (address.empty()) return UsageError(kName, "--to ADDRESS is required");

  ZqLink* link = nullptr;
  if (const int status = OpenLinkWithProfile(kName, address, profile, &link); status != 0) return status;
  ZqPrinterState state{};
  const std::int32_t answered = ZqQueryPrinterState(link, &state);
  ZqCloseLink(link);
  if (answered != ZQ_STATUS_OK) {
    std::cerr << "pelcor status: the printer at " << address << " does not answer\n";
    return 1;
  }
  json ? PrintJson(state) : PrintText(state);
  return 0;
}

}  // namespace pelcor_cli
