// A run's connections to the program's own site, told before they carry a byte (the
// run child's connect() under ZELTOPHP_OWN_SITE): every way PHP connects (its streams,
// sockets, the curl extension) tells each connection to the site's port, on the socket
// the variable names, before its request arrives; a connection elsewhere is not told;
// without the variable nothing is.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"

namespace {

using namespace zeltophp::test;

// A site that answers every request with "ok", and the socket its connections are
// told on: which ports were told, and whether each request's connection was told
// before the request came.
class ToldSite {
 public:
  ToldSite() {
    site_ = listenOnLoopback(port_);
    elsewhere_ = listenOnLoopback(elsewhere_port_);
    name_ = "zelto-test-site-" + std::to_string(getpid()) + "-" + std::to_string(port_);
    teller_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path + 1, name_.data(), name_.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    if (bind(teller_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(teller_, 64) != 0) {
      close(teller_);
      teller_ = -1;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~ToldSite() {
    stop_ = true;
    thread_.join();
    for (int fd : {site_, elsewhere_, teller_})
      if (fd >= 0) close(fd);
  }
  bool ready() const { return site_ >= 0 && elsewhere_ >= 0 && teller_ >= 0; }
  std::string ownSite() const { return std::to_string(port_) + " " + name_; }
  uint16_t port() const { return port_; }
  uint16_t elsewherePort() const { return elsewhere_port_; }

  struct Seen {
    int requests = 0;
    int told_before_request = 0;
    int told = 0;
  };
  Seen seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // One thread for all: the listeners and the connections whose request has not come.
  void serve() {
    std::vector<std::pair<int, uint16_t>> waiting;  // connection, its peer's port
    while (!stop_) {
      std::vector<pollfd> fds = {{teller_, POLLIN, 0}, {site_, POLLIN, 0}, {elsewhere_, POLLIN, 0}};
      for (const auto& w : waiting) fds.push_back({w.first, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents) hearTeller();
      for (int i = 1; i < 3; ++i)
        if (fds[i].revents) take(fds[static_cast<size_t>(i)].fd, waiting);
      for (size_t i = 3; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        answer(waiting[i - 3]);
        waiting[i - 3].first = -1;
      }
      std::erase_if(waiting, [](const auto& w) { return w.first < 0; });
    }
    for (const auto& w : waiting) close(w.first);
  }
  void hearTeller() {
    const int c = accept4(teller_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    unsigned char bytes[2];
    if (recv(c, bytes, 2, MSG_WAITALL) == 2) {
      std::lock_guard lock(mu_);
      told_.insert(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
      ++seen_.told;
    }
    send(c, "1", 1, MSG_NOSIGNAL);
    close(c);
  }
  static void take(int listener, std::vector<std::pair<int, uint16_t>>& waiting) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int c = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (c >= 0) waiting.emplace_back(c, ntohs(peer.sin_port));
  }
  // The request's first bytes have come: the connection was told by then, or never.
  void answer(const std::pair<int, uint16_t>& connection) {
    char head[4096];
    if (recv(connection.first, head, sizeof head, 0) > 0) {
      std::lock_guard lock(mu_);
      ++seen_.requests;
      if (told_.count(connection.second)) ++seen_.told_before_request;
    }
    const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    send(connection.first, reply, sizeof reply - 1, MSG_NOSIGNAL);
    close(connection.first);
  }

  int site_ = -1, elsewhere_ = -1, teller_ = -1;
  uint16_t port_ = 0, elsewhere_port_ = 0;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::set<uint16_t> told_;
  Seen seen_;
};

// PHP that asks http://127.0.0.1:<port>/ in the way `how` names and prints the body.
std::string asking(const std::string& how, uint16_t port) {
  const std::string p = std::to_string(port);
  const std::string request = "\"GET / HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n\"";
  if (how == "file_get_contents") return "echo file_get_contents('http://127.0.0.1:" + p + "/');";
  if (how == "curl")
    return "$c = curl_init('http://127.0.0.1:" + p +
           "/'); curl_setopt($c, CURLOPT_RETURNTRANSFER, true); "
           "echo curl_exec($c);";
  if (how == "fsockopen")
    return "$s = fsockopen('127.0.0.1', " + p + "); fwrite($s, " + request +
           "); $r = stream_get_contents($s); echo substr($r, -2);";
  return "$s = socket_create(AF_INET, SOCK_STREAM, SOL_TCP); socket_connect($s, '127.0.0.1', " + p +
         "); socket_write($s, " + request +
         "); $r = ''; while (($b = socket_read($s, 4096)) !== '' && $b !== false) "
         "$r .= $b; echo substr($r, -2);";
}

TEST(EngineOwnSite, EveryWayPhpConnectsToTheSiteIsToldBeforeItsRequest) {
  ToldSite site;
  ASSERT_TRUE(site.ready());
  ScopedEnv own("ZELTOPHP_OWN_SITE", site.ownSite().c_str());
  int asked = 0;
  for (const char* how : {"file_get_contents", "curl", "fsockopen", "socket_connect"}) {
    SCOPED_TRACE(how);
    const RunResult run = runCodeReported(asking(how, site.port()));
    EXPECT_EQ(run.out, "ok");
    ++asked;
    const ToldSite::Seen seen = site.seen();
    EXPECT_EQ(seen.requests, asked);
    EXPECT_EQ(seen.told_before_request, asked);
    EXPECT_EQ(seen.told, asked) << "one connection, told once";
  }
  // Another port of the same address: not the site's.
  EXPECT_EQ(runCodeReported(asking("file_get_contents", site.elsewherePort())).out, "ok");
  EXPECT_EQ(site.seen().told, asked);
}

TEST(EngineOwnSite, WithoutTheSiteNamedNothingIsTold) {
  ToldSite site;
  ASSERT_TRUE(site.ready());
  for (const char* value : {"", "not a site", "0 name", "70000 name", "80"}) {
    SCOPED_TRACE(value);
    ScopedEnv own("ZELTOPHP_OWN_SITE", value);
    EXPECT_EQ(runCodeReported(asking("file_get_contents", site.port())).out, "ok");
  }
  EXPECT_EQ(site.seen().requests, 5);
  EXPECT_EQ(site.seen().told, 0);
}

}  // namespace
