#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A network of the test's own for name lookups: a child process with a
// network namespace (only its loopback interface, so nothing can reach a
// real name server) and a mount namespace in which /etc/resolv.conf names
// 127.0.0.1 as the only name server, /etc/nsswitch.conf looks host names up
// in files, then DNS, and /etc/hosts knows localhost only.
namespace pelcor::test {

// How a run in the isolated child ended.
struct IsolatedRun {
  bool isolated = false;  // false: the namespaces could not be had (see why)
  std::string why;
  int exitStatus = -1;  // the body's: 0 when no expectation failed in it
};

// Runs `body` in a forked child inside the namespaces. Expectations that
// fail in the body are printed by the child; the child's exit status says
// whether any did. A child still running after `limit` is killed.
IsolatedRun RunIsolated(const std::function<void()>& body, std::chrono::seconds limit);

// The name server at 127.0.0.1:53 (UDP; TCP is held too, so that nothing
// else answers there). It never answers unless told to. Made inside the
// isolated child.
class LoopbackNameServer {
 public:
  LoopbackNameServer();  // throws std::runtime_error when the port cannot be had
  ~LoopbackNameServer();
  LoopbackNameServer(const LoopbackNameServer&) = delete;
  LoopbackNameServer& operator=(const LoopbackNameServer&) = delete;

  // Takes in the queries that arrived so far; how many arrived in all.
  std::size_t QueriesSeen();
  // Answers every query taken in and not yet answered: "no such name".
  void AnswerNoSuchName();
  // Takes in and answers queries as they come, for `window`.
  void AnswerNoSuchNameFor(std::chrono::milliseconds window);

 private:
  struct Query {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> sender;  // a sockaddr_in
  };
  void TakeIn();

  int udp_ = -1;
  int tcp_ = -1;
  std::size_t seen_ = 0;
  std::vector<Query> unanswered_;
};

}  // namespace pelcor::test
