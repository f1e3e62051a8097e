#include "DiagnosticsHook.h"

#include <algorithm>
#include <cstring>
#include <string_view>

extern "C" {
#include <main/php.h>
#include <main/fopen_wrappers.h>
#include <Zend/zend.h>
#include <Zend/zend_errors.h>
#include <Zend/zend_observer.h>
}

namespace zeltophp::host {
namespace {

using ErrorCallback = void (*)(int type, zend_string* file, const uint32_t line, zend_string* message);

// A warning in a loop would otherwise grow the result without end.
constexpr size_t kMaxNoted = 1000;
constexpr size_t kMaxBytes = 1024 * 1024;
constexpr size_t kMaxMessage = 8 * 1024;
constexpr int kEndsScript = E_ERROR | E_PARSE | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR | E_RECOVERABLE_ERROR;
// The kinds PHP never hands to a script's error handler (zend_error_impl).
constexpr int kNeverToTheHandler =
    E_ERROR | E_PARSE | E_CORE_ERROR | E_CORE_WARNING | E_COMPILE_ERROR | E_COMPILE_WARNING;

// An error the script's own handler is about to see. PHP calls the observer
// first, then the handler, and goes on to its error callback (displays the
// error) only when the handler returns false: so such an error is noted only
// when that callback is called with the very message the observer saw. For that
// moment the callback is passed through confirmHandedBack (installed by the
// observer right before PHP calls the handler, whoever held the callback then,
// and given back once nothing waits). Facts of the run child's one request.
struct HandedToScript {
  std::vector<const zend_string*> awaiting;  // messages whose handler has not handed them back yet
  ErrorCallback passed_to = nullptr;         // the callback confirmHandedBack stands in front of
};
HandedToScript handed;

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

// Its own frame, all of whose objects are gone before PHP goes on: a fatal
// error jumps out of PHP's callback (a bailout), past any destructor.
__attribute__((noinline)) void note(RunState::Diagnostics& notes, int type, const zend_string* file, uint32_t line,
                                    const zend_string* message) noexcept {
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

RunState::Diagnostics* collectingNotes() {
  RunState* run = currentRun();
  return run && run->diagnostics.collecting ? &run->diagnostics : nullptr;
}

void confirmHandedBack(int type, zend_string* file, uint32_t line, zend_string* message);

void giveCallbackBack() {
  if (handed.passed_to) {
    // Only if no one has put another callback in front since.
    if (zend_error_cb == confirmHandedBack) zend_error_cb = handed.passed_to;
    handed.passed_to = nullptr;
  }
  handed.awaiting.clear();
}

// As zend_error_impl decides it: a handler of the script's own is called for
// this error.
bool scriptsHandlerTakes(int kind) {
  return Z_TYPE(EG(user_error_handler)) != IS_UNDEF && (EG(user_error_handler_error_reporting) & kind) &&
         EG(error_handling) == EH_NORMAL && !(kind & kNeverToTheHandler);
}

void observeError(int type, zend_string* file, uint32_t line, zend_string* message) {
  RunState::Diagnostics* notes = collectingNotes();
  if (!notes) return;
  const int kind = type & E_ALL;
  // While a handler runs, PHP keeps no handler set (a second error goes straight
  // to PHP's callback); one set means no handler is running, so whatever still
  // waits was kept by its handler (returned true, or threw). A waiting message
  // at the address of this live one was freed long since.
  if (Z_TYPE(EG(user_error_handler)) != IS_UNDEF) handed.awaiting.clear();
  std::erase(handed.awaiting, message);
  // What PHP reports (displays) and no more: @ and error_reporting() hide the rest.
  if (!((EG(error_reporting) & kind) || (kind & E_CORE))) return;
  if (!scriptsHandlerTakes(kind)) {
    note(*notes, kind, file, line, message);
    return;
  }
  try {
    handed.awaiting.push_back(message);
  } catch (...) {
    return;  // out of memory: not noted
  }
  if (!handed.passed_to) {
    handed.passed_to = zend_error_cb;
    zend_error_cb = confirmHandedBack;
  }
}

// PHP's error callback for the errors a script's handler handed back (returned
// false): noted now, as PHP goes on to display them.
void confirmHandedBack(int type, zend_string* file, const uint32_t line, zend_string* message) {
  const ErrorCallback next = handed.passed_to;
  auto at = std::find(handed.awaiting.begin(), handed.awaiting.end(), message);
  if (at != handed.awaiting.end()) {
    handed.awaiting.erase(at);
    if (RunState::Diagnostics* notes = collectingNotes()) note(*notes, type & E_ALL, file, line, message);
  }
  if (handed.awaiting.empty()) giveCallbackBack();
  if (next) next(type, file, line, message);
}

}  // namespace

void installDiagnosticsHook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  zend_observer_error_register(observeError);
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
  giveCallbackBack();
  std::vector<wire::Diagnostic> out;
  out.swap(notes.noted);
  return out;
}

}  // namespace zeltophp::host
