#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pelcor.h"

namespace pelcor_cli {

// A progress bar with rate and time left, redrawn in place on one line.
// It draws only when enabled (on a terminal and not --quiet) and only for
// transfers long enough to need one.
class ProgressBar {
 public:
  ProgressBar(std::FILE* out, std::size_t total, bool enabled);
  void Update(std::size_t done);
  // Draws the full bar and ends its line.
  void Finish();

 private:
  void Draw(std::size_t done);

  std::FILE* out_;
  std::size_t total_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
};

// Whether a bar belongs on standard output: a terminal, and not silenced.
bool WantsProgress(bool quiet);

// Why this thread's last library call failed, as ZqLastError tells it:
// "write to /dev/usb/lp0 failed: No such device (errno 19)", or "" when the
// library recorded no reason. Read it right after the failing call: the
// next call on a link empties it.
std::string LastFailureWords();

// Opens the link, telling the user on stderr when it cannot: the program's
// exit status (0 open, 1 the printer or link failed, 2 a malformed
// address).
int OpenLink(std::string_view command, const std::string& address, ZqLink** link);

// OpenLink, then the link takes the profile named by --profile (none when
// empty). A name the library has no profile of is wrong usage (2), told
// before anything is opened.
int OpenLinkWithProfile(std::string_view command, const std::string& address, const std::string& profile,
                        ZqLink** link);

// Sends every byte in pieces, the bar following along: true when all went
// out.
bool SendAll(ZqLink* link, const std::vector<std::uint8_t>& bytes, ProgressBar& bar);

// Bytes as hex pairs separated by spaces: "1D 56 42 00".
std::string HexText(const std::uint8_t* bytes, std::size_t length);

}  // namespace pelcor_cli
