#include "RequestInput.h"

#include <cctype>
#include <cstring>

extern "C" {
#include <main/php.h>
#include <main/php_globals.h>
#include <main/php_ini.h>
#include <main/php_variables.h>
#include <Zend/zend_ini.h>
}

namespace zeltophp::host {
namespace {

zval* serverArray() {
  zval* server = &PG(http_globals)[TRACK_VARS_SERVER];
  return Z_TYPE_P(server) == IS_ARRAY ? server : nullptr;
}

void setServerEntry(zval* server, const char* name, const std::string& value) {
  char* text = const_cast<char*>(value.c_str());
  size_t len = value.size();
  if (sapi_module.input_filter(PARSE_SERVER, name, &text, len, &len))
    php_register_variable_safe(name, text, len, server);
}

std::string textOf(zval* array, const char* name) {
  zval* v = zend_hash_str_find(Z_ARRVAL_P(array), name, strlen(name));
  return v && Z_TYPE_P(v) == IS_STRING ? std::string(Z_STRVAL_P(v), Z_STRLEN_P(v)) : std::string();
}

// The name a request header has in $_SERVER, as a gateway makes it: upper
// case, dashes as underscores, after "HTTP_" but for the body's two.
std::string serverNameOf(const std::string& header) {
  std::string name;
  for (char c : header) name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "CONTENT_TYPE" || name == "CONTENT_LENGTH" ? name : "HTTP_" + name;
}

// Whether a settings file (the user's, a conf.d file) names the setting.
bool namedBySettings(const char* name) { return cfg_get_entry(name, strlen(name)) != nullptr; }

}  // namespace

bool needsOwnStartup(const wire::Request& request) {
  return (!request.method.empty() && request.method != "GET") || !request.body.empty() ||
         !request.content_type.empty() || !request.cookie.empty();
}

void prepareStartup(RunState& run, const wire::Request& request) {
  RunState::Input& in = run.input;
  in.method = request.method.empty() ? "GET" : request.method;
  in.content_type = request.content_type;
  in.body = request.body;
  in.body_read = 0;
  in.cookie = request.cookie;
  SG(server_context) = &in.server_context;
  SG(request_info).request_method = in.method.c_str();
  SG(request_info).content_type = in.content_type.empty() ? nullptr : in.content_type.c_str();
  SG(request_info).content_length = static_cast<zend_long>(in.body.size());
  SG(request_info).query_string = nullptr;
  // The run's own folder, which the library removes after the run however it
  // ended; one the settings name stays theirs.
  if (!request.upload_dir.empty() && !namedBySettings("upload_tmp_dir")) {
    in.upload_dir = request.upload_dir;
    PG(upload_tmp_dir) = in.upload_dir.data();
  }
}

const char* startupMethod(const RunState& run) { return run.input.method.empty() ? "GET" : run.input.method.c_str(); }

size_t readPostBody(char* buffer, size_t count) {
  RunState* run = currentRun();
  if (!run) return 0;
  RunState::Input& in = run->input;
  size_t n = std::min(count, in.body.size() - in.body_read);
  memcpy(buffer, in.body.data() + in.body_read, n);
  in.body_read += n;
  return n;
}

char* readCookies() {
  RunState* run = currentRun();
  return !run || run->input.cookie.empty() ? nullptr : run->input.cookie.data();
}

void applyRequest(const wire::Request& request) {
  if (!request.query.empty()) {
    // PHP's own query parser (names with brackets become arrays, dots become
    // underscores), into an array of its own; its entries then replace the
    // carried ones of the same name.
    zval parsed;
    array_init(&parsed);
    sapi_module.treat_data(PARSE_STRING, estrndup(request.query.data(), request.query.size()), &parsed);
    zval* get = &PG(http_globals)[TRACK_VARS_GET];
    if (Z_TYPE_P(get) == IS_ARRAY) {
      SEPARATE_ARRAY(get);
      zend_hash_merge(Z_ARRVAL_P(get), Z_ARRVAL(parsed), zval_add_ref, 1);
      Z_ADDREF_P(get);
      zend_hash_str_update(&EG(symbol_table), "_GET", sizeof("_GET") - 1, get);
    }
    zval_ptr_dtor(&parsed);
  }
  if (zval* server = serverArray()) {
    const std::string method = request.method.empty() ? "GET" : request.method;
    setServerEntry(server, "REQUEST_METHOD", method);
    if (!request.query.empty()) {
      std::string query = textOf(server, "QUERY_STRING");
      query += (query.empty() ? "" : "&") + request.query;
      setServerEntry(server, "QUERY_STRING", query);
      // A REQUEST_URI the request names is as it was sent.
      if (request.request_uri.empty()) {
        std::string uri = textOf(server, "REQUEST_URI");
        uri = uri.substr(0, uri.find('?')) + "?" + query;
        setServerEntry(server, "REQUEST_URI", uri);
      }
    }
    const bool has_body = !request.content_type.empty() || !request.body.empty();
    if (!request.content_type.empty()) setServerEntry(server, "CONTENT_TYPE", request.content_type);
    if (has_body) setServerEntry(server, "CONTENT_LENGTH", std::to_string(request.body.size()));
    // The request's own headers give the rest, HTTP_COOKIE and HTTP_REFERER
    // too; the body's type and length are those PHP reads the body by.
    if (request.headers.empty()) {
      if (!request.cookie.empty()) setServerEntry(server, "HTTP_COOKIE", request.cookie);
      if (!request.referer.empty()) setServerEntry(server, "HTTP_REFERER", request.referer);
    }
    for (const auto& [header, value] : request.headers) {
      const std::string name = serverNameOf(header);
      if ((name == "CONTENT_TYPE" && !request.content_type.empty()) || (name == "CONTENT_LENGTH" && has_body)) continue;
      setServerEntry(server, name.c_str(), value);
    }
  }
}

void placeSessions(const wire::Request& request, bool before_startup) {
  // Not PHP's built-in place (Debian's /var/lib/php/sessions, or /tmp), which
  // outlives the program and is shared; unless the settings name one.
  if (request.session_dir.empty() || namedBySettings("session.save_path")) return;
  bool exists = false;
  zend_ini_string_ex(const_cast<char*>("session.save_path"), sizeof("session.save_path") - 1, 0, &exists);
  if (!exists) return;
  zend_string* name = zend_string_init("session.save_path", sizeof("session.save_path") - 1, 0);
  zend_string* value = zend_string_init(request.session_dir.data(), request.session_dir.size(), 0);
  zend_alter_ini_entry(name, value, PHP_INI_SYSTEM, before_startup ? PHP_INI_STAGE_ACTIVATE : PHP_INI_STAGE_RUNTIME);
  zend_string_release(value);
  zend_string_release(name);
}

}  // namespace zeltophp::host
