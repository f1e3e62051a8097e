#include "DiagnosticsHook.h"

#include <cstring>
#include <string_view>

extern "C" {
#include <main/php.h>
#include <main/fopen_wrappers.h>
#include <Zend/zend.h>
#include <Zend/zend_errors.h>
}

namespace zeltophp::host {
namespace {

using ErrorCallback = void (*)(int type, zend_string* file, const uint32_t line, zend_string* message);

// A warning in a loop would otherwise grow the result without end.
constexpr size_t kMaxNoted = 1000;
constexpr size_t kMaxBytes = 1024 * 1024;
constexpr size_t kMaxMessage = 8 * 1024;
constexpr int kEndsScript = E_ERROR | E_PARSE | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR | E_RECOVERABLE_ERROR;

ErrorCallback g_php_callback = nullptr;
bool g_collecting = false;
std::vector<wire::Diagnostic> g_noted;
size_t g_noted_bytes = 0;
std::string g_script;           // the name as PHP gives its primary script
std::string g_script_as_given;  // the path as the run named it

std::string_view cut(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // Not inside a UTF-8 sequence.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string_view view(const zend_string* s) {
  return s ? std::string_view(ZSTR_VAL(s), ZSTR_LEN(s)) : std::string_view();
}

// Its own frame, all of whose objects are gone before PHP's callback runs:
// a fatal error jumps out of that callback (a bailout), past any destructor.
__attribute__((noinline)) void note(int type, zend_string* file, uint32_t line, zend_string* message) noexcept {
  try {
    const bool ends = (type & kEndsScript) != 0;
    if (!ends && (g_noted.size() >= kMaxNoted || g_noted_bytes >= kMaxBytes)) return;
    wire::Diagnostic d;
    d.type = type;
    d.line = line;
    d.file = view(file);
    d.message = cut(view(message), kMaxMessage);
    d.in_script = file && (d.file == g_script || d.file == g_script_as_given);
    g_noted_bytes += d.file.size() + d.message.size();
    g_noted.push_back(std::move(d));
  } catch (...) {
    // Out of memory: the note is lost, PHP's own report still goes out.
  }
}

void onError(int type, zend_string* file, const uint32_t line, zend_string* message) {
  const int kind = type & E_ALL;
  // What PHP reports (displays) and no more: @ and error_reporting() hide the rest.
  if (g_collecting && ((EG(error_reporting) & kind) || (kind & E_CORE))) note(kind, file, line, message);
  g_php_callback(type, file, line, message);
}

}  // namespace

void installDiagnosticsHook() {
  if (g_php_callback) return;
  g_php_callback = zend_error_cb;
  zend_error_cb = onError;
}

void beginDiagnostics(const std::string& script, bool is_file) {
  g_noted.clear();
  g_noted_bytes = 0;
  g_script = script;
  g_script_as_given = script;
  if (is_file) {
    // As PHP names the primary script it opened from a path (php_execute_script).
    char expanded[MAXPATHLEN];
    if (expand_filepath(script.c_str(), expanded)) g_script = expanded;
  }
  g_collecting = true;
}

std::vector<wire::Diagnostic> takeDiagnostics() {
  g_collecting = false;
  g_noted_bytes = 0;
  std::vector<wire::Diagnostic> out;
  out.swap(g_noted);
  return out;
}

}  // namespace zeltophp::host
