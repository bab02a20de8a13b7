// pelcor-printer-app against the library alone, on one 576 x 2000 receipt
// picture (PNG):
//   library  the picture printed by `pelcor print --to file:... --picture
//            ... --cut`, a process of its own, into a capture file
//   ipp      the same picture sent to the running server (127.0.0.1, an
//            ephemeral port) as an IPP Print-Job, timed from the request to
//            the last byte in the printer's capture file (pelcor-file:)
// Both run in turn in each iteration; the counters give both means and
// their ratio (goal: ipp at most 2 x library).
// A second benchmark queues ten such jobs at once on a printer writing one
// file per job and checks that they all complete, in the order sent; a
// third sends ten from ten threads at the same moment to the idle printer
// and checks that each prints once, whole. A fourth times Get-Printer-
// Attributes with long requested-attributes lists (3000 x "all", 3000
// unknown names; more would pass the server's 128 KiB limit on a request's
// attributes) against the same request naming "all" once. A fifth prints a
// PDF receipt through a real CUPS queue made with `lpadmin -m everywhere`
// (a cupsd of its own on 127.0.0.1), from `lp` to the last byte in the
// printer's capture file, against `pelcor print` of the same page as a
// picture (the PDF drawn at 203 dpi by pdftoppm beforehand, not timed).
// A sixth sends a 40-line text receipt to a printer's raw ESC/POS port,
// timed from the connection to the receipt's cut at the device (the
// virtual printer's emulator on 127.0.0.1, printing at once), against the
// same bytes written straight to an emulator of their own (goal: raw port
// at most 1.5 x direct).
#include <benchmark/benchmark.h>
#include <cups/ipp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <chrono>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_server.h"
#include "cups_server.h"
#include "escpos_bytes.h"
#include "pdf_file.h"
#include "pelcor.h"
#include "support/image_writers.h"
#include "emulated_printer.h"
#include "virtual_printer/emulator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 576;
constexpr int kHeight = 2000;

pelcor::test::RowFiller ReceiptRows() {
  return [](int y, pelcor::test::Rgba* row) {
    for (int x = 0; x < kWidth; ++x) {
      const bool black = (y % 40 < 24 && (x / 12 + y / 40) % 3 == 0) || y == 0 || y == kHeight - 1;
      row[x] = black ? pelcor::test::kBlack : pelcor::test::kWhite;
    }
  };
}

// Requests sent twice because the first got no answer at all.
int g_resent = 0;

// Sends the file as a Print-Job; false when the server refused it.
bool PrintJob(int port, const std::string& printer, const fs::path& file, const std::string& jobName) {
  pelcor::test::SubmitAnswer answer = pelcor::test::SubmitJobAnswer(port, printer, file, "image/png", jobName);
  if (!answer.answered) {  // the connection dropped before an answer: once more
    ++g_resent;
    answer = pelcor::test::SubmitJobAnswer(port, printer, file, "image/png", jobName);
  }
  if (answer.jobId == 0) std::fprintf(stderr, "Print-Job %s: %s\n", jobName.c_str(), ippErrorString(answer.status));
  return answer.jobId > 0;
}

std::uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// Waits until the file has exactly `size` bytes; false after 30 s.
bool WaitForSize(const fs::path& path, std::uintmax_t size) {
  const auto deadline = Clock::now() + 30s;
  while (SizeOf(path) != size) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

// The end of the server's log, to show why a job went wrong.
void ShowLogTail(pelcor::test::AppServer& server) {
  const std::string log = server.Log();
  std::size_t at = log.size();
  for (int lines = 0; lines < 60 && at > 0; ++lines) at = log.rfind('\n', at - 1);
  std::fprintf(stderr, "--- server log (server %s) ---\n%s\n", server.Running() ? "running" : "gone",
               log.substr(at == std::string::npos ? 0 : at).c_str());
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Fixture {
  pelcor::test::AppServer server;
  fs::path picture = server.Folder() / "receipt.png";
  fs::path libraryOut = server.Folder() / "library.bin";
  fs::path ippOut = server.Folder() / "ipp.bin";
  fs::path queueFolder = server.Folder() / "queue";
  bool ready = false;

  Fixture() {
    fs::create_directories(queueFolder);
    ready = server.Running() && pelcor::test::WritePng(picture, kWidth, kHeight, ReceiptRows()) &&
            server.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + ippOut.string()).empty() &&
            server.AddPrinter("queue", "pelcor_80mm", "file://" + queueFolder.string()).empty();
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The baseline: `pelcor print` as its own process, the way a shop's
// script prints a receipt without the server (the picture to `out`, with
// the options between --picture and --cut): how long it took, and whether
// it succeeded.
struct LibraryPrint {
  Clock::duration took{};
  pelcor::test::ProcessResult result;
};
LibraryPrint PrintWithLibrary(const fs::path& out, const fs::path& picture, const std::vector<std::string>& options) {
  std::vector<std::string> argv{PELCOR_COMMAND_PATH, "print", "--to", "file:" + out.string(), "--picture",
                                picture.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("--cut");
  const auto start = Clock::now();
  LibraryPrint print;
  print.result = pelcor::test::RunProcess(argv, 30s);
  print.took = Clock::now() - start;
  return print;
}

void BM_IppAgainstLibrary(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("the server did not start");
    return;
  }
  // A first job tells the size of the complete output.
  if (!PrintJob(f.server.Port(), "receipt", f.picture, "warm-up") || !WaitForSize(f.ippOut, SizeOf(f.ippOut))) {
    state.SkipWithError("the first job failed");
    return;
  }
  std::this_thread::sleep_for(500ms);
  const std::uintmax_t complete = SizeOf(f.ippOut);
  double libraryMs = 0;
  double ippMs = 0;
  for (auto _ : state) {
    const LibraryPrint library = PrintWithLibrary(f.libraryOut, f.picture, {});
    if (library.result.exitCode != 0) std::fprintf(stderr, "pelcor print failed: %s\n", library.result.output.c_str());
    libraryMs += Milliseconds(library.took);
    // The last job's file goes first, so that its size cannot pass for
    // this job's (the device creates the file as the job starts).
    fs::remove(f.ippOut);
    const auto start = Clock::now();
    if (!PrintJob(f.server.Port(), "receipt", f.picture, "timed") || !WaitForSize(f.ippOut, complete)) {
      state.SkipWithError("a job did not complete");
      return;
    }
    const double ms = Milliseconds(Clock::now() - start);
    ippMs += ms;
    state.SetIterationTime(ms / 1000.0);
    // This job closes the capture before the next job's file is removed.
    std::this_thread::sleep_for(50ms);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["library_ms"] = libraryMs / n;
  state.counters["ipp_ms"] = ippMs / n;
  state.counters["ipp_over_library"] = ippMs / libraryMs;
  state.counters["output_bytes"] = static_cast<double>(complete);
  state.counters["library_bytes"] = static_cast<double>(SizeOf(f.libraryOut));
}
BENCHMARK(BM_IppAgainstLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One job alone on the queue printer: the size of a complete job's file
// (0 when the job failed).
std::uintmax_t CompleteJobSize(Fixture& f, const std::string& name) {
  const fs::path output = f.queueFolder / (name + ".prn");
  if (!PrintJob(f.server.Port(), "queue", f.picture, name) || !pelcor::test::WaitForSettledFile(output, 30s)) return 0;
  return SizeOf(output);
}

// Ten jobs sent back to back; each job's file appears when it starts.
void BM_TenQueuedJobs(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("the server did not start");
    return;
  }
  const std::uintmax_t complete = CompleteJobSize(f, "first");
  if (complete == 0) {
    state.SkipWithError("the first job failed");
    return;
  }
  bool inOrder = true;
  int round = 0;
  for (auto _ : state) {
    std::vector<fs::path> outputs;
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
      const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
      if (!PrintJob(f.server.Port(), "queue", f.picture, name)) {
        ShowLogTail(f.server);
        state.SkipWithError("a job was refused");
        return;
      }
      outputs.push_back(f.queueFolder / (name + ".prn"));
    }
    for (const fs::path& out : outputs) {
      if (!WaitForSize(out, complete)) {
        ShowLogTail(f.server);
        state.SkipWithError("a queued job did not complete");
        return;
      }
    }
    state.SetIterationTime(Milliseconds(Clock::now() - start) / 1000.0);
    // In order: each job's file was last written after the one before.
    for (std::size_t i = 1; i < outputs.size(); ++i) {
      struct stat before {};
      struct stat after {};
      stat(outputs[i - 1].c_str(), &before);
      stat(outputs[i].c_str(), &after);
      const auto t0 = before.st_mtim.tv_sec * 1000000000L + before.st_mtim.tv_nsec;
      const auto t1 = after.st_mtim.tv_sec * 1000000000L + after.st_mtim.tv_nsec;
      if (t1 < t0) {
        inOrder = false;
        std::fprintf(stderr, "%s finished before %s\n", outputs[i].filename().c_str(),
                     outputs[i - 1].filename().c_str());
      }
    }
    ++round;
  }
  state.counters["jobs_in_order"] = inOrder ? 1 : 0;
  state.counters["requests_resent"] = g_resent;
}
BENCHMARK(BM_TenQueuedJobs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten jobs sent together, one thread each, to the idle printer.
void BM_TenJobsTogether(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("the server did not start");
    return;
  }
  const std::uintmax_t complete = CompleteJobSize(f, "together-first");
  if (complete == 0) {
    state.SkipWithError("the first job failed");
    return;
  }
  int round = 0;
  int whole = 0;
  for (auto _ : state) {
    std::vector<fs::path> outputs;
    std::vector<std::thread> senders;
    std::vector<char> accepted(10, 0);
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
      const std::string name = "t" + std::to_string(round) + "-" + std::to_string(i);
      outputs.push_back(f.queueFolder / (name + ".prn"));
      senders.emplace_back([&f, &accepted, i, name] {
        accepted[static_cast<std::size_t>(i)] = PrintJob(f.server.Port(), "queue", f.picture, name) ? 1 : 0;
      });
    }
    for (std::thread& sender : senders) sender.join();
    if (std::count(accepted.begin(), accepted.end(), 1) != 10) {
      ShowLogTail(f.server);
      state.SkipWithError("a job was refused");
      return;
    }
    for (const fs::path& out : outputs) {
      if (!WaitForSize(out, complete)) {
        ShowLogTail(f.server);
        state.SkipWithError("a job sent together with others did not complete");
        return;
      }
      ++whole;
    }
    state.SetIterationTime(Milliseconds(Clock::now() - start) / 1000.0);
    ++round;
  }
  state.counters["jobs_whole"] = whole;
  state.counters["server_running"] = f.server.Running() ? 1 : 0;
}
BENCHMARK(BM_TenJobsTogether)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One Get-Printer-Attributes naming these attributes; its time, or a
// negative time when it was not answered successfully.
double AskPrinterMs(int port, const std::vector<std::string>& names) {
  std::vector<const char*> values;
  for (const std::string& name : names) values.push_back(name.c_str());
  ipp_t* request = pelcor::test::NewPrinterRequest(port, "receipt", IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(values.size()),
                nullptr, values.data());
  const auto start = Clock::now();
  ipp_t* response = pelcor::test::SendRequest(port, request, "/ipp/print/receipt", 120s);
  const double ms = Milliseconds(Clock::now() - start);
  const bool answered = response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(response);
  return answered ? ms : -1;
}

void BM_LongRequestedLists(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("the server did not start");
    return;
  }
  const std::vector<std::string> oneAll{"all"};
  const std::vector<std::string> repeatedAll(3000, "all");
  std::vector<std::string> unknownNames{"printer-name"};
  for (int i = 0; i < 3000; ++i) unknownNames.push_back("x-no-such-attribute-" + std::to_string(i));
  double oneMs = 0;
  double repeatedMs = 0;
  double unknownMs = 0;
  for (auto _ : state) {
    const double one = AskPrinterMs(f.server.Port(), oneAll);
    const double repeated = AskPrinterMs(f.server.Port(), repeatedAll);
    const double unknown = AskPrinterMs(f.server.Port(), unknownNames);
    if (one < 0 || repeated < 0 || unknown < 0) {
      state.SkipWithError("a request was not answered");
      return;
    }
    oneMs += one;
    repeatedMs += repeated;
    unknownMs += unknown;
    state.SetIterationTime((one + repeated + unknown) / 1000.0);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["one_all_ms"] = oneMs / n;
  state.counters["all_x3000_ms"] = repeatedMs / n;
  state.counters["unknown_x3000_ms"] = unknownMs / n;
  state.counters["all_x3000_over_one"] = repeatedMs / oneMs;
  state.counters["unknown_x3000_over_one"] = unknownMs / oneMs;
}
BENCHMARK(BM_LongRequestedLists)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// ---- A PDF receipt through a CUPS queue -----------------------------------

struct CupsFixture {
  pelcor::test::AppServer app;
  pelcor::test::CupsServer cups;
  fs::path pdf = cups.Folder() / "receipt.pdf";
  fs::path picture = cups.Folder() / "receipt.png";
  fs::path capture = app.Folder() / "cups.bin";
  fs::path libraryOut = app.Folder() / "library-pdf.bin";
  std::string problem;

  CupsFixture() {
    std::vector<std::string> lines = {"CORNER CAFE", "Table 4", ""};
    for (int i = 1; i <= 12; ++i) lines.push_back("Item " + std::to_string(i) + "          " + std::to_string(i) + ".50");
    lines.insert(lines.end(), {"", "TOTAL            84.00", "Thank you"});
    if (!app.Running() || !cups.Running()) problem = "a server did not start";
    else if (!pelcor::test::WriteTextPdf(pdf, 72, 120, lines, 12)) problem = "cannot write the PDF";
    else if (!app.AddPrinter("receipt", "pelcor_80mm", "pelcor-file:" + capture.string()).empty()) problem = "add failed";
    else if (cups.Client("lpadmin", {"-p", "Receipt", "-E", "-v", app.PrinterUri("receipt"), "-m", "everywhere"}).exitCode != 0)
      problem = "lpadmin failed";
    else if (!pelcor::test::WaitForSettledFile(cups.PpdOf("Receipt"), 20s)) problem = "no PPD";
    else if (pelcor::test::RunProcess({"/usr/bin/pdftoppm", "-r", "203", "-gray", "-png", "-singlefile", pdf.string(),
                                       (cups.Folder() / "receipt").string()}, 30s).exitCode != 0)
      problem = "pdftoppm failed";
  }

  // lp to the last byte: true when the job's bytes reached `size` (or, with
  // size 0, when CUPS says the job ended and the file settled).
  bool PrintThroughCups(std::uintmax_t size) {
    const pelcor::test::ProcessResult lp = cups.Client("lp", {"-d", "Receipt", pdf.string()});
    const int jobId = pelcor::test::JobIdFromLp(lp.output);
    if (jobId == 0) return false;
    if (size > 0) return WaitForSize(capture, size);
    return cups.WaitForJobEnd(jobId, 60s) == "completed" && pelcor::test::WaitForSettledFile(capture, 5s);
  }
};

void BM_PdfThroughCupsAgainstLibrary(benchmark::State& state) {
  CupsFixture f;
  if (!f.problem.empty()) {
    state.SkipWithError(f.problem.c_str());
    return;
  }
  if (!f.PrintThroughCups(0)) {
    state.SkipWithError("the first PDF job failed");
    return;
  }
  std::this_thread::sleep_for(500ms);
  const std::uintmax_t complete = SizeOf(f.capture);
  double libraryMs = 0;
  double cupsMs = 0;
  for (auto _ : state) {
    const LibraryPrint library = PrintWithLibrary(f.libraryOut, f.picture, {"--fit"});
    libraryMs += Milliseconds(library.took);
    if (library.result.exitCode != 0) {
      state.SkipWithError("pelcor print failed");
      return;
    }
    fs::remove(f.capture);  // as above: the last job's size cannot pass for this one's
    const auto start = Clock::now();
    if (!f.PrintThroughCups(complete)) {
      state.SkipWithError("a PDF job did not complete");
      return;
    }
    const double ms = Milliseconds(Clock::now() - start);
    cupsMs += ms;
    state.SetIterationTime(ms / 1000.0);
    std::this_thread::sleep_for(300ms);  // the job closes its capture before the next empties it
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["library_ms"] = libraryMs / n;
  state.counters["cups_ms"] = cupsMs / n;
  state.counters["cups_over_library"] = cupsMs / libraryMs;
  state.counters["cups_bytes"] = static_cast<double>(complete);
  state.counters["library_bytes"] = static_cast<double>(SizeOf(f.libraryOut));
}
BENCHMARK(BM_PdfThroughCupsAgainstLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Raw port against the device written straight ----------------------

// The emulator on a TCP port of 127.0.0.1, printing at once, that keeps
// the moment each page (each cut) came out.
class TimedPrinter {
 public:
  explicit TimedPrinter(const fs::path& pages) : printer_(pelcor::test::PrinterConfig(pages, 0)) {
    // No page comes before the first job, so the callback is in place in time.
    printer_.Printer().OnPageWritten([this](const fs::path&) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pageTimes_.push_back(Clock::now());
      }
      pageOut_.notify_all();
    });
  }
  std::string DeviceUri() const { return printer_.DeviceUri(); }
  std::string Address() const { return printer_.LineOf().Address(); }
  int Port() const { return std::stoi(Address().substr(Address().rfind(':') + 1)); }
  int Pages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(pageTimes_.size());
  }
  std::vector<Clock::time_point> PageTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pageTimes_;
  }
  // False when page number `count` did not come out within 10 s.
  bool WaitForPages(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return pageOut_.wait_for(lock, 10s, [&] { return static_cast<int>(pageTimes_.size()) >= count; });
  }

 private:
  pelcor::test::EmulatedPrinter printer_;
  mutable std::mutex mutex_;
  std::condition_variable pageOut_;
  std::vector<Clock::time_point> pageTimes_;
};

std::string TextReceipt(int lines) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(pelcor::escpos::kEsc), byte(pelcor::escpos::esc::kInitialize)};
  for (int i = 1; i <= lines; ++i) bytes += "Item " + std::to_string(i) + " ........................ 1.00\n";
  bytes += {byte(pelcor::escpos::kGs), byte(pelcor::escpos::gs::kCut), byte(pelcor::escpos::gs::kCutPartialAfterFeed),
            byte(0)};
  return bytes;
}

// Connects, sends the bytes and closes, as a terminal does: how long until
// the page is out; negative when it did not come.
double SendAndTime(int port, const std::string& bytes, TimedPrinter& printer) {
  const int before = printer.Pages();
  const auto start = Clock::now();
  const int fd = pelcor::test::ConnectToLoopback(port, 10s);
  if (fd < 0) return -1;
  const bool sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!sent || !printer.WaitForPages(before + 1)) return -1;
  return Milliseconds(Clock::now() - start);
}

void BM_RawPortAgainstDirect(benchmark::State& state) {
  pelcor::test::AppServer server;
  TimedPrinter behindServer(server.Folder() / "server-pages");
  TimedPrinter direct(server.Folder() / "direct-pages");
  const int rawPort = pelcor::test::FreeLoopbackPort();
  const bool ready =
      server.Running() && server.AddPrinter("till", "pelcor_80mm", "pelcor-socket://" + behindServer.Address()).empty() &&
      server.Command({"modify", "-d", "till", "-o", "raw-port=" + std::to_string(rawPort)}).exitCode == 0;
  const std::string receipt = TextReceipt(40);
  // The first job also waits for the port to listen and opens the link.
  double warmUp = -1;
  for (int attempt = 0; ready && warmUp < 0 && attempt < 50; ++attempt) {
    warmUp = SendAndTime(rawPort, receipt, behindServer);
    if (warmUp < 0) std::this_thread::sleep_for(100ms);
  }
  if (warmUp < 0) {
    state.SkipWithError("the raw port did not print");
    return;
  }
  double directMs = 0;
  double rawMs = 0;
  for (auto _ : state) {
    const double straight = SendAndTime(direct.Port(), receipt, direct);
    // The previous job completes (its answer read) before the next one.
    std::this_thread::sleep_for(100ms);
    const double raw = SendAndTime(rawPort, receipt, behindServer);
    if (straight < 0 || raw < 0) {
      state.SkipWithError("a receipt did not print");
      return;
    }
    directMs += straight;
    rawMs += raw;
    state.SetIterationTime(raw / 1000.0);
    std::this_thread::sleep_for(100ms);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = directMs / n;
  state.counters["raw_port_ms"] = rawMs / n;
  state.counters["raw_over_direct"] = rawMs / directMs;
  state.counters["receipt_bytes"] = static_cast<double>(receipt.size());
}
BENCHMARK(BM_RawPortAgainstDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Sixteen printers at once ----------------------------------------------
//
// One server, sixteen printers, each the virtual printer's emulator on its
// own TCP port of 127.0.0.1 (printing the moment the bytes arrive, so the
// server sets the pace), fifty 10-line receipts sent to each at once (one
// sender thread a printer, a job after the other as fast as the server
// takes them): jobs per second from the first request to the last page,
// and the slowest job from its request to its page. Then 5,000 more jobs
// the same way, twice, with the server's memory (VmRSS, VmHWM from
// /proc/PID/status) read before, right after and once PAPPL cleaned its job
// history (a minute after a job ends), how many ended jobs it keeps, and its
// threads and open descriptors while idle and at the end: nothing here is
// asserted.
namespace {

namespace many {

constexpr int kPrinters = 16;
constexpr int kTimedJobsEach = 50;
constexpr int kMemoryJobs = 5000;

std::string Receipt(int printer, int number) {
  const auto byte = [](int value) { return static_cast<char>(value); };
  std::string bytes{byte(pelcor::escpos::kEsc), byte(pelcor::escpos::esc::kInitialize)};
  bytes += "Printer " + std::to_string(printer) + " receipt " + std::to_string(number) + "\n";
  for (int i = 1; i < 10; ++i) bytes += "Line " + std::to_string(i) + " ====================\n";
  bytes += {byte(pelcor::escpos::kGs), byte(pelcor::escpos::gs::kCut), byte(pelcor::escpos::gs::kCutPartialAfterFeed), byte(0)};
  return bytes;
}


// Memory in kB, as /proc/PID/status gives it, the process's threads and
// its open descriptors.
struct Memory {
  long rssKb = -1;
  long hwmKb = -1;
  long threads = -1;
  long fds = -1;
};

Memory MemoryOf(int pid) {
  Memory memory;
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::ifstream status(proc / "status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.rssKb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) memory.hwmKb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) memory.threads = std::stol(line.substr(8));
  }
  std::error_code error;
  memory.fds = static_cast<long>(std::distance(fs::directory_iterator(proc / "fd", error), fs::directory_iterator()));
  return memory;
}

// A minute for PAPPL's cleaning of the job history, and a little more.
constexpr auto kHistoryCleaned = 65s;

// How many ended jobs the server keeps for the printer.
int CompletedJobsKept(int port, const std::string& printer) {
  ipp_t* request = pelcor::test::NewPrinterRequest(port, printer, IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
  ipp_t* response = pelcor::test::SendRequest(port, request, "/ipp/print/" + printer, 30s);
  int count = 0;
  for (ipp_attribute_t* attr = ippFirstAttribute(response); attr != nullptr; attr = ippNextAttribute(response)) {
    if (ippGetName(attr) != nullptr && std::string(ippGetName(attr)) == "job-id") ++count;
  }
  ippDelete(response);
  return count;
}

struct Round {
  bool ok = false;
  int jobs = 0;
  double seconds = 0;      // first request to last page
  double slowestMs = 0;    // one job, request to page
};

// Sends `each` receipts to every printer at once and waits for every page.
Round SendToAll(pelcor::test::AppServer& server, std::vector<std::unique_ptr<TimedPrinter>>& printers, int each,
                const std::string& tag) {
  Round round;
  std::vector<std::size_t> before;
  for (auto& printer : printers) before.push_back(printer->PageTimes().size());
  std::vector<std::vector<Clock::time_point>> sent(printers.size());
  std::vector<int> refused(printers.size(), 0);
  std::vector<fs::path> files;
  for (int p = 0; p < kPrinters; ++p) {
    files.push_back(server.Folder() / ("many-" + std::to_string(p) + ".bin"));
    std::ofstream(files.back(), std::ios::binary) << Receipt(p, 0);
  }
  const auto start = Clock::now();
  std::vector<std::thread> senders;
  for (int p = 0; p < kPrinters; ++p) {
    senders.emplace_back([&, p] {
      for (int n = 0; n < each; ++n) {
        sent[p].push_back(Clock::now());
        const std::string name = tag + "-" + std::to_string(p) + "-" + std::to_string(n);
        if (pelcor::test::SubmitJob(server.Port(), "till" + std::to_string(p), files[p], "application/vnd.escpos", name) <= 0) {
          ++refused[p];
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  const auto deadline = Clock::now() + 300s;
  Clock::time_point last = start;
  for (int p = 0; p < kPrinters; ++p) {
    std::vector<Clock::time_point> pages = printers[p]->PageTimes();
    while (pages.size() < before[p] + each && Clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      pages = printers[p]->PageTimes();
    }
    if (refused[p] > 0 || pages.size() < before[p] + each) {
      std::fprintf(stderr, "till%d: %d refused, %zu of %d pages\n", p, refused[p], pages.size() - before[p], each);
      return round;
    }
    // A printer's jobs print in the order they were sent: the n-th page is
    // the n-th job's.
    for (int n = 0; n < each; ++n) {
      const double ms = Milliseconds(pages[before[p] + n] - sent[p][n]);
      round.slowestMs = std::max(round.slowestMs, ms);
    }
    last = std::max(last, pages[before[p] + each - 1]);
  }
  round.ok = true;
  round.jobs = each * kPrinters;
  round.seconds = Milliseconds(last - start) / 1000.0;
  return round;
}

}  // namespace many

void BM_SixteenPrinters(benchmark::State& state) {
  using namespace many;
  pelcor::test::AppServer server;
  std::vector<std::unique_ptr<TimedPrinter>> printers;
  for (int p = 0; p < kPrinters; ++p) {
    printers.push_back(std::make_unique<TimedPrinter>(server.Folder() / ("pages-" + std::to_string(p))));
    if (!server.Running() ||
        !server.AddPrinter("till" + std::to_string(p), "pelcor_80mm", printers.back()->DeviceUri()).empty()) {
      state.SkipWithError("the server did not start or took no printer");
      return;
    }
  }
  // Every link connected once, each printer found to answer GS r.
  if (!SendToAll(server, printers, 1, "warm").ok) {
    ShowLogTail(server);
    state.SkipWithError("a first job failed");
    return;
  }
  // Idle, every printer's link open and watched.
  std::this_thread::sleep_for(1s);
  const Memory idle = MemoryOf(server.Pid());
  Round timed;
  for (auto _ : state) {
    timed = SendToAll(server, printers, kTimedJobsEach, "timed");
    if (!timed.ok) {
      ShowLogTail(server);
      state.SkipWithError("a job did not print");
      return;
    }
    state.SetIterationTime(timed.seconds);
  }
  // PAPPL cleans its history of ended jobs (to a hundred a printer) a
  // minute after a job ends: the memory is read once that is done, after
  // the timed jobs and after each of two runs of 5,000 more.
  const int each = (kMemoryJobs + kPrinters - 1) / kPrinters;
  std::this_thread::sleep_for(kHistoryCleaned);
  const Memory before = MemoryOf(server.Pid());
  const int keptBefore = CompletedJobsKept(server.Port(), "till0");
  const Round memoryRound = SendToAll(server, printers, each, "memory");
  const Memory right = MemoryOf(server.Pid());
  std::this_thread::sleep_for(kHistoryCleaned);
  const Memory after = MemoryOf(server.Pid());
  const int keptAfter = CompletedJobsKept(server.Port(), "till0");
  const Round second = memoryRound.ok ? SendToAll(server, printers, each, "again") : Round{};
  std::this_thread::sleep_for(kHistoryCleaned);
  const Memory again = MemoryOf(server.Pid());
  if (!memoryRound.ok || !second.ok) {
    ShowLogTail(server);
    state.SkipWithError("a job of the 5,000 did not print");
    return;
  }
  state.counters["jobs"] = timed.jobs;
  state.counters["jobs_per_s"] = timed.jobs / timed.seconds;
  state.counters["slowest_job_ms"] = timed.slowestMs;
  state.counters["jobs_per_s_5000"] = memoryRound.jobs / memoryRound.seconds;
  state.counters["slowest_job_ms_5000"] = memoryRound.slowestMs;
  state.counters["rss_before_kB"] = static_cast<double>(before.rssKb);
  state.counters["rss_right_after_kB"] = static_cast<double>(right.rssKb);
  state.counters["rss_after_kB"] = static_cast<double>(after.rssKb);
  state.counters["rss_after_over_before"] = static_cast<double>(after.rssKb) / static_cast<double>(before.rssKb);
  state.counters["rss_after_second_kB"] = static_cast<double>(again.rssKb);
  state.counters["rss_second_over_first"] = static_cast<double>(again.rssKb) / static_cast<double>(after.rssKb);
  state.counters["hwm_before_kB"] = static_cast<double>(before.hwmKb);
  state.counters["hwm_after_kB"] = static_cast<double>(after.hwmKb);
  state.counters["hwm_after_second_kB"] = static_cast<double>(again.hwmKb);
  state.counters["kept_jobs_before"] = keptBefore;
  state.counters["kept_jobs_after"] = keptAfter;
  state.counters["threads_idle"] = static_cast<double>(idle.threads);
  state.counters["fds_idle"] = static_cast<double>(idle.fds);
  state.counters["threads_after"] = static_cast<double>(again.threads);
  state.counters["fds_after"] = static_cast<double>(again.fds);
  std::error_code error;
  state.counters["spool_files_after"] = static_cast<double>(
      std::distance(fs::directory_iterator(server.SpoolFolder(), error), fs::directory_iterator()));
  state.counters["server_running"] = server.Running() ? 1 : 0;
}
BENCHMARK(BM_SixteenPrinters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
