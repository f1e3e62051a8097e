// The host's guards on their own: a child's message is taken only from that child,
// and the orphans the host adopts are ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HostGuard.h"

namespace zeltophp::host::guard {
namespace {

// Forks a process that sends `byte` on `sock` and exits; reaped before returning.
void sendFromAnotherProcess(int sock, char byte) {
  pid_t pid = fork();
  if (pid == 0) {
    send(sock, &byte, 1, MSG_NOSIGNAL);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  waitpid(pid, nullptr, 0);
}

TEST(HostGuard, AByteIsTakenOnlyFromTheProcessNamed) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
  askCredentials(sv[0]);
  char byte = 0;
  EXPECT_FALSE(recvByteFrom(sv[0], getpid(), &byte)) << "nothing sent yet, and no waiting";

  // A forged byte from a process that holds the same socket, then the real one.
  sendFromAnotherProcess(sv[1], 'f');
  char real = 'r';
  ASSERT_EQ(send(sv[1], &real, 1, MSG_NOSIGNAL), 1);
  EXPECT_TRUE(recvByteFrom(sv[0], getpid(), &byte));
  EXPECT_EQ(byte, 'r');

  sendFromAnotherProcess(sv[1], 'f');
  EXPECT_FALSE(recvByteFrom(sv[0], getpid(), &byte)) << "only a forged byte was there";
  close(sv[0]);
  close(sv[1]);
}

TEST(HostGuard, AdoptedOrphansAreEndedAndKnownChildrenKept) {
  // This test process stands for the host: it adopts orphans.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t known = fork();
  if (known == 0) {
    pause();
    _exit(0);
  }
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t middle = fork();
  if (middle == 0) {
    // Leaves a grandchild of its own session behind, and tells its pid.
    pid_t orphan = fork();
    if (orphan == 0) {
      setsid();
      pause();
      _exit(0);
    }
    write(pipefd[1], &orphan, sizeof orphan);
    _exit(0);
  }
  pid_t orphan = 0;
  ASSERT_EQ(read(pipefd[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  waitpid(middle, nullptr, 0);
  close(pipefd[0]);
  close(pipefd[1]);

  endAdopted({known}, 0);

  EXPECT_EQ(kill(orphan, 0), -1) << "ended and reaped";
  EXPECT_EQ(kill(known, 0), 0);
  kill(known, SIGKILL);
  waitpid(known, nullptr, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace zeltophp::host::guard
