#include "HostGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RunLimits.h"

namespace zeltophp::host::guard {

void protectHost() {
  prctl(PR_SET_DUMPABLE, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

namespace {

// A run child ends by _exit() on all of its own paths; exit() is PHP giving
// up (zend_out_of_memory, a failed allocation past its error handling).
void endForWantOfMemory() {
  fflush(stdout);
  _exit(kOutOfMemoryExit);
}

}  // namespace

void enterRun() {
  setpgid(0, 0);
  // memory_limit is the script's to change; this limit is not. A run that
  // passes it fails its allocation and ends with PHP's out-of-memory error.
  rlimit as{runAddressSpaceCap(), runAddressSpaceCap()};
  setrlimit(RLIMIT_AS, &as);
  atexit(endForWantOfMemory);
}

void placeChild(pid_t child) {
  // EACCES once the child has run exec (never here), ESRCH once it is gone.
  setpgid(child, child);
}

void endGroup(pid_t leader) {
  if (leader > 0) kill(-leader, SIGKILL);
}

namespace {

std::vector<pid_t> childrenOfHost() {
  std::vector<pid_t> pids;
  std::string path = "/proc/self/task/" + std::to_string(getpid()) + "/children";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pids;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  const char* p = text.c_str();
  char* end = nullptr;
  for (long pid; (pid = strtol(p, &end, 10)), end != p; p = end)
    if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

}  // namespace

void endAdopted(const std::vector<pid_t>& known, pid_t spare) {
  // An orphan ended here may leave orphans of its own, adopted in turn: a
  // few rounds take in a small tree; what a round leaves waits for the next
  // run's end.
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    for (pid_t pid : childrenOfHost()) {
      if (std::find(known.begin(), known.end(), pid) != known.end()) continue;
      if (spare > 0 && getpgid(pid) == spare) continue;
      any = true;
      // A child of ours, unreaped: its pid is not anyone else's.
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (!any) return;
  }
}

void askCredentials(int sock) {
  int on = 1;
  setsockopt(sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
}

bool recvByteFrom(int sock, pid_t from, char* byte) {
  for (;;) {
    iovec iov{byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pid_t sender = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred;
        std::copy_n(reinterpret_cast<const char*>(CMSG_DATA(c)), sizeof cred, reinterpret_cast<char*>(&cred));
        sender = cred.pid;
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        // Descriptors nobody asked for are closed at once.
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
        for (size_t i = 0; i < count; ++i) close(fds[i]);
      }
    }
    if (n == 1 && sender == from) return true;
  }
}

}  // namespace zeltophp::host::guard
