// pelcor send: raw bytes from the command line or a file, and the reply
// shown in hex.
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "confirmation.h"
#include "subcommand.h"
#include "transfer.h"

namespace pelcor_cli {

namespace {

constexpr std::string_view kName = "send";
// Goes to ZqReadLink as milliseconds and is divided by 1000 for the message, so it should stay a
// whole number of seconds: 1500 would be reported as 1 s.
constexpr std::int32_t kReplyWaitMs = 1000;

void PrintHelp() {
  std::cout <<
      "Usage: pelcor send --to ADDRESS [--profile NAME] [--read N] [--confirm[=SECONDS]] [--quiet] HEX...\n"
      "       pelcor send --to ADDRESS [--profile NAME] [--read N] [--confirm[=SECONDS]] [--quiet] --file FILE\n"
      "\n"
      "Sends bytes unchanged: hex given as separate pairs (1D 56 42 00), run\n"
      "together (1d5642), or with 0x in front, or the raw content of FILE.\n"
      "--read N then waits up to a second for at most N reply bytes and shows\n"
      "them in hex. --confirm then waits until the printer says it has\n"
      "processed every byte (as 'pelcor print --confirm' does).\n"
      "\n"
      "Exit status: 0 sent (and, with --read, a reply came; with --confirm, the\n"
      "printer confirmed), 1 the printer or link failed, gave no reply or did not\n"
      "confirm, 2 bad usage or input (nothing is sent).\n";
}

// Gives 0 to 15, or -1 for a character that is no hex digit. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char above 0x7F may have.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Appends the bytes one argument spells; false when it is not hex pairs.
bool ParseHex(std::string word, std::vector<std::uint8_t>& bytes) {
  // The prefix is dropped only when something follows it: "0x1D" becomes "1D", while a bare "0x"
  // keeps both characters and then fails on the 'x'.
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word = word.substr(2);
  if (word.empty() || word.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < word.size(); i += 2) {
    const int high = HexDigit(word[i]);
    const int low = HexDigit(word[i + 1]);
    // Pairs before the bad one are already in bytes by now, so "1D5G" leaves 1D behind. The caller
    // must give up on false, as RunSend does.
    if (high < 0 || low < 0) return false;
    // For "1D" this is 1 * 16 + 13 = 29.
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

}  // namespace

// All arguments are checked and the file is read before the link is opened, so wrong usage or an
// unreadable file ends with status 2 before a byte goes out.
int RunSend(const Arguments& args) {
  if (WantsHelp(args)) {
    PrintHelp();
    return 0;
  }
  std::string address;
  std::string profile;
  std::string file;
  int replyLength = 0;
  bool quiet = false;
  ConfirmRequest confirm;
  std::vector<std::uint8_t> bytes;
  bool hexGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    // The next argument is taken as the value whatever it looks like: "--file --quiet" names a
    // file called "--quiet". When an option is repeated, the last value holds.
    if (arg == "--to" || arg == "--file" || arg == "--read" || arg == "--profile") {
      if (!hasValue) return UsageError(kName, arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--to") address = value;
      if (arg == "--profile") profile = value;
      if (arg == "--file") file = value;
      if (arg == "--read") {
        try {
          std::size_t used = 0;
          replyLength = std::stoi(value, &used);
          // std::stoi stops at the first character that is no digit, so "12x" gives 12 with used
          // at 2 of 3 and is refused here. The throw leads range errors into the same handler as
          // std::stoi's own exceptions.
          if (used != value.size() || replyLength < 1 || replyLength > 65536) throw std::out_of_range(value);
        } catch (const std::exception&) {
          return UsageError(kName, "--read takes a count from 1 to 65536");
        }
      }
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (auto problem = ParseConfirmOption(arg, confirm)) {
      // An empty message means the option was recognised and is in order. No message at all means
      // it was some other argument, which goes on to the branches below.
      if (!problem->empty()) return UsageError(kName, *problem);
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError(kName, "unknown option '" + arg + "'");
    } else {
      // One argument may hold several pairs apart ("10 04 01" quoted).
      std::istringstream words(arg);
      for (std::string word; words >> word;) {
        if (!ParseHex(word, bytes)) {
          return UsageError(kName, "'" + word + "' is not hex bytes (e.g. 1D 56 42 00 or 1d564200)");
        }
        // Set once a word has parsed, so an argument of blanks alone does not count as hex. Words
        // from several arguments add up in the order given.
        hexGiven = true;
      }
    }
  }
  if (address.empty()) return UsageError(kName, "--to ADDRESS is required");
  // Has to come before the file is read, because the assign below replaces whatever is in bytes.
  if (hexGiven && !file.empty()) return UsageError(kName, "give hex bytes or --file, not both");
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "pelcor send: cannot read '" << file << "'\n";
      return 2;
    }
    // Stream buffer iterators hand over every byte, blanks and line ends included, which formatted
    // reading would skip.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) return UsageError(kName, "nothing to send");

  ZqLink* link = nullptr;
  if (const int status = OpenLinkWithProfile(kName, address, profile, &link); status != 0) return status;
  ProgressBar bar(stdout, bytes.size(), WantsProgress(quiet));
  // Read before anything of this job is sent, so that ReportUnsentJob can set the counter's later
  // value against it.
  const std::uint64_t sentBefore = BytesSentOn(link);
  int result = 0;
  if (!SendAll(link, bytes, bar)) {
    ReportUnsentJob(kName, link, address, sentBefore, bytes.size());
    result = 1;
  } else if (replyLength > 0) {
    // The buffer is as long as the count asked for, at most 65536 bytes, so the read below cannot
    // run past it.
    std::vector<std::uint8_t> reply(static_cast<std::size_t>(replyLength));
    const std::int32_t got = ZqReadLink(link, reply.data(), replyLength, kReplyWaitMs);
    if (got > 0) {
      std::cout << HexText(reply.data(), static_cast<std::size_t>(got)) << "\n";
    } else {
      std::cerr << "pelcor send: no reply within " << kReplyWaitMs / 1000 << " s\n";
      result = 1;
    }
  }
  // A failed send or a missing reply leaves result at 1 and skips the wait for confirmation.
  // Otherwise the confirmation's outcome becomes the exit status, and it needs the link still
  // open.
  if (result == 0 && confirm.wanted) result = ConfirmPrinted(kName, link, address, confirm, bytes.size());
  // Nothing returns between the opening of the link and this line, so it is closed after failures
  // too. A new early return above would have to close it itself.
  ZqCloseLink(link);
  return result;
}

}  // namespace pelcor_cli
