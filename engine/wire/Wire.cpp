#include "Wire.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeltophp::wire {
namespace {

constexpr uint32_t kRequestMagic = 0x5a505251;  // "ZPRQ"
constexpr uint32_t kResultMagic = 0x5a505253;   // "ZPRS"

class Writer {
 public:
  void u32(uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void u64(uint64_t v) { out_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void bytes(std::string_view s) {
    uint64_t n = s.size();
    out_.append(reinterpret_cast<const char*>(&n), sizeof n);
    out_.append(s);
  }
  void pairs(const std::vector<Pair>& ps) {
    u32(static_cast<uint32_t>(ps.size()));
    for (const auto& [name, value] : ps) {
      bytes(name);
      bytes(value);
    }
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Writer wrote; any short or inconsistent input makes ok() false,
// so a damaged memfd is refused instead of being half-read.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint32_t u32() {
    uint32_t v = 0;
    take(&v, sizeof v);
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    take(&v, sizeof v);
    return v;
  }
  std::string bytes() {
    uint64_t n = 0;
    take(&n, sizeof n);
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
  }
  std::vector<Pair> pairs() {
    uint32_t n = u32();
    std::vector<Pair> ps;
    for (uint32_t i = 0; ok_ && i < n; ++i) {
      std::string name = bytes();
      std::string value = bytes();
      ps.emplace_back(std::move(name), std::move(value));
    }
    return ps;
  }
  bool ok() const { return ok_ && in_.empty(); }

 private:
  void take(void* dst, size_t n) {
    if (!ok_ || in_.size() < n) {
      ok_ = false;
      return;
    }
    std::memcpy(dst, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string_view in_;
  bool ok_ = true;
};

}  // namespace

std::string encode(const Request& r) {
  Writer w;
  w.u32(kRequestMagic);
  w.u32(static_cast<uint32_t>(r.kind));
  w.bytes(r.cwd);
  w.bytes(r.text);
  w.pairs(r.get);
  w.bytes(r.user_agent);
  for (const std::string* field : {&r.method, &r.query, &r.content_type, &r.body, &r.cookie, &r.referer,
                                   &r.session_dir, &r.upload_dir, &r.script_file, &r.document_root,
                                   &r.request_uri, &r.script_name, &r.path_info, &r.server_name, &r.remote_addr})
    w.bytes(*field);
  w.pairs(r.headers);
  for (uint32_t v : {r.code_is_file, r.server_port, r.remote_port, r.stream_response}) w.u32(v);
  return w.take();
}

std::optional<Request> decodeRequest(std::string_view bytes) {
  Reader rd(bytes);
  if (rd.u32() != kRequestMagic) return std::nullopt;
  Request r;
  r.kind = static_cast<RunKind>(rd.u32());
  r.cwd = rd.bytes();
  r.text = rd.bytes();
  r.get = rd.pairs();
  r.user_agent = rd.bytes();
  for (std::string* field : {&r.method, &r.query, &r.content_type, &r.body, &r.cookie, &r.referer,
                             &r.session_dir, &r.upload_dir, &r.script_file, &r.document_root, &r.request_uri,
                             &r.script_name, &r.path_info, &r.server_name, &r.remote_addr})
    *field = rd.bytes();
  r.headers = rd.pairs();
  for (uint32_t* v : {&r.code_is_file, &r.server_port, &r.remote_port, &r.stream_response}) *v = rd.u32();
  if (!rd.ok() || (r.kind != RunKind::Code && r.kind != RunKind::File)) return std::nullopt;
  return r;
}

std::string encode(const Result& r) {
  Writer w;
  w.u32(kResultMagic);
  w.u32(static_cast<uint32_t>(r.exit_status));
  w.pairs(r.get);
  w.bytes(encodeDiagnostics(r.diagnostics));
  w.u64(static_cast<uint64_t>(r.peak_memory));
  w.u32(static_cast<uint32_t>(r.status));
  w.bytes(r.headers);
  w.bytes(r.errors);
  return w.take();
}

std::optional<Result> decodeResult(std::string_view bytes) {
  Reader rd(bytes);
  if (rd.u32() != kResultMagic) return std::nullopt;
  Result r;
  r.exit_status = static_cast<int32_t>(rd.u32());
  r.get = rd.pairs();
  auto diagnostics = decodeDiagnostics(rd.bytes());
  r.peak_memory = static_cast<int64_t>(rd.u64());
  r.status = static_cast<int32_t>(rd.u32());
  r.headers = rd.bytes();
  r.errors = rd.bytes();
  // ok() also asks that nothing is left over: it is checked once all is read.
  if (!rd.ok() || !diagnostics) return std::nullopt;
  r.diagnostics = std::move(*diagnostics);
  return r;
}

bool writeAll(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) != 0) return false;
  off_t at = 0;
  while (!bytes.empty()) {
    ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

std::optional<std::string> readAll(int fd) {
  std::string out;
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

int bodyFd(std::string_view body) {
  int fd = memfd_create("zeltophp-run", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!writeAll(fd, body)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendBody(int sock, const void* head, size_t head_len, std::string_view body, int body_fd) {
  iovec iov[2] = {{const_cast<void*>(head), head_len}, {const_cast<char*>(body.data()), body.size()}};
  msghdr mh{};
  mh.msg_iov = iov;
  mh.msg_iovlen = body_fd >= 0 || body.empty() ? 1 : 2;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int))] = {};
  if (body_fd >= 0) {
    mh.msg_control = ctl;
    mh.msg_controllen = sizeof ctl;
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &body_fd, sizeof body_fd);
  }
  size_t len = head_len + (mh.msg_iovlen == 2 ? body.size() : 0);
  for (;;) {
    ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(len);
  }
}

long recvBody(int sock, void* head, size_t head_len, std::string& body) {
  // On the stack, not initialised: only the bytes received are touched.
  char buf[kInlineMax];
  iovec iov[2] = {{head, head_len}, {buf, sizeof buf}};
  msghdr mh{};
  mh.msg_iov = iov;
  mh.msg_iovlen = 2;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * 4)] = {};
  mh.msg_control = ctl;
  mh.msg_controllen = sizeof ctl;
  ssize_t n;
  do {
    n = recvmsg(sock, &mh, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  int fd = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); n >= 0 && c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int got;
      std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
      if (fd < 0)
        fd = got;
      else
        close(got);
    }
  }
  if (n <= 0) {
    body.clear();
    return n;
  }
  if (static_cast<size_t>(n) < head_len || (mh.msg_flags & MSG_TRUNC)) {
    if (fd >= 0) close(fd);
    body.clear();
    return n;
  }
  body.assign(buf, static_cast<size_t>(n) - head_len);
  if (fd >= 0) {
    auto bytes = body.empty() ? readAll(fd) : std::nullopt;
    close(fd);
    body = bytes ? std::move(*bytes) : std::string();
  }
  return n;
}

bool sendWithFds(int sock, const void* msg, size_t len, const int* fds, int nfds) {
  iovec iov{const_cast<void*>(msg), len};
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * 4)] = {};
  if (nfds > 0) {
    if (nfds > 4) return false;
    mh.msg_control = ctl;
    mh.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
  }
  for (;;) {
    ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(len);
  }
}

long recvWithFds(int sock, void* msg, size_t len, int* fds, int max_fds) {
  for (int i = 0; i < max_fds; ++i) fds[i] = -1;
  iovec iov{msg, len};
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * 8)] = {};
  mh.msg_control = ctl;
  mh.msg_controllen = sizeof ctl;
  ssize_t n;
  do {
    n = recvmsg(sock, &mh, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  int got = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (got < max_fds)
        fds[got++] = fd;
      else
        close(fd);
    }
  }
  return n;
}

}  // namespace zeltophp::wire
