// What the library and a run child hand each other: every field of a Request and of a
// Result comes back as it went, and no part of a message is taken for a whole one.
#include <gtest/gtest.h>

#include "Wire.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeltophp::wire {
namespace {

using namespace std::string_literals;

// Each field with a value of its own (zero bytes and line breaks where a text may hold
// them), so that a field left out of either direction, or read into another, shows.
Request everyRequestField() {
  Request r;
  r.kind = RunKind::File;
  r.cwd = "/work/dir";
  r.text = "echo 1;\0tail"s;
  r.variables = "a=1&b='x\r\ny'&\0z"s;
  r.user_agent = "agent";
  r.method = "PUT";
  r.query = "q=1&r=2";
  r.content_type = "application/json";
  r.body = "{\"k\":\0\xff}"s;
  r.cookie = "PHPSESSID=abc";
  r.referer = "http://127.0.0.1:8000/";
  r.session_dir = "/run/sessions";
  r.upload_dir = "/run/uploads";
  r.script_file = "/site/index.php";
  r.code_is_file = 1;
  r.document_root = "/site";
  r.request_uri = "/index.php/hello?x=1";
  r.script_name = "/index.php";
  r.path_info = "/hello";
  r.headers = {{"Host", "127.0.0.1:8000"}, {"X-Custom", "v"}};
  r.server_name = "127.0.0.1";
  r.remote_addr = "127.0.0.2";
  r.server_port = 8000;
  r.remote_port = 54321;
  r.stream_response = 1;
  r.no_debug_session = 1;
  return r;
}

Result everyResultField() {
  Result r;
  r.exit_status = 255;
  r.read_back = "name=value;empty=;q='x;y';"s;
  r.diagnostics = {{2, 3, true, "/site/index.php", "Undefined variable $x"}};
  r.peak_memory = 2097152;
  r.status = 404;
  r.variables_as_sent = 1;
  r.headers = "X-Powered-By: PHP\r\nContent-type: text/html\r\n";
  r.errors = "stderr\0bytes"s;
  for (size_t i = 0; i < r.phases.ns.size(); ++i) r.phases.ns[i] = 1000 + static_cast<int64_t>(i);
  return r;
}

// Each field of a struct in its own byte form, in the order of its field list: two
// structs whose lists give the same pieces hold the same values, field by field.
class FieldRecorder {
 public:
  template <class T>
  void u32(const T &v) {
    record([&](Encoder &e) { e.u32(v); });
  }
  template <class T>
  void u64(const T &v) {
    record([&](Encoder &e) { e.u64(v); });
  }
  void flag(const bool &v) {
    record([&](Encoder &e) { e.flag(v); });
  }
  void bytes(const std::string &s) {
    record([&](Encoder &e) { e.bytes(s); });
  }
  void text(const std::string &s) {
    record([&](Encoder &e) { e.text(s); });
  }
  void pairs(const std::vector<Pair> &ps) {
    record([&](Encoder &e) { e.pairs(ps); });
  }
  template <size_t N>
  void chars(const char (&a)[N]) {
    record([&](Encoder &e) { e.chars(a); });
  }
  template <class T, class Encode, class Decode>
  void nested(const T &value, Encode encode, Decode decode) {
    record([&](Encoder &e) { e.nested(value, encode, decode); });
  }
  std::vector<std::string> fields;

 private:
  template <class Write>
  void record(Write write) {
    Encoder e;
    write(e);
    fields.push_back(e.take());
  }
};

template <class S>
std::vector<std::string> fieldsOf(const S &s) {
  FieldRecorder r;
  visitFields(r, s);
  return r.fields;
}

// One message of the wire: its bytes as they travel, whether they decode, its fields
// as sent and as decoded, and whether a given part of the bytes decodes.
struct MessageRow {
  const char *name;
  std::optional<std::string> struct_bytes;  // a fixed message: the struct as its sender sends it
  std::string encoded;
  bool decoded = false;
  std::vector<std::string> fields_sent, fields_back;
  std::function<bool(std::string_view)> decodes;
};

template <class M>
MessageRow fixedRow(const char *name, const M &m) {
  MessageRow row{name};
  row.struct_bytes = std::string(reinterpret_cast<const char *>(&m), sizeof m);
  row.encoded = encodeMessage(m);
  const std::optional<M> back = decodeMessage<M>(row.encoded);
  row.decoded = back.has_value();
  row.fields_sent = fieldsOf(m);
  if (back) row.fields_back = fieldsOf(*back);
  row.decodes = [](std::string_view b) { return decodeMessage<M>(b).has_value(); };
  return row;
}

template <class S, class Decode>
MessageRow bodyRow(const char *name, const S &s, Decode decode) {
  MessageRow row{name};
  row.encoded = encode(s);
  const std::optional<S> back = decode(row.encoded);
  row.decoded = back.has_value();
  row.fields_sent = fieldsOf(s);
  if (back) row.fields_back = fieldsOf(*back);
  row.decodes = [decode](std::string_view b) { return decode(b).has_value(); };
  return row;
}

std::vector<MessageRow> everyMessage() {
  RunMsg run;
  run.wall_limit_ms = 35000;
  StartedMsg started;
  started.wall_limit_ms = 1500;
  started.started_ms = 5678901234;
  ResultMsg result_head;
  ResponseMsg response;
  response.status = 404;
  SpareMsg spare;
  spare.pid = 4242;
  EndMsg end;
  end.pid = 77;
  end.kind = EndKind::TimedOut;
  end.value = -9;
  StopMsg stop;
  stop.pid = 99;
  CheckMsg check;
  check.id = 12;
  CheckedMsg checked;
  checked.id = 12;
  checked.ended = static_cast<uint32_t>(EndKind::Signaled);
  checked.value = 11;
  StartFailedMsg failed;
  std::strcpy(failed.reason, "PHP's module start-up failed");
  failed.reason[sizeof failed.reason - 1] = 'z';  // the last byte travels too

  std::vector<MessageRow> rows;
  rows.push_back(fixedRow("Ready", ReadyMsg{}));
  rows.push_back(fixedRow("StartFailed", failed));
  rows.push_back(fixedRow("Run", run));
  rows.push_back(fixedRow("End", end));
  rows.push_back(fixedRow("Spare", spare));
  rows.push_back(fixedRow("Started", started));
  rows.push_back(fixedRow("Result", result_head));
  rows.push_back(fixedRow("Stop", stop));
  rows.push_back(fixedRow("Response", response));
  rows.push_back(fixedRow("Check", check));
  rows.push_back(fixedRow("Checked", checked));
  rows.push_back(bodyRow("Request, after a Run", everyRequestField(), decodeRequest));
  rows.push_back(bodyRow("Result, after a Result", everyResultField(), decodeResult));
  return rows;
}

TEST(Wire, EveryMessageComesBackFieldByFieldAndAPartOfItIsRefused) {
  for (const MessageRow &row : everyMessage()) {
    SCOPED_TRACE(row.name);
    if (row.struct_bytes) {
      EXPECT_EQ(row.encoded, *row.struct_bytes) << "the field list is the struct's layout";
    }
    ASSERT_TRUE(row.decoded);
    ASSERT_EQ(row.fields_back.size(), row.fields_sent.size());
    for (size_t i = 0; i < row.fields_sent.size(); ++i)
      EXPECT_EQ(row.fields_back[i], row.fields_sent[i]) << "field " << i;
    for (size_t cut = 0; cut < row.encoded.size(); ++cut)
      EXPECT_FALSE(row.decodes(std::string_view(row.encoded).substr(0, cut))) << "cut at " << cut;
    EXPECT_FALSE(row.decodes(row.encoded + '\0')) << "with a byte left over";
  }
}

TEST(Wire, EveryMessageTypeHasItsRow) {
  const std::vector<MessageRow> rows = everyMessage();
  size_t fixed = 0;
  for (const MessageRow &row : rows) fixed += row.struct_bytes ? 1 : 0;
  EXPECT_EQ(fixed, static_cast<size_t>(MsgType::Checked)) << "one row per MsgType, Ready to Checked";
}

TEST(Wire, AMessageOfAnotherTypeIsNotTakenForThisOne) {
  // Of one size, told apart only by their type.
  EndMsg end;
  StartedMsg started;
  EXPECT_FALSE(decodeMessage<EndMsg>(encodeMessage(started)));
  EXPECT_FALSE(decodeMessage<StartedMsg>(encodeMessage(end)));
  EXPECT_FALSE(decodeMessage<StopMsg>(encodeMessage(SpareMsg{})));
  EXPECT_FALSE(decodeMessage<ResponseMsg>(encodeMessage(ResultMsg{})));
  EXPECT_FALSE(decodeMessage<CheckMsg>(encodeMessage(StopMsg{})));
  EXPECT_FALSE(decodeMessage<CheckedMsg>(encodeMessage(EndMsg{})));
}

TEST(Wire, EveryFieldOfARequestComesBackAsItWent) {
  const Request sent = everyRequestField();
  const std::optional<Request> back = decodeRequest(encode(sent));
  ASSERT_TRUE(back);
  const struct {
    const char *field;
    std::function<bool(const Request &)> same;
  } fields[] = {
      {"kind", [&](const Request &r) { return r.kind == sent.kind; }},
      {"cwd", [&](const Request &r) { return r.cwd == sent.cwd; }},
      {"text", [&](const Request &r) { return r.text == sent.text; }},
      {"variables", [&](const Request &r) { return r.variables == sent.variables; }},
      {"user_agent", [&](const Request &r) { return r.user_agent == sent.user_agent; }},
      {"method", [&](const Request &r) { return r.method == sent.method; }},
      {"query", [&](const Request &r) { return r.query == sent.query; }},
      {"content_type", [&](const Request &r) { return r.content_type == sent.content_type; }},
      {"body", [&](const Request &r) { return r.body == sent.body; }},
      {"cookie", [&](const Request &r) { return r.cookie == sent.cookie; }},
      {"referer", [&](const Request &r) { return r.referer == sent.referer; }},
      {"session_dir", [&](const Request &r) { return r.session_dir == sent.session_dir; }},
      {"upload_dir", [&](const Request &r) { return r.upload_dir == sent.upload_dir; }},
      {"script_file", [&](const Request &r) { return r.script_file == sent.script_file; }},
      {"code_is_file", [&](const Request &r) { return r.code_is_file == sent.code_is_file; }},
      {"document_root", [&](const Request &r) { return r.document_root == sent.document_root; }},
      {"request_uri", [&](const Request &r) { return r.request_uri == sent.request_uri; }},
      {"script_name", [&](const Request &r) { return r.script_name == sent.script_name; }},
      {"path_info", [&](const Request &r) { return r.path_info == sent.path_info; }},
      {"headers", [&](const Request &r) { return r.headers == sent.headers; }},
      {"server_name", [&](const Request &r) { return r.server_name == sent.server_name; }},
      {"remote_addr", [&](const Request &r) { return r.remote_addr == sent.remote_addr; }},
      {"server_port", [&](const Request &r) { return r.server_port == sent.server_port; }},
      {"remote_port", [&](const Request &r) { return r.remote_port == sent.remote_port; }},
      {"stream_response", [&](const Request &r) { return r.stream_response == sent.stream_response; }},
      {"no_debug_session", [&](const Request &r) { return r.no_debug_session == sent.no_debug_session; }},
  };
  for (const auto &f : fields) EXPECT_TRUE(f.same(*back)) << f.field;
}

TEST(Wire, EveryFieldOfAResultComesBackAsItWent) {
  const Result sent = everyResultField();
  const std::optional<Result> back = decodeResult(encode(sent));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->exit_status, sent.exit_status);
  EXPECT_EQ(back->read_back, sent.read_back);
  ASSERT_EQ(back->diagnostics.size(), 1u);
  EXPECT_EQ(back->diagnostics[0].file, sent.diagnostics[0].file);
  EXPECT_EQ(back->diagnostics[0].line, sent.diagnostics[0].line);
  EXPECT_EQ(back->peak_memory, sent.peak_memory);
  EXPECT_EQ(back->status, sent.status);
  EXPECT_EQ(back->headers, sent.headers);
  EXPECT_EQ(back->errors, sent.errors);
  EXPECT_EQ(back->phases.ns, sent.phases.ns);
  EXPECT_EQ(back->variables_as_sent, sent.variables_as_sent);
}

TEST(Wire, APartOfAMessageIsNoMessage) {
  const std::string request = encode(everyRequestField());
  const std::string result = encode(everyResultField());
  for (size_t cut = 0; cut < request.size(); ++cut)
    EXPECT_FALSE(decodeRequest(std::string_view(request).substr(0, cut))) << "request cut at " << cut;
  for (size_t cut = 0; cut < result.size(); ++cut)
    EXPECT_FALSE(decodeResult(std::string_view(result).substr(0, cut))) << "result cut at " << cut;
}

// The size measured ahead is the size written: a request or result is written into a
// buffer that never has to grow.
TEST(Wire, TheMeasuredSizeIsTheEncodedSize) {
  const Request request = everyRequestField();
  Sizer request_size;
  visitFields(request_size, request);
  Encoder request_bytes;
  visitFields(request_bytes, request);
  EXPECT_EQ(request_size.size(), request_bytes.take().size());
  const Result result = everyResultField();
  Sizer result_size;
  visitFields(result_size, result);
  Encoder result_bytes;
  visitFields(result_bytes, result);
  EXPECT_EQ(result_size.size(), result_bytes.take().size());
}

// A body too long for a message travels in a memfd and is read back whole, at the
// sizes around the reader's block and far beyond it.
TEST(Wire, ABodyInAMemfdIsReadBackWhole) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3} << 20}) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
    const int fd = bodyFd(body);
    ASSERT_GE(fd, 0) << size;
    const std::optional<std::string> back = readAll(fd);
    close(fd);
    ASSERT_TRUE(back) << size;
    EXPECT_EQ(back->size(), size);
    EXPECT_TRUE(*back == body) << size;
  }
}

// A body in a memfd reaches the receiver whole, mapped when its sender sealed it (as
// bodyFd does), read when not; the head travels beside it either way.
TEST(Wire, ABodySentInAMemfdIsReceivedWhole) {
  std::string body(3u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  const auto unsealed = [&] {
    const int fd = memfd_create("unsealed", MFD_CLOEXEC);
    return fd >= 0 && writeAll(fd, body) ? fd : -1;
  };
  const struct {
    const char *how;
    std::function<int()> make;
  } cases[] = {{"sealed", [&] { return bodyFd(body); }}, {"unsealed", unsealed}};
  for (const auto &c : cases) {
    int socks[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, socks), 0);
    const int fd = c.make();
    ASSERT_GE(fd, 0) << c.how;
    const uint64_t sent_head = 0x1122334455667788;
    ASSERT_TRUE(sendBody(socks[0], &sent_head, sizeof sent_head, body, fd)) << c.how;
    close(fd);
    uint64_t head = 0;
    ReceivedBody received;
    EXPECT_EQ(recvBody(socks[1], &head, sizeof head, received), static_cast<long>(sizeof head)) << c.how;
    EXPECT_EQ(head, sent_head) << c.how;
    EXPECT_EQ(received.view().size(), body.size()) << c.how;
    EXPECT_TRUE(received.view() == body) << c.how;
    close(socks[0]);
    close(socks[1]);
  }
}

}  // namespace
}  // namespace zeltophp::wire
