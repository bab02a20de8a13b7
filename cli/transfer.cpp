/*
 * Opens a printer link for a command and pushes bytes through it, reporting failures on stderr as
 * exit statuses and progress as a bar redrawn in place. OpenLinkWithProfile checks the profile
 * name, opens through OpenLink and then applies the profile; SendAll writes to the open link and
 * reports each accepted amount to a ProgressBar. The bar measures rate and time left from its own
 * construction, so it should be built just before the sending starts.
 */
#include "transfer.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace pelcor_cli {

namespace {

// Small enough for the bar to move on a 9600-baud line several times a
// second, large enough to cost nothing on a fast one.
constexpr std::size_t kPiece = 512;
// Transfers shorter than this are over before a bar could say anything.
constexpr std::size_t kSmallestWithBar = 4096;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// Rounds to the nearest second, so 89.6 becomes 90 and prints as "1:30". Minutes are not carried
// into hours: 3600 prints as "60:00".
std::string Duration(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

std::string Rate(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1024.0);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, std::size_t total, bool enabled)
    : out_(out), total_(total), enabled_(enabled && total >= kSmallestWithBar),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void ProgressBar::Update(std::size_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first update draws at once; later ones are dropped until the interval since the last draw
  // has passed.
  if (drawn_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  Draw(done);
}

void ProgressBar::Finish() {
  if (!enabled_) return;
  // Bypasses the redraw interval, since the last Update may have been dropped and left the bar
  // short of full.
  Draw(total_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// Needs done <= total_, because the dash count and the bytes left are turned into or computed as
// unsigned values. For 2048 of 8192 bytes after 2 seconds, the share is 0.25, giving 7 of 30
// marks, 25%, 1.0 kB/s and 0:06 left.
void ProgressBar::Draw(std::size_t done) {
  drawn_ = true;
  const double share = total_ == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
  const int filled = static_cast<int>(share * kBarWidth);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  const std::string left = rate > 0.0 ? Duration(static_cast<double>(total_ - done) / rate) : "?:??";
  std::fprintf(out_, "\r[%s%s] %3d%%  %s  %s left ", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kBarWidth - filled), '-').c_str(),
               static_cast<int>(share * 100.0), Rate(rate).c_str(), left.c_str());
  std::fflush(out_);
}

bool WantsProgress(bool quiet) { return !quiet && ::isatty(STDOUT_FILENO) == 1; }

std::string LastFailureWords() {
  char message[512];
  const std::int32_t error = ZqLastError(message, sizeof message);
  std::string words = message;
  if (!words.empty() && error != 0) words += " (errno " + std::to_string(error) + ")";
  return words;
}

int OpenLink(std::string_view command, const std::string& address, ZqLink** link) {
  const std::int32_t status = ZqOpenLink(address.c_str(), link);
  if (status == ZQ_STATUS_OK) return 0;
  // Fetched before any other library call can replace the reason.
  const std::string why = LastFailureWords();
  if (status == ZQ_STATUS_INVALID_ARGUMENT) {
    std::cerr << "pelcor " << command << ": '" << address
              << "' is not a printer address (socket://HOST[:PORT], serial:DEVICE, usb://VVVV:PPPP, "
                 "usb:DEVICE, parallel:DEVICE, file:PATH)\n";
    return 2;
  }
  std::cerr << "pelcor " << command << ": cannot open " << address;
  if (why.empty()) {
    std::cerr << " (missing, busy, or no permission: 'pelcor list' tells which)\n";
  } else {
    std::cerr << ": " << why << "\n";
  }
  return 1;
}

namespace {

bool IsProfileName(const std::string& name) {
  std::string names(4096, '\0');
  std::int32_t length = ZqGetProfileNames(names.data(), static_cast<std::int32_t>(names.size()));
  // The one retry uses a buffer of 1 MiB; a length still negative after it counts as no match.
  if (length == ZQ_STATUS_INVALID_ARGUMENT) {  // more profiles than the first guess holds
    names.assign(1 << 20, '\0');
    length = ZqGetProfileNames(names.data(), static_cast<std::int32_t>(names.size()));
  }
  if (length < 0) return false;
  names.resize(static_cast<std::size_t>(length));
  // The newlines around both sides make only a whole entry match: "ab" is not found in "abc\n",
  // and the one put in front lets the first entry match too.
  return ("\n" + names).find("\n" + name + "\n") != std::string::npos;
}

}  // namespace

int OpenLinkWithProfile(std::string_view command, const std::string& address, const std::string& profile,
                        ZqLink** link) {
  if (!profile.empty() && !IsProfileName(profile)) {
    std::cerr << "pelcor " << command << ": no printer profile named '" << profile
              << "' ('pelcor probe --profiles' lists them)\n";
    return 2;
  }
  if (const int status = OpenLink(command, address, link); status != 0) return status;
  if (!profile.empty() && ZqSetLinkProfile(*link, profile.c_str()) != ZQ_STATUS_OK) {
    std::cerr << "pelcor " << command << ": the link to " << address << " did not take the profile\n";
    // On failure the caller gets a null link and has nothing to close.
    ZqCloseLink(*link);
    *link = nullptr;
    return 1;
  }
  return 0;
}

// A short write is no error: the next piece starts after the bytes accepted. If each write takes
// its whole piece, 1200 bytes go out as 512, 512 and 176. A result of zero or less stops the loop
// before Finish, so a full bar appears only when everything went out. Empty input succeeds without
// a write.
bool SendAll(ZqLink* link, const std::vector<std::uint8_t>& bytes, ProgressBar& bar) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto piece = static_cast<std::int32_t>(std::min(kPiece, bytes.size() - done));
    const std::int32_t written = ZqWriteLink(link, bytes.data() + done, piece);
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
    bar.Update(done);
  }
  bar.Finish();
  return true;
}

std::string HexText(const std::uint8_t* bytes, std::size_t length) {
  std::string text;
  char pair[4];
  // Only the first pair goes without a leading space; the longest piece, a space and two digits,
  // fills pair exactly with its terminator.
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += pair;
  }
  return text;
}

}  // namespace pelcor_cli
