// The web interface in a real browser: headless chromium loads a printer's
// overview page from the server, whose printer is the virtual printer's
// emulator (on a pseudo-terminal, in this process) with its paper out after
// one receipt printed. The page must say so in words on the error colour,
// name the roll, the options and the device in words, and show the receipt
// as the printer drew it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "app_server.h"
#include "pty_emulator.h"
#include "guarded_server.h"
#include "escpos_bytes.h"
#include "picture_dots.h"
#include "raster/decoders/open_decoder.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Chromium with nothing of its own going out: no sync, no updates, no
// background fetches, every host name unresolvable (the pages only use
// 127.0.0.1), a fresh profile.
ProcessResult RunChromium(const fs::path& profile, const std::vector<std::string>& what, const std::string& url) {
  std::vector<std::string> argv = {CHROMIUM_PROGRAM,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--hide-scrollbars",
                                   "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                                   "--user-data-dir=" + profile.string(),
                                   "--window-size=1200,1600"};
  argv.insert(argv.end(), what.begin(), what.end());
  argv.push_back(url);
  return RunProcess(argv, 60s);
}

std::string WithoutTags(const std::string& html) { return std::regex_replace(html, std::regex("<[^>]*>"), ""); }

// How many pixels of the picture have exactly this colour.
std::size_t PixelsOfColour(const fs::path& picture, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  auto decoder = raster::OpenDecoder(picture.c_str(), raster::PictureFormat::Detect);
  if (!decoder) return 0;
  decoder->AskForFourByteRows();  // blue, green, red, alpha
  std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder->Width()) * 4);
  std::size_t count = 0;
  for (int y = 0; y < decoder->Height(); ++y) {
    if (!decoder->NextRow(row.data())) return 0;
    for (std::size_t x = 0; x < row.size(); x += 4) {
      count += row[x] == blue && row[x + 1] == green && row[x + 2] == red ? 1 : 0;
    }
  }
  return count;
}

// The width, height and one pixel (blue, green, red, alpha) of a picture.
struct PixelProbe {
  int width = 0, height = 0;
  std::array<std::uint8_t, 4> bgra{};
};
std::optional<PixelProbe> Probe(const fs::path& picture, int x, int y) {
  auto decoder = raster::OpenDecoder(picture.c_str(), raster::PictureFormat::Detect);
  if (!decoder) return std::nullopt;
  decoder->AskForFourByteRows();
  PixelProbe probe{decoder->Width(), decoder->Height(), {}};
  std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder->Width()) * 4);
  for (int i = 0; i <= y; ++i) {
    if (!decoder->NextRow(row.data())) return std::nullopt;
  }
  std::copy_n(&row[static_cast<std::size_t>(x) * 4], 4, probe.bgra.begin());
  return probe;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A short receipt: a few lines of text, fed out and cut.
std::string ReceiptBytes() {
  using namespace escpos;
  std::string bytes = {static_cast<char>(kEsc), static_cast<char>(esc::kInitialize)};
  bytes += {static_cast<char>(kEsc), static_cast<char>(esc::kAlign), 1};
  bytes += "TABLE 4\nSoup x2      7.50\nBread        2.00\nTotal        9.50\n";
  bytes += {static_cast<char>(kEsc), static_cast<char>(esc::kFeedLines), 3};
  bytes += {static_cast<char>(kGs), static_cast<char>(gs::kCut), static_cast<char>(gs::kCutPartialAfterFeed), 0};
  return bytes;
}

class WebInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Log();
    ASSERT_TRUE(emulator_.Open());
    ASSERT_EQ(server_.AddPrinter("virtual", "pelcor_80mm", emulator_.SerialUri()), "");
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + path;
  }

  // Prints the receipt and waits until the emulator has its page.
  int PrintReceipt() {
    const fs::path file = server_.Folder() / "receipt.bin";
    WriteFile(file, ReceiptBytes());
    const int jobId = SubmitJob(server_.Port(), "virtual", file, "application/vnd.escpos", "table 4");
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline &&
           (emulator_.Printer().PagesWritten().empty() || GetJobStatus(server_.Port(), "virtual", jobId).state != "completed")) {
      std::this_thread::sleep_for(100ms);
    }
    return jobId;
  }

  bool WaitForOverviewSaying(const std::string& text, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (HttpGet(server_.Port(), kOverview).body.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  static constexpr const char* kOverview = "/virtual/overview";
  AppServer server_;
  PtyEmulator emulator_{server_.Folder() / "pages"};  // stops before the server
};

TEST_F(WebInterfaceTest, OverviewShowsPaperOutSettingsAndTheReceiptInABrowser) {
  const int jobId = PrintReceipt();
  ASSERT_GT(jobId, 0);
  ASSERT_EQ(emulator_.Printer().PagesWritten().size(), 1u) << server_.Log();
  vprinter::PrinterCondition noPaper;
  noPaper.paperEnd = true;
  emulator_.Printer().SetCondition(noPaper);
  ASSERT_TRUE(WaitForOverviewSaying("media-empty-error", 15s)) << HttpGet(server_.Port(), kOverview).body;

  // Both browsers at once: the machine has two cores.
  // Kept in the build tree for a person to look at.
  const fs::path screenshot = WEB_SCREENSHOT;
  fs::remove(screenshot);
  auto dom = std::async(std::launch::async, [&] {
    return RunChromium(server_.Folder() / "profile-dom", {"--dump-dom"}, Url(kOverview));
  });
  const ProcessResult shot = RunChromium(server_.Folder() / "profile-shot", {"--screenshot=" + screenshot.string()},
                                         Url(kOverview));
  const ProcessResult page = dom.get();
  ASSERT_EQ(page.exitCode, 0) << page.output;
  ASSERT_EQ(shot.exitCode, 0) << shot.output;

  // The state: in words, without PAPPL's doubled full stop, on the error
  // colour.
  std::smatch state;
  ASSERT_TRUE(std::regex_search(page.output, state, std::regex("<div class=\"pelcor-state ([a-z-]+)\"[^>]*>(.*?)</div></div>")))
      << page.output;
  EXPECT_EQ(state[1], "pelcor-error");
  EXPECT_TRUE(std::regex_match(WithoutTags(state[2]), std::regex("(Idle|Stopped): Out of paper")))
      << WithoutTags(state[2]);
  EXPECT_EQ(page.output.find(".."), std::string::npos);
  // The device, the roll and the options in words.
  EXPECT_NE(page.output.find("<th>Device:</th><td>Serial line " + emulator_.Address() + " at 9600 baud</td>"),
            std::string::npos) << page.output;
  EXPECT_NE(page.output.find("<th>Media:</th><td>80 mm roll</td>"), std::string::npos);
  EXPECT_NE(page.output.find("<th>Cash drawer:</th><td>Do not open</td>"), std::string::npos);
  EXPECT_NE(page.output.find("<th>Cut:</th><td>After each job</td>"), std::string::npos);
  const std::string pictureUrl = "/virtual/receipt.png?job-id=" + std::to_string(jobId);
  EXPECT_NE(page.output.find("<img src=\"" + pictureUrl + "\""), std::string::npos);
  EXPECT_NE(page.output.find("Job " + std::to_string(jobId) + ", table 4: Completed"), std::string::npos);

  // What the browser drew: the error colour across the state's box, and
  // none of the colour of a printer that is fine.
  ASSERT_TRUE(fs::exists(screenshot)) << shot.output;
  EXPECT_GT(PixelsOfColour(screenshot, 0xc6, 0x28, 0x28), 20000u);
  EXPECT_EQ(PixelsOfColour(screenshot, 0x2e, 0x7d, 0x32), 0u);

  // The receipt's picture: the dots the emulator printed.
  const HttpReply picture = HttpGet(server_.Port(), pictureUrl);
  ASSERT_EQ(picture.status, 200);
  const fs::path served = server_.Folder() / "served.png";
  WriteFile(served, picture.body);
  const auto shown = ExpectedDotsOf(served);
  const auto printed = ExpectedDotsOf(emulator_.Printer().PagesWritten().front());
  ASSERT_TRUE(shown && printed);
  EXPECT_EQ(shown->width, 576);
  EXPECT_EQ(shown->width, printed->width);
  EXPECT_GT(printed->rows.size(), 20u);
  EXPECT_TRUE(shown->rows == printed->rows) << shown->rows.size() << " rows shown, " << printed->rows.size()
                                            << " printed";
}

TEST_F(WebInterfaceTest, PicturesAnswerOnlyForRecordedJobs) {
  const int jobId = PrintReceipt();
  ASSERT_GT(jobId, 0);
  EXPECT_EQ(HttpGet(server_.Port(), "/virtual/receipt.png?job-id=" + std::to_string(jobId)).status, 200);
  for (const std::string& query : {"job-id=" + std::to_string(jobId + 1), std::string("job-id=../../etc/passwd"),
                                  "job-id=" + std::to_string(jobId) + "x", std::string("job-id=-1"),
                                  std::string("")}) {
    EXPECT_EQ(HttpGet(server_.Port(), "/virtual/receipt.png?" + query).status, 404) << query;
  }
  EXPECT_EQ(HttpGet(server_.Port(), "/nothing/receipt.png?job-id=1").status, 404);
}

TEST_F(WebInterfaceTest, PapplPagesUseOurIconsAndWords) {
  // The printer's icons are ours at PAPPL's three sizes: transparent
  // corners, the printer's dark body low in the middle.
  const std::pair<const char*, int> icons[] = {{"icon-sm", 48}, {"icon-md", 128}, {"icon-lg", 512}};
  for (const auto& [name, size] : icons) {
    const HttpReply icon = HttpGet(server_.Port(), std::string("/virtual/") + name + ".png");
    ASSERT_EQ(icon.status, 200) << name;
    const fs::path file = server_.Folder() / (std::string(name) + ".png");
    WriteFile(file, icon.body);
    const auto corner = Probe(file, 0, 0);
    const auto body = Probe(file, size / 2, size * 4 / 5);
    ASSERT_TRUE(corner && body) << name;
    EXPECT_EQ(corner->width, size);
    EXPECT_EQ(corner->height, size);
    EXPECT_EQ(corner->bgra[3], 0) << name;
    EXPECT_EQ(body->bgra, (std::array<std::uint8_t, 4>{0x4f, 0x47, 0x37, 0xff})) << name;
  }
  // And the printer's page leads to the overview.
  const std::string home = HttpGet(server_.Port(), "/virtual/").body;
  EXPECT_NE(home.find("href=\"/virtual/overview\""), std::string::npos) << home;
}

// PAPPL's own media and printing-defaults pages (administrators' pages,
// behind the login) name the roll and the options' values in words.
TEST(PapplAdminPagesTest, NameTheRollAndTheOptionsInWords) {
  GuardedServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  const fs::path capture = server.Folder() / "capture.bin";
  ASSERT_EQ(server.Command({"add", "-d", "receipt", "-m", "pelcor_80mm", "-v", "pelcor-file:" + capture.string()}).exitCode, 0)
      << server.Log();
  const std::string admin = std::string(kAdminName) + ":" + kAdminPassword;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const WebReply media = WebRequest({}, base + "/receipt/media", {}, admin);
  ASSERT_EQ(media.status, 200);
  EXPECT_NE(media.body.find("80 mm roll"), std::string::npos) << media.body;
  const WebReply defaults = WebRequest({}, base + "/receipt/printing", {}, admin);
  ASSERT_EQ(defaults.status, 200);
  for (const char* words : {"Cash drawer:", "Open before printing", "Open after printing", "Cut:", "After each page",
                            "Do not cut"}) {
    EXPECT_NE(defaults.body.find(words), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace pelcor::test
