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

// PHP's own error callback, which the hook calls after noting: a fact of the
// process (set once, after PHP's module start-up), not of a run.
ErrorCallback phps_error_callback = nullptr;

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
__attribute__((noinline)) void note(RunState::Diagnostics& notes, int type, zend_string* file, uint32_t line,
                                    zend_string* message) noexcept {
  try {
    const bool ends = (type & kEndsScript) != 0;
    if (!ends && (notes.noted.size() >= kMaxNoted || notes.noted_bytes >= kMaxBytes)) return;
    wire::Diagnostic d;
    d.type = type;
    d.line = line;
    d.file = view(file);
    d.message = cut(view(message), kMaxMessage);
    d.in_script = file && (d.file == notes.script || d.file == notes.script_as_given);
    notes.noted_bytes += d.file.size() + d.message.size();
    notes.noted.push_back(std::move(d));
  } catch (...) {
    // Out of memory: the note is lost, PHP's own report still goes out.
  }
}

void onError(int type, zend_string* file, const uint32_t line, zend_string* message) {
  const int kind = type & E_ALL;
  // What PHP reports (displays) and no more: @ and error_reporting() hide the rest.
  RunState* run = currentRun();
  if (run && run->diagnostics.collecting && ((EG(error_reporting) & kind) || (kind & E_CORE)))
    note(run->diagnostics, kind, file, line, message);
  phps_error_callback(type, file, line, message);
}

}  // namespace

void installDiagnosticsHook() {
  if (phps_error_callback) return;
  phps_error_callback = zend_error_cb;
  zend_error_cb = onError;
}

void beginDiagnostics(RunState& run, const std::string& script, bool is_file) {
  RunState::Diagnostics& notes = run.diagnostics;
  notes.noted.clear();
  notes.noted_bytes = 0;
  notes.script = script;
  notes.script_as_given = script;
  if (is_file) {
    // As PHP names the primary script it opened from a path (php_execute_script).
    char expanded[MAXPATHLEN];
    if (expand_filepath(script.c_str(), expanded)) notes.script = expanded;
  }
  notes.collecting = true;
}

std::vector<wire::Diagnostic> takeDiagnostics(RunState& run) {
  RunState::Diagnostics& notes = run.diagnostics;
  notes.collecting = false;
  notes.noted_bytes = 0;
  std::vector<wire::Diagnostic> out;
  out.swap(notes.noted);
  return out;
}

}  // namespace zeltophp::host
