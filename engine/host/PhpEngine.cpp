#include "PhpEngine.h"
#include "DevelopmentServer.h"
#include "RequestInput.h"

#include "CodePages.h"
#include "DebuggerWatch.h"
#include "DiagnosticsHook.h"
#include "VariablesText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

extern "C" {
#include <main/SAPI.h>
#include <main/php.h>
#include <main/php_main.h>
#include <main/php_variables.h>
#include <ext/standard/html.h>
#include <Zend/zend_exceptions.h>
}

namespace zeltophp::host {
namespace {

constexpr char kCodeName[] = "Command line code";
// What the settings say of the time limit: a fact of the process, read once.
bool wall_limit_lifted = false;

// A debug host's code runs keep the compiler's statement information (the
// debugger's line breakpoints and steps hang on it) and the extensions' hooks,
// which code compiled as eval() compiles it goes without. A fact of the process.
bool step_debugging = false;

size_t writeOutput(const char* str, size_t len) {
  // fd 1 is the run's output pipe. Each piece goes out at once, unbuffered:
  // programs the script starts write to the same pipe, and the order of
  // their output and the script's must stay as printed.
  size_t left = len;
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, str, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      php_handle_aborted_connection();
      return len;
    }
    str += n;
    left -= static_cast<size_t>(n);
  }
  return len;
}

int engineStartup(sapi_module_struct* module) { return php_module_startup(module, nullptr); }

// PHP keeps a pointer to its SAPI module for the process's life: a fact of the
// process, which every run child inherits, not of a run.
sapi_module_struct host_sapi_module = {const_cast<char*>("embed"),
                                       const_cast<char*>("PHP Embedded Library (Zelto PHP engine host)"),
                                       engineStartup,
                                       php_module_shutdown_wrapper,
                                       nullptr,  // activate
                                       nullptr,  // deactivate
                                       writeOutput,
                                       nullptr,  // flush: every write is already on its way
                                       nullptr,  // get_stat
                                       nullptr,  // getenv
                                       php_error,
                                       nullptr,  // header_handler
                                       keepSentHeaders,
                                       nullptr,  // send_header
                                       readPostBody,
                                       readCookies,
                                       registerWebServerVariables,
                                       logToStandardError,
                                       nullptr,  // get_request_time
                                       nullptr,  // terminate_process
                                       STANDARD_SAPI_MODULE_PROPERTIES};

// STDIN, STDOUT and STDERR as `php` defines them, so that scripts written for
// the command line run unchanged; STDIN reads the run's empty input.
void registerStdStreams() {
  static const char* const names[] = {"STDIN", "STDOUT", "STDERR"};
  static const char* const urls[] = {"php://stdin", "php://stdout", "php://stderr"};
  static const char* const modes[] = {"rb", "wb", "wb"};
  for (int i = 0; i < 3; ++i) {
    php_stream* s = php_stream_open_wrapper_ex(urls[i], modes[i], 0, nullptr, nullptr);
    if (!s) continue;
    // The stream holds a copy of the standard descriptor; programs the
    // script starts get the standard ones, not such copies (a copy of the
    // workbench's stderr would keep its terminal or pipe open after a stop).
    int fd = -1;
    if (php_stream_cast(s, PHP_STREAM_AS_FD, reinterpret_cast<void**>(&fd), 0) == SUCCESS && fd > STDERR_FILENO)
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    zend_constant c;
    php_stream_to_zval(s, &c.value);
    ZEND_CONSTANT_SET_FLAGS(&c, CONST_CS, 0);
    c.name = zend_string_init_interned(names[i], strlen(names[i]), 0);
    zend_register_constant(&c);
  }
}

// Makes the pairs of the variables text $_GET, also as PHP's GET track array
// so that $_REQUEST (built on first use) sees them. Numeric names become
// integer keys, as PHP's own query parsing does. Each name and value goes from
// the text straight into PHP's strings, the table sized for them at once.
void fillGet(const std::string& variables) {
  zval arr;
  array_init_size(&arr, static_cast<uint32_t>(std::count(variables.begin(), variables.end(), '&') + 1));
  VariablesReader reader(variables);
  std::string_view name, value;
  while (reader.next(name, value)) {
    zval v;
    ZVAL_STRINGL_FAST(&v, value.data(), value.size());
    zend_symtable_str_update(Z_ARRVAL(arr), name.data(), name.size(), &v);
  }
  zval_ptr_dtor(&PG(http_globals)[TRACK_VARS_GET]);
  ZVAL_COPY_VALUE(&PG(http_globals)[TRACK_VARS_GET], &arr);
  Z_ADDREF(arr);
  zend_hash_str_update(&EG(symbol_table), "_GET", sizeof("_GET") - 1, &arr);
}

// $_REQUEST is made of the track arrays (request_order). One made already while the
// request started (the spare's, before the run's query was known) is made again of
// them once $_GET holds the query's variables, as a web server's request has it; one
// not made yet is made on its first use, of the arrays as they are now.
void remakeRequestArray() {
  zend_string* request = ZSTR_KNOWN(ZEND_STR_AUTOGLOBAL_REQUEST);
  auto* global = static_cast<zend_auto_global*>(zend_hash_find_ptr(CG(auto_globals), request));
  if (global && global->auto_global_callback && zend_hash_exists(&EG(symbol_table), request))
    global->armed = global->auto_global_callback(request);
}

// The bytes of a key of $_GET as the read-back names it: the string key, or the
// integer PHP made of a numeric name, written in `num`.
std::string_view keyText(zend_string* key, zend_ulong index, char (&num)[32]) {
  if (key) return {ZSTR_VAL(key), ZSTR_LEN(key)};
  return {num, static_cast<size_t>(snprintf(num, sizeof num, ZEND_LONG_FMT, static_cast<zend_long>(index)))};
}

// Appends the scalar entries of $_GET as the script left it to the read-back
// text, from PHP's strings. Only trivially destructible locals here: a PHP
// bailout may jump out of this function.
void readGet(std::string* out) {
  zval* get = zend_hash_str_find_ind(&EG(symbol_table), "_GET", sizeof("_GET") - 1);
  if (!get) return;
  ZVAL_DEREF(get);
  if (Z_TYPE_P(get) != IS_ARRAY) return;
  zend_ulong index;
  zend_string* key;
  zval* val;
  ZEND_HASH_FOREACH_KEY_VAL_IND(Z_ARRVAL_P(get), index, key, val) {
    ZVAL_DEREF(val);
    switch (Z_TYPE_P(val)) {
      case IS_STRING:
      case IS_LONG:
      case IS_DOUBLE:
      case IS_TRUE:
      case IS_FALSE: break;
      default: continue;
    }
    zend_string* text = Z_TYPE_P(val) == IS_STRING ? Z_STR_P(val) : zval_get_string(val);
    char num[32];
    appendReadBack(*out, keyText(key, index, num), std::string_view(ZSTR_VAL(text), ZSTR_LEN(text)));
    if (Z_TYPE_P(val) != IS_STRING) zend_string_release(text);
  }
  ZEND_HASH_FOREACH_END();
}

// True when $_GET is just the pairs of the variables text, each once, in its order,
// names and string values as they came: what fillGet made of them, whatever the
// script did between (a value set to itself, a copy of the array given back). Its
// read-back is then the text's own, which need not travel back; any difference (a
// name given twice in the text, a value changed, added, removed, or made a number)
// says no. Only trivially destructible locals: a bailout may jump out of it.
bool getIsAsSent(const std::string& variables) {
  zval* get = zend_hash_str_find_ind(&EG(symbol_table), "_GET", sizeof("_GET") - 1);
  if (!get) return false;
  ZVAL_DEREF(get);
  if (Z_TYPE_P(get) != IS_ARRAY) return false;
  VariablesReader reader(variables);
  std::string_view name, value;
  zend_ulong index;
  zend_string* key;
  zval* val;
  char num[32];
  ZEND_HASH_FOREACH_KEY_VAL_IND(Z_ARRVAL_P(get), index, key, val) {
    if (!reader.next(name, value)) return false;
    ZVAL_DEREF(val);
    if (Z_TYPE_P(val) != IS_STRING || std::string_view(Z_STRVAL_P(val), Z_STRLEN_P(val)) != value ||
        keyText(key, index, num) != name)
      return false;
  }
  ZEND_HASH_FOREACH_END();
  return !reader.next(name, value);
}

// The name a code run's code is compiled under: its script file, or PHP's
// own for code given on the command line.
const char* codeName(const wire::Request& request) {
  return request.script_file.empty() ? kCodeName : request.script_file.c_str();
}

// The text of a code run as PHP reads a file of it: what compile_file's scanner reads
// through the handle's reader, a code run's (no opening tag of its own) behind one
// that keeps its lines where they are.
struct CodeSource {
  std::string_view text;
  bool starts_in_code = false;
  size_t read = 0;  // of the opening tag and the text together
};

constexpr std::string_view kOpeningTag = "<?php ";

size_t codeSourceSize(void* handle) {
  const auto* source = static_cast<CodeSource*>(handle);
  return (source->starts_in_code ? kOpeningTag.size() : 0) + source->text.size();
}

ssize_t readCodeSource(void* handle, char* buffer, size_t length) {
  auto* source = static_cast<CodeSource*>(handle);
  const std::string_view tag = source->starts_in_code ? kOpeningTag : std::string_view();
  size_t n = 0;
  while (n < length && source->read < tag.size() + source->text.size()) {
    const bool in_tag = source->read < tag.size();
    const std::string_view from = in_tag ? tag.substr(source->read) : source->text.substr(source->read - tag.size());
    const size_t part = std::min(length - n, from.size());
    memcpy(buffer + n, from.data(), part);
    n += part;
    source->read += part;
  }
  return static_cast<ssize_t>(n);
}

void closeCodeSource(void*) {}

// Compiles a code run's text as PHP compiles a file of that name: through
// zend_compile_file, so that every extension hooked on it (a debugger resolving its
// breakpoints, a profiler, a coverage tool) sees it as it sees a file, under the
// compiler options a file gets (a step debugger's statement information among them).
// The handle names the file only as its opened path: opcache, which caches by the
// handle's file name, leaves it to the compiler, so the text is compiled fresh and a
// cached copy of the file on disk is neither run for it nor replaced by it. Only
// trivially destructible locals: a bailout may jump out of it.
zend_op_array* compileAsFile(const wire::Request& request, CodeSource* source) {
  zend_file_handle handle;
  memset(&handle, 0, sizeof handle);
  handle.type = ZEND_HANDLE_STREAM;
  handle.opened_path = zend_string_init(request.script_file.data(), request.script_file.size(), 0);
  handle.handle.stream.handle = source;
  handle.handle.stream.reader = readCodeSource;
  handle.handle.stream.fsizer = codeSourceSize;
  handle.handle.stream.closer = closeCodeSource;
  // A file run's text read as a file keeps its first line, as under a web server.
  CG(skip_shebang) = 0;
  zend_op_array* op_array = nullptr;
  zend_try { op_array = zend_compile_file(&handle, ZEND_REQUIRE); }
  zend_catch {
    zend_destroy_file_handle(&handle);
    zend_bailout();
  }
  zend_end_try();
  zend_destroy_file_handle(&handle);
  return op_array;
}

// Text without a file's name, compiled from memory as `php -r` compiles it (in a debug
// host with the statement information its breakpoints hang on).
zend_op_array* compileUnnamed(const wire::Request& request) {
  const std::string& code = request.text;
  zend_string* source = zend_string_init(code.data(), code.size(), 0);
  zend_op_array* op_array = zend_compile_string(
      source, kCodeName,
      request.code_is_file ? ZEND_COMPILE_POSITION_AT_OPEN_TAG : ZEND_COMPILE_POSITION_AFTER_OPEN_TAG);
  zend_string_release(source);
  return op_array;
}

// As `php -r` runs code without a name; under a file's name as PHP runs that file's
// main script (its own scope, an uncaught exception reported as for a file), the
// text read as the file or as code after an opening tag. Only trivially destructible
// locals: a bailout jumps out of it.
void runCode(const wire::Request& request) {
  const std::string& code = request.text;
  const bool named = !request.script_file.empty();
  if (!named && !request.code_is_file && !step_debugging) {
    zend_eval_stringl_ex(code.c_str(), code.size(), nullptr, kCodeName, true);
    return;
  }
  CodeSource source{code, !request.code_is_file, 0};
  zend_op_array* op_array = nullptr;
  if (named) {
    op_array = compileAsFile(request, &source);
  } else {
    // Unnamed code keeps eval()'s options, but for a step debugger's.
    const uint32_t options = CG(compiler_options);
    if (!step_debugging) CG(compiler_options) = ZEND_COMPILE_DEFAULT_FOR_EVAL;
    op_array = compileUnnamed(request);
    CG(compiler_options) = options;
  }
  if (op_array) {
    // Extensions' hooks stay off for unnamed code only, as for eval().
    EG(no_extensions) = named || step_debugging ? 0 : 1;
    op_array->scope = zend_get_executed_scope();
    zval retval;
    ZVAL_UNDEF(&retval);
    zend_try { zend_execute(op_array, &retval); }
    zend_catch {
      destroy_op_array(op_array);
      efree_size(op_array, sizeof(zend_op_array));
      zend_bailout();
    }
    zend_end_try();
    zval_ptr_dtor(&retval);
    EG(no_extensions) = 0;
    zend_destroy_static_vars(op_array);
    destroy_op_array(op_array);
    efree_size(op_array, sizeof(zend_op_array));
  }
  if (EG(exception)) zend_exception_error(EG(exception), E_ERROR);
}

// A run no IDE is to hold: the step debugger's settings that start a session (at
// the script's start, on a trigger, on an error) say "no" for this request. Xdebug
// connects when the script starts, not at the request's start-up the spare made
// ahead, so the request's own setting is what it reads.
void openNoDebugSession() {
  for (const char* name : {"xdebug.start_with_request", "xdebug.start_upon_error"}) {
    zend_string* key = zend_string_init(name, strlen(name), 0);
    if (zend_hash_exists(EG(ini_directives), key)) {
      zend_string* no = zend_string_init("no", 2, 0);
      zend_alter_ini_entry(key, no, PHP_INI_SYSTEM, PHP_INI_STAGE_RUNTIME);
      zend_string_release(no);
    }
    zend_string_release(key);
  }
}

// As `php file` does: the file opened here, shebang skipped, no chdir to its
// folder; a file that cannot be opened is said so in the output, status 1.
void runFile(const std::string& path) {
  FILE* fp = VCWD_FOPEN(path.c_str(), "rb");
  if (!fp) {
    zend_string* shown = php_escape_html_entities(reinterpret_cast<const unsigned char*>(path.c_str()), path.size(), 0,
                                                  ENT_QUOTES | ENT_SUBSTITUTE, nullptr);
    php_printf("Could not open input file: %s\n", ZSTR_VAL(shown));
    zend_string_release(shown);
    EG(exit_status) = 1;
    return;
  }
  zend_file_handle fh;
  zend_stream_init_fp(&fh, fp, path.c_str());
  fh.primary_script = 1;
  CG(skip_shebang) = 1;
  php_execute_script(&fh);
  zend_destroy_file_handle(&fh);
}

}  // namespace

bool startEngine(const DebugClient& debugger, std::string& why) {
  zend_signal_startup();
  sapi_startup(&host_sapi_module);
  prepareModule(host_sapi_module, debugger);
  step_debugging = debugger.active();
  host_sapi_module.phpinfo_as_text = 0;
  beginStartupCapture();
  bool started = host_sapi_module.startup(&host_sapi_module) == SUCCESS;
  endStartupCapture(host_sapi_module);
  if (!started) {
    why = "PHP's module start-up failed";
    return false;
  }
  installDiagnosticsHook();
  findDebuggerConnectionTest();
  findRunCode(PG(extension_dir) ? PG(extension_dir) : "");
  wall_limit_lifted = zend_ini_long("max_execution_time", sizeof("max_execution_time") - 1, 0) == 0;
  return true;
}

bool wallLimitLifted() { return wall_limit_lifted; }

// Every page a run writes is first copied from the host (copy-on-write), at
// a page fault each. Writing the pages a run is likely to use while the child
// still waits moves those copies out of the run: a block of the request heap
// (given back to it at once) and a stretch of the C stack. Both are what a
// short script takes (calls between PHP functions mostly do not nest on the
// C stack); more would only slow down the making of the next spare, which
// back-to-back runs wait for.
__attribute__((noinline)) void touchStack() {
  volatile char stack[64 * 1024];
  for (size_t i = 0; i < sizeof stack; i += 4096) stack[i] = 0;
}

void prefault() {
  constexpr size_t kHeap = 256 * 1024;
  void* block = emalloc(kHeap);
  memset(block, 0, kHeap);
  efree(block);
  touchStack();
}

bool startRequest(RunState& run) {
  SG(options) |= SAPI_OPTION_NO_CHDIR;
  SG(request_info).argc = 0;
  SG(request_info).argv = nullptr;
  SG(request_info).request_method = startupMethod(run);
  if (php_request_startup() == FAILURE) return false;
  // A web request: headers go out with the first byte of the body.
  SG(sapi_headers).http_response_code = 200;
  prepareResponse(run);
  zend_is_auto_global_str(const_cast<char*>("_SERVER"), sizeof("_SERVER") - 1);
  prefault();
  return true;
}

void openStdStreams(RunState& run) {
  captureStandardError(run);
  zend_try { registerStdStreams(); }
  zend_end_try();
}

wire::Result runRequest(RunState& run, const wire::Request& request, int response_sock) {
  wire::Result result;
  bool is_file = request.kind == wire::RunKind::File;
  if (needsOwnStartup(request)) {
    // PHP reads a body and cookies only while a request starts: the spare's
    // request gives way to one of the run's own, its sessions' place made first.
    php_request_shutdown(nullptr);
    prepareStartup(run, request);
    placeSessions(request, true);
    if (!startRequest(run)) _exit(123);
    // A warning of the start-up (a body over post_max_size) has sent the
    // headers already, before the status was set.
    if (SG(headers_sent)) keepSentHeaders(&SG(sapi_headers));
    openStdStreams(run);
  }
  // Once the status is the run's (above): the output that came before waits
  // in the library for it.
  if (request.stream_response) streamResponse(run, response_sock);
  run.web = webRequestFor(request);
  // Before the start-up messages are printed (they send the headers).
  if (!needsOwnStartup(request)) placeSessions(request, false);
  const std::string& startup = startupMessages();
  if (!startup.empty()) writeOutput(startup.data(), startup.size());
  SG(request_info).path_translated = is_file ? const_cast<char*>(request.text.c_str()) : nullptr;
  // The request was started ahead, while the child waited: the script's
  // clocks start now.
  SG(global_request_time) = 0;
  zend_set_timeout(EG(timeout_seconds), 0);
  // As `php` does before its script: $_SERVER made (ahead, in the spare; the
  // run's own entries now), and errors from here on are the script's, so they
  // are displayed.
  refreshServerVariables(run);
  PG(during_request_startup) = 0;
  beginDiagnostics(run, is_file ? request.text : codeName(request), is_file);
  // A worker's last run may have left its exit() status.
  EG(exit_status) = 0;
  zend_try {
    fillGet(request.variables);
    applyRequest(request);
    remakeRequestArray();
    if (request.no_debug_session) openNoDebugSession();
    run.phases.stamp(wire::Phase::ScriptStarting);
    if (is_file)
      runFile(request.text);
    else
      runCode(request);
  }
  zend_end_try();
  run.phases.stamp(wire::Phase::ScriptDone);
  // memory_get_peak_usage(true) as the script's last line would read it.
  result.peak_memory = static_cast<int64_t>(zend_memory_peak_usage(true));

  // The script is over: its memory limit must not cut the read-back short,
  // but shutdown functions and destructors run under it again.
  size_t limit = PG(memory_limit);
  zend_set_memory_limit(static_cast<size_t>(-1) >> 1);
  // Mostly the carried pairs are read and left as they came: the library has their
  // text already. Else they come back as they went (a few quotes more), written into
  // one buffer of about their size, not copied again as it grows.
  zend_try {
    if (getIsAsSent(request.variables)) {
      result.variables_as_sent = 1;
    } else {
      result.read_back.reserve(request.variables.size() + request.variables.size() / 8 + 16);
      readGet(&result.read_back);
    }
  }
  zend_end_try();
  zend_set_memory_limit(limit);

  php_request_shutdown(nullptr);
  run.phases.stamp(wire::Phase::RequestShutDown);
  result.diagnostics = takeDiagnostics(run);
  result.exit_status = EG(exit_status);
  takeResponse(run, result);
  run.phases.stamp(wire::Phase::ResultReady);
  result.phases = run.phases;
  return result;
}

}  // namespace zeltophp::host
