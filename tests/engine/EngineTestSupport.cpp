#include "EngineTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "zeltophp.h"

extern char** environ;

namespace zeltophp::test {
namespace {

std::string* g_sink = nullptr;
void collect(int32_t ch) { g_sink->push_back(static_cast<char>(ch)); }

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

RunResult runPhpCli(const std::initializer_list<std::string>& args) {
  std::vector<std::string> argv_s = {ZELTO_PHP_CLI, "-d", "display_errors=1", "-d", "html_errors=1",
                                     "-d", "error_reporting=E_ALL", "-d", "log_errors=0"};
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

}  // namespace zeltophp::test
