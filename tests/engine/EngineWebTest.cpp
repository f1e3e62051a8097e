// The engine as a PHP developer's web server: development settings and the
// usual extensions (compared with `php -r`), the headers layer and the
// response (compared with `php -S`), $_SERVER of a request, the user's
// settings file, and what a run writes to its standard error.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <thread>
#include <map>
#include <sstream>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(EngineDevelopment, LanguageAndExtensionsBehaveAsPhpCliWithDevelopmentSettings) {
  const char* const samples[] = {
      // Arguments in stack traces.
      "function f($a, $b) { throw new RuntimeException('bad'); }\nfunction g() { f(42, 'text'); }\ng();",
      "function h(array $x, $o) { debug_print_backtrace(); echo (new Exception)->getTraceAsString(); }"
      " h([1, 2], new stdClass);",
      // Assertions are compiled in and fail.
      "assert(1 === 2); echo 'not reached';",
      "try { assert(false, 'with a message'); } catch (AssertionError $e) { echo get_class($e), ': ',"
      " $e->getMessage(); }",
      // The extensions.
      "echo mb_strtoupper('привет'), ' ', mb_strlen('привет'), ' ', mb_substr('привет', 1, 3);",
      "$d = new DOMDocument; $d->loadXML('<a><b>x</b><b>y</b></a>'); echo $d->getElementsByTagName('b')->length,"
      " $d->saveXML(), simplexml_load_string('<r><v>1</v></r>')->v, (new XMLWriter) instanceof XMLWriter;",
      "echo (new NumberFormatter('de_DE', NumberFormatter::DECIMAL))->format(1234.5), ' ',"
      " Normalizer::normalize(\"e\\u{301}\") === \"\\u{e9}\" ? 'nfc' : 'none', ' ', bcadd('1.5', '2.25', 2);",
      "$db = new PDO('sqlite::memory:'); echo $db->query('select 1 + 1')->fetchColumn(), ' ',"
      " (new SQLite3(':memory:'))->querySingle('select 6 * 7');",
      "$i = imagecreatetruecolor(3, 2); echo imagesx($i), 'x', imagesy($i), ' ', class_exists('ZipArchive') ? 'zip' :"
      " '-', ' ', function_exists('curl_init') ? 'curl' : '-';",
      "var_dump(ini_get('zend.assertions'), ini_get('zend.exception_ignore_args'), error_reporting());",
  };
  for (const char* code : samples) {
    RunResult ours = runCode(code);
    RunResult cli = runPhpCli({"-r", code});
    EXPECT_EQ(ours.out, cli.out) << code;
    EXPECT_EQ(ours.code, cli.code) << code;
  }
}

TEST(EngineDevelopment, PhpBinaryIsTheInstalledPhpProgram) {
  RunResult r = runCode(
      "echo is_executable(PHP_BINARY) && shell_exec(escapeshellarg(PHP_BINARY) . \" -r 'echo PHP_VERSION;'\")"
      " === PHP_VERSION ? 'php' : 'not php: ' . PHP_BINARY;");
  EXPECT_EQ(r.out, "php");
}

// What the two servers send, without what only a network server adds.
std::vector<std::string> responseHeaders(const PhpWebServer::Reply& reply) {
  std::vector<std::string> kept;
  for (const auto& h : reply.headers) {
    if (h.starts_with("Host:") || h.starts_with("Date:") || h.starts_with("Connection:")) continue;
    kept.push_back(h);
  }
  return kept;
}

std::vector<std::string> responseHeaders(const RunResult& r) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < r.headers.size()) {
    size_t end = r.headers.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back("unterminated: " + r.headers.substr(at));
      break;
    }
    lines.push_back(r.headers.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(EngineWeb, HeadersLayerAndResponseAreThoseOfPhpsDevelopmentServer) {
  TempDir dir;
  const char* const scripts[] = {
      "<?php\nvar_dump(headers_sent());\nvar_dump(headers_sent($file, $line), basename($file), $line);\n",
      "<?php\necho 'body';\nheader('X-Late: 1');\necho 'end';\n",
      "Inline text first.\n<?php\nsetcookie('late', 'x');\nhttp_response_code(500);\nvar_dump(http_response_code());\n",
      "<?php\nhttp_response_code(404);\nvar_dump(http_response_code());\n",
      "<?php\nvar_dump(http_response_code());\nheader('HTTP/1.1 201 Created');\nvar_dump(http_response_code());\n",
      "<?php\nsetcookie('name', 'a value', ['path' => '/', 'httponly' => true]);\nsetrawcookie('raw', 'v');\n"
      "var_dump(headers_list());\n",
      "<?php\nheader('X-A: 1');\nheader('X-A: 2');\nheader('X-B: 3', false);\nheader('X-B: 4', false);\n"
      "header('X-C: gone');\nheader_remove('X-C');\nheader('Content-Type: text/plain; charset=windows-1251');\n"
      "var_dump(headers_list());\n",
      "<?php\nheader_register_callback(function () { header('X-From-Callback: ' . count(headers_list())); });\n"
      "header('X-A: 1');\necho 'body';\nvar_dump(headers_sent());\n",
      "<?php\nheader('Location: /elsewhere');\n",
      "<?php\nheader('Content-Type: application/json');\necho json_encode(['a' => [1, 2]], JSON_PRETTY_PRINT);\n",
      "<?php\nheader(\"X-Bad: a\\r\\nX-Injected: b\");\necho 'after';\n",
      "<?php\nob_start();\necho 'buffered';\nheader('X-While-Buffered: yes');\nob_end_flush();\n",
  };
  int n = 0;
  std::vector<std::string> names;
  for (const char* script : scripts) {
    names.push_back("web" + std::to_string(n++) + ".php");
    dir.write(names.back(), script);
  }
  PhpWebServer server(dir.path());
  ASSERT_TRUE(server.started());
  for (size_t i = 0; i < names.size(); ++i) {
    RunResult ours = runFileReported((dir.path() / names[i]).string());
    PhpWebServer::Reply theirs = server.get("/" + names[i]);
    ASSERT_NE(theirs.status, 0) << scripts[i];
    EXPECT_EQ(ours.out, theirs.body) << scripts[i];
    EXPECT_EQ(ours.status, theirs.status) << scripts[i];
    EXPECT_EQ(responseHeaders(ours), responseHeaders(theirs)) << scripts[i];
  }
}

TEST(EngineWeb, AScriptThatSendsNoHeaderGetsTheDefaultResponse) {
  RunResult r = runCodeReported("echo 'page';");
  EXPECT_EQ(r.out, "page");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers, "X-Powered-By: PHP/" PHP_VERSION_FOR_TESTS "\r\nContent-type: text/html; charset=UTF-8\r\n");
  // A run without output sends its headers at its end.
  RunResult silent = runCodeReported("header('Content-Type: image/png'); http_response_code(203);");
  EXPECT_EQ(silent.status, 203);
  EXPECT_THAT(silent.headers, HasSubstr("Content-Type: image/png\r\n"));
}

TEST(EngineWeb, ARunThatDidNotEndByItselfHasNoResponse) {
  ASSERT_EQ(runCodeReported("header('X-A: 1');").status, 200);
  RunResult crashed = runCodeReported("header('X-A: 1'); echo 'x'; posix_kill(posix_getpid(), 9);");
  EXPECT_EQ(crashed.code, ZELTOPHP_CRASHED);
  EXPECT_EQ(crashed.status, 0);
  EXPECT_EQ(crashed.headers, "");
  EXPECT_EQ(crashed.errors, "");
}

constexpr char kPrintServer[] =
    "foreach ($_SERVER as $k => $v) if (is_scalar($v)) echo $k, '=', $v, \"\\n\";"
    " parse_str($_SERVER['QUERY_STRING'], $q); echo 'query_is_get=', var_export($q === $_GET, true), \"\\n\";"
    " echo 'time_float=', gettype($_SERVER['REQUEST_TIME_FLOAT']), \"\\n\";";

TEST(EngineWeb, AFileRunIsAGetRequestForTheFile) {
  TempDir dir;
  auto path = dir.write("page.php", std::string("<?php\n") + kPrintServer);
  ScopedEnv agent("ZELTOPHP_USER_AGENT", "Mozilla/5.0 (test viewer)");
  RegisterVariables("a=1&b=x y&c=\xc3\xbc&d=50%+1");
  time_t before = time(nullptr);
  RunResult r = runFile(path.string());
  ASSERT_EQ(r.code, 0) << r.out;
  auto vars = nameValueLines(r.out);
  const std::string query = "a=1&b=x+y&c=%C3%BC&d=50%25%2B1";
  const std::map<std::string, std::string> expected = {
      {"REQUEST_METHOD", "GET"},
      {"QUERY_STRING", query},
      {"REQUEST_URI", "/page.php?" + query},
      {"SCRIPT_NAME", "/page.php"},
      {"PHP_SELF", "/page.php"},
      {"SCRIPT_FILENAME", path.string()},
      {"DOCUMENT_ROOT", dir.path().string()},
      {"SERVER_NAME", "localhost"},
      {"SERVER_PORT", "80"},
      {"HTTP_HOST", "localhost"},
      {"SERVER_SOFTWARE", "Zelto PHP 2.0"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"HTTP_USER_AGENT", "Mozilla/5.0 (test viewer)"},
      {"query_is_get", "true"},
      {"time_float", "double"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(vars[key], value) << key;
  long request_time = std::stol(vars["REQUEST_TIME"]);
  EXPECT_GE(request_time, before);
  EXPECT_LE(request_time, time(nullptr));

  // A path relative to the caller's folder names the same file.
  auto old = std::filesystem::current_path();
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::current_path(dir.path() / "sub");
  RunResult relative = runFile("../sub/../page.php");
  std::filesystem::current_path(old);
  auto rel = nameValueLines(relative.out);
  EXPECT_EQ(rel["SCRIPT_FILENAME"], path.string());
  EXPECT_EQ(rel["DOCUMENT_ROOT"], dir.path().string());
  EXPECT_EQ(rel["REQUEST_URI"], "/page.php");
}

TEST(EngineWeb, ATextRunIsAGetRequestWithoutAFile) {
  RegisterVariables("name=value");
  RunResult r = runCode(kPrintServer);
  auto vars = nameValueLines(r.out);
  EXPECT_EQ(vars["REQUEST_METHOD"], "GET");
  EXPECT_EQ(vars["QUERY_STRING"], "name=value");
  EXPECT_EQ(vars["REQUEST_URI"], "/?name=value");
  EXPECT_EQ(vars["PHP_SELF"], "Standard input code");
  EXPECT_EQ(vars["SCRIPT_FILENAME"], "");
  EXPECT_EQ(vars["SERVER_SOFTWARE"], "Zelto PHP 2.0");
  EXPECT_EQ(vars["query_is_get"], "true");
  RunResult none = runCode(
      "echo $_SERVER['QUERY_STRING'], '|', $_SERVER['REQUEST_URI'], '|',"
      " var_export(filter_input(INPUT_SERVER, 'REQUEST_URI'), true);");
  EXPECT_EQ(none.out, "|/|'/'");
  // $_SERVER is made while a spare waits: its request time is still the run's.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  RunResult timed = runCode(
      "$d = microtime(true) - $_SERVER['REQUEST_TIME_FLOAT'];"
      " echo $d >= 0 && $d < 0.5 ? 'now' : \"$d s ago\";");
  EXPECT_EQ(timed.out, "now");
}

// QUERY_STRING is each carried pair URL-encoded, "&" between them, whether the text
// handed in is already that (and is taken as it stands) or only nearly so.
TEST(EngineWeb, TheQueryIsTheCarriedPairsUrlEncoded) {
  const struct {
    const char* variables;
    const char* query;
  } cases[] = {
      {"a=1&b=2", "a=1&b=2"}, {"x.y-z_1=A.b", "x.y-z_1=A.b"}, {"a=", "a="},        {"=v", "=v"},
      {"a=1&", "a=1"},        {"&a=1&&b=2", "a=1&b=2"},       {"a&b=2", "a=&b=2"}, {"a=b=c", "a=b%3Dc"},
      {"a b=1", "a+b=1"},     {"a=1&b=x~", "a=1&b=x%7E"},     {"&", ""},
  };
  for (const auto& c : cases) {
    RegisterVariables(c.variables);
    RunResult r = runCode("echo $_SERVER['QUERY_STRING'], '|', $_SERVER['REQUEST_URI'];");
    EXPECT_EQ(r.out, std::string(c.query) + "|/" + (*c.query ? "?" : "") + c.query) << c.variables;
  }
}

TEST(EngineErrors, StandardErrorIsKeptApartFromThePage) {
  RunResult r = runCodeReported(
      "echo 'page'; fwrite(STDERR, \"to stderr\\n\"); error_log('logged'); system('echo from-a-program >&2');"
      " file_put_contents('php://stderr', \"zero\\0byte\\n\"); echo '.';");
  EXPECT_EQ(r.out, "page.");
  EXPECT_EQ(r.errors, std::string("to stderr\nlogged\nfrom-a-program\nzero\0byte\n", 42));
  RunResult next = runCodeReported("echo 'quiet';");
  EXPECT_EQ(next.errors, "");
}

TEST(EngineErrors, AFloodOfStandardErrorIsCut) {
  RunResult r = runCodeReported("fwrite(STDERR, str_repeat('e', 3 * 1024 * 1024)); echo 'done';");
  EXPECT_EQ(r.out, "done");
  EXPECT_EQ(r.errors.substr(0, 1024 * 1024), std::string(1024 * 1024, 'e'));
  EXPECT_EQ(r.errors.substr(1024 * 1024), "\n[2097152 more bytes were not kept]\n");
}

// Kibibytes of a "Name:   N kB" line of a /proc file; 0 when there is none.
long procKb(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return 0;
}

// Kibibytes of the memory files (memfds) held open by `process` (its /proc folder).
long memoryFilesKb(const std::string& process) {
  long kb = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator(process + "/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec).string().rfind("/memfd:", 0) != 0) continue;
    struct stat st {};
    if (stat(fd.path().c_str(), &st) == 0) kb += st.st_size / 1024;
  }
  return kb;
}

// Kibibytes a process of the engine holds of its own: its private and shared memory
// pages, and the memory files it has open. Not the pages of the files it maps (its
// code, mapped ahead while a spare waits), which are the page cache's.
long ownMemoryKb(const std::string& process) {
  return procKb(process + "/status", "RssAnon") + procKb(process + "/status", "RssShmem") + memoryFilesKb(process);
}

// The most the engine host and its run children held at once while `code` ran.
struct Peak {
  RunResult run;
  long kb = 0;
};
Peak peakWhileRunning(pid_t host, const std::string& code) {
  std::atomic<bool> done{false};
  long peak = 0;
  std::thread sampler([&] {
    const std::string self = "/proc/" + std::to_string(host);
    while (!done) {
      long kb = ownMemoryKb(self);
      std::ifstream children(self + "/task/" + std::to_string(host) + "/children");
      for (pid_t child; children >> child;) kb += ownMemoryKb("/proc/" + std::to_string(child));
      peak = std::max(peak, kb);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  Peak p;
  p.run = runCodeReported(code);
  done = true;
  sampler.join();
  p.kb = peak;
  return p;
}

TEST(EngineErrors, GibibytesOfStandardErrorGrowNoMemory) {
  pid_t host = std::atoi(runCode("echo posix_getppid();").out.c_str());
  ASSERT_GT(host, 1);
  Peak idle = peakWhileRunning(host, "$b = str_repeat('e', 1 << 20); usleep(300000); echo 'idle';");
  ASSERT_EQ(idle.run.out, "idle");
  Peak flood = peakWhileRunning(host,
                                "$b = str_repeat('e', 1 << 20); for ($i = 0; $i < 2048; $i++) fwrite(STDERR, $b);"
                                " echo 'done';");
  EXPECT_EQ(flood.run.out, "done");
  EXPECT_LT(flood.kb - idle.kb, 64 * 1024) << "idle " << idle.kb << " kB, flood " << flood.kb << " kB";
  ASSERT_EQ(flood.run.errors.size(), 1024u * 1024 + std::string("\n[2146435072 more bytes were not kept]\n").size());
  EXPECT_EQ(flood.run.errors.substr(0, 1024 * 1024), std::string(1024 * 1024, 'e'));
  EXPECT_EQ(flood.run.errors.substr(1024 * 1024), "\n[2146435072 more bytes were not kept]\n");
}

TEST(EngineErrors, StandardErrorOfAProgramLeftBehindEndsWithTheRun) {
  // The program writes on after the run's end: the run still ends, with what came.
  RunResult r = runCodeReported("fwrite(STDERR, 'first '); exec('yes >&2 &'); usleep(100000); echo 'done';");
  EXPECT_EQ(r.out, "done");
  EXPECT_THAT(r.errors, StartsWith("first y\ny\n"));
  EXPECT_THAT(r.errors, HasSubstr(" more bytes were not kept]\n"));
  // A process the script forked ends its request too; the run's own block is whole.
  RunResult forked = runCodeReported(
      "fwrite(STDERR, 'parent '); $p = pcntl_fork(); if ($p === 0) { fwrite(STDERR, 'child '); exit; }"
      " pcntl_waitpid($p, $s); fwrite(STDERR, 'end'); echo 'ok';");
  EXPECT_EQ(forked.out, "ok");
  EXPECT_EQ(forked.errors, "parent child end");
  EXPECT_EQ(runCodeReported("echo 'quiet';").errors, "");
}

std::string libraryFolder() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&ExecuteCode), &info);
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

// Each case starts an engine with its own settings, and leaves a fresh one.
class EngineUserSettings : public ::testing::Test {
 protected:
  void TearDown() override { restartEngine(); }
  TempDir dir_;
};

TEST_F(EngineUserSettings, TheFileBesideTheLibraryIsReadByDefault) {
  restartEngine();
  RunResult r = runCode("echo php_ini_loaded_file();");
  EXPECT_EQ(r.out, libraryFolder() + "/zeltophp.ini");
  RunResult info = runCode("phpinfo(INFO_GENERAL);");
  EXPECT_THAT(info.out, HasSubstr("<tr><td class=\"e\">Loaded Configuration File </td><td class=\"v\">" +
                                  libraryFolder() + "/zeltophp.ini </td></tr>"));
}

TEST_F(EngineUserSettings, ItsSettingsWinOverTheDevelopmentSettings) {
  auto ini = dir_.write("mine.ini",
                        "memory_limit = 64M\nzend.assertions = 0\ndate.timezone = Europe/Moscow\n"
                        "include_path = \".:/nowhere\"\n");
  ScopedEnv env("ZELTOPHP_INI", ini.c_str());
  restartEngine();
  RunResult r = runCode(
      "echo ini_get('memory_limit'), ' ', ini_get('zend.assertions'), ' ', date_default_timezone_get(), ' ',"
      " get_include_path(), ' ', ini_get('display_errors'), ' ', php_ini_loaded_file(), ' ',"
      " php_ini_scanned_files();");
  // Read after the file beside the library (PHP's loaded one), the last additional file.
  EXPECT_THAT(r.out, StartsWith("64M 0 Europe/Moscow .:/nowhere 1 " + libraryFolder() + "/zeltophp.ini "));
  // (append, not "\n" + name: GCC 12 at -O3 warns falsely of an overlapping copy in that
  // operator+, -Wrestrict)
  const std::string last = ini.string() + "\n";
  EXPECT_TRUE(r.out.ends_with(std::string("\n").append(last)) || r.out.ends_with(std::string(" ").append(last)))
      << r.out;
  RunResult over = runCode("$a = str_repeat('x', 80 * 1024 * 1024); echo 'not reached';");
  EXPECT_THAT(over.out, HasSubstr("Allowed memory size of 67108864 bytes exhausted"));
}

TEST_F(EngineUserSettings, ABrokenLineIsShownAndTheEngineRuns) {
  auto ini = dir_.write("broken.ini", "memory_limit = 64M\nthis is = = broken\nmemory_limit = 32M\n");
  ScopedEnv env("ZELTOPHP_INI", ini.c_str());
  restartEngine();
  const std::string warning = "PHP:  syntax error, unexpected '=' in " + ini.string() + " on line 2<br />\n";
  // As php-cli: the lines before the broken one count, the rest of the file not.
  RunResult r = runCode("echo ini_get('memory_limit');");
  EXPECT_EQ(r.out, warning + "64M");
  EXPECT_EQ(r.code, 0);
  RunResult again = runCode("echo 'again';");
  EXPECT_EQ(again.out, warning + "again");
}

TEST_F(EngineUserSettings, AnEditedFileCountsFromTheNextRun) {
  auto ini = dir_.write("edited.ini", "memory_limit = 64M\n");
  ScopedEnv env("ZELTOPHP_INI", ini.c_str());
  restartEngine();
  EXPECT_EQ(runCode("echo ini_get('memory_limit');").out, "64M");
  dir_.write("edited.ini", "memory_limit = 100M\n");
  EXPECT_EQ(runCode("echo ini_get('memory_limit');").out, "100M");
  dir_.write("edited.ini", "memory_limit = 100M\nbad = = line\n");
  EXPECT_THAT(runCode("echo 'runs';").out, StartsWith("PHP:  syntax error"));
  std::filesystem::remove(ini);
  EXPECT_EQ(
      runCode("echo ini_get('memory_limit');").out,
      "<br />\n<b>Warning</b>:  PHP Startup: The settings file " + ini.string() +
          " does not exist: it was not read, the defaults are used in <b>Unknown</b> on line <b>0</b><br />\n128M");
  dir_.write("edited.ini", "memory_limit = 90M\n");
  EXPECT_EQ(runCode("echo ini_get('memory_limit');").out, "90M") << "the file made again is read";
}

TEST_F(EngineUserSettings, AnExtensionThatDoesNotLoadIsShownAndTheEngineRuns) {
  auto ini = dir_.write("ext.ini", "extension = zelto_no_such_extension\n");
  ScopedEnv env("ZELTOPHP_INI", ini.c_str());
  restartEngine();
  RunResult r = runCodeReported("echo 'runs';");
  EXPECT_THAT(r.out, StartsWith("<br />\n<b>Warning</b>:  PHP Startup: Unable to load dynamic library "
                                "'zelto_no_such_extension'"));
  EXPECT_TRUE(r.out.ends_with("runs")) << r.out;
  EXPECT_EQ(r.errors, "");
}

// Milliseconds `run` took.
template <class Run>
long long millisecondsOf(Run run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(EngineUserSettings, OnlyARegularFileOfAtMost16MiBIsRead) {
  // Each would set precision to 3 if it were read; comment lines fill the big ones.
  const std::string setting = "precision = 3\n";
  auto padded = [&](size_t size) { return setting + std::string(size - setting.size() - 1, ';') + "\n"; };
  std::filesystem::create_directories(dir_.path() / "folder");
  dir_.write("folder/php.ini", setting);
  dir_.write("folder/php-embed.ini", setting);
  const std::string fifo = (dir_.path() / "fifo.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir_.write("big.ini", padded(20 * 1024 * 1024)).string();
  const std::string most = dir_.write("most.ini", padded(16 * 1024 * 1024)).string();
  const std::string usual = dir_.write("usual.ini", setting).string();
  const std::string dangling = (dir_.path() / "dangling.ini").string();
  std::filesystem::create_symlink(dir_.path() / "gone.ini", dangling);
  const std::string script = "echo 'precision ', ini_get('precision'), ' ', extension_loaded('mbstring') ? 'mb' : '-';";

  ScopedEnv env("ZELTOPHP_INI", usual.c_str());
  RunResult first;
  const long long usual_start = millisecondsOf([&] {
    restartEngine();
    first = runCode(script);
  });
  ASSERT_EQ(first.out, "precision 3 mb");
  const long long usual_run = millisecondsOf([&] { runCode(script); });

  const struct {
    std::string path, why;
  } refused[] = {
      {"/dev/zero", "is a device"},
      {fifo, "is a named pipe"},
      {(dir_.path() / "folder").string(), "is a folder"},
      {big, "is larger than 16 MiB"},
      {(dir_.path() / "missing.ini").string(), "does not exist"},
      {(dir_.path() / "no-such-folder/missing.ini").string(), "does not exist"},
      {(dir_.path() / "usual.ini/missing.ini").string(), "does not exist"},
      {dangling, "does not exist"},
  };
  for (const auto& c : refused) {
    ScopedEnv named("ZELTOPHP_INI", c.path.c_str());
    const std::string warning = "<br />\n<b>Warning</b>:  PHP Startup: The settings file " + c.path + " " + c.why +
                                ": it was not read, the defaults are used in <b>Unknown</b> on line <b>0</b><br />\n";
    RunResult r;
    const long long start = millisecondsOf([&] {
      restartEngine();
      r = runCode(script);
    });
    EXPECT_EQ(r.out, warning + "precision 14 mb") << c.path;
    EXPECT_EQ(r.code, 0) << c.path;
    EXPECT_LT(start, usual_start + 1000) << c.path;
    RunResult again;
    EXPECT_LT(millisecondsOf([&] { again = runCode(script); }), usual_run + 1000) << c.path;
    EXPECT_EQ(again.out, warning + "precision 14 mb") << c.path;
  }
  ScopedEnv named("ZELTOPHP_INI", most.c_str());
  restartEngine();
  EXPECT_EQ(runCode(script).out, "precision 3 mb");
}

TEST_F(EngineUserSettings, PhpIniScanDirIsHonoured) {
  dir_.write("99-mine.ini", "date.timezone = Asia/Tokyo\n");
  // Folders after the one the tests' extensions are in (a leading ":" would put the
  // system's conf.d first, with whatever the machine enabled there).
  const char* extensions = getenv("PHP_INI_SCAN_DIR");
  ScopedEnv env("PHP_INI_SCAN_DIR", (std::string(extensions ? extensions : "") + ":" + dir_.path().string()).c_str());
  restartEngine();
  RunResult r = runCode(
      "echo date_default_timezone_get(), ' ', extension_loaded('mbstring') ? 'mb' : '-', ' ',"
      " str_contains(php_ini_scanned_files(), '99-mine.ini') ? 'listed' : 'not listed';");
  EXPECT_EQ(r.out, "Asia/Tokyo mb listed");
}

}  // namespace
}  // namespace zeltophp::test
