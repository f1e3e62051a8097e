// What the library, the engine host and its run children say to each other.
//
// Library <-> host: one SOCK_SEQPACKET socket, the host's fd 3.
//   host -> library  Ready once after engine start-up, or StartFailed then exit.
//   library -> host  Run, carrying three descriptors: the write end of the
//                    run's output pipe, a memfd holding the Request, and the
//                    write end of the run's done pipe.
// Host -> run child: the same Run message and descriptors, on a private
// SOCK_SEQPACKET socket made when the child was forked.
// A run that ends by itself: the child writes all output, puts the Result in
// the memfd in place of the Request, writes one byte to the done pipe, then
// one byte to the host. The library needs nothing more, so the host's next
// fork never delays a run's end.
// Any other end: the host sends End, with the run's id, once the child is
// gone (all its output is then in the pipe). Ends of other runs are stale.
#ifndef ZELTOPHP_WIRE_H
#define ZELTOPHP_WIRE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltophp::wire {

constexpr int kHostControlFd = 3;

enum class MsgType : uint32_t { Ready = 1, StartFailed = 2, Run = 3, End = 4 };

enum class EndKind : uint32_t {
  Exited = 2,      // the child exited without a Result; value = exit code
  Signaled = 3,    // the child was killed by a signal; value = signal number
  TimedOut = 4,    // the host stopped the child at the wall-clock limit
  NoChild = 5,     // no child could be made for the run; value = errno
};

constexpr int kRunFds = 3;  // output pipe, request memfd, done pipe

struct RunMsg {
  MsgType type = MsgType::Run;
  uint32_t run_id = 0;
  uint32_t wall_limit_ms = 0;
};

struct EndMsg {
  MsgType type = MsgType::End;
  uint32_t run_id = 0;
  EndKind kind = EndKind::Exited;
  int32_t value = 0;
};

struct StartFailedMsg {
  MsgType type = MsgType::StartFailed;
  char reason[480] = {};
};

using Pair = std::pair<std::string, std::string>;

enum class RunKind : uint32_t { Code = 1, File = 2 };

struct Request {
  RunKind kind = RunKind::Code;
  std::string cwd;   // the caller's current folder; the run starts there
  std::string text;  // the code, or the file's path
  std::vector<Pair> get;
};

struct Result {
  int32_t exit_status = 0;  // EG(exit_status), as PHP left it
  std::vector<Pair> get;    // scalar $_GET entries, PHP's string conversion
};

std::string encode(const Request& r);
std::optional<Request> decodeRequest(std::string_view bytes);
std::string encode(const Result& r);
std::optional<Result> decodeResult(std::string_view bytes);

// Whole-descriptor helpers for the memfd that carries Request and Result.
bool writeAll(int fd, std::string_view bytes);  // from offset 0, truncating
std::optional<std::string> readAll(int fd);     // from offset 0

// SOCK_SEQPACKET messages with descriptors attached (SCM_RIGHTS). Received
// descriptors are close-on-exec. sendWithFds never raises SIGPIPE.
bool sendWithFds(int sock, const void* msg, size_t len, const int* fds, int nfds);
// Returns the message length (0: peer closed, -1: error). Extra descriptors
// beyond max_fds are closed; missing ones are set to -1.
long recvWithFds(int sock, void* msg, size_t len, int* fds, int max_fds);

}  // namespace zeltophp::wire

#endif
