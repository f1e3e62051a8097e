/* The PHP engine library libzeltophp.so: four C entries that run PHP 8.2 scripts for the
 * workbench, in an engine host process of their own, so that no script can
 * take the caller down, and one extension past them (ExecuteRun, StopRun)
 * whose result also tells what PHP reported during the run and what it
 * answered; a caller that does not know the extension runs as before.
 *
 * Load it with dlopen("libzeltophp.so"); the engine host `zeltophp-host` must
 * lie in the same folder as the library (or be named by ZELTOPHP_HOST).
 *
 * Environment:
 *   ZELTOPHP_HOST                  path of the engine host to start instead of
 *                                  the one beside the library.
 *   ZELTOPHP_TEST_WALL_LIMIT_MS    test-only: the wall-clock limit of a run in
 *                                  milliseconds, in place of the default.
 *   ZELTOPHP_INI                   an engine settings file read after the others
 *                                  ("zeltophp.ini" beside the host; for an
 *                                  installed copy /etc/zeltophp/zeltophp.ini and
 *                                  the user's $XDG_CONFIG_HOME/zeltophp/zeltophp.ini),
 *                                  so its lines win. The host reads the files when
 *                                  it starts; a run that finds one changed since
 *                                  then starts a new host first.
 *   ZELTOPHP_USER_AGENT            $_SERVER['HTTP_USER_AGENT'] of each run.
 * Both are read when they are needed (host start, each run), not at load.
 */
#ifndef ZELTOPHP_H
#define ZELTOPHP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZELTOPHP_API __attribute__((visibility("default")))
#else
#define ZELTOPHP_API
#endif

/* Receives every byte a run prints, one call per byte, in order, on the
 * calling thread, before the entry returns. The low 8 bits are the byte.
 * No entry blocks while a run is in progress: a run entry returns
 * ZELTOPHP_BUSY with a notice, RegisterVariables does nothing, GetArray
 * returns "". */
typedef void (*OutputCharProc)(int32_t ch);

/* Result codes of the two run entries that are not the script's own exit
 * status (which is 0..255, as `php` gives it as a process status). Each comes
 * with a notice in PHP's HTML error style appended to the output. */
enum {
  ZELTOPHP_TIMED_OUT = -1,    /* the run passed the wall-clock limit */
  ZELTOPHP_CRASHED = -2,      /* the engine died under the script (a signal) */
  ZELTOPHP_NO_ENGINE = -3,    /* the engine host could not start or was lost */
  ZELTOPHP_BAD_ARGUMENT = -4, /* a null text or file name, or request fields
                                 no run can be made of (ZeltoRunRequest) */
  ZELTOPHP_BUSY = -5,         /* called while a run is in progress (from the
                                 output callback or another thread) */
  ZELTOPHP_STOPPED = -6       /* StopRun ended the run */
};

/* Runs the PHP file at `path` (relative to the caller's current folder) as
 * PHP runs a file: tags, inline HTML, __FILE__, includes beside the file.
 * Output goes to `out` (null: discarded). The pairs handed to
 * RegisterVariables since the last run are $_GET. Returns PHP's exit status
 * (0..255), or one of the negative codes above. Blocks until the run ends. */
ZELTOPHP_API int32_t ExecutePHP(const char *path, OutputCharProc out);

/* Runs `code`, PHP code without an opening tag, as `php -r` does; error
 * messages name lines of `code` in "Command line code". Otherwise as
 * ExecutePHP. */
ZELTOPHP_API int32_t ExecuteCode(const char *code, OutputCharProc out);

/* Takes the variables for the next run: name=value pairs joined by "&".
 * Each piece is split at its first "="; a piece without "=" is a name with
 * an empty value; nothing is URL-decoded. A value written in quotes by
 * GetArray is unwrapped. A later call replaces the pairs; a run uses them up.
 * Null is an empty text. Called while a run is in progress (from the output
 * callback or another thread) it does nothing and returns at once. */
ZELTOPHP_API void RegisterVariables(const char *vars);

/* The scalar entries of $_GET after the last run, each `name=value;`, with
 * PHP's string conversion. A value holding ";", "&", CR, LF or a quote is
 * wrapped in single quotes (in double quotes when it holds a single quote;
 * holding both kinds, as consecutive quoted segments), which
 * RegisterVariables unwraps. Entries that cannot travel in this text (a name
 * holding "=", ";", "&", a quote, CR or LF; a zero byte anywhere) are left
 * out, as are arrays, objects and null. Empty before the first run and after
 * a run that did not end by itself. The text stays valid until the next run.
 * Called while a run is in progress it returns "" at once. Never null. */
ZELTOPHP_API const char *GetArray(void);

/* ---- The extension -------------------------------------------------------
 * Beyond the four entries: a run described by a request and answered by a
 * result, and a stop that any thread may call. Look both up with dlsym; a
 * caller that finds them missing uses the four entries above. Each struct
 * starts with its size as the caller knows it (set it to sizeof): the
 * library reads and fills only the fields that size covers, so that later
 * versions add fields at the end (a table or text and its count or length
 * are filled together, when the size covers both). A caller that zeroes its
 * result before the call reads 0 and null in the fields an older library
 * does not know.
 * Version 1: the code, the wall time and the peak memory. Version 2: the
 * response (status, headers, standard error) and the diagnostics. Version 3:
 * the web request the run answers (method, query, body, cookies, referer).
 * Version 4: where the script is served (its file name, document root, path,
 * the request's own headers, the server's address) and the response as it
 * arrives (its status and headers first, then the output in blocks).
 * Version 5: a step-debugged run (the engine's debugger loaded for it alone,
 * connecting to the caller's DBGp client). Version 6: the request's headers as
 * a table of names and values, as a server's parser gives them. Version 7: a
 * run that opens no step-debugging session, whatever the settings load; a
 * run beside the one in progress, and a page's request a worker may answer; a
 * result that says the run left the variables as they were sent. */
#define ZELTOPHP_EXTENSION_VERSION 7

enum { ZELTOPHP_RUN_CODE = 1, ZELTOPHP_RUN_FILE = 2 };

/* One header of a request (version 6): its name and its value as sent,
 * without the line's end. */
typedef struct ZeltoHeader {
  const char *name;  /* a token: letters, digits and !#$%&'*+-.^_`|~ */
  const char *value; /* no CR or LF; the blanks around it are dropped */
} ZeltoHeader;

typedef struct ZeltoRunRequest {
  uint32_t size;      /* sizeof(ZeltoRunRequest) */
  int32_t kind;       /* ZELTOPHP_RUN_CODE (text as ExecuteCode) or _FILE (path as ExecutePHP) */
  const char *text;   /* the code or the path */
  OutputCharProc out; /* as for the run entries; null: output discarded */
  /* ---- version 3: the web request the run answers, as a browser sends it.
   * PHP sees its method, query, headers and body as a web server hands them
   * over and parses the body itself (its form and multipart parsers, under
   * its post_max_size and upload_max_filesize): $_POST, $_FILES, $_COOKIE,
   * $_REQUEST, php://input, $_SERVER's REQUEST_METHOD, CONTENT_TYPE,
   * CONTENT_LENGTH, HTTP_COOKIE, HTTP_REFERER. Null texts are empty; all
   * empty is the plain GET of the run entries. Sessions are kept, unless the
   * engine settings name a session.save_path, in a private folder of the
   * calling user's that the library makes on first use and removes when the
   * program ends; uploaded files, unless the settings name an upload_tmp_dir,
   * in a folder of the run's own there, removed after the run however it
   * ended. */
  const char *method;       /* "GET", "POST", ...; empty: GET */
  const char *query;        /* the address's query without "?", as sent; its
                               names win over the variables of RegisterVariables */
  const char *content_type; /* the body's Content-Type */
  const char *body;         /* body_length bytes, zero bytes kept */
  uint64_t body_length;
  const char *cookie;  /* the Cookie header's value */
  const char *referer; /* the Referer header's value */
  /* ---- version 4: the request as a development web server hands it over.
   * Null texts are empty; empty fields keep what version 3 does. Fields no
   * run can be made of (a header line that is not "Name: value", a working
   * folder that cannot be entered, a port outside 0..65535, code_is_file
   * other than 0 and 1) give ZELTOPHP_BAD_ARGUMENT with a notice. */
  const char *script_file;    /* the absolute file name a code run runs under:
                                 what its code is compiled as (__FILE__,
                                 __DIR__, PHP's messages and diagnostics name
                                 it, in_script is 1 for it), SCRIPT_FILENAME;
                                 relative includes look beside it. A relative
                                 one is taken from the working folder. Ignored
                                 by a file run (its path is its file). */
  int32_t code_is_file;       /* a code run only: 1 = the text is read as PHP
                                 reads a file (tags, inline HTML), 0 = code
                                 without an opening tag (as ExecuteCode) */
  int32_t server_port;        /* SERVER_PORT; 0: 80 */
  const char *working_folder; /* the run's current folder (a relative one
                                 from the caller's); empty: the caller's */
  const char *document_root;  /* DOCUMENT_ROOT */
  const char *request_uri;    /* REQUEST_URI as sent (path and query); empty:
                                 made from the script name, the path info
                                 and the query */
  const char *script_name;    /* SCRIPT_NAME ("/app.php"); PHP_SELF is it
                                 followed by path_info */
  const char *path_info;      /* PATH_INFO ("/hello/World"); empty: not set */
  const char *headers;        /* the request's headers, each "Name: value" CR
                                 LF, in the order sent: each is HTTP_NAME in
                                 $_SERVER (dashes as "_", upper case), but
                                 Content-Type and Content-Length, which are
                                 CONTENT_TYPE and CONTENT_LENGTH. When set,
                                 HTTP_COOKIE and HTTP_REFERER come from it
                                 (the cookie and referer fields still give
                                 $_COOKIE), and Host gives HTTP_HOST (else
                                 "localhost"). The content_type and body
                                 fields, when set, give CONTENT_TYPE and
                                 CONTENT_LENGTH instead. A name sent twice is
                                 one entry, its values joined by ", " ("; "
                                 for Cookie); a blank line is skipped. */
  const char *server_name;    /* SERVER_NAME; empty: "localhost" */
  const char *remote_addr;    /* REMOTE_ADDR; empty: "127.0.0.1" */
  int32_t remote_port;        /* REMOTE_PORT; 0: not set */
  int32_t reserved4;          /* 0 */
  /* The response as it arrives. When on_output is set, the output goes to it
   * in blocks, in order, instead of to `out` (the notices of a run that did
   * not end by itself too). When on_response is set, it is called once per
   * run, before the first block or byte of output: with the status and the
   * headers PHP sends (each "Name: value" CR LF) when the script sends them
   * (with its first output, or at its end); with status 0 and "" when the
   * run ends, or fails to start, before PHP sent any. Output that comes
   * before PHP sent them (a program the script started) waits for them, up
   * to 16 MiB: past that, status 0 and "" are given and the output flows on
   * (the result still has PHP's). Both are called on the calling thread,
   * before the entry returns, with `context`. */
  void *context;
  void (*on_response)(void *context, int32_t status, const char *headers);
  void (*on_output)(void *context, const char *bytes, uint64_t length);
  /* ---- version 5: a step-debugged run. When debug_port is not 0, the run goes
   * to an engine host of its own that loads Xdebug in debug mode
   * (zend_extension=xdebug.so, xdebug.mode=debug, xdebug.start_with_request=yes)
   * after the engine settings and the extensions, and whose runs connect to the
   * DBGp client listening on 127.0.0.1:debug_port as the session debug_key
   * (xdebug.idekey): the run waits at its first line for that client's
   * commands. That host is kept for the next debug run with the same port and
   * key; runs without debug_port never go to it and never load Xdebug for it.
   * A code run is compiled with the statement information the debugger needs
   * (it breaks on its lines; text without a script_file is "Command line code",
   * which Xdebug names dbgp://stdin). A port outside 0..65535, or a key that
   * is empty, longer than 64 bytes or holds anything but ASCII letters, digits,
   * "-", "_" and ".", gives ZELTOPHP_BAD_ARGUMENT with a notice. */
  int32_t debug_port;    /* 0: an ordinary run */
  int32_t reserved5;     /* 0 */
  const char *debug_key; /* the DBGp client's session key */
  /* ---- version 6: the request's headers as names and values, in the order
   * sent: the same as the `headers` text with one "Name: value" line for each,
   * without joining them into lines and splitting them again. When
   * header_count is not 0 they are the request's headers and `headers` is not
   * read. A name that is not a token, or a value holding CR or LF, gives
   * ZELTOPHP_BAD_ARGUMENT with a notice, as a line of `headers` that is not
   * "Name: value" does. */
  const ZeltoHeader *header_table; /* header_count entries */
  uint64_t header_count;
  /* ---- version 7: a run no IDE is to hold. With no_debug_session 1, a step
   * debugger the engine settings load (Xdebug in debug mode, with
   * xdebug.start_with_request, its trigger or xdebug.start_upon_error) opens no
   * session for the run: the run connects to no DBGp client and runs as without
   * one. Other values than 0 and 1 give ZELTOPHP_BAD_ARGUMENT with a notice. */
  int32_t no_debug_session;
  /* ---- version 7: a run beside the one in progress. When alongside is 1,
   * the run neither waits for nor is refused for another run in progress on
   * another thread: it goes to an engine host of its own (started on the
   * first such run, kept for the next), so that a run that waits for a
   * request of its own (a script fetching its own site) has that request
   * answered. It carries no variables: RegisterVariables' wait for the next
   * ordinary run, GetArray keeps the last ordinary run's. It shares the
   * ordinary runs' sessions folder. StopRun stops it too; called from its own
   * callbacks (its client has gone), StopRun stops it alone. The result's texts
   * stay valid until the calling thread's next run. At most
   * ZELTOPHP_MOST_ALONGSIDE run side by side; one more is ZELTOPHP_BUSY.
   * When as_worker is 1 (a page's request, not the user's own run), the run
   * may be answered by a worker: a run child that answered such a run before
   * and, its PHP request shut down and a new one started, waits for the next,
   * as a web server's worker serves one request after another (getmypid() is
   * the same from one to the next; globals, statics and PHP's request state
   * are new, as under php -S). A child serves again only after a run that
   * left no process behind; a crash, a limit or a stop ends it as any run
   * child. A run with as_worker 0 always has a child that ran nothing
   * before. Values other than 0 and 1 of either field are read as 0. */
  int32_t alongside; /* 0: an ordinary run */
  int32_t as_worker; /* 0: a child of its own */
  int32_t reserved7; /* 0 */
} ZeltoRunRequest;

#define ZELTOPHP_MOST_ALONGSIDE 8

/* One diagnostic PHP reported during a run: an error, warning, notice or
 * deprecation, or an uncaught exception (type E_ERROR, message "Uncaught ...",
 * at the place it was thrown). */
typedef struct ZeltoPhpDiagnostic {
  int32_t type;        /* PHP's E_* value: E_WARNING is 2, E_ERROR 1, ... */
  int32_t line;        /* the line PHP names, from 1; 0 when it names none */
  int32_t in_script;   /* 1 when `file` is the script the run was given (the
                          code of a text run, the file of a file run); 0 for
                          an included file, eval()'d code and the like */
  int32_t reserved;    /* 0 */
  const char *file;    /* as PHP names it ("Command line code" for a text run) */
  const char *message; /* PHP's message, without its type and place */
} ZeltoPhpDiagnostic;

/* What the run gave. The response and the diagnostics are those of a run
 * that ended by itself: a run that did not (a crash, the wall-clock limit, a
 * stop, a lost engine) or did not start (a bad argument, ZELTOPHP_BUSY) has
 * status 0, empty texts and no diagnostics. The texts and the table are never
 * null and stay valid until the next run of any entry. */
typedef struct ZeltoRunResult {
  uint32_t size;        /* sizeof(ZeltoRunResult) */
  int32_t code;         /* what ExecuteCode / ExecutePHP would return */
  int64_t wall_time_ns; /* the run's wall time as the library measured it,
                           from its start (after any other thread's run
                           ended) to its end */
  int64_t peak_memory;  /* memory_get_peak_usage(true) at the script's end,
                           in bytes; -1 when the run did not end by itself */
  /* ---- version 2 ---- */
  int32_t status;            /* the response's HTTP status code, as a web server
                                would send it: 200 unless the script set another */
  int32_t diagnostics_count; /* the number of entries in `diagnostics` */
  const ZeltoPhpDiagnostic *diagnostics;
  /* what PHP reported, in the order it did: those its
     error_reporting lets through, which are the ones
     it displays (the output is not changed by them).
     A zero byte in a file name or message ends it
     there. */
  const char *headers;    /* the response's headers, each "Name: value"
                             followed by CR LF, in the order PHP sends them
                             (the Content-type PHP adds by itself included) */
  const char *errors;     /* what the run wrote to its standard error and
                             through error_log() without a log file: zero
                             bytes kept; cut after its first MiB with a note */
  uint64_t errors_length; /* the length of `errors` in bytes */
  /* ---- version 7 ---- */
  int32_t variables_as_sent; /* 1 when the run ended by itself with $_GET just
                                the pairs of RegisterVariables' text, each once,
                                in its order, names and values as they came:
                                GetArray's text is then theirs, and a caller
                                that merges it into what it sent may skip it */
  int32_t reserved7;         /* 0 */
} ZeltoRunResult;

/* Runs as ExecuteCode or ExecutePHP do (the variables, the output, GetArray
 * after it are the same) and fills `result` as far as result->size covers it. Returns result->code; a null or
 * too small request or result is ZELTOPHP_BAD_ARGUMENT (the result, when
 * there is room for its code, says so too). Blocks until the run ends. */
ZELTOPHP_API int32_t ExecuteRun(const ZeltoRunRequest *request, ZeltoRunResult *result);

/* Compiles what `request` names as its run would compile it, without running a
 * line of it, as `php -l` checks a file: a code request's text (as ExecuteCode,
 * or read as a file is when code_is_file is 1), under the name script_file gives
 * it (else "Command line code"); a file request's file. The request's fields
 * up to `out` and, when its size covers them, script_file and code_is_file are
 * read; nothing else (no output, no variables, no callback is called). The
 * result's code is 0 when the text compiles, 255 when PHP reported a parse or
 * compile error (the end of a script, as php -l's status says), or a negative
 * code (a file that cannot be read is ZELTOPHP_BAD_ARGUMENT); its diagnostics
 * are what the compile reported (the error's message and line as php -l gives
 * them, in_script 1), its wall time the check's, the rest status 0, empty
 * texts and peak_memory -1. The checks go to an engine host of their own, with
 * the same settings and extensions as the runs: a check never waits for a run
 * in progress, nor a run for a check. A check asked for while another thread's
 * is in progress replaces it: that one ends at once with ZELTOPHP_STOPPED. The
 * result's texts and table stay valid until the next CompileOnly on the same
 * thread. Look it up with dlsym: a library without it checks nothing. */
ZELTOPHP_API int32_t CompileOnly(const ZeltoRunRequest *request, ZeltoRunResult *result);

/* Asks the run in progress to stop, from any thread (the output callback
 * included). The run's child is ended whatever it is doing, the output it
 * printed so far is delivered, then a notice, and the run entry returns
 * ZELTOPHP_STOPPED, soon after (well within 100 ms on an idle machine).
 * Returns 1 when a run was in progress, 0 when none was (nothing is kept
 * for a later run). */
ZELTOPHP_API int32_t StopRun(void);

/* Starts the engine's process without waiting for it, so that it loads PHP
 * while the caller goes on (a program calls it first thing, before its window
 * is made); the next run waits for it to be ready. Nothing runs. Returns 1
 * when the process is starting or running, 0 during a run or when it could
 * not be started (the next run then says why). */
ZELTOPHP_API int32_t StartEngine(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELTOPHP_H */
