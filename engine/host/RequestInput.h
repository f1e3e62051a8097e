// The web request a run answers, handed to PHP as a web server hands it over:
// the method, the body with its Content-Type and Content-Length, the cookies
// and the referer. PHP itself parses them (its form and multipart parsers
// make $_POST and $_FILES under post_max_size and upload_max_filesize; its
// cookie parser $_COOKIE; php://input is the body).
#ifndef ZELTOPHP_HOST_REQUEST_INPUT_H
#define ZELTOPHP_HOST_REQUEST_INPUT_H

#include <string>

#include "RunState.h"
#include "Wire.h"

extern "C" {
#include <main/SAPI.h>
}

namespace zeltophp::host {

// Whether PHP must meet the request at its request start-up: a method other
// than GET, a body or cookies. The spare's request, started before the run
// was known, is then ended and a new one started for it.
bool needsOwnStartup(const wire::Request& request);

// Sets the request's method, body and cookies for the next php_request_startup,
// kept in `run` (from then on the SAPI's read_post and read_cookies give them), and
// upload_tmp_dir to the run's folder unless the settings name one.
void prepareStartup(RunState& run, const wire::Request& request);

// The request method a request start-up is made for ("GET" unless
// prepareStartup named another).
const char* startupMethod(const RunState& run);

// The SAPI's read_post and read_cookies, of currentRun() (nothing without one).
size_t readPostBody(char* buffer, size_t count);
char* readCookies();

// After $_GET was made from the carried variables: the names of the query
// (parsed by PHP as it parses any query) over them, and $_SERVER's entries of
// the request (REQUEST_METHOD, QUERY_STRING and REQUEST_URI with the query
// unless the request names its REQUEST_URI, CONTENT_TYPE, CONTENT_LENGTH,
// HTTP_COOKIE, HTTP_REFERER; with the request's headers, HTTP_NAME of each,
// HTTP_COOKIE and HTTP_REFERER among them, CONTENT_TYPE and CONTENT_LENGTH
// unless the body's fields give them).
void applyRequest(const wire::Request& request);

// session.save_path the library's folder unless the settings name one. Before
// anything of the run is printed (PHP's session refuses a change once headers
// are sent): in the spare's request before the run's first byte, and before a
// request start-up of the run's own (`before_startup`), whose warnings (a body
// over post_max_size) send the headers.
void placeSessions(const wire::Request& request, bool before_startup);

}  // namespace zeltophp::host

#endif
