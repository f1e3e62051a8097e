#include "DevelopmentServer.h"

#include "EngineSettingsFile.h"
#include "HtmlText.h"
#include "VariablesText.h"
#include "SettingsFiles.h"
#include "XdebugMode.h"
#include "UrlEncoding.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

extern "C" {
#include <main/php.h>
#include <main/php_variables.h>
}

namespace zeltophp::host {
namespace {

// PHP's own development configuration (php.ini-development) for the settings
// a developer sees, with these changes: output is not buffered and every
// piece is flushed, so that the viewer shows what was printed before a crash
// or a time-out; nothing is logged (display shows every error already, and a
// log would land on the workbench's terminal); opcache is on, as a web server
// has it, and looks at a file's time at every request, so that an edited file
// is never served stale (code compiled from the editor's text is never cached);
// the limits a run has are kept. Debian
// collects old session files itself, so PHP does not try (as Debian's own
// php.ini says). The rest is what both of PHP's configurations set alike. error_reporting is a number here: E_ALL is
// only understood inside an ini file.
constexpr struct {
  const char* name;
  const char* value;
} kDevelopmentSettings[] = {
    {"display_errors", "1"},
    {"display_startup_errors", "1"},
    {"html_errors", "1"},
    {"error_reporting", "32767"},
    {"log_errors", "0"},
    {"zend.assertions", "1"},
    {"zend.exception_ignore_args", "0"},
    {"zend.exception_string_param_max_len", "15"},
    {"short_open_tag", "0"},
    {"variables_order", "GPCS"},
    {"request_order", "GP"},
    {"register_argc_argv", "0"},
    {"output_buffering", "0"},
    {"implicit_flush", "1"},
    {"max_execution_time", "30"},
    {"max_input_time", "-1"},
    {"memory_limit", "128M"},
    {"opcache.enable", "1"},
    {"opcache.revalidate_freq", "0"},
    {"session.gc_probability", "0"},
    {"session.gc_divisor", "1000"},
    {"session.sid_length", "26"},
    {"session.sid_bits_per_character", "5"},
    {"enable_dl", "0"},
};

constexpr char kXdebugLoadedTwice[] = "Cannot load Xdebug - it was already loaded";
constexpr char kServerSoftware[] = "Zelto PHP 2.0";
// PHP 8.2's opcache caches only under the SAPIs it knows (embed is not one of
// them), and asks once, when its extension starts, during the module start-up.
// Under this name it starts as under PHP's own development server, which a run
// is: opcache.enable decides, as there.
constexpr char kOpcacheSapiName[] = "cli-server";
constexpr char kCodeSelf[] = "Standard input code";
// What a run may leave on its standard error for the program to show.
constexpr size_t kErrorsKept = 1024 * 1024;

// PHP's module start-up, once in the host: facts of the process that every run
// child inherits, not of a run (the run's own are in its RunState).
struct ModuleStartup {
  std::string ini_path;  // the engine settings file PHP reads as its php.ini
  std::string refusal;   // why files are not read, as PHP's start-up warnings; empty: all are
  std::string messages;  // what PHP printed while its module started, as HTML
  std::string debugger;  // a debug host's settings that load Xdebug (PHP keeps a pointer)
  bool starting = false;
  int saved_fds[3] = {-1, -1, -1};
  int capture_fds[3] = {-1, -1, -1};
};
ModuleStartup module_startup;

void setDevelopmentDefaults(HashTable* configuration) {
  for (const auto& s : kDevelopmentSettings) {
    zval value;
    ZVAL_NEW_STR(&value, zend_string_init(s.value, strlen(s.value), 1));
    zend_hash_str_update(configuration, s.name, strlen(s.name), &value);
  }
  // PHP reads the defaults when it has made PHP_SAPI already and has not yet
  // loaded an extension: only the extensions' start-up sees this name, which
  // endStartupCapture() gives back.
  sapi_module.name = const_cast<char*>(kOpcacheSapiName);
}

std::string readFromStart(int fd, size_t limit, size_t* total = nullptr) {
  std::string text;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    if (total) *total = 0;
    return text;
  }
  size_t size = static_cast<size_t>(st.st_size);
  if (total) *total = size;
  text.resize(std::min(size, limit));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// True when the query made of `text` (each pair URL-encoded, joined by "&") is
// `text` itself: only bytes urlencode() keeps, "&" and "=", each piece one name, one
// "=" and a value (no empty piece, which the reader drops; no piece without "=",
// which gains one; no second "=", which is encoded).
bool isOwnUrlEncoding(std::string_view text) {
  size_t piece = 0;  // bytes of the piece so far
  int equals = 0;    // its "="s
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '&') {
      if (piece == 0 || equals != 1) return false;
      piece = 0;
      equals = 0;
      continue;
    }
    ++piece;
    if (c == '=')
      ++equals;
    else if (!kKeptByUrlEncode[c])
      return false;
  }
  return text.empty() || (piece > 0 && equals == 1);
}

// The Response, before PHP writes the body's first byte (it sends the headers
// first): the library holds the output until it has it. A process the script
// forked shares the socket but not the run's response.
void sendResponse(RunState::Response& response) {
  if (response.sent || getpid() != response.sender) return;
  response.sent = true;
  wire::ResponseMsg head;
  head.status = response.status;
  const std::string& headers = response.headers;
  int body_fd = headers.size() > wire::kInlineMax ? wire::bodyFd(headers) : -1;
  // No memfd for headers too large to go inline: none is sent, and the
  // library answers with the Result's (or, without one, with status 0).
  if (headers.size() > wire::kInlineMax && body_fd < 0) return;
  wire::sendBody(response.sock, &head, sizeof head, headers, body_fd);
  if (body_fd >= 0) close(body_fd);
}

// PHP reads the value by its length: it needs no zero byte after it. The input
// filter keeps its own copies and leaves `text` as it is.
void registerServerVariable(zval* vars, const char* name, std::string_view value) {
  char* text = const_cast<char*>(value.data());
  size_t len = value.size();
  if (sapi_module.input_filter(PARSE_SERVER, name, &text, len, &len)) php_register_variable_safe(name, text, len, vars);
}

}  // namespace

void prepareModule(sapi_module_struct& module, const DebugClient& debugger) {
  ModuleStartup& startup = module_startup;
  if (debugger.active()) {
    // PHP reads these after the settings file and the extensions' folders, as
    // `php -d` lines: they win over both.
    startup.debugger = debuggerSettings(debugger);
    module.ini_entries = startup.debugger.data();
    // Their xdebug.mode=debug adds to the user's mode instead: the page stays F9's.
    mergeXdebugModeAtStartup();
  }
  // A file that is not read leaves the defaults (or the other files' lines), and every
  // run's page starts by saying why, as PHP says what does not load.
  std::vector<SettingsRefusal> refused;
  startup.ini_path = beginSettingsFiles(refused);
  for (const SettingsRefusal& r : refused)
    startup.refusal += "<br />\n<b>Warning</b>:  PHP Startup: The settings file " + escapeHtml(r.path) + " " + r.why +
                       ": it was not read, the defaults are used in <b>Unknown</b> on line <b>0</b><br />\n";
  module.ini_defaults = setDevelopmentDefaults;
  module.php_ini_path_override = startup.ini_path.data();
  module.php_ini_ignore_cwd = 1;
  // PHP looks the name up on the PATH, as for `php` started by its name.
  module.executable_location = const_cast<char*>("php");
}

void beginStartupCapture() {
  ModuleStartup& startup = module_startup;
  fflush(stdout);
  fflush(stderr);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    startup.capture_fds[fd] = memfd_create("zeltophp-startup", MFD_CLOEXEC);
    startup.saved_fds[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (startup.capture_fds[fd] >= 0 && startup.saved_fds[fd] >= 0) dup2(startup.capture_fds[fd], fd);
  }
  startup.starting = true;
}

void endStartupCapture(const sapi_module_struct& module) {
  ModuleStartup& startup = module_startup;
  sapi_module.name = module.name;
  startup.starting = false;
  fflush(stdout);
  fflush(stderr);
  std::string printed[3];
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (startup.saved_fds[fd] >= 0) {
      dup2(startup.saved_fds[fd], fd);
      close(startup.saved_fds[fd]);
    }
    if (startup.capture_fds[fd] >= 0) {
      printed[fd] = readFromStart(startup.capture_fds[fd], kErrorsKept);
      close(startup.capture_fds[fd]);
    }
    startup.saved_fds[fd] = startup.capture_fds[fd] = -1;
  }
  // A settings file PHP read through a link is named by its own path.
  for (const auto& [link, file] : endSettingsFiles()) {
    printed[STDERR_FILENO] = replaced(printed[STDERR_FILENO], link, file);
    printed[STDOUT_FILENO] = replaced(printed[STDOUT_FILENO], escapeHtml(link), escapeHtml(file));
  }
  // Standard error holds PHP's plain lines about the settings files, which
  // are read first; standard output the HTML of the errors displayed later.
  std::string html;
  size_t at = 0;
  const std::string& plain = printed[STDERR_FILENO];
  while (at < plain.size()) {
    size_t end = plain.find('\n', at);
    if (end == std::string::npos) end = plain.size();
    std::string line = plain.substr(at, end - at);
    // A debug host where the user's extensions load Xdebug already: the second
    // load is refused, the debug settings apply all the same.
    if (startup.debugger.empty() || line != kXdebugLoadedTwice) html += escapeHtml(line) + "<br />\n";
    at = end + 1;
  }
  startup.messages = startup.refusal + html + printed[STDOUT_FILENO];
}

const std::string& startupMessages() { return module_startup.messages; }

WebRequest webRequestFor(const wire::Request& request) {
  WebRequest web;
  web.user_agent = request.user_agent;
  if (isOwnUrlEncoding(request.variables)) {
    web.query_is_variables = true;
    web.variables_as_query = request.variables;
  } else {
    VariablesReader reader(request.variables);
    std::string_view name, value;
    web.encoded_query.reserve(request.variables.size() + request.variables.size() / 8);
    while (reader.next(name, value)) {
      if (!web.encoded_query.empty()) web.encoded_query += '&';
      appendUrlEncoded(web.encoded_query, name);
      web.encoded_query += '=';
      appendUrlEncoded(web.encoded_query, value);
    }
  }
  web.server_name = request.server_name;
  web.remote_addr = request.remote_addr;
  web.server_port = request.server_port;
  web.remote_port = request.remote_port;
  web.path_info = request.path_info;
  web.request_uri = request.request_uri;
  if (request.kind == wire::RunKind::File) {
    namespace fs = std::filesystem;
    // As a web server names it: the folder and the name, links not followed.
    std::error_code ec;
    fs::path file = fs::absolute(request.text, ec).lexically_normal();
    web.script_filename = file.string();
    // Joined as paths rather than "/" + name: GCC 12 at -O3 warns falsely of an
    // overlapping copy in that operator+ (-Wrestrict).
    web.script_name = (fs::path("/") / file.filename()).string();
    web.document_root = file.parent_path().string();
  } else {
    web.script_filename = request.script_file;
  }
  if (!request.script_name.empty()) web.script_name = request.script_name;
  if (!request.document_root.empty()) web.document_root = request.document_root;
  return web;
}

namespace {

// The entries that belong to the run, not to the spare that waits for it.
void registerRequestEntries(zval* vars, const WebRequest& r) {
  const std::string name = !r.script_name.empty() ? r.script_name : kCodeSelf;
  const std::string_view query = r.query();
  // As sent, not copied; or made in one buffer of its final size: the query may be megabytes.
  std::string made;
  std::string_view uri = r.request_uri;
  if (uri.empty()) {
    const std::string_view path = r.script_name.empty() ? std::string_view("/") : std::string_view(r.script_name);
    made.reserve(path.size() + r.path_info.size() + 1 + query.size());
    made.append(path).append(r.path_info);
    if (!query.empty()) made.append(1, '?').append(query);
    uri = made;
  }
  registerServerVariable(vars, "DOCUMENT_ROOT", r.document_root);
  registerServerVariable(vars, "REQUEST_URI", uri);
  registerServerVariable(vars, "QUERY_STRING", query);
  registerServerVariable(vars, "SCRIPT_NAME", name);
  registerServerVariable(vars, "SCRIPT_FILENAME", r.script_filename);
  registerServerVariable(vars, "PATH_TRANSLATED", r.script_filename);
  registerServerVariable(vars, "PHP_SELF", name + r.path_info);
  if (!r.user_agent.empty()) registerServerVariable(vars, "HTTP_USER_AGENT", r.user_agent);
  // Entries the spare made ahead keep their place in $_SERVER with the run's
  // values; PATH_INFO and REMOTE_PORT come at its end.
  if (!r.path_info.empty()) registerServerVariable(vars, "PATH_INFO", r.path_info);
  if (!r.server_name.empty()) registerServerVariable(vars, "SERVER_NAME", r.server_name);
  if (r.server_port != 0) registerServerVariable(vars, "SERVER_PORT", std::to_string(r.server_port));
  if (!r.remote_addr.empty()) registerServerVariable(vars, "REMOTE_ADDR", r.remote_addr);
  if (r.remote_port != 0) registerServerVariable(vars, "REMOTE_PORT", std::to_string(r.remote_port));
}

}  // namespace

void registerWebServerVariables(zval* vars) {
  php_import_environment_variables(vars);
  registerServerVariable(vars, "REMOTE_ADDR", "127.0.0.1");
  registerServerVariable(vars, "SERVER_SOFTWARE", kServerSoftware);
  registerServerVariable(vars, "SERVER_PROTOCOL", "HTTP/1.1");
  registerServerVariable(vars, "SERVER_NAME", "localhost");
  registerServerVariable(vars, "SERVER_ADDR", "127.0.0.1");
  registerServerVariable(vars, "SERVER_PORT", "80");
  registerServerVariable(vars, "REQUEST_METHOD", "GET");
  registerServerVariable(vars, "HTTP_HOST", "localhost");
  // Called by PHP's request start-up, which gives it no context: the run's entries
  // are those of the run this process serves.
  static const WebRequest kNone;
  const RunState* run = currentRun();
  registerRequestEntries(vars, run ? run->web : kNone);
}

void refreshServerVariables(const RunState& run) {
  zval* server = &PG(http_globals)[TRACK_VARS_SERVER];
  if (Z_TYPE_P(server) != IS_ARRAY) return;
  // $_SERVER and PHP's track array are one array: both see the update.
  registerRequestEntries(server, run.web);
  double now = sapi_get_request_time();
  zval time;
  ZVAL_DOUBLE(&time, now);
  zend_hash_str_update(Z_ARRVAL_P(server), "REQUEST_TIME_FLOAT", sizeof("REQUEST_TIME_FLOAT") - 1, &time);
  ZVAL_LONG(&time, zend_dval_to_lval(now));
  zend_hash_str_update(Z_ARRVAL_P(server), "REQUEST_TIME", sizeof("REQUEST_TIME") - 1, &time);
}

void prepareResponse(RunState& run) { run.response.headers.reserve(2048); }

int keepSentHeaders(sapi_headers_struct* headers) {
  RunState* run = currentRun();
  if (!run) return SAPI_HEADER_SENT_SUCCESSFULLY;
  RunState::Response& response = run->response;
  response.status = headers->http_response_code;
  response.headers.clear();
  zend_llist_position at;
  for (auto* h = static_cast<sapi_header_struct*>(zend_llist_get_first_ex(&headers->headers, &at)); h;
       h = static_cast<sapi_header_struct*>(zend_llist_get_next_ex(&headers->headers, &at))) {
    response.headers.append(h->header, h->header_len);
    response.headers += "\r\n";
  }
  if (response.sock >= 0) sendResponse(response);
  return SAPI_HEADER_SENT_SUCCESSFULLY;
}

void streamResponse(RunState& run, int sock) {
  run.response.sock = sock;
  run.response.sender = getpid();
  if (SG(headers_sent)) sendResponse(run.response);
}

void logToStandardError(const char* message, int) {
  // While the module starts, what is logged is displayed as well.
  if (module_startup.starting && PG(display_errors) && PG(display_startup_errors)) return;
  std::string line = std::string(message) + "\n";
  for (size_t at = 0; at < line.size();) {
    ssize_t n = write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

namespace {

// What a run writes to its standard error is read as it comes, by a thread of
// the run child that does nothing else (no PHP, every signal blocked, so that
// PHP's timers and the stop reach the run's own thread): the first kErrorsKept
// bytes are kept, the rest only counted, so that a script or a program writing
// without end grows no memory. At the run's end the run's own thread takes what
// is left in the pipe itself, under the reader's lock, instead of waking the
// thread and waiting for it to end: that wake-up, on a busy machine, cost the
// run's end up to milliseconds. The thread, told it is finished, takes nothing
// more; the child exits soon after.
class ErrorsReader {
 public:
  bool start() {
    // A worker's next run: the last run's reader has its pipe's end (fd 2 let go of
    // it, and nothing the run started is left to hold it), and ends.
    if (has_thread_) {
      pthread_join(thread_, nullptr);
      has_thread_ = false;
      close(read_);
      read_ = -1;
      finished_ = false;
      kept_.clear();
      total_ = 0;
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    // Opened ahead (the spare waits anyway): at the run's end fd 2 lets go of
    // the pipe onto it.
    null_fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd_ < 0 || fcntl(p[0], F_SETFL, O_NONBLOCK) != 0) return closeAll(p[0], p[1]);
    read_ = p[0];
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStack);
    // Joined only by a worker's next run; a child that ends with its run leaves it.
    bool made = pthread_create(&thread_, &attr, &ErrorsReader::loop, this) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!made) return closeAll(p[0], p[1]);
    has_thread_ = true;
    // Without close-on-exec: programs the script starts write there too.
    bool taken = dup2(p[1], STDERR_FILENO) == STDERR_FILENO;
    close(p[1]);
    owner_ = getpid();
    return taken;
  }

  bool running() const { return owner_ == getpid(); }

  // What was written until now, and how much in all; the thread takes no more.
  // Only the process that started it (not one the script forked) takes it.
  std::string finish(size_t* total) {
    *total = 0;
    if (!running()) return {};
    owner_ = 0;
    // fd 2 lets go of the pipe; what is still in it is read, no more (a program
    // the script left behind may still be writing).
    dup2(null_fd_, STDERR_FILENO);
    close(null_fd_);
    null_fd_ = -1;
    pthread_mutex_lock(&mu_);
    finished_ = true;
    int left = 0;
    if (ioctl(read_, FIONREAD, &left) == 0) {
      for (size_t rest = static_cast<size_t>(left); rest > 0;) {
        size_t before = total_;
        if (!take(rest) || total_ == before) break;
        rest -= std::min(rest, total_ - before);
      }
    }
    *total = total_;
    std::string kept = std::move(kept_);
    pthread_mutex_unlock(&mu_);
    return kept;
  }

 private:
  static constexpr size_t kStack = 256 * 1024;
  static constexpr size_t kBlock = 64 * 1024;

  bool closeAll(int a, int b) {
    close(a);
    close(b);
    if (null_fd_ >= 0) close(null_fd_);
    null_fd_ = -1;
    return false;
  }

  // Takes up to `limit` bytes of what is in the pipe, under mu_; false at its end.
  bool take(size_t limit) {
    char block[kBlock];
    ssize_t n = read(read_, block, std::min(limit, sizeof block));
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    size_t got = static_cast<size_t>(n);
    if (kept_.size() < kErrorsKept) kept_.append(block, std::min(got, kErrorsKept - kept_.size()));
    total_ += got;
    return true;
  }

  static void* loop(void* self) {
    static_cast<ErrorsReader*>(self)->readUntilFinished();
    return nullptr;
  }

  void readUntilFinished() {
    for (;;) {
      pollfd fd{read_, POLLIN, 0};
      if (poll(&fd, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      pthread_mutex_lock(&mu_);
      const bool more = !finished_ && take(kBlock);
      pthread_mutex_unlock(&mu_);
      if (!more) return;
    }
  }

  int read_ = -1;
  int null_fd_ = -1;
  pid_t owner_ = 0;
  pthread_t thread_{};
  bool has_thread_ = false;
  // The thread's and, at the run's end, the run's thread's: under mu_.
  pthread_mutex_t mu_ = PTHREAD_MUTEX_INITIALIZER;
  bool finished_ = false;
  std::string kept_;
  size_t total_ = 0;
};

ErrorsReader errors_reader;

}  // namespace

void captureStandardError(RunState& run) {
  // A run with a request start-up of its own comes here again: the reader goes on.
  if (errors_reader.running()) {
    run.response.errors_captured = true;
    return;
  }
  run.response.errors_captured = errors_reader.start();
}

void takeResponse(const RunState& run, wire::Result& result) {
  result.status = run.response.status;
  result.headers = run.response.headers;
  if (!run.response.errors_captured) return;
  size_t total = 0;
  result.errors = errors_reader.finish(&total);
  if (total > result.errors.size())
    result.errors += "\n[" + std::to_string(total - result.errors.size()) + " more bytes were not kept]\n";
}

}  // namespace zeltophp::host
