// The library's side of a run's web request: the request the extension's run
// entry hands over (versions 3, 4 and 6 of ZeltoRunRequest), and the private folder of this program's runs that holds
// their sessions and, for a run with uploads, its uploaded files.
#ifndef ZELTOPHP_LIBRARY_RUN_REQUEST_COPY_H
#define ZELTOPHP_LIBRARY_RUN_REQUEST_COPY_H

#include <mutex>
#include <string>

#include "DebugClient.h"
#include "Wire.h"
#include "zeltophp.h"

namespace zeltophp {

// Copies the web fields of `request` (null: none) into `into`, reading only
// the fields its size covers; `into.kind` is already the run's. The working
// folder becomes into.cwd (absolute), a relative script_file is taken from it,
// the headers (the table of version 6, else the text split into names and
// values) are taken one entry for each name (a name sent again has its values
// joined by ", ", by "; " for Cookie). False, with what is wrong in `why`
// (HTML, for the notice), when no run can be made of them: a working folder
// that is not one, a header that is not "Name: value", a port outside
// 0..65535, code_is_file other than 0 or 1.
bool copyWebRequest(const ZeltoRunRequest* request, wire::Request& into, std::string& why);

// The step debugger of a debug run (version 5) into `client` (inactive for an
// ordinary run, a null request, or a size that does not cover the fields). False,
// with why (HTML, for the notice), for a port or key no client has.
bool copyDebugClient(const ZeltoRunRequest* request, DebugClient& client, std::string& why);

// The callbacks of the response as it arrives (version 4); all null when the
// request is null or its size does not cover them.
struct ResponseCallbacks {
  void* context = nullptr;
  void (*on_response)(void* context, int32_t status, const char* headers) = nullptr;
  void (*on_output)(void* context, const char* bytes, uint64_t length) = nullptr;
};
ResponseCallbacks responseCallbacks(const ZeltoRunRequest* request);

// A folder only the calling user can enter (mode 0700), made on first use
// under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp) as zeltophp-<pid>-XXXXXX and
// claimed with a lock (flock on the folder) held while the object lives,
// removed with everything in it when the object goes (when the program ends).
// Making it removes the folders of this user's programs that were killed:
// those whose lock can be taken (the process number in a name is not looked
// at: another PID namespace has its own).
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  // Its "sessions" folder; empty when it could not be made. Any thread (runs side by
  // side share the folder).
  std::string sessions();
  // A new empty folder of its own for one run; empty when it could not be made.
  std::string newRunFolder();

 private:
  bool ensure();
  void removeLeftovers(const std::string& base);
  std::mutex mu_;  // over making the folder
  std::string path_;
  int lock_fd_ = -1;  // the folder, locked
};

// Whether a body of this Content-Type is multipart/form-data (which may carry files).
bool isMultipart(const std::string& content_type);

// Removes `path` and everything under it, links not followed.
void removeTree(const std::string& path);

}  // namespace zeltophp

#endif
