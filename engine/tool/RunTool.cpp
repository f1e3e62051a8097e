// zeltophp-run: runs one PHP file or text through libzeltophp.so, the way the
// workbench does, and writes the output to stdout. For the scripts that make
// the reference lists and for trying the engine by hand.
//   zeltophp-run -r 'CODE' [name=value&...]
//   zeltophp-run FILE      [name=value&...]
// Exit status: the run's result code (negative codes as 256 + code); the
// read-back variables text goes to stderr when non-empty, and so does what the
// run wrote to its own standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zeltophp.h"

namespace {

// The output goes to stdout in the blocks the library reads from the run's pipe,
// straight from its buffer: no copy and no work per byte on the way.
void writeBlock(void*, const char* bytes, uint64_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    // A reader that went away (`| head`) takes no more; the run still ends as it does.
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<uint64_t>(n);
  }
}

int usage() {
  fprintf(stderr, "usage: zeltophp-run -r CODE [VARS] | zeltophp-run FILE [VARS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  bool code = strcmp(argv[1], "-r") == 0;
  int next = code ? 3 : 2;
  if (code && argc < 3) return usage();
  if (argc > next + 1) return usage();
  RegisterVariables(argc > next ? argv[next] : "");
  // Through the extension, as the workbench runs: the output in blocks, and its
  // result carries the run's standard error.
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = code ? ZELTOPHP_RUN_CODE : ZELTOPHP_RUN_FILE;
  request.text = code ? argv[2] : argv[1];
  request.on_output = writeBlock;
  ZeltoRunResult result{};
  result.size = sizeof result;
  int32_t rc = ExecuteRun(&request, &result);
  if (const char* vars = GetArray(); vars && *vars) fprintf(stderr, "%s\n", vars);
  if (result.errors_length) fwrite(result.errors, 1, result.errors_length, stderr);
  return rc & 0xFF;
}
