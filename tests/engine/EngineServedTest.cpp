// A run served as a development web server serves a request (the extension's
// request, version 4): the script's own file name and folder, code read as a
// file is, $_SERVER of the request (compared with `php -S`), the run's
// working folder; and the response as it arrives: its status and headers
// once, before any output, then the output in blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The full text a stopped run adds to its output, compared character for character, with two
// spaces after the colon. A run stopped before it printed gives exactly this; one that printed "x"
// first gives "x" and then this.
const std::string kStoppedNotice = "<br />\n<b>Fatal error</b>:  Скрипт остановлен пользователем<br />\n";

// The fields of version 4, as texts that outlive the request made of them.
struct Served {
  // A text left empty reaches the request as a pointer to "", not as null, because request() calls
  // c_str() on each of them.
  std::string script_file, working_folder, document_root, request_uri, script_name, path_info, headers, server_name,
      remote_addr;
  // Zero counts as not given: in the "none of them" case below a server port of 0 shows as
  // SERVER_PORT 80, and a remote port of 0 leaves REMOTE_PORT out of $_SERVER.
  int32_t code_is_file = 0, server_port = 0, remote_port = 0;
  std::string query, cookie, referer;  // of version 3
  // At 0 the empty key beside it is accepted, as in the plain runs below. With 9003 the same empty
  // key gets the run refused.
  int32_t debug_port = 0;              // of version 5
  std::string debug_key;
  std::vector<std::pair<std::string, std::string>> header_pairs;  // of version 6
  uint64_t header_count = 0;                                      // not 0 without header_pairs: a count without a table
  // Mutable because request(), a const method, rebuilds it. Its entries point into the strings of
  // header_pairs, so in a copied Served they still point at the original's strings until request()
  // is called on the copy.
  mutable std::vector<ZeltoHeader> header_table;

  // The result borrows everything: its pointers hold only while this object lives unchanged, and
  // its header table only until the next call, which clears the vector. The method, content type
  // and body are not set here; a test that needs them fills them in on the returned struct.
  ZeltoRunRequest request() const {
    ZeltoRunRequest r{};
    // One object may be asked for several requests; without this the second would carry each
    // header twice.
    header_table.clear();
    for (const auto& [name, value] : header_pairs) header_table.push_back({name.c_str(), value.c_str()});
    // Taken after the loop, since push_back may move the vector's storage. With no pairs the
    // pointer is null while header_count still goes through, so a count of 2 with no pairs gives
    // the request "2 headers, no table".
    r.header_table = header_table.empty() ? nullptr : header_table.data();
    r.header_count = header_pairs.empty() ? header_count : header_pairs.size();
    r.debug_port = debug_port;
    r.debug_key = debug_key.c_str();
    r.script_file = script_file.c_str();
    r.code_is_file = code_is_file;
    r.working_folder = working_folder.c_str();
    r.document_root = document_root.c_str();
    r.request_uri = request_uri.c_str();
    r.script_name = script_name.c_str();
    r.path_info = path_info.c_str();
    r.headers = headers.c_str();
    r.server_name = server_name.c_str();
    r.remote_addr = remote_addr.c_str();
    r.server_port = server_port;
    r.remote_port = remote_port;
    r.query = query.c_str();
    r.cookie = cookie.c_str();
    r.referer = referer.c_str();
    return r;
  }
};

// The request borrows from `served`, which outlives the call even when it is a temporary such as
// Served{}, as that lasts to the end of the caller's full expression. Tests that look at the
// response pass their own delivery flags instead of the default.
RunResult serveCode(const std::string& code, const Served& served, unsigned delivery = kPerByte) {
  return runServed(ZELTOPHP_RUN_CODE, code, served.request(), delivery);
}

// Must stay the same text as the '(absent)' that printServer's PHP code prints, since expected
// values are compared with that output.
constexpr char kAbsent[] = "(absent)";

// Prints each named $_SERVER entry as name=value, or name=(absent).
std::string printServer(std::initializer_list<const char*> names) {
  // For the names A and B this makes foreach (['A', 'B', ] as $k), where PHP allows the last
  // comma. Names go between single quotes as they are, so a name must not hold a quote.
  std::string code = "foreach ([";
  for (const char* name : names) code += std::string("'") + name + "', ";
  // array_key_exists tells an empty entry from a missing one: DOCUMENT_ROOT set to "" prints
  // "DOCUMENT_ROOT=", a missing PATH_INFO prints "PATH_INFO=(absent)". Each entry takes one line,
  // which is what nameValueLines reads back.
  code += "] as $k) echo $k, '=', array_key_exists($k, $_SERVER) ? $_SERVER[$k] : '(absent)', \"\\n\";";
  return code;
}

class EngineServed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("part.php", "<?php\nreturn basename(__FILE__) . '@' . __LINE__ . ' in ' . basename(__DIR__);\n");
    std::filesystem::create_directory(dir_.path() / "elsewhere");
  }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  TempDir dir_;
};

TEST_F(EngineServed, ACodeRunRunsUnderItsScriptFile) {
  // No app.php is written to the folder in this test: the script file is only the name the text
  // runs under, yet __FILE__, __DIR__ and the search for included files must follow it.
  const std::string app = path("app.php");
  // The @ silences the warning of an include that finds nothing. Its result is then false, which
  // echo prints as an empty text, so the second case's expected output ends right after the last
  // bar.
  const std::string code =
      "echo __FILE__, '|', __DIR__, '|', $_SERVER['SCRIPT_FILENAME'], '|', include 'part.php', '|',"
      " getcwd(), '|', @include './part.php';";
  const std::string part = "part.php@2 in " + dir_.path().filename().string();
  const struct {
    const char* what;
    std::string working_folder;
    std::string want;
  } cases[] = {
      // include 'part.php' looks beside the executing script, './part.php' in the current folder.
      {"working in its folder", dir_.path().string(),
       app + "|" + dir_.path().string() + "|" + app + "|" + part + "|" + dir_.path().string() + "|" + part},
      {"working elsewhere", path("elsewhere"),
       app + "|" + dir_.path().string() + "|" + app + "|" + part + "|" + path("elsewhere") + "|"},
  };
  for (const auto& c : cases) {
    Served served;
    served.script_file = app;
    served.working_folder = c.working_folder;
    RunResult r = serveCode(code, served);
    EXPECT_EQ(r.out, c.want) << c.what;
    EXPECT_EQ(r.code, 0) << c.what;
  }
  // The caller's folder when none is named; a relative script file is taken from it.
  auto old = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back as soon as the run returns
  // and before anything is checked. Later tests would otherwise start from a folder that is
  // removed with this fixture.
  std::filesystem::current_path(dir_.path() / "elsewhere");
  Served relative;
  // Taken from "elsewhere", ../app.php is app.php in the fixture's folder, and the expected
  // __FILE__ is that full path with no ".." left in it.
  relative.script_file = "../app.php";
  RunResult r = serveCode("echo getcwd(), '|', __FILE__, '|', include 'part.php';", relative);
  std::filesystem::current_path(old);
  EXPECT_EQ(r.out, path("elsewhere") + "|" + app + "|" + part);
}

TEST_F(EngineServed, PhpsReportsNameTheScriptFile) {
  Served served;
  served.script_file = path("app.php");
  RunResult r = serveCode("echo 1;\n\necho $undefined;\n", served);
  EXPECT_THAT(r.out, HasSubstr("Undefined variable $undefined in <b>" + served.script_file + "</b> on line <b>3</b>"));
  // An assertion that ends the test, because the lines after it read element 0.
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].file, served.script_file);
  EXPECT_EQ(r.diagnostics[0].line, 3);
  EXPECT_TRUE(r.diagnostics[0].in_script);
  // What the script includes is not the script.
  dir_.write("warns.php", "<?php\necho $nothing;\n");
  // warns.php is found beside script_file although no app.php exists there. Its diagnostic carries
  // its own path, and in_script is false because that path is not the script's.
  RunResult included = serveCode("include 'warns.php';", served);
  ASSERT_EQ(included.diagnostics.size(), 1u);
  EXPECT_EQ(included.diagnostics[0].file, path("warns.php"));
  EXPECT_FALSE(included.diagnostics[0].in_script);
}

TEST_F(EngineServed, CodeReadAsAFilePrintsWhatTheFileRunPrints) {
  const char* const texts[] = {
      "<h1>Title</h1>\n<?php\necho $undefined;\n?>\n<p><?= __LINE__ ?></p>\n",
      "no tags at all\n",
      "<?php\necho __FILE__, ' ', __DIR__, ' ', __LINE__, ' ', include 'part.php';\n",
      "<ul>\n<?php foreach ([1, 2] as $i): ?>\n  <li><?= $i ?></li>\n<?php endforeach; ?>\n</ul>\n",
      "<?php\nfunction f() {\n  throw new RuntimeException('thrown');\n}\nf();\n",
      "<?php\necho 'a';\n\n$x = ;\n",
      "<?php\ntrigger_error('on four', E_USER_WARNING) ?>\ntext\n<?php trigger_error('on four', E_USER_NOTICE);",
      "<?php\nregister_shutdown_function(function () { echo 'down'; });\necho 'up';\nexit(4);\necho 'not';\n",
      "",
  };
  int n = 0;
  for (const char* text : texts) {
    // The counter gives every text a file of its own (page0.php, page1.php and so on), so no text
    // overwrites the file of another.
    const std::string app = path("page" + std::to_string(n++) + ".php");
    dir_.write(std::filesystem::path(app).filename().string(), text);
    // The file run is the reference. The code run below takes the same path as its script_file, so
    // that paths printed by the script or by PHP's messages can match byte for byte.
    RunResult file = runFileReported(app);
    Served served;
    served.script_file = app;
    served.code_is_file = 1;
    RunResult code = serveCode(text, served);
    EXPECT_EQ(code.out, file.out) << text;
    EXPECT_EQ(code.code, file.code) << text;
    // The loop below indexes both lists by the same number, so unequal lengths have to end the
    // test here.
    ASSERT_EQ(code.diagnostics.size(), file.diagnostics.size()) << text;
    for (size_t i = 0; i < code.diagnostics.size(); ++i) {
      EXPECT_EQ(code.diagnostics[i].line, file.diagnostics[i].line) << text;
      EXPECT_EQ(code.diagnostics[i].type, file.diagnostics[i].type) << text;
      EXPECT_EQ(code.diagnostics[i].file, app) << text;
      EXPECT_TRUE(code.diagnostics[i].in_script) << text;
    }
  }
  // Without a file name the code keeps PHP's name for code; with 0 it starts inside PHP.
  Served tags;
  tags.code_is_file = 1;
  RunResult named = serveCode("one\n<?php echo $none;", tags);
  EXPECT_THAT(named.out, StartsWith("one\n"));
  EXPECT_THAT(named.out, HasSubstr("in <b>Command line code</b> on line <b>2</b>"));
  EXPECT_EQ(serveCode("echo 'code';", Served{}).out, "code");
}

TEST_F(EngineServed, TheWorkingFolderIsTheRunsCurrentFolder) {
  Served served;
  served.working_folder = path("elsewhere");
  // Seen from "elsewhere", ../part.php is the file SetUp wrote, so "sees" shows that PHP's file
  // functions resolve relative paths from the working folder too, not only that getcwd() reports
  // it.
  EXPECT_EQ(serveCode("echo getcwd(), '|', file_exists('../part.php') ? 'sees' : 'blind';", served).out,
            path("elsewhere") + "|sees");
  // part.php only returns a value, so this checks just that a file run given by its full path ends
  // well with a working folder set. cwd.php then prints the folder itself.
  RunResult file = runServed(ZELTOPHP_RUN_FILE, path("part.php"), served.request(), kPerByte);
  EXPECT_EQ(file.code, 0) << file.out;
  dir_.write("cwd.php", "<?php echo getcwd();");
  EXPECT_EQ(runServed(ZELTOPHP_RUN_FILE, path("cwd.php"), served.request(), kPerByte).out, path("elsewhere"));
  // A relative one is the caller's folder's.
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  // Changing the field is enough: serveCode asks for a new request on every call, so no pointer to
  // the old text is used.
  served.working_folder = "elsewhere";
  RunResult relative = serveCode("echo getcwd();", served);
  std::filesystem::current_path(old);
  EXPECT_EQ(relative.out, path("elsewhere"));
}

TEST_F(EngineServed, ServerEntriesOfTheRequest) {
  const std::string app = path("app.php");
  const auto names = {"DOCUMENT_ROOT",     "REQUEST_URI",   "SCRIPT_NAME",     "PHP_SELF",      "PATH_INFO",
                      "SCRIPT_FILENAME",   "QUERY_STRING",  "HTTP_HOST",       "HTTP_X_CUSTOM", "HTTP_ACCEPT",
                      "HTTP_COOKIE",       "HTTP_REFERER",  "HTTP_USER_AGENT", "CONTENT_TYPE",  "CONTENT_LENGTH",
                      "HTTP_CONTENT_TYPE", "SERVER_NAME",   "SERVER_PORT",     "REMOTE_ADDR",   "REMOTE_PORT",
                      "SERVER_SOFTWARE",   "REQUEST_METHOD"};
  // $_COOKIE goes out as one more name=value line in JSON, so the cookies PHP parsed can be
  // compared apart from HTTP_COOKIE, the raw header.
  const std::string code = printServer(names) + " echo 'cookies=', json_encode($_COOKIE), \"\\n\";";
  Served full;
  full.script_file = app;
  full.document_root = dir_.path().string();
  full.request_uri = "/app.php/hello/World?x=1";
  full.script_name = "/app.php";
  full.path_info = "/hello/World";
  full.query = "x=1";
  full.headers =
      "Host: example.test:8080\r\nX-Custom: yes\r\nAccept: text/html\r\naccept: */*\r\n"
      "Cookie: from=header\r\nReferer: http://example.test/\r\nUser-Agent: Agent/1\r\n"
      "Content-Type: text/plain\r\nContent-Length: 0\r\n\r\n";
  // With headers present, HTTP_COOKIE is the header's "from=header" while $_COOKIE is filled from
  // this field, giving {"from":"field"}. Without headers both come from the field.
  full.cookie = "from=field";
  full.referer = "http://field.test/";
  full.server_name = "example.test";
  full.server_port = 8080;
  full.remote_addr = "10.1.2.3";
  full.remote_port = 54321;
  // With no request_uri the address is put together from the script name, the path info and the
  // query: "/app.php", nothing, and "?x=1" give /app.php?x=1. In made_uri the path info is kept,
  // giving /app.php/hello/World?x=1.
  Served no_path_info = full;
  no_path_info.path_info.clear();
  no_path_info.request_uri.clear();
  Served made_uri = full;
  made_uri.request_uri.clear();
  Served no_headers = full;
  no_headers.headers.clear();
  Served bare_lines;
  // The first line ends in a bare line feed and the last has no line end at all; both must be
  // read, and the spaces around the value "spaced" dropped.
  bare_lines.headers = "X-Custom:  spaced  \nHost: h";
  const struct {
    const char* what;
    // A reference, so the objects above must outlive the table. The Served{} written inside the
    // table does too, because brace initialization of an aggregate extends the life of a temporary
    // bound to its member.
    const Served& served;
    // Only the entries listed for a case are compared; the script prints all the names every time.
    std::map<std::string, std::string> want;
  } cases[] = {
      {"all fields",
       full,
       {{"DOCUMENT_ROOT", dir_.path().string()},
        {"REQUEST_URI", "/app.php/hello/World?x=1"},
        {"SCRIPT_NAME", "/app.php"},
        {"PHP_SELF", "/app.php/hello/World"},
        {"PATH_INFO", "/hello/World"},
        {"SCRIPT_FILENAME", app},
        {"QUERY_STRING", "x=1"},
        {"HTTP_HOST", "example.test:8080"},
        {"HTTP_X_CUSTOM", "yes"},
        {"HTTP_ACCEPT", "text/html, */*"},
        {"HTTP_COOKIE", "from=header"},
        {"HTTP_REFERER", "http://example.test/"},
        {"HTTP_USER_AGENT", "Agent/1"},
        {"CONTENT_TYPE", "text/plain"},
        {"CONTENT_LENGTH", "0"},
        {"HTTP_CONTENT_TYPE", kAbsent},
        {"SERVER_NAME", "example.test"},
        {"SERVER_PORT", "8080"},
        {"REMOTE_ADDR", "10.1.2.3"},
        {"REMOTE_PORT", "54321"},
        {"SERVER_SOFTWARE", "Zelto PHP 2.0"},
        {"REQUEST_METHOD", "GET"},
        {"cookies", "{\"from\":\"field\"}"}}},
      {"no path info, the address made",
       no_path_info,
       {{"REQUEST_URI", "/app.php?x=1"},
        {"SCRIPT_NAME", "/app.php"},
        {"PHP_SELF", "/app.php"},
        {"PATH_INFO", kAbsent}}},
      {"the address made with the path info",
       made_uri,
       {{"REQUEST_URI", "/app.php/hello/World?x=1"}, {"PHP_SELF", "/app.php/hello/World"}}},
      {"no headers: the cookie and referer fields",
       no_headers,
       {{"HTTP_HOST", "localhost"},
        {"HTTP_X_CUSTOM", kAbsent},
        {"HTTP_COOKIE", "from=field"},
        {"HTTP_REFERER", "http://field.test/"},
        {"CONTENT_TYPE", kAbsent},
        {"SERVER_PORT", "8080"},
        {"cookies", "{\"from\":\"field\"}"}}},
      {"bare line ends, a last line without one",
       bare_lines,
       {{"HTTP_X_CUSTOM", "spaced"}, {"HTTP_HOST", "h"}, {"HTTP_COOKIE", kAbsent}}},
      {"none of them",
       Served{},
       {{"DOCUMENT_ROOT", ""},
        {"REQUEST_URI", "/"},
        {"SCRIPT_NAME", "Standard input code"},
        {"PHP_SELF", "Standard input code"},
        {"PATH_INFO", kAbsent},
        {"SCRIPT_FILENAME", ""},
        {"HTTP_HOST", "localhost"},
        {"SERVER_NAME", "localhost"},
        {"SERVER_PORT", "80"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"REMOTE_PORT", kAbsent},
        {"HTTP_COOKIE", kAbsent},
        {"cookies", "[]"}}},
  };
  for (const auto& c : cases) {
    RunResult r = serveCode(code, c.served);
    ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out;
    auto got = nameValueLines(r.out);
    for (const auto& [name, value] : c.want) EXPECT_EQ(got[name], value) << c.what << ": " << name;
  }
  // The same headers as a table (version 6) are the same entries, and the text beside
  // them is not read.
  Served table = full;
  // These contradict the table on purpose: if the text were read, HTTP_HOST would be from.text and
  // HTTP_X_CUSTOM would be "no".
  table.headers = "Host: from.text\r\nX-Custom: no\r\n";
  // The same headers as full's text, in the same order. The spaces around the second Accept value
  // must be trimmed, or the joined entry would differ from the text's.
  table.header_pairs = {{"Host", "example.test:8080"}, {"X-Custom", "yes"},
                        {"Accept", "text/html"},       {"accept", " */* "},
                        {"Cookie", "from=header"},     {"Referer", "http://example.test/"},
                        {"User-Agent", "Agent/1"},     {"Content-Type", "text/plain"},
                        {"Content-Length", "0"}};
  EXPECT_EQ(nameValueLines(serveCode(code, table).out), nameValueLines(serveCode(code, full).out));
  // A file run takes them too; its own name and folder where they are not given.
  dir_.write("served.php", "<?php\n" + code);
  // script_file still names app.php in this copy, yet SCRIPT_FILENAME is expected to be
  // served.php: for a file run the file being run decides.
  Served file = full;
  // Left empty, the document root becomes the file's folder and the script name "/served.php".
  // PHP_SELF is that name followed by the path info, which the copy still has.
  file.document_root.clear();
  file.script_name.clear();
  auto got = nameValueLines(runServed(ZELTOPHP_RUN_FILE, path("served.php"), file.request(), kPerByte).out);
  EXPECT_EQ(got["SCRIPT_FILENAME"], path("served.php"));
  EXPECT_EQ(got["SCRIPT_NAME"], "/served.php");
  EXPECT_EQ(got["PHP_SELF"], "/served.php/hello/World");
  EXPECT_EQ(got["DOCUMENT_ROOT"], dir_.path().string());
  EXPECT_EQ(got["HTTP_X_CUSTOM"], "yes");
}

TEST_F(EngineServed, ARequestServedIsWhatPhpsDevelopmentServerShowsTheScript) {
  // Only scalar entries are printed, since an array such as argv has no one-line form. The query,
  // file and folder are added as three more lines of the same shape.
  const std::string script =
      "<?php\nforeach ($_SERVER as $k => $v) if (is_scalar($v)) echo $k, '=', $v, \"\\n\";\n"
      "echo 'get=', json_encode($_GET), \"\\n\", 'file=', __FILE__, \"\\n\", 'dir=', __DIR__, \"\\n\";\n";
  dir_.write("app.php", script);
  PhpWebServer server(dir_.path());
  ASSERT_TRUE(server.started());
  const std::string target = "/app.php/hello/World?x=1&y=two";
  PhpWebServer::Reply reply = server.get(target);
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto theirs = nameValueLines(reply.body);
  Served served;
  served.script_file = path("app.php");
  served.code_is_file = 1;
  served.working_folder = dir_.path().string();
  // The root, the addresses and the ports are taken from the server's own reply, as the client's
  // port is known only once it has connected. For these entries the comparison shows that the run
  // passes them on unchanged.
  served.document_root = theirs["DOCUMENT_ROOT"];
  served.request_uri = target;
  // The target has to be handed over in parts as well as whole: "/app.php" as the script name,
  // "/hello/World" as the path info, and "x=1&y=two" as the query.
  served.query = "x=1&y=two";
  served.script_name = "/app.php";
  served.path_info = "/hello/World";
  served.headers = PhpWebServer::requestHeaders();
  served.server_name = theirs["SERVER_NAME"];
  served.server_port = std::stoi(theirs["SERVER_PORT"]);
  served.remote_addr = theirs["REMOTE_ADDR"];
  served.remote_port = std::stoi(theirs["REMOTE_PORT"]);
  RunResult ours = serveCode(script, served, kResponseFirst | kBlocks);
  ASSERT_EQ(ours.code, 0) << ours.out;
  EXPECT_EQ(ours.response_status, 200);
  auto mine = nameValueLines(ours.out);
  for (const char* name :
       {"DOCUMENT_ROOT", "REMOTE_ADDR", "REMOTE_PORT", "SERVER_NAME", "SERVER_PORT", "SERVER_PROTOCOL", "REQUEST_URI",
        "REQUEST_METHOD", "SCRIPT_NAME", "SCRIPT_FILENAME", "PATH_INFO", "PHP_SELF", "QUERY_STRING", "HTTP_HOST",
        "HTTP_CONNECTION", "get", "file", "dir"}) {
    ASSERT_TRUE(theirs.count(name)) << name << " not in\n" << reply.body;
    EXPECT_EQ(mine[name], theirs[name]) << name;
  }
  // The request's headers and no others.
  for (const auto& [name, value] : mine) {
    // This is the other direction: an HTTP_ entry the run has and the server lacks fails the test.
    // Only the user agent is exempt.
    if (name.starts_with("HTTP_") && name != "HTTP_USER_AGENT") {
      EXPECT_TRUE(theirs.count(name)) << name;
    }
  }
}

TEST_F(EngineServed, BadRequestFieldsAreRefusedWithANotice) {
  Served bad_header;
  bad_header.headers = "Host: a\r\nno colon here\r\n";
  Served bad_name;
  bad_name.headers = "Bad Name: x\r\n";
  // The second line starts with a space, the old way of continuing a header's value on the next
  // line. It is refused rather than joined to X-A.
  Served folded;
  folded.headers = "X-A: 1\r\n continued\r\n";
  Served no_folder;
  no_folder.working_folder = path("missing");
  Served file_folder;
  file_folder.working_folder = path("part.php");
  Served port;
  port.server_port = 70000;
  Served remote_port;
  remote_port.remote_port = -1;
  Served reads;
  reads.code_is_file = 2;
  Served debug_port;
  debug_port.debug_port = 70000;
  // A good key, so that the port is the only thing left to refuse.
  debug_port.debug_key = "key";
  Served no_key;
  no_key.debug_port = 9003;
  Served ini_key;  // a key that would end its settings line
  ini_key.debug_port = 9003;
  ini_key.debug_key = "k\nzend_extension=other.so";
  // 65 characters, the shortest key over the limit of 64 bytes.
  Served long_key;
  long_key.debug_port = 9003;
  long_key.debug_key = std::string(65, 'k');
  Served bad_table_name;
  // The first pair is good: one bad name is enough to refuse the whole request, and the message
  // names that header.
  bad_table_name.header_pairs = {{"Host", "a"}, {"Bad Name", "x"}};
  Served table_line_end;
  // Written as header text this would be two headers, X-A and X-B. In a table it is one value with
  // a line end inside, and is refused.
  table_line_end.header_pairs = {{"X-A", "1\r\nX-B: 2"}};
  Served no_table;
  // Takes effect only because header_pairs is empty; otherwise request() would send the number of
  // pairs.
  no_table.header_count = 2;
  const struct {
    const char* what;
    const Served& served;
    const char* says;
  } cases[] = {
      {"a line without a colon", bad_header, "The request's header line \"no colon here\" is not"},
      {"a name with a space", bad_name, "header line \"Bad Name: x\""},
      {"a folded line", folded, "header line \" continued\""},
      {"a missing folder", no_folder, "(No such file or directory); it was not run"},
      {"a file as the folder", file_folder, "(Not a directory); it was not run"},
      {"a server port", port, "The request's server port 70000 is not a port number"},
      {"a remote port", remote_port, "The request's remote port -1 is not a port number"},
      {"code_is_file", reads, "code_is_file is 2, not 0 or 1"},
      {"a debugger's port", debug_port, "The debug run was not started: the debugger's port 70000 is outside"},
      {"no debugger's key", no_key, "the debugger's session key is empty"},
      {"a key with a line break", ini_key, "the debugger's session key holds a character other than"},
      {"a key too long", long_key, "the debugger's session key is longer than 64 bytes"},
      {"a name with a space in the table", bad_table_name, "header line \"Bad Name: x\""},
      {"a line end in a value of the table", table_line_end, "header line \"X-A: 1"},
      {"a count without a table", no_table, "The request has 2 headers but no table of them"},
  };
  for (const auto& c : cases) {
    RunResult r = serveCode("echo 'ran';", c.served, kResponseFirst | kBlocks);
    EXPECT_EQ(r.code, ZELTOPHP_BAD_ARGUMENT) << c.what;
    EXPECT_THAT(r.out, StartsWith("<br />\n<b>Fatal error</b>:  ")) << c.what;
    EXPECT_THAT(r.out, HasSubstr(c.says)) << c.what << "\n" << r.out;
    // The notice must not contain "ran" itself, or this check would fail although the script did
    // not run.
    EXPECT_THAT(r.out, Not(HasSubstr("ran"))) << c.what;
    // A refused run is still answered: one response with status 0, then the notice as output, so a
    // caller waiting for the response is not left without one.
    EXPECT_EQ(r.responses, 1) << c.what;
    EXPECT_EQ(r.response_status, 0) << c.what;
    EXPECT_EQ(r.out_before_response, 0u) << c.what;
  }
  // The next run is healthy.
  EXPECT_EQ(serveCode("echo 'ran';", Served{}).out, "ran");
}

// ---- The response as it arrives -------------------------------------------

TEST(EngineResponse, TheResponseComesOnceBeforeAnyOutput) {
  // Brings the time limit down so that the sleep(30) case soon ends as ZELTOPHP_TIMED_OUT. The
  // other scripts end or are killed at once.
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "1500");
  const std::string crashed = "Движок PHP аварийно завершился при выполнении скрипта";
  const struct {
    const char* code;
    int32_t status;
    std::string has_header;  // a line of the headers ("": none expected)
    std::string out_starts;  // the output's start
    // What the run returns: the script's own exit status, such as 3, or one of the library's
    // negative codes when the run was cut short. The check for c.result >= 0 below relies on that
    // split.
    int32_t result;
  } cases[] = {
      {"http_response_code(404); header('X-A: 1'); echo 'x';", 404, "X-A: 1\r\n", "x", 0},
      {"header('X-Silent: 1'); http_response_code(204);", 204, "X-Silent: 1\r\n", "", 0},
      {"echo 'a'; header('X-Late: 1'); echo 'b';", 200, "Content-type: text/html; charset=UTF-8\r\n", "a", 0},
      {"header('X-Big: ' . str_repeat('h', 100000)); echo 'big';", 200, "X-Big: " + std::string(100000, 'h') + "\r\n",
       "big", 0},
      // A program the script starts writes to the output before PHP sent anything.
      {"$p = proc_open('printf direct', [], $pipes); proc_close($p); header('X-After: 1'); echo '+php';", 200,
       "X-After: 1\r\n", "direct+php", 0},
      {"header('X-Exit: 1'); exit(3);", 200, "X-Exit: 1\r\n", "", 3},
      {"http_response_code(500); echo 'x'; flush(); posix_kill(posix_getpid(), 9);", 500, "", "x<br />",
       ZELTOPHP_CRASHED},
      // Runs that end before PHP sent anything: status 0, no headers, then the notice.
      {"header('X-A: 1'); posix_kill(posix_getpid(), 9);", 0, "", "<br />\n<b>Fatal error</b>:  " + crashed,
       ZELTOPHP_CRASHED},
      {"header('X-A: 1'); sleep(30);", 0, "", "<br />\n<b>Fatal error</b>:  Скрипт остановлен: он выполнялся дольше",
       ZELTOPHP_TIMED_OUT},
  };
  // Every case runs with the output byte by byte and again in blocks. The cast gives both elements
  // one type, which a braced list in a for loop needs.
  for (unsigned delivery : {unsigned(kResponseFirst), kResponseFirst | kBlocks}) {
    for (const auto& c : cases) {
      RunResult r = runServed(ZELTOPHP_RUN_CODE, c.code, ZeltoRunRequest{}, delivery);
      EXPECT_EQ(r.code, c.result) << c.code;
      EXPECT_EQ(r.responses, 1) << c.code;
      EXPECT_EQ(r.out_before_response, 0u) << c.code;
      // For the script that sets 500, flushes and is then killed, the response already given stays
      // at 500 and the crash notice follows the "x". Killed before any output, the same crash
      // gives status 0.
      EXPECT_EQ(r.response_status, c.status) << c.code;
      if (c.status == 0) {
        EXPECT_EQ(r.response_headers, "") << c.code;
      }
      if (!c.has_header.empty()) {
        EXPECT_THAT(r.response_headers, HasSubstr(c.has_header)) << c.code;
      }
      EXPECT_THAT(r.out, StartsWith(c.out_starts)) << c.code;
      EXPECT_EQ(r.stray, "") << c.code;
      // The result tells the same, for a run that ended by itself.
      if (c.result >= 0) {
        EXPECT_EQ(r.status, r.response_status) << c.code;
        EXPECT_EQ(r.headers, r.response_headers) << c.code;
      }
    }
  }
}

TEST(EngineResponse, HeadersSentWhileTheRequestStartsComeWithTheRunsStatus) {
  // A body over post_max_size: PHP's warning sends the headers as the run's
  // own request starts, before the script.
  Served served;
  ZeltoRunRequest request = served.request();
  // 2 + 9 * 1048576 = 9437186 bytes, over the limit of 8388608. The request only points at this
  // string, so it has to live until the run returns.
  const std::string body = "a=" + std::string(9 * 1024 * 1024, 'x');
  request.method = "POST";
  request.content_type = "application/x-www-form-urlencoded";
  request.body = body.data();
  request.body_length = body.size();
  RunResult r = runServed(ZELTOPHP_RUN_CODE, "echo 'count=', count($_POST);", request, kResponseFirst | kBlocks);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.responses, 1);
  EXPECT_EQ(r.response_status, 200);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.out_before_response, 0u);
  EXPECT_THAT(r.out, HasSubstr("exceeds the limit of 8388608 bytes"));
  EXPECT_THAT(r.out, EndsWith("count=0"));
}

TEST(EngineResponse, APrintingProgramIsNotWaitedForWithoutEnd) {
  // 20 MB from a program before PHP sent anything: held up to a point, then
  // answered as a run without a response, and nothing is lost.
  RunResult r = runServed(ZELTOPHP_RUN_CODE,
                          "$p = proc_open('head -c 20000000 /dev/zero', [], $pipes); proc_close($p);"
                          " header('X-After: 1'); echo 'end';",
                          ZeltoRunRequest{}, kResponseFirst | kBlocks);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.responses, 1);
  // The run ends with code 0, yet its response has status 0: the response had to be given before
  // PHP had any status or headers to offer.
  EXPECT_EQ(r.response_status, 0);
  EXPECT_EQ(r.out_before_response, 0u);
  // The 20000000 zero bytes and the three of "end". It ends the test when the size is wrong
  // because substr(20000000) below throws if the output is shorter than that.
  ASSERT_EQ(r.out.size(), 20000003u);
  // The first byte that is not zero must be at index 20000000, so all bytes before it are the
  // program's.
  EXPECT_EQ(r.out.find_first_not_of('\0'), 20000000u);
  EXPECT_EQ(r.out.substr(20000000), "end");
  EXPECT_THAT(r.headers, HasSubstr("X-After: 1\r\n")) << "the result still has PHP's";
}

TEST(EngineResponse, AStoppedRunIsAnsweredBeforeItsNotice) {
  // Far longer than a stop takes but shorter than the scripts' sleep(100), so if a stop is missed
  // the run still ends, with another code than ZELTOPHP_STOPPED.
  ScopedEnv limit("ZELTOPHP_TEST_WALL_LIMIT_MS", "20000");
  // Stopped from another thread before it printed anything.
  std::atomic<bool> done{false};
  // Started before the run, so the first calls of StopRun may find nothing to stop. It tries again
  // every millisecond until a call returns 1.
  std::thread stopper([&] {
    while (!done && StopRun() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  RunResult silent =
      runServed(ZELTOPHP_RUN_CODE, "header('X-A: 1'); sleep(100);", ZeltoRunRequest{}, kResponseFirst | kBlocks);
  // Set before the join: if the run ended without a stop being taken, the loop would go on and the
  // join would wait forever.
  done = true;
  stopper.join();
  EXPECT_EQ(silent.code, ZELTOPHP_STOPPED);
  EXPECT_EQ(silent.responses, 1);
  EXPECT_EQ(silent.response_status, 0);
  EXPECT_EQ(silent.out, kStoppedNotice);
  // Stopped from its own output, once PHP sent the headers.
  RunResult printed = runServed(ZELTOPHP_RUN_CODE, "http_response_code(202); echo 'x'; flush(); sleep(100);",
                                ZeltoRunRequest{}, kResponseFirst | kBlocks | kStopOnOutput);
  EXPECT_EQ(printed.code, ZELTOPHP_STOPPED);
  EXPECT_EQ(printed.responses, 1);
  EXPECT_EQ(printed.response_status, 202);
  EXPECT_EQ(printed.out, "x" + kStoppedNotice);
}

TEST(EngineResponse, RunsThatDoNotStartAreAnsweredToo) {
  // Empty code is a run, answered as any.
  RunResult empty = runServed(ZELTOPHP_RUN_CODE, "", ZeltoRunRequest{}, kResponseFirst | kBlocks);
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.responses, 1);
  EXPECT_EQ(empty.response_status, 200);
  // These runs call ExecuteRun directly, and this is what their callbacks record. The status
  // starts at -1, so a 0 found later was written by the callback.
  struct Seen {
    int responses = 0;
    int32_t status = -1;
    std::string out;
  };
  // No captures, so the lambda converts to the plain function pointer the request takes. What it
  // records goes through the context pointer.
  auto on_response = [](void* c, int32_t status, const char*) {
    auto* seen = static_cast<Seen*>(c);
    ++seen->responses;
    seen->status = status;
  };
  auto on_output = [](void* c, const char* bytes, uint64_t n) { static_cast<Seen*>(c)->out.append(bytes, n); };
  ZeltoRunResult result{};
  result.size = sizeof result;
  {
    Seen seen;
    ZeltoRunRequest request{};
    // The text is left null here, which is the fault the first refusal reports.
    request.size = sizeof request;
    request.kind = ZELTOPHP_RUN_CODE;
    request.context = &seen;
    request.on_response = on_response;
    request.on_output = on_output;
    EXPECT_EQ(ExecuteRun(&request, &result), ZELTOPHP_BAD_ARGUMENT);
    EXPECT_EQ(seen.responses, 1);
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(seen.out, "<br />\n<b>Fatal error</b>:  Не задан текст скрипта для выполнения<br />\n");
    // A kind that is none.
    seen = Seen{};
    request.text = "echo 1;";
    request.kind = 7;
    EXPECT_EQ(ExecuteRun(&request, &result), ZELTOPHP_BAD_ARGUMENT);
    EXPECT_EQ(seen.responses, 1);
    EXPECT_EQ(seen.status, 0);
  }
  {
    // A run started from inside a run's callback is refused, and answered.
    struct Outer {
      Seen inner;
      int32_t inner_code = 0;
    } outer;
    ZeltoRunRequest request{};
    request.size = sizeof request;
    request.kind = ZELTOPHP_RUN_CODE;
    request.text = "echo 'outer';";
    request.context = &outer;
    // The response callback is called while the outer run is still going on, which makes it the
    // place to start a second one. It repeats the callbacks from above because a lambda without
    // captures cannot use those local variables.
    request.on_response = [](void* c, int32_t, const char*) {
      auto* o = static_cast<Outer*>(c);
      ZeltoRunRequest inner{};
      inner.size = sizeof inner;
      inner.kind = ZELTOPHP_RUN_CODE;
      inner.text = "echo 'inner';";
      inner.context = &o->inner;
      inner.on_response = [](void* c, int32_t status, const char*) {
        auto* seen = static_cast<Seen*>(c);
        ++seen->responses;
        seen->status = status;
      };
      inner.on_output = [](void* c, const char* bytes, uint64_t n) { static_cast<Seen*>(c)->out.append(bytes, n); };
      ZeltoRunResult r{};
      r.size = sizeof r;
      o->inner_code = ExecuteRun(&inner, &r);
    };
    // The outer run still ends with 0: refusing the inner one does not disturb it.
    EXPECT_EQ(ExecuteRun(&request, &result), 0);
    EXPECT_EQ(outer.inner_code, ZELTOPHP_BUSY);
    EXPECT_EQ(outer.inner.responses, 1);
    EXPECT_EQ(outer.inner.status, 0);
    EXPECT_THAT(outer.inner.out, HasSubstr("запущен из вывода другого скрипта"));
  }
}

TEST(EngineResponse, BlocksCarryTheBytesTheCallbackWouldGetPerByte) {
  // The first script prints 256 * 3 * 4096 = 3145728 bytes. The fourth mixes PHP's echo, a
  // program's output and a direct write to STDOUT, whose order must hold. The last is killed after
  // printing, so its notice is compared as well.
  const char* const scripts[] = {
      // 3 MiB of every byte value, in one echo.
      "$s = ''; for ($i = 0; $i < 256; $i++) $s .= chr($i); echo str_repeat($s, 3 * 4096);",
      "echo \"a\\0b\", str_repeat(\"\\0\\xff\", 100000), \"\\0\";",
      "for ($i = 0; $i < 2000; $i++) { echo $i, ','; if ($i % 100 == 0) flush(); }",
      "echo 'php;'; passthru('printf program'); fwrite(STDOUT, ';direct;'); echo 'end';",
      "echo 'before'; posix_kill(posix_getpid(), 9);",
  };
  for (const char* code : scripts) {
    // The byte-by-byte run is the reference for both ways of getting blocks.
    RunResult per_byte = runCodeReported(code);
    for (unsigned delivery : {unsigned(kBlocks), kBlocks | kResponseFirst}) {
      RunResult blocks = runServed(ZELTOPHP_RUN_CODE, code, ZeltoRunRequest{}, delivery);
      EXPECT_EQ(blocks.code, per_byte.code) << code;
      EXPECT_EQ(blocks.out.size(), per_byte.out.size()) << code;
      // Compared inside EXPECT_TRUE, so that a difference does not print megabytes of binary
      // output; the size check above already gives the first hint.
      EXPECT_TRUE(blocks.out == per_byte.out) << code;
      EXPECT_EQ(blocks.stray, "") << code << ": bytes went to the per-byte callback";
      EXPECT_GE(blocks.blocks, 1) << code;
    }
  }
  // Large output comes in few blocks, not byte by byte.
  RunResult large = runServed(ZELTOPHP_RUN_CODE, scripts[0], ZeltoRunRequest{}, kBlocks);
  EXPECT_EQ(large.out.size(), 3u * 1024 * 1024);
  // Fewer than 200 blocks for 3145728 bytes means more than 15 KB in a block on average.
  EXPECT_LT(large.blocks, 200);
}

TEST(EngineResponse, AnOlderCallersRequestIsRunAsBefore) {
  // A caller of version 3 knows the struct up to `referer`: what lies after it is not read.
  TempDir dir;
  Served served;
  served.script_file = (dir.path() / "app.php").string();
  served.script_name = "/app.php";
  served.path_info = "/p";
  served.headers = "Host: example.test\r\n";
  served.server_port = 8080;
  served.working_folder = dir.path().string();
  ZeltoRunRequest request = served.request();
  int responses = 0;
  request.context = &responses;
  request.on_response = [](void* c, int32_t, const char*) { ++*static_cast<int*>(c); };
  // Both callbacks raise the same counter, so the 0 expected after the first run shows that
  // neither was called.
  request.on_output = [](void* c, const char*, uint64_t) { ++*static_cast<int*>(c); };
  // Static so that the lambda without captures below can write to it. It therefore keeps its text
  // between runs and is cleared before each.
  static std::string out;
  out.clear();
  // The size ends just before script_file, the first field of version 4. That field and the later
  // ones are filled in, yet the run must behave as if they were unset: the default names and port,
  // no path info, and output through `out`.
  request.size = offsetof(ZeltoRunRequest, script_file);
  request.kind = ZELTOPHP_RUN_CODE;
  const std::string code =
      "echo __FILE__, '|', $_SERVER['HTTP_HOST'], '|', $_SERVER['SERVER_PORT'], '|', $_SERVER['PHP_SELF'], '|',"
      " isset($_SERVER['PATH_INFO']) ? 'path' : '-', '|', getcwd() === " +
      std::string("'") + dir.path().string() + "' ? 'moved' : 'stayed';";
  request.text = code.c_str();
  request.out = [](int32_t ch) { out.push_back(static_cast<char>(ch)); };
  ZeltoRunResult result{};
  result.size = sizeof result;
  EXPECT_EQ(ExecuteRun(&request, &result), 0);
  EXPECT_EQ(out, "Command line code|localhost|80|Standard input code|-|stayed");
  EXPECT_EQ(responses, 0);
  // The same struct at full size takes them all.
  out.clear();
  request.size = sizeof request;
  // With on_output null the output goes to `out` again, and the counter then holds the calls of
  // on_response alone, hence 1.
  request.on_output = nullptr;
  EXPECT_EQ(ExecuteRun(&request, &result), 0);
  EXPECT_EQ(out, served.script_file + "|example.test|8080|/app.php/p|path|moved");
  EXPECT_EQ(responses, 1);
}

// $_REQUEST as PHP's own development server makes it, for each order its settings give:
// the query's variables, a form's body beside a query, the cookies.
class EngineRequestVariables : public ::testing::Test {
 protected:
  // The test's ScopedEnv is gone by now, so this restart brings the engine back to its usual
  // settings for the tests that follow.
  void TearDown() override { restartEngine(); }
  TempDir dir_;
};

TEST_F(EngineRequestVariables, RequestHoldsWhatPhpsDevelopmentServerPutsInIt) {
  const std::string script = "<?php echo json_encode([$_GET, $_POST, $_COOKIE, $_REQUEST]);";
  dir_.write("echo.php", script);
  // The name "a" comes from two sources in two of the requests, so the order decides its value in
  // $_REQUEST. For the posted form, GPC lets the body's a=2 replace the query's a=1, while PG
  // leaves 1.
  const struct {
    const char* what;
    const char* method;
    const char* query;
    const char* cookie;
    const char* body;
  } requests[] = {
      {"a query", "GET", "ajax_request=true&b=2", "", ""},
      {"a form posted to a query", "POST", "a=1&q=2", "", "p=x&a=2"},
      {"a query and cookies", "GET", "a=1", "a=c&c=3", ""},
      {"no query", "GET", "", "c=3", ""},
  };
  // An empty request_order makes PHP fall back to variables_order, which the last two sets rely
  // on. GP has no C, so there the cookies must be missing. The first set leaves PHP's defaults.
  const std::vector<std::vector<std::string>> orders = {
      {},
      {"request_order=GPC"},
      {"request_order=PG"},
      {"request_order=", "variables_order=EGPCS"},
      {"request_order=", "variables_order=GP"},
  };
  for (const auto& settings : orders) {
    std::string ini, named;
    for (const std::string& setting : settings) {
      const size_t eq = setting.find('=');
      // "request_order=GPC" becomes the line request_order = "GPC". The quotes keep an empty value
      // as an explicit empty text.
      ini += setting.substr(0, eq) + " = \"" + setting.substr(eq + 1) + "\"\n";
      named += setting + " ";
    }
    SCOPED_TRACE("settings: " + named);
    const auto file = dir_.write("order.ini", ini);
    ScopedEnv env("ZELTOPHP_INI", file.c_str());
    // The restart has to come after the variable is set, so that the engine starts with this
    // round's file. PHP's own server gets the same settings as arguments.
    restartEngine();
    PhpWebServer php(dir_.path(), settings);
    ASSERT_TRUE(php.started());
    for (const auto& r : requests) {
      SCOPED_TRACE(r.what);
      const std::string target = std::string("/echo.php") + (*r.query ? "?" : "") + r.query;
      std::string more;
      // These lines are sent to PHP's server and also appended to the run's header text below, so
      // both sides answer the same request.
      if (*r.cookie) more += std::string("Cookie: ") + r.cookie + "\r\n";
      if (*r.body) more += "Content-Type: application/x-www-form-urlencoded\r\n";
      const PhpWebServer::Reply theirs = php.send(r.method, target, more, r.body);
      ASSERT_EQ(theirs.status, 200) << theirs.body;

      Served served;
      served.script_file = (dir_.path() / "echo.php").string();
      served.code_is_file = 1;
      served.working_folder = dir_.path().string();
      served.document_root = dir_.path().string();
      served.request_uri = target;
      served.query = r.query;
      served.script_name = "/echo.php";
      served.headers = std::string(PhpWebServer::requestHeaders()) + more;
      // The cookie is given here besides the header line, because $_COOKIE is filled from this
      // field.
      served.cookie = r.cookie;
      served.server_name = "localhost";
      ZeltoRunRequest request = served.request();
      const std::string body = r.body;
      request.method = r.method;
      request.content_type = *r.body ? "application/x-www-form-urlencoded" : "";
      request.body = body.data();
      request.body_length = body.size();
      // The editor's text read as a file is, and the file itself.
      const RunResult code = runServed(ZELTOPHP_RUN_CODE, script, request, kResponseFirst | kBlocks);
      ASSERT_EQ(code.code, 0) << code.out;
      EXPECT_EQ(code.out, theirs.body);
      const RunResult file = runServed(ZELTOPHP_RUN_FILE, served.script_file, request, kResponseFirst | kBlocks);
      ASSERT_EQ(file.code, 0) << file.out;
      EXPECT_EQ(file.out, theirs.body);
    }
  }
}

// Start-up messages (a broken line in the settings) lead the output, after the response.
class EngineResponseSettings : public ::testing::Test {
 protected:
  void TearDown() override { restartEngine(); }
  TempDir dir_;
};

TEST_F(EngineResponseSettings, StartUpMessagesFollowTheResponse) {
  auto ini = dir_.write("broken.ini", "this is = = broken\n");
  ScopedEnv env("ZELTOPHP_INI", ini.c_str());
  restartEngine();
  RunResult r = runServed(ZELTOPHP_RUN_CODE, "http_response_code(201); echo 'runs';", ZeltoRunRequest{},
                          kResponseFirst | kBlocks);
  // The message arises before the script runs, yet the response still carries the script's status
  // 201. It therefore has to be held until that status is known, and then lead the output.
  EXPECT_THAT(r.out, StartsWith("PHP:  syntax error"));
  EXPECT_THAT(r.out, EndsWith("runs"));
  EXPECT_EQ(r.responses, 1);
  EXPECT_EQ(r.response_status, 201);
  EXPECT_EQ(r.out_before_response, 0u);
}

}  // namespace
}  // namespace zeltophp::test
