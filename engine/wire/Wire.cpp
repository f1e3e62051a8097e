#include "Wire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeltophp::wire {
namespace {

constexpr uint32_t kRequestMagic = 0x5a505251;  // "ZPRQ"
constexpr uint32_t kResultMagic = 0x5a505253;   // "ZPRS"

template <class S>
std::string encodeWithMagic(uint32_t magic, const S& s) {
  Sizer size;
  size.u32(magic);
  visitFields(size, s);
  Encoder e(size.size());
  e.u32(magic);
  visitFields(e, s);
  return e.take();
}

template <class S>
std::optional<S> decodeWithMagic(uint32_t magic, std::string_view bytes) {
  Decoder d(bytes);
  uint32_t got = 0;
  d.u32(got);
  if (got != magic) return std::nullopt;
  S s;
  visitFields(d, s);
  // ok() also asks that nothing is left over: it is checked once all is read.
  if (!d.ok()) return std::nullopt;
  return s;
}

}  // namespace

std::string encode(const Request& r) { return encodeWithMagic(kRequestMagic, r); }

std::optional<Request> decodeRequest(std::string_view bytes) {
  std::optional<Request> r = decodeWithMagic<Request>(kRequestMagic, bytes);
  if (r && r->kind != RunKind::Code && r->kind != RunKind::File) return std::nullopt;
  return r;
}

std::string encode(const Result& r) { return encodeWithMagic(kResultMagic, r); }

std::optional<Result> decodeResult(std::string_view bytes) { return decodeWithMagic<Result>(kResultMagic, bytes); }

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
  // Read in place, into a buffer of the file's size: a body of megabytes is then
  // copied once, not again each time the buffer would grow. A file that grew since
  // is read on to its end all the same.
  struct stat st {};
  std::string out;
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.resize(static_cast<size_t>(st.st_size));
  size_t at = 0;
  char more[65536];
  for (;;) {
    // Into the buffer while it has room, then past its end into `more`.
    const bool in_place = at < out.size();
    char* to = in_place ? out.data() + at : more;
    const size_t room = in_place ? out.size() - at : sizeof more;
    ssize_t n = pread(fd, to, room, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) {
      out.resize(at);
      return out;
    }
    if (!in_place) out.append(more, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
}

int bodyFd(std::string_view body) {
  int fd = memfd_create("zeltophp-run", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (!writeAll(fd, body)) {
    close(fd);
    return -1;
  }
  // Sealed, so that the receiver may map it: no one can then shrink it under the
  // mapping (which would fault the reader) or change it while it is read.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return fd;
}

namespace {

// sendmsg, again after a signal; whether the whole message went.
bool sendRetrying(int sock, const msghdr& mh, size_t len) {
  for (;;) {
    ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(len);
  }
}

// recvmsg, again after a signal.
ssize_t receiveRetrying(int sock, msghdr& mh) {
  ssize_t n;
  do {
    n = recvmsg(sock, &mh, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  return n;
}

// The descriptors a received message carried, in order: the first `max` into fds (the
// rest of fds untouched), any more closed.
void takeDescriptors(msghdr& mh, int* fds, int max) {
  int got = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (got < max)
        fds[got++] = fd;
      else
        close(fd);
    }
  }
}

}  // namespace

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
  return sendRetrying(sock, mh, len);
}

namespace {

// The message's head and inline body; `fd` the attached memfd (-1: none). A
// message shorter than its head, or cut, has neither.
long receiveHead(int sock, void* head, size_t head_len, std::string& inline_body, int& fd) {
  // On the stack, not initialised: only the bytes received are touched.
  char buf[kInlineMax];
  iovec iov[2] = {{head, head_len}, {buf, sizeof buf}};
  msghdr mh{};
  mh.msg_iov = iov;
  mh.msg_iovlen = 2;
  alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(int) * 4)] = {};
  mh.msg_control = ctl;
  mh.msg_controllen = sizeof ctl;
  const ssize_t n = receiveRetrying(sock, mh);
  fd = -1;
  inline_body.clear();
  if (n >= 0) takeDescriptors(mh, &fd, 1);
  if (n <= 0) return n;
  if (static_cast<size_t>(n) < head_len || (mh.msg_flags & MSG_TRUNC)) {
    if (fd >= 0) close(fd);
    fd = -1;
    return n;
  }
  inline_body.assign(buf, static_cast<size_t>(n) - head_len);
  if (fd >= 0 && !inline_body.empty()) {
    // A body both inline and attached is no body.
    close(fd);
    fd = -1;
    inline_body.clear();
  }
  return n;
}

}  // namespace

long recvBody(int sock, void* head, size_t head_len, std::string& body) {
  int fd = -1;
  const long n = receiveHead(sock, head, head_len, body, fd);
  if (fd >= 0) {
    auto bytes = readAll(fd);
    close(fd);
    body = bytes ? std::move(*bytes) : std::string();
  }
  return n;
}

ReceivedBody::~ReceivedBody() { unmap(); }

void ReceivedBody::unmap() {
  if (map_) munmap(map_, map_len_);
  map_ = nullptr;
  map_len_ = 0;
}

std::string_view ReceivedBody::view() const {
  return map_ ? std::string_view(static_cast<const char*>(map_), map_len_) : std::string_view(bytes_);
}

long recvBody(int sock, void* head, size_t head_len, ReceivedBody& body) {
  body.unmap();
  int fd = -1;
  const long n = receiveHead(sock, head, head_len, body.bytes_, fd);
  if (fd < 0) return n;
  struct stat st {};
  const int seals = fcntl(fd, F_GET_SEALS);
  constexpr int kFixed = F_SEAL_SHRINK | F_SEAL_WRITE;
  if (seals >= 0 && (seals & kFixed) == kFixed && fstat(fd, &st) == 0 && st.st_size > 0) {
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      body.map_ = map;
      body.map_len_ = static_cast<size_t>(st.st_size);
    }
  }
  if (!body.map_) {
    auto bytes = readAll(fd);
    body.bytes_ = bytes ? std::move(*bytes) : std::string();
  }
  close(fd);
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
  return sendRetrying(sock, mh, len);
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
  const ssize_t n = receiveRetrying(sock, mh);
  if (n < 0) return -1;
  takeDescriptors(mh, fds, max_fds);
  return n;
}

}  // namespace zeltophp::wire
