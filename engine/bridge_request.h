// The library's side of a run's web request: the request the extension's run
// entry hands over (version 3 of ZeltoRunRequest), and the private folder of this program's runs that holds
// their sessions and, for a run with uploads, its uploaded files.
#ifndef ZELTOPHP_BRIDGE_REQUEST_H
#define ZELTOPHP_BRIDGE_REQUEST_H

#include <string>

#include "wire.h"
#include "zeltophp.h"

namespace zeltophp {

// Copies the web fields of `request` (null: none) into `into`, reading only
// the fields its size covers.
void copyWebRequest(const ZeltoRunRequest* request, wire::Request& into);

// A folder only the calling user can enter (mode 0700), made on first use
// under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp) as zeltophp-<pid>-XXXXXX,
// removed with everything in it when the object goes (when the program ends).
// Making it removes the folders of this user's programs that were killed
// (their process is gone).
class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  // Its "sessions" folder; empty when it could not be made.
  std::string sessions();
  // A new empty folder of its own for one run; empty when it could not be made.
  std::string newRunFolder();

 private:
  bool ensure();
  void removeLeftovers(const std::string& base);
  std::string path_;
};

// Whether a body of this Content-Type is multipart/form-data (which may carry files).
bool isMultipart(const std::string& content_type);

// Removes `path` and everything under it, links not followed.
void removeTree(const std::string& path);

}  // namespace zeltophp

#endif
