/*
 * Reads text commands, one per line, from a Unix socket, an input stream or both, carries them out
 * on an Emulator and answers each with one line. A single thread runs Serve, which polls the
 * descriptors; ReadClient fetches bytes, TakeLines cuts them into lines, and EmulatorControl::Run
 * parses and executes each line. Commands from different clients therefore run one after another.
 * The destructor stops the thread through a pipe and joins it before closing the descriptors.
 */
#include "control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "emulator.h"

namespace vprinter {

namespace {

// A command line is short; a longer one is refused whole.
constexpr std::size_t kMaxLine = 1024;

// The words are views into the line, so the line's storage must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // For the last word find_first_of returns npos, which min turns into the line's length.
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

std::optional<double> ParseMillimetres(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12mm". from_chars also accepts "inf" and "nan",
  // and nan would pass both range comparisons, hence isfinite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0 ||
      value > kMaxControlMillimetres) {
    return std::nullopt;
  }
  return value;
}

// Takes whole numbers only: for "1.5" the parse stops at the point and the end check refuses it.
std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxPowerOff.count()) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

// A word of two: which of `yes` or `no` it is.
std::optional<bool> ParseChoice(std::string_view text, std::string_view yes, std::string_view no) {
  if (text == yes) return true;
  if (text == no) return false;
  return std::nullopt;
}

struct Simple {
  std::string_view name;
  ControlCommand::Kind kind;
};
// These commands stand alone on their line; ParseControlCommand looks here first and leaves every
// other name to ParseWithValue.
constexpr Simple kSimpleCommands[] = {
    {"paper-out", ControlCommand::Kind::kPaperOut},   {"paper-in", ControlCommand::Kind::kPaperIn},
    {"cover-open", ControlCommand::Kind::kCoverOpen}, {"cover-close", ControlCommand::Kind::kCoverClose},
    {"offline", ControlCommand::Kind::kOffline},      {"online", ControlCommand::Kind::kOnline},
    {"state", ControlCommand::Kind::kState},
};

// Refuse leaves the command empty and Accept leaves the error empty, so callers tell the two apart
// by testing the command.
ParsedControl Refuse(std::string why) { return {std::nullopt, std::move(why)}; }

ParsedControl Accept(ControlCommand command) { return {command, {}}; }

ParsedControl ParseWithValue(std::string_view name, const std::vector<std::string_view>& words) {
  const std::string named(name);
  ControlCommand command;
  if (name == "paper-out-after") {
    // The count includes the command's own name, so 2 means exactly one value; a missing or an
    // extra value gets the same refusal as a bad one.
    const auto mm = words.size() == 2 ? ParseMillimetres(words[1]) : std::nullopt;
    if (!mm) return Refuse("paper-out-after takes millimetres, 0 to 1000000");
    command.kind = ControlCommand::Kind::kPaperOutAfter;
    command.millimetres = *mm;
    return Accept(command);
  }
  if (name == "hang") {
    const auto on = words.size() == 2 ? ParseChoice(words[1], "on", "off") : std::nullopt;
    if (!on) return Refuse("hang takes on or off");
    command.kind = ControlCommand::Kind::kHang;
    command.on = *on;
    return Accept(command);
  }
  if (name == "paper-near-end" || name == "drawer") {
    const bool nearEnd = name == "paper-near-end";
    const auto on = words.size() == 2 ? (nearEnd ? ParseChoice(words[1], "on", "off")
                                                 : ParseChoice(words[1], "open", "closed"))
                                      : std::nullopt;
    if (!on) return Refuse(nearEnd ? "paper-near-end takes on or off" : "drawer takes open or closed");
    command.kind = nearEnd ? ControlCommand::Kind::kPaperNearEnd : ControlCommand::Kind::kDrawer;
    command.on = *on;
    return Accept(command);
  }
  if (name == "power-cycle") {
    command.kind = ControlCommand::Kind::kPowerCycle;
    // Without a value, command.off keeps the default that ControlCommand gives it.
    if (words.size() == 1) return Accept(command);
    const auto off = words.size() == 2 ? ParseMilliseconds(words[1]) : std::nullopt;
    if (!off)
      return Refuse("power-cycle takes milliseconds off, 0 to " + std::to_string(kMaxPowerOff.count()));
    command.off = *off;
    return Accept(command);
  }
  // The name can be nearly as long as the line limit, so the answer repeats at most 40 characters
  // of it.
  return Refuse("unknown command " + named.substr(0, 40));
}

const char* YesNo(bool on, const char* yes, const char* no) { return on ? yes : no; }

std::string Mm(double millimetres) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fmm", millimetres);
  return text;
}

}  // namespace

// Strips one trailing carriage return first, so lines ending in CR LF work and the CR does not
// count towards the limit. Only the shape of the command is checked here; nothing is carried out.
ParsedControl ParseControlCommand(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLine) return Refuse("line too long");
  const std::vector<std::string_view> words = Words(line);
  if (words.empty()) return Refuse("no command");
  for (const Simple& simple : kSimpleCommands) {
    if (words[0] != simple.name) continue;
    if (words.size() > 1) return Refuse(std::string(simple.name) + " takes no value");
    ControlCommand command;
    command.kind = simple.kind;
    return Accept(command);
  }
  return ParseWithValue(words[0], words);
}

// Formats one snapshot of the emulator as "ok" followed by key=value pairs on a single line, since
// clients get one line per command.
std::string DescribeState(Emulator& emulator) {
  const EmulatorState s = emulator.State();
  const PrinterCondition& c = s.condition;
  char automatic[8];
  std::snprintf(automatic, sizeof automatic, "0x%02x", s.automaticStatus);
  std::string line = "ok";
  line += std::string(" power=") + YesNo(s.poweredOn, "on", "off");
  line += std::string(" printing=") + YesNo(s.printingStopped, "stopped", "running");
  // Paper end wins over near end when both are set.
  line += std::string(" paper=") + (c.paperEnd ? "out" : c.paperNearEnd ? "near-end" : "present");
  line += std::string(" cover=") + YesNo(c.coverOpen, "open", "closed");
  // The flag is offline but the key is online, so the words are swapped: offline set gives
  // "online=no".
  line += std::string(" online=") + YesNo(c.offline, "no", "yes");
  line += std::string(" drawer=") + YesNo(c.drawerPinHigh, "open", "closed");
  line += " printed=" + Mm(s.printedMm);
  line += " waiting=" + Mm(s.waitingMm);
  line += " left=" + (s.paperLeftMm ? Mm(*s.paperLeftMm) : std::string("roll"));
  line += std::string(" automatic-status=") + (s.automaticStatus != 0 ? automatic : "off");
  return line;
}

// ---- carrying commands out -----------------------------------------------------

void EmulatorControl::Run(const ControlCommand& command) {
  using Kind = ControlCommand::Kind;
  switch (command.kind) {
    case Kind::kPaperOut: emulator_.PaperOut(); break;
    case Kind::kPaperIn: emulator_.PaperIn(); break;
    case Kind::kPaperOutAfter: emulator_.PaperOutAfter(command.millimetres); break;
    case Kind::kPaperNearEnd: emulator_.SetPaperNearEnd(command.on); break;
    case Kind::kCoverOpen: emulator_.SetCoverOpen(true); break;
    case Kind::kCoverClose: emulator_.SetCoverOpen(false); break;
    case Kind::kOffline: emulator_.SetOffline(true); break;
    case Kind::kOnline: emulator_.SetOffline(false); break;
    case Kind::kDrawer: emulator_.SetDrawerOpen(command.on); break;
    // With a line attached, the power cycle goes through it and uses the off time; without one the
    // emulator is cycled directly and the off time is not used.
    case Kind::kPowerCycle:
      if (line_ != nullptr) {
        line_->PowerCycle(command.off);
      } else {
        emulator_.PowerCycle();
      }
      break;
    // Without a line there is nothing to stop reading.
    case Kind::kHang:
      if (line_ != nullptr) line_->Hang(command.on);
      break;
    // The text overload answers state before it gets here, so there is nothing to do.
    case Kind::kState: break;
  }
}

// State has to be picked out before the other overload is called, which would do nothing for it
// and leave a bare "ok" as the answer.
std::string EmulatorControl::Run(std::string_view line) {
  const ParsedControl parsed = ParseControlCommand(line);
  if (!parsed.command) return "error: " + parsed.error;
  if (parsed.command->kind == ControlCommand::Kind::kState) return DescribeState(emulator_);
  Run(*parsed.command);
  return "ok";
}

// ---- the server ------------------------------------------------------------------

namespace {

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

int ListenUnix(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // Equality is refused too, because the path needs room for its terminating zero, which comes
  // from the zeroed address.
  if (name.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    throw SystemError("control socket " + name);
  }
  name.copy(address.sun_path, name.size());
  // A socket file left by an earlier run would make bind fail, so it is removed. Any other kind of
  // file stays, and symlink_status does not follow links, so a link is not taken for the socket it
  // points to.
  std::error_code error;
  if (std::filesystem::is_socket(std::filesystem::symlink_status(path, error)))
    std::filesystem::remove(path, error);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw SystemError("socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    // close may overwrite errno, and SystemError reads it only afterwards, so the cause is kept
    // across the cleanup.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    throw SystemError("control socket " + name);
  }
  return fd;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, which
// would end the process by default.
void SendLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  // A client that does not read its answers loses them, never the server.
  [[maybe_unused]] const ssize_t ignored = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

ControlServer::ControlServer(EmulatorControl& control, Options options)
    : control_(control), options_(std::move(options)) {
  if (!options_.socketPath.empty()) listenFd_ = ListenUnix(options_.socketPath);
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    // The destructor does not run when the constructor throws, so the socket is closed here.
    if (listenFd_ >= 0) ::close(listenFd_);
    throw SystemError("pipe2");
  }
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  if (options_.inputFd >= 0) stream_ = Client{options_.inputFd, {}, false};
  // Started last, because Serve reads the descriptors and the stream set above.
  thread_ = std::thread([this] { Serve(); });
}

ControlServer::~ControlServer() {
  const std::uint8_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &one, 1);
  // Serve uses the descriptors and clients_ until it returns, so nothing may be closed before the
  // join. A command already running is finished first.
  thread_.join();
  for (const Client& client : clients_) ::close(client.fd);
  for (int fd : {listenFd_, wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
  if (listenFd_ >= 0) {
    std::error_code ignoredError;
    std::filesystem::remove(options_.socketPath, ignoredError);
  }
}

void ControlServer::Serve() {
  for (;;) {
    // The set is rebuilt each round in a fixed order: wake-up pipe, listener, stream, clients.
    // With both optional entries present, the clients start at index 3; with one of them, at 2.
    // The index "at" below steps over the optional entries under the same conditions.
    std::vector<pollfd> fds = {{wakeRead_, POLLIN, 0}};
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    if (stream_) fds.push_back({stream_->fd, POLLIN, 0});
    const std::size_t firstClient = fds.size();
    for (const Client& client : clients_) fds.push_back({client.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;  // the destructor's wake-up
    std::size_t at = 1;
    if (listenFd_ >= 0 && (fds[at++].revents & POLLIN)) {
      const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) clients_.push_back({client, {}, false});
    }
    // Tests for any event, not just POLLIN: a hang-up must also lead to a read, which then sees
    // the end and drops the stream. Left in the set, it would make poll return at once every
    // round.
    if (stream_ && fds[at++].revents != 0) ReadStream();
    // Clients read this round; the new one is polled from the next.
    for (std::size_t i = firstClient, k = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) {
        ++k;
        continue;
      }
      ReadClient(clients_[k], false);
      // i walks the poll entries and k the clients. After an erase k stays put, because the next
      // client has moved into that place: if the second of three ends, the third is now at k = 1,
      // matching the next i.
      if (clients_[k].fd < 0) {
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
  }
}

void ControlServer::ReadStream() {
  ReadClient(*stream_, true);
  if (stream_->fd < 0) stream_.reset();
}

// Reads what is there; a client that ended (or failed) gets fd -1. The
// stream is not closed: it is the caller's (standard input).
void ControlServer::ReadClient(Client& client, bool isStream) {
  char chunk[4096];
  // One read per round; if more than 4096 bytes wait, poll reports the descriptor again, so a busy
  // client cannot keep the others out.
  const ssize_t got = ::read(client.fd, chunk, sizeof chunk);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A last line without its line feed is dropped with the client, not run.
  if (got <= 0) {
    if (!isStream) ::close(client.fd);
    client.fd = -1;
    return;
  }
  for (const std::string& answer : TakeLines(client, chunk, static_cast<std::size_t>(got))) {
    if (isStream) {
      if (options_.answer) options_.answer(answer);
    } else {
      SendLine(client.fd, answer);
    }
  }
}

// Unfinished text stays in client.pending between reads, so "paper-" followed by "out" and a line
// feed is one command. Each complete line runs as soon as its line feed is met, and the answers
// keep that order.
std::vector<std::string> ControlServer::TakeLines(Client& client, const char* bytes, std::size_t size) {
  std::vector<std::string> answers;
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n') {
      // The test comes before the append, so pending can hold 1025 bytes: a full line of 1024 and
      // its carriage return. One more byte drops the text and skips the rest up to the line feed,
      // which gives a single error.
      if (client.pending.size() > kMaxLine) {
        client.discarding = true;
        client.pending.clear();
      }
      if (!client.discarding) client.pending += bytes[i];
      continue;
    }
    answers.push_back(client.discarding ? "error: line too long" : control_.Run(client.pending));
    client.pending.clear();
    client.discarding = false;
  }
  return answers;
}

}  // namespace vprinter
