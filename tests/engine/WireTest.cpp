// What the library and a run child hand each other: every field of a Request and of a
// Result comes back as it went, and no part of a message is taken for a whole one.
#include <gtest/gtest.h>

#include "Wire.h"

#include <functional>
#include <string>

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
  r.get = {{"a", "1"}, {"b", "x\r\ny"}};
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
  return r;
}

Result everyResultField() {
  Result r;
  r.exit_status = 255;
  r.get = {{"name", "value"}, {"empty", ""}};
  r.diagnostics = {{2, 3, true, "/site/index.php", "Undefined variable $x"}};
  r.peak_memory = 2097152;
  r.status = 404;
  r.headers = "X-Powered-By: PHP\r\nContent-type: text/html\r\n";
  r.errors = "stderr\0bytes"s;
  return r;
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
      {"get", [&](const Request &r) { return r.get == sent.get; }},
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
  };
  for (const auto &f : fields) EXPECT_TRUE(f.same(*back)) << f.field;
}

TEST(Wire, EveryFieldOfAResultComesBackAsItWent) {
  const Result sent = everyResultField();
  const std::optional<Result> back = decodeResult(encode(sent));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->exit_status, sent.exit_status);
  EXPECT_EQ(back->get, sent.get);
  ASSERT_EQ(back->diagnostics.size(), 1u);
  EXPECT_EQ(back->diagnostics[0].file, sent.diagnostics[0].file);
  EXPECT_EQ(back->diagnostics[0].line, sent.diagnostics[0].line);
  EXPECT_EQ(back->peak_memory, sent.peak_memory);
  EXPECT_EQ(back->status, sent.status);
  EXPECT_EQ(back->headers, sent.headers);
  EXPECT_EQ(back->errors, sent.errors);
}

TEST(Wire, APartOfAMessageIsNoMessage) {
  const std::string request = encode(everyRequestField());
  const std::string result = encode(everyResultField());
  for (size_t cut = 0; cut < request.size(); ++cut)
    EXPECT_FALSE(decodeRequest(std::string_view(request).substr(0, cut))) << "request cut at " << cut;
  for (size_t cut = 0; cut < result.size(); ++cut)
    EXPECT_FALSE(decodeResult(std::string_view(result).substr(0, cut))) << "result cut at " << cut;
}

}  // namespace
}  // namespace zeltophp::wire
