// The pelcor command's memory stays within about one page whatever the
// stream: a client asking for the status millions of times, and hundreds of
// thousands of pages through render. Each child's peak resident memory is
// what the kernel recorded for it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "escpos_bytes.h"
#include "support/child_process.h"
#include "support/loopback_connection.h"
#include "support/temp_work_dir.h"

namespace pelcor_cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
namespace escpos = pelcor::escpos;

const std::string kPelcor = PELCOR_COMMAND;
constexpr long kPeakLimitKb = 64 * 1024;

Bytes Repeated(const Bytes& unit, std::size_t times) {
  Bytes all;
  all.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
  return all;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

fs::path WriteStream(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The high-water mark of a running process's resident memory, in kB.
long PeakKbOf(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A program run to its end with its output counted, not kept; it has the
// suite's time-out (300 seconds) to do so.
constexpr int kLongestMeasuredRunMs = 280000;

struct MeasuredRun {
  int status = -1;
  std::size_t lines = 0;
  std::string lastLine;
  long peakKb = -1;  // its peak resident memory, as wait4 reports it
};

MeasuredRun RunMeasured(const std::vector<std::string>& argv) {
  MeasuredRun run;
  pelcor::test::ChildProcess child(argv, pelcor::test::ErrorsToLog());
  if (!child.Started()) return run;
  std::string partial;
  child.ReadEach(
      [&](std::string_view piece) {
        for (const char c : piece) {
          if (c != '\n') {
            partial += c;
            continue;
          }
          ++run.lines;
          run.lastLine = std::exchange(partial, {});
        }
      },
      kLongestMeasuredRunMs);
  const int status = child.Wait(kLongestMeasuredRunMs);
  if (status >= 0 && child.EndingSignal() == 0) run.status = status;
  run.peakKb = child.PeakKb();
  return run;
}

// 48 MB of status requests (16 million), sent while a thread takes the
// answers as fast as it can.
TEST(MemoryBound, EmulatorAnsweringMillionsOfStatusRequestsStaysSmall) {
  pelcor::test::TempWorkDir folder;
  pelcor::test::ChildProcess child(
      {kPelcor, "emulate", "--listen", "127.0.0.1:0", "--pages", folder.Path().string(), "--name", "MEMORY"},
      pelcor::test::ErrorsToLog());
  const std::string first = child.ReadLine();
  ASSERT_EQ(first.rfind("listen 127.0.0.1:", 0), 0u) << first;
  const int fd = pelcor::test::ConnectToListenLine(first);
  ASSERT_GE(fd, 0);

  std::atomic<std::uint64_t> answers{0};
  std::mutex tailMutex;
  std::string tail;  // the last bytes answered
  // Stopped and joined however the test ends.
  std::jthread reader([&](const std::stop_token& stop) {
    char buffer[65536];
    while (!stop.stop_requested()) {
      pollfd in{fd, POLLIN, 0};
      if (::poll(&in, 1, 50) != 1) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      answers += static_cast<std::uint64_t>(n);
      std::lock_guard lock(tailMutex);
      tail.append(buffer, static_cast<std::size_t>(n));
      if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
  });
  const auto endsWith = [&](const std::string& end) {
    std::lock_guard lock(tailMutex);
    return tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0;
  };

  const Bytes request = {escpos::kDle, escpos::dle::kTransmitStatus, 0x01};
  const Bytes piece = Repeated(request, 65536 / 3 + 1);
  const std::size_t total = 48u << 20;
  std::size_t sent = 0;
  while (sent < total && ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size())) {
    sent += piece.size();
  }
  ASSERT_GE(sent, total);
  // Once the answers stop coming, the printer's name: it comes back after
  // every answer before it, so all the requests were read.
  for (std::uint64_t before = ~0ull; before != answers.load();) {
    before = answers.load();
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_GT(answers.load(), 0u);
  const Bytes nameRequest = {escpos::kGs, escpos::gs::kPrinterId, 0x43};
  ASSERT_EQ(::write(fd, nameRequest.data(), nameRequest.size()), 3);
  const std::string name("_MEMORY\0", 8);
  for (int i = 0; i < 500 && !endsWith(name); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(endsWith(name)) << "no answer to the request after the others";

  const long peakKb = PeakKbOf(child.Pid());
  reader.request_stop();
  reader.join();
  ::close(fd);
  EXPECT_EQ(child.Stop(SIGTERM), 0);
  EXPECT_GT(peakKb, 0);
  EXPECT_LE(peakKb, kPeakLimitKb) << "the emulator's peak memory after " << sent / 3 << " status requests";
}

const Bytes kCut = {escpos::kGs, escpos::gs::kCut, 0x00};
const Bytes kFeed255 = {escpos::kEsc, escpos::esc::kFeedDots, 0xFF};
// A receipt that is only a character and a cut: 5 bytes, a page 30 dots long.
const Bytes kTinyPage = Join({{'x', escpos::kLf}, kCut});
// A page of 2070 rows with ink at its foot (the blank rows above it are
// kept too): 149 kB of dots from 29 bytes.
const Bytes kTallPage = Join({Repeated(kFeed255, 8), {'x', escpos::kLf}, kCut});

// A page of the alphabet eight times as large, with `spacing` dots after
// each letter: each spacing draws 26 new glyphs for the interpreter to keep.
Bytes SpacedAlphabet(int spacing) {
  return Join(
      {{escpos::kGs, escpos::gs::kCharacterSize, 0x77, escpos::kEsc, ' ', static_cast<std::uint8_t>(spacing)},
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
        'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'},
       kCut});
}

Bytes EverySpacing() {
  Bytes all;
  for (int spacing = 0; spacing < 256; ++spacing) all = Join({all, SpacedAlphabet(spacing)});
  return all;
}

struct RenderCase {
  const char* what;
  Bytes stream;
  std::vector<std::string> options;  // "OUT" stands for the output's path
  const char* output;                // its name in the temporary folder
  std::size_t lines;                 // written on standard output
  const char* lastLine;              // its end
  std::uint32_t pictureRows;         // of the last picture written
};

// The height a PNG file's header gives; 0 when there is no PNG.
std::uint32_t PngHeight(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  return static_cast<std::uint32_t>(header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]);
}

// 400,000 pages explained (three lines each); 450 tall pages in one
// picture, 938,684 rows (a PNG reader takes a million); 1000 tall pages,
// one file each; 6656 glyphs of different sizes (190 MB of them) in 9 kB.
const std::vector<RenderCase> kRenderCases = {
    {"explain", Repeated(kTinyPage, 400000), {"--explain"}, "", 1200000, "GS V      full cut", 0},
    {"strip", Repeated(kTallPage, 450), {"-o", "OUT"}, "strip.png", 1, "strip.png", 450 * 2070 + 449 * 16},
    {"folder", Repeated(kTallPage, 1000), {"-o", "OUT"}, "pages/", 1000, "page-1000.png", 2070},
    {"glyphs", EverySpacing(), {"--explain"}, "", 1024, "GS V      full cut", 0},
};

TEST(MemoryBound, RenderWritesEachPageAsItFinishes) {
  for (const RenderCase& c : kRenderCases) {
    pelcor::test::TempWorkDir folder;
    const fs::path input = WriteStream(folder.Path() / "cmd.dat", c.stream);
    const std::string output = (folder.Path() / c.output).string();
    std::vector<std::string> argv = {kPelcor, "render", input.string()};
    for (const std::string& option : c.options) argv.push_back(option == "OUT" ? output : option);

    const MeasuredRun run = RunMeasured(argv);
    ASSERT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.lines, c.lines) << c.what;
    const std::string end = c.lastLine;
    EXPECT_TRUE(run.lastLine.size() >= end.size() &&
                run.lastLine.compare(run.lastLine.size() - end.size(), end.size(), end) == 0)
        << c.what << ": " << run.lastLine;
    if (c.pictureRows > 0) EXPECT_EQ(PngHeight(run.lastLine), c.pictureRows) << c.what;
    EXPECT_GT(run.peakKb, 0) << c.what;
    EXPECT_LE(run.peakKb, kPeakLimitKb) << c.what << ": peak memory for " << c.stream.size() << " bytes";
  }
}

}  // namespace
}  // namespace pelcor_cli
