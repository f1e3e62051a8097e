#include "EngineTestSupport.h"

#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "zeltophp.h"

extern char** environ;

namespace zeltophp::test {
namespace {

std::string* g_sink = nullptr;
void collect(int32_t ch) { g_sink->push_back(static_cast<char>(ch)); }

struct Served {
  RunResult* r;
  bool stop_on_output;
};

void onResponse(void* context, int32_t status, const char* headers) {
  RunResult& r = *static_cast<Served*>(context)->r;
  if (r.responses++ > 0) return;
  r.response_status = status;
  r.response_headers = headers ? headers : "(null)";
  r.out_before_response = r.out.size();
}

void onOutput(void* context, const char* bytes, uint64_t length) {
  Served& served = *static_cast<Served*>(context);
  ++served.r->blocks;
  served.r->out.append(bytes, length);
  if (served.stop_on_output) {
    served.stop_on_output = false;
    EXPECT_EQ(StopRun(), 1);
  }
}

RunResult runReported(int32_t kind, const std::string& text, const ZeltoRunRequest* web = nullptr,
                      unsigned delivery = kPerByte) {
  RunResult r;
  ZeltoRunRequest request = web ? *web : ZeltoRunRequest{};
  request.size = sizeof request;
  request.kind = kind;
  request.text = text.c_str();
  request.out = collect;
  Served served{&r, (delivery & kStopOnOutput) != 0};
  request.context = &served;
  request.on_response = delivery & kResponseFirst ? onResponse : nullptr;
  request.on_output = delivery & kBlocks ? onOutput : nullptr;
  ZeltoRunResult result{};
  result.size = sizeof result;
  g_sink = delivery & kBlocks ? &r.stray : &r.out;
  r.code = ExecuteRun(&request, &result);
  g_sink = nullptr;
  EXPECT_EQ(result.code, r.code);
  r.status = result.status;
  r.variables_as_sent = result.variables_as_sent;
  EXPECT_NE(result.headers, nullptr);
  if (result.headers) r.headers = result.headers;
  EXPECT_NE(result.errors, nullptr);
  if (result.errors) r.errors.assign(result.errors, result.errors_length);
  EXPECT_NE(result.diagnostics, nullptr);
  EXPECT_GE(result.diagnostics_count, 0);
  for (int32_t i = 0; result.diagnostics && i < result.diagnostics_count; ++i) {
    const ZeltoPhpDiagnostic& d = result.diagnostics[i];
    r.diagnostics.push_back({d.type, d.line, d.in_script != 0, d.file, d.message});
  }
  return r;
}

}  // namespace

RunResult runCode(const std::string& code) {
  RunResult r;
  g_sink = &r.out;
  r.code = ExecuteCode(code.c_str(), collect);
  g_sink = nullptr;
  return r;
}

RunResult runFile(const std::string& path) {
  RunResult r;
  g_sink = &r.out;
  r.code = ExecutePHP(path.c_str(), collect);
  g_sink = nullptr;
  return r;
}

RunResult runCodeReported(const std::string& code) { return runReported(ZELTOPHP_RUN_CODE, code); }

RunResult runFileReported(const std::string& path) { return runReported(ZELTOPHP_RUN_FILE, path); }

RunResult runCodeAnswering(const std::string& code, const ZeltoRunRequest& web) {
  return runReported(ZELTOPHP_RUN_CODE, code, &web);
}

RunResult runServed(int32_t kind, const std::string& text, const ZeltoRunRequest& request, unsigned delivery) {
  return runReported(kind, text, &request, delivery);
}

// php, with the engine's development settings, as the first words of a command line.
static std::vector<std::string> phpWithDevelopmentSettings() {
  return {ZELTO_PHP_CLI,
          "-d",
          "display_errors=1",
          "-d",
          "html_errors=1",
          "-d",
          "error_reporting=E_ALL",
          "-d",
          "log_errors=0",
          "-d",
          "zend.assertions=1",
          "-d",
          "zend.exception_ignore_args=0",
          "-d",
          "zend.exception_string_param_max_len=15"};
}

RunResult runPhpCli(const std::initializer_list<std::string>& args) {
  std::vector<std::string> argv_s = phpWithDevelopmentSettings();
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  int pipefd[2];
  if (pipe(pipefd) != 0) return {"pipe failed", -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  RunResult r;
  if (err != 0) {
    close(pipefd[0]);
    return {"php-cli did not start", -1};
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return r;
}

namespace {

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

}  // namespace

int listenOnLoopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

PhpWebServer::PhpWebServer(const std::filesystem::path& root, const std::vector<std::string>& settings) {
  int port = freePort();
  std::vector<std::string> argv_s = phpWithDevelopmentSettings();
  for (const std::string& setting : settings) argv_s.insert(argv_s.end(), {"-d", setting});
  argv_s.insert(argv_s.end(), {"-d", "output_buffering=0", "-d", "implicit_flush=1", "-S",
                               "127.0.0.1:" + std::to_string(port), "-t", root.string()});
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int err = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0) {
    pid_ = -1;
    return;
  }
  for (int i = 0; i < 500; ++i) {
    int fd = connectTo(port);
    if (fd >= 0) {
      close(fd);
      port_ = port;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PhpWebServer::~PhpWebServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

PhpWebServer::Reply PhpWebServer::send(const std::string& method, const std::string& target,
                                       const std::string& moreHeaders, const std::string& body) const {
  Reply reply;
  int fd = port_ > 0 ? connectTo(port_) : -1;
  if (fd < 0) return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\n" + requestHeaders() + moreHeaders +
                        (body.empty() ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                        "\r\n" + body;
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return reply;
  }
  std::string all;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t head_end = all.find("\r\n\r\n");
  if (head_end == std::string::npos || all.compare(0, 9, "HTTP/1.1 ") != 0) return reply;
  reply.status = std::stoi(all.substr(9, 3));
  size_t at = all.find("\r\n") + 2;
  while (at < head_end) {
    size_t end = all.find("\r\n", at);
    reply.headers.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  reply.body = all.substr(head_end + 4);
  return reply;
}

const char* PhpWebServer::requestHeaders() { return "Host: localhost\r\nConnection: close\r\n"; }

void restartEngine() { runCode(kKillHostScript); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  had_ = old != nullptr;
  if (old) old_ = old;
  setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zeltophp-test-XXXXXX").string();
  path_ = mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto p = path_ / name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

int zombieChildren() {
  int count = 0;
  pid_t self = getpid();
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self && state == 'Z') ++count;
  }
  if (d) closedir(d);
  return count;
}

std::map<std::string, std::string> nameValueLines(const std::string& out) {
  std::map<std::string, std::string> vars;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return vars;
}

}  // namespace zeltophp::test
