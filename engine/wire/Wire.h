// What the library, the engine host and its run children say to each other.
//
// Library <-> host: one SOCK_SEQPACKET socket, the host's fd 3. Only the host
// speaks on it:
//   Ready once after engine start-up (or StartFailed, then the host exits);
//   Spare for each child forked ahead, carrying the library's end of a socket
//   to that child and the read end of that child's output pipe (made by the
//   host with the child, so that a run makes no descriptors of its own);
//   End when a child ends in a way that is not a run's own end (a signal, an
//   exit without finishing, the wall-clock limit, a Stop), naming the child's
//   pid.
// The library's one message to the host on it: Stop, naming the child of the
// run that is to end (the host ends it if it has not finished, and says so in
// an End).
// A host started to check texts (kCompileChecksArgument) sends no Spare: the
// library's message to it is Check, a Request whose text is compiled without
// running a line of it, inline or in a memfd as a Run's; a newer Check ends the
// check still in progress (its Checked says Stopped). A child of that host
// compiles it and sends Checked on the same socket with the Result (the
// compile's diagnostics, exit_status 0 when the text compiles, 255 when not);
// a child that ends otherwise is told of by the host in a Checked naming how.
// Library -> child, on the Spare socket: Run, the Request in the same
// message, or in an attached memfd when it is larger than kInlineMax. The
// host is not in a run's way.
// Child -> host: Started in a pipe of its own (the host then keeps the
// wall-clock limit from the time it names), and one byte on a private socket
// once the run is done. The host does not wake for a Started: it reads the
// pipe whenever it wakes anyway (at the latest kStartedCheckMs later, or for
// the done byte or the child's end), so that waking it does not slow down the
// start of a run.
// A run whose request asks for its response first (stream_response): the
// child sends a Response on the Spare socket once, when PHP sends the
// headers, before the first byte of the body goes into the output pipe; the
// library holds what the pipe brings until then (a program the script
// started may write there before PHP sends anything).
// A run that ends by itself: the child writes all output, sends the Result
// on the Spare socket (inline or in a memfd, as the Request came), then tells
// the host; the Result is the run's end. Otherwise the library waits
// for the End naming its child; all of that child's output is then in the
// pipe.
#ifndef ZELTOPHP_WIRE_WIRE_H
#define ZELTOPHP_WIRE_WIRE_H

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diagnostic.h"
#include "FieldCodec.h"
#include "RunPhases.h"

namespace zeltophp::wire {

constexpr int kHostControlFd = 3;

enum class MsgType : uint32_t {
  Ready = 1,
  StartFailed = 2,
  Run = 3,
  End = 4,
  Spare = 5,
  Started = 6,
  Result = 7,
  Stop = 8,
  Response = 9,
  Check = 10,
  Checked = 11
};

enum class EndKind : uint32_t {
  Exited = 2,    // the child exited without a Result; value = exit code
  Signaled = 3,  // the child was killed by a signal; value = signal number
  TimedOut = 4,  // the host stopped the child at the wall-clock limit
  Stopped = 5,   // the host stopped the child as the library's Stop asked
  Held = 6,      // not an end: the run goes on past its wall-clock deadline (a
                 // debugger holds it, or the settings lift the limit); told again
                 // at each deadline put off
};

constexpr int kStartedCheckMs = 50;
constexpr int kSpareFds = 2;  // the library's end of the child's socket, output pipe
// The largest Request or Result carried in its message; a larger one goes in
// a memfd attached to it.
constexpr size_t kInlineMax = 60 * 1024;

// Each message's one field list (FieldCodec.h), in the order of its struct's
// members: the fixed messages travel as their struct's bytes, which the field list
// gives exactly (no padding), and Request and Result as what the list encodes.
// `S` is the struct or the const struct.
template <class S, class T>
concept Is = std::same_as<std::remove_const_t<S>, T>;

struct ReadyMsg {
  MsgType type = MsgType::Ready;
};
template <class V, Is<ReadyMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
}

struct RunMsg {  // + the Request
  MsgType type = MsgType::Run;
  uint32_t wall_limit_ms = 0;
};

template <class V, Is<RunMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.wall_limit_ms);
}

struct StartedMsg {
  MsgType type = MsgType::Started;
  uint32_t wall_limit_ms = 0;
  int64_t started_ms = 0;  // the one clock (Clock.h), when the child took its run
};
template <class V, Is<StartedMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.wall_limit_ms);
  v.u64(m.started_ms);
}

struct ResultMsg {  // + the Result
  MsgType type = MsgType::Result;
  uint32_t reserved = 0;
};
template <class V, Is<ResultMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.reserved);
}

struct ResponseMsg {  // + the headers, each "Name: value" and CR LF
  MsgType type = MsgType::Response;
  int32_t status = 0;
};
static_assert(sizeof(ResponseMsg) == sizeof(ResultMsg), "one head is received for either");
template <class V, Is<ResponseMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.status);
}

// The argument the library starts a host for compile checks with.
constexpr char kCompileChecksArgument[] = "--compile-checks";

struct CheckMsg {  // + the Request
  MsgType type = MsgType::Check;
  uint32_t id = 0;  // the library's number of this check, named by its Checked
};
template <class V, Is<CheckMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.id);
}

struct CheckedMsg {  // + the Result when `ended` is 0
  MsgType type = MsgType::Checked;
  uint32_t id = 0;
  uint32_t ended = 0;  // 0: compiled (the Result follows); else the EndKind of the child
  int32_t value = 0;   // the exit code or signal of an EndKind Exited or Signaled
};
template <class V, Is<CheckedMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.id);
  v.u32(m.ended);
  v.u32(m.value);
}

struct SpareMsg {  // + the kSpareFds descriptors
  MsgType type = MsgType::Spare;
  int32_t pid = 0;
};
template <class V, Is<SpareMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.pid);
}

struct EndMsg {
  MsgType type = MsgType::End;
  int32_t pid = 0;
  EndKind kind = EndKind::Exited;
  int32_t value = 0;
};
template <class V, Is<EndMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.pid);
  v.u32(m.kind);
  v.u32(m.value);
}

struct StopMsg {
  MsgType type = MsgType::Stop;
  int32_t pid = 0;
};
template <class V, Is<StopMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.u32(m.pid);
}

struct StartFailedMsg {
  MsgType type = MsgType::StartFailed;
  char reason[480] = {};
};
template <class V, Is<StartFailedMsg> M>
void visitFields(V& v, M& m) {
  v.u32(m.type);
  v.chars(m.reason);
}

// A fixed message as the bytes it travels as, and back: nullopt unless `bytes` is
// the whole message, of M's type.
template <class M>
std::string encodeMessage(const M& m) {
  Encoder e;
  visitFields(e, m);
  return e.take();
}
template <class M>
std::optional<M> decodeMessage(std::string_view bytes) {
  Decoder d(bytes);
  M m;
  visitFields(d, m);
  if (!d.ok() || m.type != M{}.type) return std::nullopt;
  return m;
}

enum class RunKind : uint32_t { Code = 1, File = 2 };

struct Request {
  RunKind kind = RunKind::Code;
  std::string cwd;         // the caller's current folder; the run starts there
  std::string text;        // the code, or the file's path
  std::string variables;   // RegisterVariables' text, whole: the run's $_GET
  std::string user_agent;  // the viewer's, for $_SERVER['HTTP_USER_AGENT']
  std::string own_site;    // where the run's connections to the program's server are told (OwnSiteConnections.h)
  // The web request the run answers (the extension's request); all empty for a plain run.
  std::string method;        // empty: GET
  std::string query;         // the address's query, as sent
  std::string content_type;  // of the body
  std::string body;
  std::string cookie;  // the Cookie header's value
  std::string referer;
  std::string session_dir;  // session.save_path unless the settings name one
  std::string upload_dir;   // upload_tmp_dir of this run unless the settings name one
  // Where the script is served (the extension's version 4); empty: as before.
  std::string script_file;    // the absolute name a code run is compiled under
  uint32_t code_is_file = 0;  // a code run's text starts outside PHP (tags, inline HTML)
  std::string document_root;
  std::string request_uri;  // as sent
  std::string script_name;
  std::string path_info;
  std::vector<Pair> headers;  // the request's own, name as sent, in order, one per name
  std::string server_name;
  std::string remote_addr;
  uint32_t server_port = 0;       // 0: 80
  uint32_t remote_port = 0;       // 0: none
  uint32_t stream_response = 0;   // send a Response when PHP sends the headers
  uint32_t no_debug_session = 0;  // a step debugger the settings load opens no session
  // A page's request, which a worker may answer: a run child that answered such requests
  // before, or one that may serve the next (see "Workers" in the engine's README).
  uint32_t as_worker = 0;
};

template <class V, Is<Request> R>
void visitFields(V& v, R& r) {
  v.u32(r.kind);
  v.bytes(r.cwd);
  v.bytes(r.text);
  v.bytes(r.variables);
  v.bytes(r.user_agent);
  v.bytes(r.own_site);
  v.bytes(r.method);
  v.bytes(r.query);
  v.bytes(r.content_type);
  v.bytes(r.body);
  v.bytes(r.cookie);
  v.bytes(r.referer);
  v.bytes(r.session_dir);
  v.bytes(r.upload_dir);
  v.bytes(r.script_file);
  v.bytes(r.document_root);
  v.bytes(r.request_uri);
  v.bytes(r.script_name);
  v.bytes(r.path_info);
  v.bytes(r.server_name);
  v.bytes(r.remote_addr);
  v.pairs(r.headers);
  v.u32(r.code_is_file);
  v.u32(r.server_port);
  v.u32(r.remote_port);
  v.u32(r.stream_response);
  v.u32(r.no_debug_session);
  v.u32(r.as_worker);
}

struct Result {
  int32_t exit_status = 0;              // EG(exit_status), as PHP left it
  std::string read_back;                // GetArray's text of the scalar $_GET entries (VariablesText.h)
  std::vector<Diagnostic> diagnostics;  // what PHP reported, in order (Diagnostic.h)
  int64_t peak_memory = 0;              // memory_get_peak_usage(true) at the script's end
  int32_t status = 0;                   // the HTTP status code of the response
  std::string headers;                  // its headers, each "Name: value" and CR LF
  std::string errors;                   // what the run wrote to its standard error
  RunPhases phases;                     // the times of the boundaries the child passed (RunPhases.h)
  // $_GET was left as the Request's variables made it: read_back is empty, and the
  // read-back text is that of the variables sent (VariablesText.h's readBackOfSent).
  uint32_t variables_as_sent = 0;
  uint32_t serves_again = 0;  // the child waits for another worker's request on its socket
};

template <class V, Is<Result> R>
void visitFields(V& v, R& r) {
  v.u32(r.exit_status);
  v.bytes(r.read_back);
  v.nested(r.diagnostics, encodeDiagnostics, decodeDiagnostics);
  v.u64(r.peak_memory);
  v.u32(r.status);
  v.bytes(r.headers);
  v.bytes(r.errors);
  for (auto& at : r.phases.ns) v.u64(at);
  v.u32(r.variables_as_sent);
  v.u32(r.serves_again);
}

// A Request or Result as the bytes it travels as (its magic, then its fields), and
// back: nullopt for anything short, damaged or with bytes left over, and for a
// Request of no known kind.
std::string encode(const Request& r);
std::optional<Request> decodeRequest(std::string_view bytes);
std::string encode(const Result& r);
std::optional<Result> decodeResult(std::string_view bytes);

// Whole-descriptor helpers for the memfd that carries a large Request or
// Result.
bool writeAll(int fd, std::string_view bytes);  // from offset 0, truncating
std::optional<std::string> readAll(int fd);     // from offset 0

// A header with a body (an encoded Request or Result) in one message.
// bodyFd makes the memfd for a body larger than kInlineMax (-1: failed);
// sendBody sends `head` with the body inline, or with body_fd attached when
// that is not -1 (the body is then not sent inline). recvBody gives the
// message length (0: peer closed, -1: error); the body is the inline bytes or
// the attached memfd's content, empty when it could not be read whole (which
// no encoded Request or Result is).
int bodyFd(std::string_view body);
bool sendBody(int sock, const void* head, size_t head_len, std::string_view body, int body_fd);
long recvBody(int sock, void* head, size_t head_len, std::string& body);

// A body as recvBody's second form takes it: the inline bytes, or the attached
// memfd mapped as it stands when its sender sealed it against change (bodyFd
// does), so that a body of megabytes is neither copied nor given fresh pages;
// else read whole as above.
class ReceivedBody {
 public:
  ReceivedBody() = default;
  ReceivedBody(const ReceivedBody&) = delete;
  ReceivedBody& operator=(const ReceivedBody&) = delete;
  ~ReceivedBody();
  // The body's bytes, valid while this lives.
  std::string_view view() const;

 private:
  friend long recvBody(int, void*, size_t, ReceivedBody&);
  void unmap();
  std::string bytes_;
  void* map_ = nullptr;
  size_t map_len_ = 0;
};
long recvBody(int sock, void* head, size_t head_len, ReceivedBody& body);

// SOCK_SEQPACKET messages with descriptors attached (SCM_RIGHTS). Received
// descriptors are close-on-exec. sendWithFds never raises SIGPIPE.
bool sendWithFds(int sock, const void* msg, size_t len, const int* fds, int nfds);
// Returns the message length (0: peer closed, -1: error). Extra descriptors
// beyond max_fds are closed; missing ones are set to -1.
long recvWithFds(int sock, void* msg, size_t len, int* fds, int max_fds);

}  // namespace zeltophp::wire

#endif
