// A printer's raw ESC/POS port, as POS terminals use it: TCP connections to
// 127.0.0.1, many at once, each connection's bytes one job, real-time status
// requests answered on the connection. The printer is the virtual printer's
// emulator on a TCP port of 127.0.0.1; its pages are compared, dot for dot,
// with the pages the same receipts print as on an emulator of their own.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"
#include "emulated_printer.h"
#include "reference_page.h"
#include "escpos_bytes.h"
#include "picture_dots.h"
#include "pos_terminal.h"
#include "virtual_printer/emulator.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The command constants need an explicit cast, since a braced list of char does not accept a
// narrowing conversion.
char Byte(int value) { return static_cast<char>(value); }

std::string Receipt(const std::string& title, int lines) {
  std::string bytes{Byte(escpos::kEsc), Byte(escpos::esc::kInitialize)};
  bytes += title + "\n";
  for (int i = 1; i <= lines; ++i) bytes += "Line " + std::to_string(i) + " of " + title + "\n";
  // The last byte is the cut command's feed argument, zero. Appending a list of chars keeps it,
  // where a C string would end at it.
  bytes += {Byte(escpos::kGs), Byte(escpos::gs::kCut), Byte(escpos::gs::kCutPartialAfterFeed), Byte(0)};
  return bytes;
}

// DLE EOT n, the real-time status request. The tests use n = 1, 2 and 4.
std::string TransmitStatus(int n) { return {Byte(escpos::kDle), Byte(escpos::dle::kTransmitStatus), Byte(n)}; }
// GS r n: n = 1 asks for the paper sensor and n = 2 for the drawer pin.
std::string PaperSensor(int n) { return {Byte(escpos::kGs), Byte(escpos::gs::kPaperSensorStatus), Byte(n)}; }



// A page's dots as one string, to look receipts up by.
std::string DotsKey(const ExpectedDots& dots) {
  // The width in front and the slash after each row keep pages of different shape apart even when
  // their dots run together to the same digits. Two rows of two dots might give "2:01/10/", and
  // one row of four "4:0110/".
  std::string key = std::to_string(dots.width) + ":";
  for (const auto& row : dots.rows) {
    for (Dot dot : row) key += static_cast<char>('0' + static_cast<int>(dot));
    key += '/';
  }
  return key;
}

// GS r 2 requests that reached the printer: the library never sends one,
// so any there came from a terminal's bytes.
std::size_t DrawerRequestsAtPrinter(const vprinter::Emulator& printer) {
  // Held in a local so that begin and end below belong to the same vector.
  const std::vector<vprinter::PrinterEvent> events = printer.Events();
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const vprinter::PrinterEvent& e) {
    return e.kind == vprinter::PrinterEvent::Kind::kPaperStatusRequest && e.value == 2;
  }));
}

// One connection of a terminal to the raw port.
class RawPortTest : public ::testing::Test {
 protected:
  // The options go to the server at its start, which is how the derived fixtures set a timeout or
  // a size limit.
  explicit RawPortTest(const std::vector<std::string>& options = {}) : server_(options) {}
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a server
  // that did not start.
  void SetUp() override { ASSERT_TRUE(server_.Running()) << server_.Log(); }

  // Sets the printer's raw port; the output of the command.
  std::string SetRawPort(int port) {
    // An empty result means the command accepted the setting, not that the port is open: the test
    // with a taken port gets an empty result too. Callers have to look for the listener or the log
    // line themselves.
    const ProcessResult result =
        server_.Command({"modify", "-d", kPrinter, "-o", "raw-port=" + std::to_string(port)});
    return result.exitCode == 0 ? "" : result.output;
  }

  // A printer on the emulator with its raw port listening: the port.
  int AddPrinterWithRawPort(EmulatedPrinter& printer) {
    // The printer must exist before its port can be set, as the modify command names it. The
    // checks are non-fatal because ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
    const int port = FreeLoopbackPort();
    const std::string opened = OpenRawPort(server_, kPrinter, port);
    EXPECT_EQ(opened, "") << server_.Log();
    return port;
  }

  // Counts log lines about raw jobs. Tests compare it with the receipts sent, which shows jobs
  // that were split, merged or added.
  std::size_t RawJobsLogged() const { return CountOf(server_.Log(), "] Raw job of "); }

  // Asks the server over IPP for the printer's current state reasons. Callers that wait for a
  // reason call it repeatedly.
  bool HasReason(const std::string& word) {
    ipp_t* request = NewPrinterRequest(server_.Port(), kPrinter, IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-reasons");
    ipp_t* response = SendRequest(server_.Port(), request, "/ipp/print/" + std::string(kPrinter), 5s);
    bool found = false;
    if (ipp_attribute_t* attr = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
      // Matches the start of the keyword, because IPP lets a reason carry a severity suffix:
      // "media-empty" also finds "media-empty-error".
      for (int i = 0; i < ippGetCount(attr); ++i) found |= std::string(ippGetString(attr, i, nullptr)).rfind(word, 0) == 0;
    }
    ippDelete(response);
    return found;
  }

  static constexpr const char* kPrinter = "till";
  // GoogleTest builds a new fixture for each test, so each has its own server and the fixed
  // printer name does not clash.
  AppServer server_;
};

// Sends 160 receipts from eight threads, then recognises each printed page by its dots. That
// proves three things at once: no page mixes two terminals' bytes, none is lost or printed twice,
// and each terminal's receipts come out in the order it sent them.
TEST_F(RawPortTest, EightTerminalsAtOnceEachReceiptWholeAndEachTerminalsInOrder) {
  constexpr int kTerminals = 8;
  constexpr int kReceipts = 20;
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  const int port = AddPrinterWithRawPort(printer);

  const auto title = [](int terminal, int number) {
    return "Terminal " + std::to_string(terminal) + " receipt " + std::to_string(number);
  };
  std::vector<std::thread> terminals;
  // Sized before the threads start, and each thread writes its own element, so no lock is needed.
  // The counts are read after the joins.
  std::vector<int> acknowledged(kTerminals, 0);
  for (int t = 0; t < kTerminals; ++t) {
    // The terminal number is captured by value because the loop changes it. What is captured by
    // reference outlives the threads, which are joined below.
    terminals.emplace_back([&, t] {
      for (int n = 1; n <= kReceipts; ++n) {
        // A new connection for each receipt makes each one a job of its own.
        PosTerminal terminal(port);
        // Sent in two pieces, requests between them, as a till that checks
        // the printer and its drawer before the total.
        const std::string receipt = Receipt(title(t, n), 3);
        const std::size_t half = receipt.size() / 2;
        if (!terminal.Send(receipt.substr(0, half)) || !terminal.Ask(TransmitStatus(1)) ||
            !terminal.Ask(PaperSensor(2)) ||
            !terminal.Send(receipt.substr(half)) || !terminal.Finish()) {
          // A failed step ends this terminal's thread and leaves its count below 20, which the
          // check after the joins reports.
          return;
        }
        ++acknowledged[static_cast<std::size_t>(t)];
      }
    });
  }
  // All threads are joined before the first fatal check: returning early with a joinable thread
  // would terminate the test program.
  for (std::thread& t : terminals) t.join();
  for (int t = 0; t < kTerminals; ++t) ASSERT_EQ(acknowledged[static_cast<std::size_t>(t)], kReceipts) << t;

  // The pages each receipt prints as, to tell which one each page is.
  std::map<std::string, std::pair<int, int>> receiptOfPage;
  for (int t = 0; t < kTerminals; ++t) {
    for (int n = 1; n <= kReceipts; ++n) {
      // The same bytes printed on an emulator of their own give the dots to look for, so the test
      // needs no knowledge of fonts or layout.
      const auto reference = ReferencePage(server_.Folder() / "reference", Receipt(title(t, n), 3));
      ASSERT_TRUE(reference);
      receiptOfPage[DotsKey(*reference)] = {t, n};
    }
  }
  // Two receipts with equal dots would share one key and shrink the map. A full 160 entries means
  // that a page identifies its receipt.
  ASSERT_EQ(receiptOfPage.size(), static_cast<std::size_t>(kTerminals * kReceipts));

  ASSERT_TRUE(printer.WaitForPages(kTerminals * kReceipts, 25s)) << printer.PagesWritten().size() << " pages";
  const std::vector<fs::path> pages = printer.PagesWritten();
  // The wait above is for reaching 160 pages; this also catches extra ones.
  EXPECT_EQ(pages.size(), static_cast<std::size_t>(kTerminals * kReceipts));
  std::vector<int> lastOf(kTerminals, 0);
  std::size_t whole = 0;
  for (const fs::path& page : pages) {
    const auto dots = ExpectedDotsOf(page);
    ASSERT_TRUE(dots) << page;
    const auto found = receiptOfPage.find(DotsKey(*dots));
    if (found == receiptOfPage.end()) {
      ADD_FAILURE() << page << " is none of the receipts sent whole";
      // An unknown page belongs to no terminal, so there is no order to check for it.
      continue;
    }
    ++whole;
    const auto [terminal, number] = found->second;
    // lastOf starts at 0, so a terminal's first page must be receipt 1 and each later one the next
    // number. A gap, a repeat or a swap fails here. Storing the number found keeps one gap from
    // failing the rest: after 3, a 5 fails but the 6 after it passes.
    EXPECT_EQ(number, lastOf[static_cast<std::size_t>(terminal)] + 1) << "terminal " << terminal << ", " << page;
    lastOf[static_cast<std::size_t>(terminal)] = number;
  }
  EXPECT_EQ(whole, static_cast<std::size_t>(kTerminals * kReceipts));
  EXPECT_EQ(RawJobsLogged(), static_cast<std::size_t>(kTerminals * kReceipts));
  EXPECT_EQ(DrawerRequestsAtPrinter(printer.Printer()), 0u) << "a terminal's request went to the printer";
}

TEST_F(RawPortTest, StatusIsAnsweredAtOnceWhileAnotherTerminalsJobPrintsAndItsBytesStayWhole) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 100));
  const int port = AddPrinterWithRawPort(printer);
  const std::string receipt = Receipt("A long receipt", 50);
  // Made before the receipt is sent, so that printing the reference takes no time from the window
  // in which the job is still running.
  const auto reference = ReferencePage(server_.Folder() / "reference", receipt);
  ASSERT_TRUE(reference);

  PosTerminal first(port);
  ASSERT_TRUE(first.Send(receipt));
  ASSERT_TRUE(first.Finish());
  // The printer is part-way through it.
  const auto deadline = Clock::now() + 15s;
  while (printer.Printer().State().printedMm < 20 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(printer.Printer().State().printedMm, 20) << server_.Log();
  // Paper must still be waiting to print. Had the job already finished, quick answers below would
  // say nothing about a busy printer.
  ASSERT_GT(printer.Printer().State().waitingMm, 0);

  PosTerminal second(port);
  ASSERT_TRUE(second.Connected());
  for (int round = 0; round < 5; ++round) {
    const auto asked = Clock::now();
    const std::optional<std::uint8_t> answer = second.Ask(TransmitStatus(4));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    // Fatal, since the answer is dereferenced below.
    ASSERT_TRUE(answer) << "round " << round;
    EXPECT_LT(took, 100ms) << "round " << round;
    EXPECT_EQ(*answer, 0x12) << "paper present: only the fixed bits";  // bits 1 and 4
    // Comparing with an optional makes a missing answer fail too, instead of passing for a zero
    // byte.
    EXPECT_EQ(second.Ask(PaperSensor(2)), std::optional<std::uint8_t>(0x00)) << "drawer pin low";
    // The pauses spread the five rounds over at least 250 ms of the job, rather than asking at a
    // single moment.
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(second.Finish());

  ASSERT_TRUE(printer.WaitForPages(1, 20s)) << server_.Log();
  // A page that should not exist cannot be waited for, so this gives a stray one time to appear
  // before the count is taken.
  std::this_thread::sleep_for(300ms);
  const std::vector<fs::path> pages = printer.PagesWritten();
  ASSERT_EQ(pages.size(), 1u) << "the requests made no job of their own";
  const auto dots = ExpectedDotsOf(pages.front());
  ASSERT_TRUE(dots);
  // Equal dots show that none of the second terminal's requests slipped into the first one's
  // receipt.
  EXPECT_EQ(dots->rows, reference->rows);
  EXPECT_EQ(RawJobsLogged(), 1u) << server_.Log();
  EXPECT_EQ(DrawerRequestsAtPrinter(printer.Printer()), 0u) << "a terminal's request went to the printer";
}

TEST_F(RawPortTest, OutOfPaperTheTerminalSeesPaperEndAndItsJobPrintsWhenPaperIsBack) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  const int port = AddPrinterWithRawPort(printer);
  printer.Printer().PaperOut();
  // The printer's link is watched once the status poll opened it.
  const auto deadline = Clock::now() + 15s;
  while (!HasReason("media-empty") && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  // Asked once more, so a loop that ran into its deadline fails here with the log.
  ASSERT_TRUE(HasReason("media-empty")) << server_.Log();

  PosTerminal terminal(port);
  const std::optional<std::uint8_t> roll = terminal.Ask(TransmitStatus(4));
  ASSERT_TRUE(roll);
  // The mask picks bits 5 and 6 and ignores the fixed ones: 0x72 & 0x60 is 0x60. Both bits must be
  // set, as comparing with the mask itself requires.
  EXPECT_EQ(*roll & 0x60, 0x60) << "DLE EOT 4: paper end sensor";
  const std::optional<std::uint8_t> stopped = terminal.Ask(TransmitStatus(2));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped & 0x20, 0x20) << "DLE EOT 2: stopped for want of paper";
  const std::optional<std::uint8_t> sensor = terminal.Ask(PaperSensor(1));
  ASSERT_TRUE(sensor);
  EXPECT_EQ(*sensor & 0x0C, 0x0C) << "GS r 1: paper end";

  const std::string receipt = Receipt("Printed after the paper came back", 5);
  ASSERT_TRUE(terminal.Send(receipt));
  // The terminal can hand over its whole job and close although there is no paper; the job has to
  // be kept until the roll is back.
  ASSERT_TRUE(terminal.Finish());
  // Allows a second for a page to come out wrongly, so that the empty list below means something.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(printer.PagesWritten().empty());
  printer.Printer().PaperIn();
  ASSERT_TRUE(printer.WaitForPages(1, 20s)) << server_.Log();
  const auto reference = ReferencePage(server_.Folder() / "reference", receipt);
  const auto dots = ExpectedDotsOf(printer.PagesWritten().back());
  ASSERT_TRUE(reference && dots);
  EXPECT_EQ(dots->rows, reference->rows);
}

class RawPortIdleTest : public RawPortTest {
 protected:
  // An idle timeout of 1, which the four 400 ms pauses in the test outlast together while none of
  // them does so alone.
  RawPortIdleTest() : RawPortTest({"raw-idle-timeout=1"}) {}
};

TEST_F(RawPortIdleTest, ATerminalThatGoesQuietEndsItsJobAndItsNextBytesAreTheNextJob) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  const int port = AddPrinterWithRawPort(printer);
  const std::string first = Receipt("Before the pause", 2);
  const std::string second = Receipt("After the pause", 2);

  PosTerminal terminal(port);
  ASSERT_TRUE(terminal.Send(first));
  // Status requests do not keep a job open.
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(400ms);
    // A request every 400 ms keeps the connection busy, yet 1.6 s pass without a byte of the
    // receipt. If requests restarted the idle time, the first page would still come, but with the
    // second receipt's bytes at risk of joining its job.
    ASSERT_TRUE(terminal.Ask(TransmitStatus(1)));
  }
  // The second receipt must wait for this page: sent earlier, it could become part of the first
  // job.
  ASSERT_TRUE(printer.WaitForPages(1, 10s)) << "the first job did not end while the terminal was quiet";
  ASSERT_TRUE(terminal.Send(second));
  ASSERT_TRUE(terminal.Finish());
  ASSERT_TRUE(printer.WaitForPages(2, 10s)) << server_.Log();

  const std::vector<fs::path> pages = printer.PagesWritten();
  // Fatal, because both pages are indexed below. The first page must be the first receipt, so the
  // order is checked as well as the dots.
  ASSERT_EQ(pages.size(), 2u);
  const auto one = ExpectedDotsOf(pages[0]), two = ExpectedDotsOf(pages[1]);
  const auto firstDots = ReferencePage(server_.Folder() / "reference", first);
  const auto secondDots = ReferencePage(server_.Folder() / "reference", second);
  ASSERT_TRUE(one && two && firstDots && secondDots);
  EXPECT_EQ(one->rows, firstDots->rows);
  EXPECT_EQ(two->rows, secondDots->rows);
  const std::string log = server_.Log();
  // Each ending is logged once: the pause ended the first job, and closing the connection ended
  // the second.
  EXPECT_EQ(CountOf(log, "(the terminal went quiet)"), 1u) << log;
  EXPECT_EQ(CountOf(log, "(the terminal closed the connection)"), 1u) << log;
}

class RawPortLimitTest : public RawPortTest {
 protected:
  // 1K is 1024 bytes, as the expected log message spells out.
  RawPortLimitTest() : RawPortTest({"max-job-size=1K"}) {}
};

TEST_F(RawPortLimitTest, AJobOverMaxJobSizeIsCutOffAndLeavesNothing) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  const int port = AddPrinterWithRawPort(printer);
  PosTerminal terminal(port);
  // The 200-character title appears 41 times, once by itself and once in each line, so the title
  // text alone is 8200 bytes.
  const std::string big = Receipt(std::string(200, 'x'), 40);  // well over 1 KiB
  terminal.Send(big);  // may fail part-way: the server cuts it off
  terminal.Finish();   // the connection ends either way
  const auto deadline = Clock::now() + 5s;
  // The terminal's side can be done before the server has logged the cut-off, so the log is
  // polled. A timeout shows in the check that follows.
  while (server_.Log().find("larger than max-job-size") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(server_.Log().find("larger than max-job-size (1024 bytes): connection closed, job dropped"),
            std::string::npos)
      << server_.Log();
  for (const auto& entry : fs::directory_iterator(server_.SpoolFolder())) {
    // rfind with position 0 returns 0 just when the name starts with "raw-", so this rejects a
    // partial job file and lets other spool files be.
    EXPECT_NE(entry.path().filename().string().rfind("raw-", 0), 0u) << entry.path() << " left in the spool";
  }
  // A job within the limit still prints.
  PosTerminal next(port);
  ASSERT_TRUE(next.Send(Receipt("Small", 2)));
  ASSERT_TRUE(next.Finish());
  ASSERT_TRUE(printer.WaitForPages(1, 10s)) << server_.Log();
  // One raw job for two connections: the dropped one was not logged as a job.
  EXPECT_EQ(RawJobsLogged(), 1u);
}

TEST_F(RawPortTest, APortThatIsTakenIsLoggedAndTheServerGoesOn) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  ASSERT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
  // Someone else's listener on the port.
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname then writes
  // the chosen number back into the same structure, in network byte order.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 4), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  // The setting is accepted although the port cannot be opened; the failure shows up later, in the
  // log and on the printer's page.
  ASSERT_EQ(SetRawPort(port), "");
  const auto deadline = Clock::now() + 5s;
  while (server_.Log().find("Raw ESC/POS port not open") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  const std::string log = server_.Log();
  EXPECT_NE(log.find("Raw ESC/POS port not open: port " + std::to_string(port) + " cannot be bound"),
            std::string::npos)
      << log;
  EXPECT_TRUE(server_.Running());
  // The failed port must not take the rest down: the printer still answers, and its web page
  // reports the problem.
  EXPECT_TRUE(PrinterAnswers(server_.Port(), kPrinter, 5000ms));
  const HttpReply overview = HttpGet(server_.Port(), "/" + std::string(kPrinter) + "/overview");
  EXPECT_EQ(overview.status, 200);
  EXPECT_NE(overview.body.find("Raw port not open"), std::string::npos) << overview.body;
  // Kept open until here, so the port stays taken through all the checks above.
  close(taken);

  // Another port works.
  const int other = FreeLoopbackPort();
  ASSERT_EQ(SetRawPort(other), "");
  const auto listening = Clock::now() + 5s;
  bool connected = false;
  while (!connected && Clock::now() < listening) {
    // Each try makes a new connection, because the listener may not be up when the setting
    // returns. An answered status request counts, not just a connection, so the raw port itself
    // must be serving.
    PosTerminal terminal(other);
    connected = terminal.Connected() && terminal.Ask(TransmitStatus(1)).has_value();
    if (!connected) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(connected) << server_.Log();
}

TEST_F(RawPortTest, DeletingThePrinterClosesItsPortWhileATerminalIsMidJob) {
  EmulatedPrinter printer(PrinterConfig(server_.Folder() / "pages", 0));
  const int port = AddPrinterWithRawPort(printer);
  PosTerminal terminal(port);
  ASSERT_TRUE(terminal.Send("Half a receipt"));
  // The request follows the half receipt on the same connection, so its answer shows that the
  // server has read that far. The delete therefore meets a job in progress.
  ASSERT_TRUE(terminal.Ask(TransmitStatus(1)));
  const ProcessResult deleted = server_.Command({"delete", "-d", kPrinter});
  EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_TRUE(terminal.Finish()) << "the server closed the terminal's connection";
  EXPECT_TRUE(server_.Running());
  EXPECT_LT(ConnectToLoopback(port, 1s), 0) << "the port still listens";
  // The half receipt was never ended by its terminal, so it must not become a job when the server
  // closes the connection.
  EXPECT_EQ(RawJobsLogged(), 0u) << "a job not ended was queued";
  // The name must be free again after the delete, with nothing of the old printer in the way.
  EXPECT_EQ(server_.AddPrinter(kPrinter, "pelcor_80mm", printer.DeviceUri()), "");
}

// A server killed while a terminal was still sending leaves that job's
// partial file in the spool; it was never acknowledged, and the next start
// removes it (while a journal document of the same kind stays).
TEST(RawPortRestartTest, APartialJobLeftByAKilledServerIsRemovedAtTheNextStart) {
  AppServer first;
  ASSERT_TRUE(first.Running()) << first.Log();
  // Killed before the files are planted, so the first server cannot touch them and any removal is
  // the second one's doing.
  first.Kill();
  // Follows the "raw-" naming that the size-limit test looks for in the spool. The second file has
  // no such prefix, and so must survive.
  const fs::path partial = first.SpoolFolder() / "raw-4242-0-Ab12Cd";
  const fs::path unrelated = first.SpoolFolder() / "kept-by-someone.prn";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next server starts.
  std::ofstream(partial, std::ios::binary) << "half a receipt";
  std::ofstream(unrelated, std::ios::binary) << "not ours to remove";

  AppServer again(AppServer::SameFolder{first.Folder()});
  ASSERT_TRUE(again.Running()) << again.Log();
  // The removal is polled for, since the server may count as running before it has cleared its
  // spool.
  const auto deadline = Clock::now() + 5s;
  while (fs::exists(partial) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(fs::exists(partial)) << again.Log();
  // Checked after the wait for the partial file, so the clean-up has had its chance to remove this
  // one too.
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_NE(again.Log().find("Removed raw-4242-0-Ab12Cd"), std::string::npos) << again.Log();
}

TEST(RawSocketTest, PapplsOwnRawListenerIsRefusedPointingAtTheRawPorts) {
  const fs::path folder = MakeTempFolder("pelcor-raw-socket");
  // Runs the real program with its own spool and state files in a temporary folder. It is expected
  // to stop by itself instead of serving.
  const ProcessResult result = RunProcess(
      {PELCOR_PRINTER_APP, "server", "-o", "server-port=0", "-o", "listen-hostname=127.0.0.1", "-o", "raw-socket=on",
       "-o", "spool-directory=" + (folder / "spool").string(), "-o", "state-file=" + (folder / "state").string()},
      10000ms);
  fs::remove_all(folder);
  EXPECT_NE(result.exitCode, 0);
  // Separates a refusal from a server that kept running until the 10 s limit, which could also end
  // with a non-zero code.
  EXPECT_FALSE(result.TimedOut());
  EXPECT_NE(result.output.find("raw-socket is not supported"), std::string::npos) << result.output;
  // The message has to name the option to use instead, not just turn the old one down.
  EXPECT_NE(result.output.find("-o raw-port=9100"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace pelcor::test
