// Helpers for the engine tests: runs through the four entries or the extension,
// collecting the output the callback receives; php-cli for comparison; small
// temp folders.
#ifndef ZELTOPHP_TESTS_ENGINE_SUPPORT_H
#define ZELTOPHP_TESTS_ENGINE_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "zeltophp.h"

namespace zeltophp::test {

// One diagnostic of a run, copied out of the extension's result.
struct Diagnostic {
  int type = 0;
  int line = 0;
  bool in_script = false;
  std::string file;
  std::string message;
};

struct RunResult {
  std::string out;
  int32_t code = 0;
  // What the extension's result carried (left empty by the four entries and
  // for php-cli).
  int32_t status = 0;
  std::string headers;
  std::string errors;
  std::vector<Diagnostic> diagnostics;
  int32_t variables_as_sent = 0;
  // The response as it arrived (runServed): the calls of on_response, the
  // status and headers of the first, the bytes of output delivered before
  // it; the calls of on_output (their bytes are in `out`) and the bytes the
  // per-byte callback got meanwhile.
  int responses = 0;
  int32_t response_status = -1;
  std::string response_headers;
  size_t out_before_response = 0;
  int blocks = 0;
  std::string stray;
};

// Through ExecuteCode / ExecutePHP.
RunResult runCode(const std::string& code);
RunResult runFile(const std::string& path);

// Through ExecuteRun, with the response and the diagnostics its result
// carries. The result's texts and table must never be null (a failure is
// reported and the field left empty).
RunResult runCodeReported(const std::string& code);
RunResult runFileReported(const std::string& path);
// Through ExecuteRun as the answer to the web request of `web` (its method ...
// referer; the rest is set here).
RunResult runCodeAnswering(const std::string& code, const ZeltoRunRequest& web);

// How runServed has the output handed over: byte by byte to `out`, and with
// kResponseFirst the response first to on_response, with kBlocks the output in
// blocks to on_output instead; with kStopOnOutput the first block calls
// StopRun.
enum Delivery : unsigned { kPerByte = 0, kResponseFirst = 1, kBlocks = 2, kStopOnOutput = 4 };
// Through ExecuteRun with the fields of `request` (those of versions 3 and
// 4; its size, kind, text and callbacks are set here), RegisterVariables'
// pairs as they are.
RunResult runServed(int32_t kind, const std::string& text, const ZeltoRunRequest& request, unsigned delivery);

// `php` (Debian's php-cli) with the engine's development settings, stdin empty:
// its stdout and exit status. Arguments after the binary, e.g. {"-r", code}.
RunResult runPhpCli(const std::initializer_list<std::string>& args);

// `php -S` (php-cli's development web server) serving a folder, with the
// engine's development settings, for the lifetime of the object.
// A TCP socket listening on 127.0.0.1 at a port the system picks (written to `port`);
// -1 when it cannot listen.
int listenOnLoopback(uint16_t& port);

class PhpWebServer {
 public:
  // settings: more of PHP's settings ("name=value"), each given as -d.
  explicit PhpWebServer(const std::filesystem::path& root, const std::vector<std::string>& settings = {});
  ~PhpWebServer();
  bool started() const { return port_ > 0; }

  struct Reply {
    int status = 0;
    std::vector<std::string> headers;  // "Name: value", in the order sent
    std::string body;
  };
  // GET of `target` ("/script.php?a=1"); status 0 when no reply came.
  Reply get(const std::string& target) const { return send("GET", target); }
  // A request of `target` with `method`, more header lines ("Name: value" CR LF each)
  // after requestHeaders(), and `body` (its Content-Length added when there is one).
  Reply send(const std::string& method, const std::string& target, const std::string& moreHeaders = {},
             const std::string& body = {}) const;
  // The head of that request after its first line: "Host: ..." CR LF ...
  static const char* requestHeaders();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Ends the engine host, so that the next run starts a new one (which reads
// the environment and the settings file again).
void restartEngine();

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_, old_;
  bool had_;
};

// A fresh folder under the system's temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// The script that makes the host kill itself, ending the run it is in.
inline const char* kKillHostScript = "echo 'going'; posix_kill(posix_getppid(), 9); sleep(10);";

// Number of zombie children of this process.
int zombieChildren();

// The entries of a script's "name=value" lines (a later name wins).
std::map<std::string, std::string> nameValueLines(const std::string& out);

}  // namespace zeltophp::test

#endif
