// The state of the one run a run child serves, from the request it starts ahead
// (while it waits as a spare) to the run's Result, in one struct handed to each step
// of the run, as PHP's own servers keep a request's state.
//
// PHP's SAPI callbacks (read_post, read_cookies, send_headers, register_server_variables)
// and its error callback get no context of their own: they reach the run through
// currentRun(), the one pointer to the run this process serves, which the run child
// sets with serveRun() before it starts its request. A process the script forks
// (pcntl_fork) inherits it, as it inherits the rest of the child's memory.
#ifndef ZELTOPHP_HOST_RUN_STATE_H
#define ZELTOPHP_HOST_RUN_STATE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostic.h"
#include "RunPhases.h"

namespace zeltophp::host {

// The request of a run as $_SERVER shows it, set before its $_SERVER entries are
// made. Empty texts and zero ports keep the entries a spare made ahead.
struct WebRequest {
  std::string script_filename;  // absolute path of the file run, or the code run's script_file
  std::string script_name;      // "/" and the file's name, or the request's
  std::string path_info;        // PATH_INFO, and PHP_SELF after script_name; empty: none
  // As sent (a view of the run's Request, as variables_as_query is: a page's address
  // carries the variables, megabytes of them); empty: script_name, path_info and the query.
  std::string_view request_uri;
  std::string document_root;  // the file's folder, or the request's
  // The run's variables URL-encoded (QUERY_STRING): `encoded_query`, or, when the
  // variables text is its own encoding (as it mostly is), that text itself, a view of
  // the run's Request, which lives longer than the run's $_SERVER is made.
  std::string encoded_query;
  std::string_view variables_as_query;
  bool query_is_variables = false;
  std::string_view query() const { return query_is_variables ? variables_as_query : std::string_view(encoded_query); }
  std::string user_agent;
  std::string server_name;
  std::string remote_addr;
  uint32_t server_port = 0;
  uint32_t remote_port = 0;  // 0: no REMOTE_PORT
};

struct RunState {
  // What PHP reads at the request's start-up (RequestInput.h): empty for the spare's
  // own request, the run's when it needs a start-up of its own.
  struct Input {
    std::string method;  // empty: GET
    std::string content_type;
    std::string body;
    size_t body_read = 0;  // how much of the body read_post has given
    std::string cookie;
    std::string upload_dir;   // upload_tmp_dir of the run, unless the settings name one
    char server_context = 0;  // SG(server_context) of a request with a body: PHP reads it only when set
  } input;

  WebRequest web;  // $_SERVER's entries of the run (DevelopmentServer.h)

  // The response PHP sent (DevelopmentServer.h), and where it goes.
  struct Response {
    int32_t status = 0;
    std::string headers;  // each "Name: value" and CR LF
    int sock = -1;        // the library's socket, once the response is streamed
    pid_t sender = 0;     // the process that sends it (not one the script forked)
    bool sent = false;
    bool errors_captured = false;  // fd 2 is the run's pipe of its standard error, read as it comes
  } response;

  // The diagnostics noted while the run is on (DiagnosticsHook.h).
  struct Diagnostics {
    bool collecting = false;
    std::vector<wire::Diagnostic> noted;
    size_t noted_bytes = 0;
    std::string script;           // the name as PHP gives its primary script
    std::string script_as_given;  // the path as the run named it
  } diagnostics;

  // When the spare and then the run passed each boundary (RunPhases.h): the host's
  // part came with the fork, the rest is taken as the child goes, and the Result
  // carries it.
  wire::RunPhases phases;
};

// From now on, `run` is the run this process serves; it must outlive the process's
// PHP request (the run child keeps it until it exits).
void serveRun(RunState& run);
// The run this process serves; null before serveRun (in the host itself).
RunState* currentRun();

}  // namespace zeltophp::host

#endif
