// The engine host's own footprint over many runs: 20 000 runs through the library,
// the eight kinds a workbench meets (a plain script, a fatal error, an uncaught
// exception, exit(7), 300 KB printed, a session kept across runs, $_GET read back, a
// 200 000-element array) in turn, each run's result checked. Reported as counters:
// the host's resident memory, its mappings and its open descriptors at the start
// (after one run of each kind), halfway and at the end, each once the host is idle,
// beside the calling process's (the library's) memory and descriptors; and the runs
// per second.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "zeltophp.h"

namespace {

constexpr int kRuns = 20000;

// What a process holds: resident kB (VmRSS), mappings (lines of maps), descriptors.
struct Footprint {
  long rss_kb = 0;
  long mappings = 0;
  long descriptors = 0;
};

Footprint footprintOf(const std::string& proc) {
  Footprint f;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kb = std::atol(line.c_str() + 6);
  std::ifstream maps(proc + "/maps");
  for (std::string line; std::getline(maps, line);) ++f.mappings;
  if (DIR* fds = opendir((proc + "/fd").c_str())) {
    while (const dirent* e = readdir(fds))
      if (e->d_name[0] != '.') ++f.descriptors;
    closedir(fds);
  }
  return f;
}

// The footprint of the host at `proc` once it is idle (its last child gone, its
// spares made: the same counts three readings in a row, or at most 2 s), and this
// process's (the library's) beside it.
struct Sample {
  Footprint host, caller;
};

Sample settledSample(const std::string& proc) {
  Footprint last = footprintOf(proc);
  for (int same = 0, i = 0; i < 100 && same < 3; ++i) {
    usleep(20000);
    const Footprint now = footprintOf(proc);
    same = now.mappings == last.mappings && now.descriptors == last.descriptors ? same + 1 : 0;
    last = now;
  }
  return {last, footprintOf("/proc/self")};
}

// One run through the extension: its code and its output in blocks.
struct Outcome {
  int32_t code = 0;
  std::string out;
};

Outcome run(const std::string& code, const char* cookie = "") {
  Outcome o;
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = code.c_str();
  request.cookie = cookie;
  request.context = &o.out;
  request.on_output = [](void* out, const char* bytes, uint64_t length) {
    static_cast<std::string*>(out)->append(bytes, length);
  };
  ZeltoRunResult result{};
  result.size = sizeof result;
  o.code = ExecuteRun(&request, &result);
  return o;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The eight kinds of run; the n-th of its kind is run n (from 0). True when its
// result is what that kind gives.
class MixedRuns {
 public:
  bool runKind(int kind, long n) {
    switch (kind) {
      case 0: return check(run("echo 'plain';"), 0, [](const std::string& out) { return out == "plain"; });
      case 1:
        return check(run("echo 'a'; zelto_no_such_function();"), 255,
                     [](const std::string& out) { return contains(out, "Call to undefined function"); });
      case 2:
        return check(run("throw new RuntimeException('thrown');"), 255,
                     [](const std::string& out) { return contains(out, "Uncaught RuntimeException: thrown"); });
      case 3: return check(run("echo 'bye'; exit(7);"), 7, [](const std::string& out) { return out == "bye"; });
      case 4:
        return check(run("echo str_repeat('0123456789', 30000);"), 0,
                     [](const std::string& out) { return out.size() == 300000 && out.rfind("0123456789", 0) == 0; });
      case 5: {
        // One session kept across the runs: its count goes up by one each time.
        const std::string expected = std::to_string(n + 1);
        return check(run("session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo $_SESSION['n'];",
                         session_cookie_.c_str()),
                     0, [&](const std::string& out) { return out == expected; });
      }
      case 6: {
        RegisterVariables(("a=" + std::to_string(n) + "&b=kept").c_str());
        const bool ran = check(run("$_GET['next'] = $_GET['a'] + 1; echo $_GET['b'];"), 0,
                               [](const std::string& out) { return out == "kept"; });
        return ran && contains(GetArray(), ("next=" + std::to_string(n + 1) + ";").c_str());
      }
      default:
        return check(run("$a = range(1, 200000); echo count($a), ' ', array_sum($a);"), 0,
                     [](const std::string& out) { return out == "200000 20000100000"; });
    }
  }

 private:
  template <class Good>
  static bool check(const Outcome& o, int32_t code, Good good) {
    return o.code == code && good(o.out);
  }

  // A session id of this process's own: 26 characters, as PHP makes them.
  static std::string sessionCookie() {
    std::string id = "hostbench" + std::to_string(getpid());
    id.resize(26, '0');
    return "PHPSESSID=" + id;
  }
  const std::string session_cookie_ = sessionCookie();
};

constexpr int kKinds = 8;

void BM_HostFootprintOverMixedRuns(benchmark::State& state) {
  const pid_t host = static_cast<pid_t>(std::atol(run("echo posix_getppid();").out.c_str()));
  if (host <= 1) {
    state.SkipWithError("no engine host");
    return;
  }
  const std::string proc = "/proc/" + std::to_string(host);
  for (auto _ : state) {
    MixedRuns runs;
    long done[kKinds] = {};
    long failed = 0;
    Sample start, middle;
    double seconds = 0;  // of the runs alone, not of the samples' waits
    for (int i = 0; i < kRuns; ++i) {
      const int kind = i % kKinds;
      const auto begun = std::chrono::steady_clock::now();
      if (!runs.runKind(kind, done[kind]++)) ++failed;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      if (i == kKinds - 1) start = settledSample(proc);
      if (i == kRuns / 2 - 1) middle = settledSample(proc);
    }
    const Sample end = settledSample(proc);
    if (failed > 0) state.SkipWithError((std::to_string(failed) + " runs gave a wrong result").c_str());
    if (std::atol(run("echo posix_getppid();").out.c_str()) != host) state.SkipWithError("the host was restarted");
    const std::pair<const char*, const Sample*> at[] = {{"start", &start}, {"middle", &middle}, {"end", &end}};
    for (const auto& [when, sample] : at) {
      const std::string suffix = std::string("_") + when;
      state.counters["rss_kb" + suffix] = static_cast<double>(sample->host.rss_kb);
      state.counters["maps" + suffix] = static_cast<double>(sample->host.mappings);
      state.counters["fds" + suffix] = static_cast<double>(sample->host.descriptors);
      state.counters["caller_rss_kb" + suffix] = static_cast<double>(sample->caller.rss_kb);
      state.counters["caller_fds" + suffix] = static_cast<double>(sample->caller.descriptors);
    }
    state.counters["runs_per_s"] = kRuns / seconds;
  }
}
BENCHMARK(BM_HostFootprintOverMixedRuns)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
