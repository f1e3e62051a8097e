#include "RunState.h"

namespace zeltophp::host {
namespace {

// The one way in for PHP's callbacks without a context (see RunState.h).
RunState* served_run = nullptr;

}  // namespace

void serveRun(RunState& run) { served_run = &run; }

RunState* currentRun() { return served_run; }

}  // namespace zeltophp::host
