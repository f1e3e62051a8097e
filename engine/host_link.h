// The library's connection to its engine host process.
#ifndef ZELTOPHP_HOST_LINK_H
#define ZELTOPHP_HOST_LINK_H

#include <sys/types.h>

#include <string>

namespace zeltophp {

class HostLink {
 public:
  HostLink() = default;
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;
  // Ends the host (it takes its run children with it) and reaps it.
  ~HostLink();

  // Makes sure a host is running and has started its engine: starts one when
  // there is none or the last one died. False, with the reason, when no host
  // could be started.
  bool ensure(std::string& why);

  // Ends and reaps the host after it failed or stopped answering; the next
  // ensure() starts a new one.
  void drop();

  int control() const { return ctl_; }

  // Where the host is looked for: $ZELTOPHP_HOST, else "zeltophp-host" in the
  // folder that holds this library.
  static std::string hostPath();

 private:
  bool spawn(std::string& why);
  bool awaitReady(std::string& why);

  int ctl_ = -1;
  pid_t pid_ = -1;
};

}  // namespace zeltophp

#endif
