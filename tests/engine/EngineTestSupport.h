// Helpers for the engine tests: runs through the four entries, collecting the
// output the callback receives; php-cli for comparison; small temp folders.
#ifndef ZELTOPHP_TESTS_ENGINE_SUPPORT_H
#define ZELTOPHP_TESTS_ENGINE_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace zeltophp::test {

struct RunResult {
  std::string out;
  int32_t code = 0;
};

RunResult runCode(const std::string& code);
RunResult runFile(const std::string& path);

// `php` (Debian's php-cli) with the engine's display settings, stdin empty:
// its stdout and exit status. Arguments after the binary, e.g. {"-r", code}.
RunResult runPhpCli(const std::initializer_list<std::string>& args);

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

}  // namespace zeltophp::test

#endif
