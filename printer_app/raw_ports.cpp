// The printers' raw ports: which printer listens where, kept in step with
// the printers' options. PAPPL reports each change of a printer's options,
// each printer created and deleted, as an event; the event's callback only
// wakes this file's thread (it may run with PAPPL's locks held), which then
// reads every printer's raw-port option and binds, moves or closes ports.
//
// A port listens on the server's listen addresses (listen-hostname:
// loopback for "localhost", every address for "*"). A port that cannot be
// bound (taken, or below 1024 without the right) is logged and shown on the
// printer's page; the printer works on without it, and the next change of
// the option tries again.
#include "raw_ports.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device_listing.h"
#include "raw_terminal.h"

namespace pelcor::app {

namespace {

// The printer's raw-port option; 0 when it has none.
int ConfiguredPort(pappl_printer_t* printer) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  const std::string name = std::string(kRawPortOption) + "-default";
  ipp_attribute_t* attr = ippFindAttribute(attrs, name.c_str(), IPP_TAG_ZERO);
  int port = 0;
  if (attr != nullptr && ippGetValueTag(attr) == IPP_TAG_INTEGER) {
    port = ippGetInteger(attr, 0);
  } else if (attr != nullptr) {
    char text[32];
    ippAttributeString(attr, text, sizeof text);
    port = std::atoi(text);
  }
  ippDelete(attrs);
  return port > 0 && port <= 65535 ? port : 0;
}

std::string PeerName(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = "?", service[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + ":" + service;
}

// One printer's port: its listening sockets, the thread that accepts, and
// a thread for each terminal connected.
class RawPort {
 public:
  RawPort(pappl_printer_t* printer, int port, int idleMs)
      : printer_(printer), port_(port), idleMs_(idleMs), name_(papplPrinterGetName(printer)) {
    const char* uri = papplPrinterGetDeviceURI(printer);
    deviceAddress_ = AddressForDeviceUri(uri != nullptr ? uri : "");
  }
  ~RawPort() { Stop(); }
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;

  int Port() const { return port_; }
  const std::string& Problem() const { return problem_; }

  // Binds on the host's addresses; false (with Problem) when none could be.
  bool Listen(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    const int lookup = getaddrinfo(host == "*" ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0) {
      problem_ = "cannot look up " + host + ": " + gai_strerror(lookup);
      return false;
    }
    std::string why;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      const int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
        listeners_.push_back(fd);
      } else {
        why = std::strerror(errno);
        close(fd);
      }
    }
    freeaddrinfo(found);
    if (listeners_.empty()) {
      problem_ = "port " + service + " cannot be bound on " + host + (why.empty() ? "" : ": " + why);
      return false;
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
      problem_ = "no pipe: " + std::string(std::strerror(errno));
      return false;
    }
    accepting_ = std::thread([this] { Accept(); });
    return true;
  }

  void Stop() {
    if (accepting_.joinable()) {
      const char stop = 1;
      [[maybe_unused]] const ssize_t wrote = write(wake_[1], &stop, 1);
      accepting_.join();
    }
    for (int fd : listeners_) close(fd);
    listeners_.clear();
    for (int& fd : wake_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    closing_->store(true);
    std::list<Connection> connections;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A terminal in the middle of a job loses it: it was not acknowledged.
      for (Connection& c : connections_) shutdown(c.fd, SHUT_RDWR);
      connections.swap(connections_);
    }
    for (Connection& c : connections) c.thread.join();
  }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void Accept() {
    std::vector<pollfd> watched;
    watched.push_back({wake_[0], POLLIN, 0});
    for (int fd : listeners_) watched.push_back({fd, POLLIN, 0});
    for (;;) {
      if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
      if (watched[0].revents != 0) return;
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if ((watched[i].revents & POLLIN) != 0) TakeConnection(watched[i].fd);
      }
    }
  }

  void TakeConnection(int listener) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard<std::mutex> lock(mutex_);
    ForgetEnded();
    if (connections_.size() >= static_cast<std::size_t>(kMostTerminalsPerPrinter)) {
      papplLogPrinter(printer_, PAPPL_LOGLEVEL_WARN,
                      "Raw port %d of %s: %d terminals connected already, connection from %s closed.", port_,
                      name_.c_str(), kMostTerminalsPerPrinter, PeerName(address).c_str());
      close(fd);
      return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    TerminalPeer peer{printer_, name_, deviceAddress_, PeerName(address), idleMs_, closing_};
    Connection& c = connections_.emplace_back();
    c.fd = fd;
    c.done = done;
    c.thread = std::thread([fd, peer, done] {
      ServeTerminal(fd, peer);
      done->store(true);
    });
  }

  // With mutex_ held: joins the threads of connections that ended.
  void ForgetEnded() {
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  pappl_printer_t* const printer_;
  const int port_;
  const int idleMs_;
  const std::string name_;
  std::string deviceAddress_;
  std::string problem_;
  std::vector<int> listeners_;
  int wake_[2] = {-1, -1};
  std::thread accepting_;
  std::mutex mutex_;
  std::list<Connection> connections_;
  const std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};

struct Ports {
  std::mutex mutex;  // the maps; held through a whole pass of Follow
  std::map<int, std::unique_ptr<RawPort>> byPrinter;  // printer id to its port
  std::map<int, std::string> problems;                // printer id to why it has none
  std::set<int> deleted;                              // printers being deleted: never bound again

  std::mutex wakeMutex;
  std::condition_variable wake;
  bool changed = false;
  bool stop = false;

  pappl_system_t* system = nullptr;
  RawPortSettings settings;
  std::thread thread;
};

Ports& ThePorts() {
  static Ports ports;
  return ports;
}

void OnEvent(pappl_system_t*, pappl_printer_t*, pappl_job_t*, pappl_event_t event, void*) {
  constexpr pappl_event_t kRelevant = PAPPL_EVENT_PRINTER_CONFIG_CHANGED | PAPPL_EVENT_PRINTER_CREATED |
                                      PAPPL_EVENT_PRINTER_DELETED | PAPPL_EVENT_SYSTEM_CONFIG_CHANGED;
  if ((event & kRelevant) == 0) return;
  Ports& ports = ThePorts();
  {
    std::lock_guard<std::mutex> lock(ports.wakeMutex);
    ports.changed = true;
  }
  ports.wake.notify_one();
}

struct Wanted {
  pappl_printer_t* printer;
  int id;
  int port;
};

// One pass: every printer's port as its option says.
void FollowOptions(Ports& ports) {
  std::lock_guard<std::mutex> lock(ports.mutex);
  std::vector<Wanted> wanted;
  papplSystemIteratePrinters(
      ports.system,
      [](pappl_printer_t* printer, void* data) {
        static_cast<std::vector<Wanted>*>(data)->push_back(
            {printer, papplPrinterGetID(printer), ConfiguredPort(printer)});
      },
      &wanted);
  std::set<int> present;
  for (const Wanted& w : wanted) {
    if (ports.deleted.count(w.id) != 0) continue;
    present.insert(w.id);
    auto found = ports.byPrinter.find(w.id);
    const bool listening = found != ports.byPrinter.end();
    if (listening && found->second->Port() == w.port) continue;
    if (listening) ports.byPrinter.erase(found);  // moved or closed: its terminals' jobs end unqueued
    if (w.port == 0) {
      if (ports.problems.erase(w.id) > 0 || listening) papplLogPrinter(w.printer, PAPPL_LOGLEVEL_INFO, "No raw port.");
      continue;
    }
    // A port that could not be bound is tried again at every change.
    auto port = std::make_unique<RawPort>(w.printer, w.port, ports.settings.idleSeconds * 1000);
    if (port->Listen(ports.settings.listenHost)) {
      ports.problems.erase(w.id);
      papplLogPrinter(w.printer, PAPPL_LOGLEVEL_INFO, "Raw ESC/POS port %d listening on %s.", w.port,
                      ports.settings.listenHost.c_str());
      ports.byPrinter.emplace(w.id, std::move(port));
    } else {
      ports.problems[w.id] = std::to_string(w.port) + ": " + port->Problem();
      papplLogPrinter(w.printer, PAPPL_LOGLEVEL_ERROR, "Raw ESC/POS port not open: %s.", port->Problem().c_str());
    }
  }
  for (auto it = ports.byPrinter.begin(); it != ports.byPrinter.end();) {
    it = present.count(it->first) == 0 ? ports.byPrinter.erase(it) : std::next(it);
  }
}

void Run() {
  Ports& ports = ThePorts();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(ports.wakeMutex);
      ports.wake.wait(lock, [&] { return ports.stop || ports.changed; });
      if (ports.stop) return;
      ports.changed = false;
    }
    FollowOptions(ports);
  }
}

}  // namespace

void StartRawPorts(pappl_system_t* system, const RawPortSettings& settings) {
  Ports& ports = ThePorts();
  ports.system = system;
  ports.settings = settings;
  ports.changed = true;  // the printers loaded from the state file
  RemoveUnendedRawJobFiles(system);
  papplSystemSetEventCallback(system, OnEvent, nullptr);
  ports.thread = std::thread(Run);
}

void StopRawPorts() {
  Ports& ports = ThePorts();
  if (!ports.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(ports.wakeMutex);
    ports.stop = true;
  }
  ports.wake.notify_one();
  ports.thread.join();
  std::lock_guard<std::mutex> lock(ports.mutex);
  ports.byPrinter.clear();
}

void StopRawPortOf(pappl_printer_t* printer) {
  Ports& ports = ThePorts();
  std::unique_ptr<RawPort> port;
  {
    std::lock_guard<std::mutex> lock(ports.mutex);
    const int id = papplPrinterGetID(printer);
    ports.deleted.insert(id);
    ports.problems.erase(id);
    if (auto found = ports.byPrinter.find(id); found != ports.byPrinter.end()) {
      port = std::move(found->second);
      ports.byPrinter.erase(found);
    }
  }
  // Its terminals' threads end before the printer goes.
  port.reset();
}

std::string RawPortProblem(pappl_printer_t* printer) {
  Ports& ports = ThePorts();
  std::lock_guard<std::mutex> lock(ports.mutex);
  const auto found = ports.problems.find(papplPrinterGetID(printer));
  if (found == ports.problems.end()) return "";
  const std::size_t colon = found->second.find(": ");
  return colon == std::string::npos ? found->second : found->second.substr(colon + 2);
}

}  // namespace pelcor::app
