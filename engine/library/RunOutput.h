// Where a run's output goes: to the caller's callback byte by byte, or in blocks to
// on_output. For a caller that asks for the response first (on_response), it is given
// once, before any output: the run's own output that comes before it is held (up to
// kHeldMax), and a notice or the run's end without one gives status 0 first.
#ifndef ZELTOPHP_LIBRARY_RUN_OUTPUT_H
#define ZELTOPHP_LIBRARY_RUN_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "RunRequestCopy.h"
#include "zeltophp.h"

namespace zeltophp {

class RunOutput {
 public:
  // Output held for a response that has not come (a program the script started
  // printing before PHP sent anything): past this much it is given up on, as for a
  // run that ends before it.
  static constexpr size_t kHeldMax = 16 * 1024 * 1024;

  explicit RunOutput(OutputCharProc out, ResponseCallbacks calls = {}) : out_(out), calls_(calls) {}
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // What the run printed, in the order its pipe gave it.
  void run(const char* p, size_t n);
  // True while the caller waits for the response and it has not been given.
  bool awaitsResponse() const { return calls_.on_response && !responded_; }
  // The response, unless one was given already; then the output held for it.
  void respond(int32_t status, const std::string& headers);
  // The library's own text, a notice.
  void text(const std::string& s);
  // The run is over, however it ended.
  void finish() { respond(0, ""); }

 private:
  void deliver(const char* p, size_t n);

  OutputCharProc out_;
  ResponseCallbacks calls_;
  bool responded_ = false;
  std::string held_;
};

}  // namespace zeltophp

#endif
