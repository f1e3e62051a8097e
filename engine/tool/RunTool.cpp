// zeltophp-run: runs one PHP file or text through libzeltophp.so, the way the
// workbench does, and writes the output to stdout. For the scripts that make
// the reference lists and for trying the engine by hand.
//   zeltophp-run -r 'CODE' [name=value&...]
//   zeltophp-run FILE      [name=value&...]
// Exit status: the run's result code (negative codes as 256 + code); the
// read-back variables text goes to stderr when non-empty, and so does what the
// run wrote to its own standard error.
#include <cstdio>
#include <cstring>

#include "zeltophp.h"

namespace {

char g_buf[65536];
size_t g_used = 0;

void flushOut() {
  fwrite(g_buf, 1, g_used, stdout);
  g_used = 0;
}

void putByte(int32_t ch) {
  g_buf[g_used++] = static_cast<char>(ch & 0xFF);
  if (g_used == sizeof g_buf) flushOut();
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
  // Through the extension, as the workbench runs: its result carries the
  // run's standard error.
  ZeltoRunRequest request{sizeof(ZeltoRunRequest), code ? ZELTOPHP_RUN_CODE : ZELTOPHP_RUN_FILE,
                          code ? argv[2] : argv[1], putByte};
  ZeltoRunResult result{};
  result.size = sizeof result;
  int32_t rc = ExecuteRun(&request, &result);
  flushOut();
  fflush(stdout);
  if (const char* vars = GetArray(); vars && *vars) fprintf(stderr, "%s\n", vars);
  if (result.errors_length) fwrite(result.errors, 1, result.errors_length, stderr);
  return rc & 0xFF;
}
