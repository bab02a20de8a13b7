/*
 * Runs a function in a forked child with its own network and mounts, and plays the name server
 * that the child's resolver asks. The child enters the namespaces, brings up loopback, replaces
 * the resolver's files and only then runs the body; its exit status carries the result, and a pipe
 * carries the reason when the setup fails. The name server holds port 53 on loopback, so it
 * belongs inside such a body, where that port is the child's own. It has no thread: queries wait
 * in the socket until a call takes them in, and unanswered ones are kept until an answering call.
 */
#include "isolated_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace pelcor::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tells a failed setup from the body's own 0 and 1.
constexpr int kIsolationUnavailable = 77;

// The resolver's own patience: 5 s per attempt, two attempts (the system's
// defaults, written out so that the time the port must undercut is known).
constexpr const char* kResolvConf = "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
// The hosts file is asked first, so localhost never reaches the name server; other names do.
constexpr const char* kNsswitchConf = "hosts: files dns\n";
constexpr const char* kHosts = "127.0.0.1 localhost\n";

// Reads errno, so it has to come before any other call that may change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Flushed before the check, because a refused write to a buffered file, such as those under
  // /proc, may show only then.
  return static_cast<bool>(out.flush());
}

// Root enters the namespaces directly; anyone else through a user namespace
// of their own, where they are root.
bool EnterNamespaces(std::string* why) {
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0) return true;
  const std::string direct = SystemError("unshare(mount, network)");
  // Read before the user namespace is entered: inside it, until the maps are written, the ids show
  // as the overflow id.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
    *why = direct + "; " + SystemError("unshare(user, mount, network)");
    return false;
  }
  // The kernel accepts an unprivileged gid_map only after "deny" is in setgroups. For user 1000
  // the map reads "0 1000 1": one id, root inside and 1000 outside.
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    *why = "cannot map the user into its namespace";
    return false;
  }
  return true;
}

bool BringLoopbackUp(std::string* why) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags |= IFF_UP;
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  // The reason is taken before close, which may change errno.
  if (!up) *why = SystemError("bringing the loopback interface up");
  if (fd >= 0) ::close(fd);
  return up;
}

bool BindOver(const std::string& source, const std::string& target, std::string* why) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) return true;
  *why = SystemError("bind-mounting over " + target);
  return false;
}

// The resolver's files in place of the system's. A name service cache
// daemon would answer from outside the namespace: its socket is hidden.
bool ReplaceResolverFiles(std::string* why) {
  // Must come before the first bind: where "/" is a shared mount, the binds would otherwise spread
  // to the system outside.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = SystemError("making the mounts private");
    return false;
  }
  std::string folder = (fs::temp_directory_path() / "pelcor-resolver-XXXXXX").string();
  // mkdtemp writes the real name over the X's in the string itself.
  if (::mkdtemp(folder.data()) == nullptr) {
    *why = SystemError("mkdtemp");
    return false;
  }
  const struct {
    const char* target;
    const char* text;
  } files[] = {{"/etc/resolv.conf", kResolvConf},
               {"/etc/nsswitch.conf", kNsswitchConf},
               {"/etc/hosts", kHosts}};
  // Failures below set this instead of returning, so that the temporary folder is removed either
  // way.
  bool ok = true;
  for (const auto& file : files) {
    const std::string target = file.target;
    const std::string source = folder + "/" + fs::path(target).filename().string();
    if (!WriteFile(source, file.text)) {
      *why = "cannot write " + source;
      ok = false;
      break;
    }
    // Without a resolv.conf the resolver asks 127.0.0.1 anyway.
    if (target == "/etc/resolv.conf" && ::access(target.c_str(), F_OK) != 0) continue;
    if (!BindOver(source, target, why)) {
      ok = false;
      break;
    }
  }
  for (const char* nscd : {"/run/nscd", "/var/run/nscd"}) {
    // Testing ok first keeps the earlier reason in why.
    if (ok && ::access(nscd, F_OK) == 0 && ::mount("none", nscd, "tmpfs", 0, nullptr) != 0) {
      *why = SystemError(std::string("hiding ") + nscd);
      ok = false;
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);  // the mounts keep what they show
  // These variables would override the files just put in place, the timeout among them. Only the
  // child's environment changes.
  for (const char* variable : {"RES_OPTIONS", "LOCALDOMAIN", "HOSTALIASES"}) ::unsetenv(variable);
  return ok;
}

bool Isolate(std::string* why) {
  // The order matters: before the namespaces are entered, the later steps would act on the
  // system's own network and mounts.
  return EnterNamespaces(why) && BringLoopbackUp(why) && ReplaceResolverFiles(why);
}

// Exit status of `pid` once it ended within `limit`; -1 (and killed) else.
int AwaitChild(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Death by a signal is reported as the shell does it: signal 11 gives 139.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || Clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // No exit status can be -1, so the caller can tell this from a child that ended by itself.
  return -1;
}

sockaddr_in NameServerAddress() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The header and the question of a query, turned into the answer "no such
// name" (response, recursion available, code 3), any additional records
// (EDNS) left out.
std::vector<std::uint8_t> NoSuchNameAnswer(const std::vector<std::uint8_t>& query) {
  constexpr std::size_t kHeader = 12;
  // Each label is a length byte and its characters, and a zero ends the name. For "ab" the walk
  // goes from 12 to 15, and the question ends at 20.
  std::size_t at = kHeader;
  while (at < query.size() && query[at] != 0) at += 1u + query[at];
  const std::size_t questionEnd = at + 1 + 4;  // the root label, type, class
  // Also catches a name that runs past the end, and ensures that the header bytes written below
  // exist.
  if (query.size() < questionEnd) return {};
  std::vector<std::uint8_t> answer(query.begin(), query.begin() + static_cast<long>(questionEnd));
  answer[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));  // QR, RD as asked
  answer[3] = 0x83;                                                 // RA, NXDOMAIN
  // Clears the answer, authority and additional counts. The id and the question count stay as
  // copied, so the resolver can match the answer to its query.
  for (std::size_t i = 6; i < kHeader; ++i) answer[i] = 0;          // no records
  return answer;
}

}  // namespace

IsolatedRun RunIsolated(const std::function<void()>& body, std::chrono::seconds limit) {
  int reasons[2];
  if (::pipe2(reasons, O_CLOEXEC) != 0) return {false, SystemError("pipe"), -1};
  // Text still buffered at the fork would be printed by both processes; the child flushes its own
  // later because _exit does not.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return {false, SystemError("fork"), -1};
  if (pid == 0) {
    ::close(reasons[0]);
    std::string why;
    if (!Isolate(&why)) {
      [[maybe_unused]] const ssize_t ignored = ::write(reasons[1], why.data(), why.size());
      ::_exit(kIsolationUnavailable);
    }
    ::close(reasons[1]);
    body();
    std::fflush(stdout);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(reasons[1]);
  // Waiting before reading works because the short reason fits in the pipe's buffer, so the child
  // can end without a reader.
  const int status = AwaitChild(pid, limit);
  char text[512];
  const ssize_t got = ::read(reasons[0], text, sizeof text);
  ::close(reasons[0]);
  // Both signs are needed: a body that itself exits with 77 leaves the pipe empty and counts as
  // run.
  if (status == kIsolationUnavailable && got > 0) {
    return {false, std::string(text, static_cast<std::size_t>(got)), status};
  }
  return {true, "", status};
}

LoopbackNameServer::LoopbackNameServer() {
  const sockaddr_in address = NameServerAddress();
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Listening on TCP too means that a client turning to it connects and waits instead of being
  // refused.
  if (udp_ < 0 || tcp_ < 0 || ::bind(udp_, raw, sizeof address) != 0 ||
      ::bind(tcp_, raw, sizeof address) != 0 || ::listen(tcp_, 4) != 0) {
    const std::string why = SystemError("holding 127.0.0.1:53");
    // The destructor does not run when the constructor throws, so the sockets are closed here.
    if (udp_ >= 0) ::close(udp_);
    if (tcp_ >= 0) ::close(tcp_);
    throw std::runtime_error(why);
  }
}

LoopbackNameServer::~LoopbackNameServer() {
  ::close(udp_);
  ::close(tcp_);
}

void LoopbackNameServer::TakeIn() {
  for (;;) {
    std::uint8_t buffer[1500];
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t got = ::recvfrom(udp_, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&sender), &size);
    // The socket does not block: an empty queue gives -1 and ends the round.
    if (got <= 0) return;
    const auto* senderBytes = reinterpret_cast<const std::uint8_t*>(&sender);
    unanswered_.push_back({{buffer, buffer + got}, {senderBytes, senderBytes + sizeof sender}});
    ++seen_;
  }
}

std::size_t LoopbackNameServer::QueriesSeen() {
  TakeIn();
  // Counts since construction; answering does not lower it, and a repeated query counts again.
  return seen_;
}

void LoopbackNameServer::AnswerNoSuchName() {
  TakeIn();
  for (const Query& query : unanswered_) {
    const std::vector<std::uint8_t> answer = NoSuchNameAnswer(query.bytes);
    // A query too short to answer is dropped without a reply, though it was counted.
    if (answer.empty()) continue;
    ::sendto(udp_, answer.data(), answer.size(), 0,
             reinterpret_cast<const sockaddr*>(query.sender.data()),
             static_cast<socklen_t>(query.sender.size()));
  }
  unanswered_.clear();
}

void LoopbackNameServer::AnswerNoSuchNameFor(std::chrono::milliseconds window) {
  const auto end = Clock::now() + window;
  // Holds the calling thread for the whole window, so the lookup must run on another one. The 10
  // ms poll bounds how far it overruns.
  while (Clock::now() < end) {
    pollfd entry{udp_, POLLIN, 0};
    ::poll(&entry, 1, 10);
    AnswerNoSuchName();
  }
}

}  // namespace pelcor::test
