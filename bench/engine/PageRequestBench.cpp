// A page of a large application, as the page server asks the engine for it: a file
// run of an index that includes a few hundred files of classes and functions (as an
// application's bootstrap does), through the extension's run entry with the output in
// blocks, warm (opcache holding the files). Beside it, the same page's warm request
// under `php -S` with opcache, in the same run: the target is at most 1.1 times its
// time (counter "ratio").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PhpSideBySide.h"
#include "zeltophp.h"

namespace {

constexpr int kFiles = 300;
constexpr int kWarmUp = 20;

// The application: lib/partN.php each a class with methods and a function, an index
// requiring them all, using some, and printing a page of a few tens of KB that ends
// by saying whether opcache served it.
void writeApplication(const bench::ScriptFolder& folder) {
  std::filesystem::create_directory(folder.path + "/lib");
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    folder.write("lib/part" + n + ".php",
                 "<?php\n"
                 "namespace App\\Part" +
                     n +
                     ";\n"
                     "interface Shape" +
                     n +
                     " { public function area(): float; }\n"
                     "class Widget" +
                     n + " implements Shape" + n +
                     " {\n"
                     "  private array $items = [];\n"
                     "  public function __construct(private string $name = 'w" +
                     n + "', private float $size = " + n +
                     ".5) {}\n"
                     "  public function area(): float { return $this->size * $this->size * 3.14159; }\n"
                     "  public function add(string $item): static { $this->items[] = trim($item); return $this; }\n"
                     "  public function render(): string {\n"
                     "    $out = '<li class=\"' . htmlspecialchars($this->name) . '\">';\n"
                     "    foreach ($this->items as $k => $item) $out .= sprintf('<span data-k=\"%d\">%s</span>', $k,"
                     " htmlspecialchars($item));\n"
                     "    return $out . '</li>';\n"
                     "  }\n"
                     "  public static function make(array $options): self {\n"
                     "    $w = new self($options['name'] ?? 'w', (float) ($options['size'] ?? 1));\n"
                     "    foreach ($options['items'] ?? [] as $item) $w->add((string) $item);\n"
                     "    return $w;\n"
                     "  }\n"
                     "}\n"
                     "function helper" +
                     n +
                     "(array $values): string {\n"
                     "  $sum = 0; foreach ($values as $v) $sum += is_numeric($v) ? $v : strlen((string) $v);\n"
                     "  return str_pad((string) $sum, 8, '0', STR_PAD_LEFT);\n"
                     "}\n"
                     "const LABEL" +
                     n + " = 'part " + n + "';\n");
  }
  std::string index = "<?php\n";
  for (int i = 0; i < kFiles; ++i) index += "require_once __DIR__ . '/lib/part" + std::to_string(i) + ".php';\n";
  index +=
      "echo '<!DOCTYPE html><html><body><ul>';\n"
      "for ($i = 0; $i < " +
      std::to_string(kFiles) +
      "; $i += 3) {\n"
      "  $class = \"App\\\\Part$i\\\\Widget$i\";\n"
      "  $w = $class::make(['name' => \"n$i\", 'size' => $i, 'items' => ['a', 'b', $i]]);\n"
      "  echo $w->render(), ('App\\\\Part' . $i . '\\\\helper' . $i)([$i, 'xy', $w->area()]);\n"
      "}\n"
      "echo '</ul></body></html>', (opcache_get_status(false)['opcache_enabled'] ?? false) ? 'opcache on' : 'opcache "
      "off';\n";
  folder.write("index.php", index);
  // Opcache leaves a file written in the last seconds uncached (file_update_protection):
  // the application's files were installed a while ago.
  const auto installed = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path))
    std::filesystem::last_write_time(entry.path(), installed);
}

std::string g_page;

void keepPage(void*, const char* bytes, uint64_t length) { g_page.append(bytes, length); }

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// `php -S`'s warm request of the page, with opcache looking at each file on every
// request as the engine's does; the median of `times`, -1 when one failed or did not
// match `page`.
double phpServerPageMs(const bench::ScriptFolder& folder, const std::string& page, int times) {
  bench::PhpDevelopmentServer php(folder.path, {"opcache.enable=1", "opcache.revalidate_freq=0"});
  std::string body;
  for (int i = 0; i < kWarmUp; ++i) php.get("/index.php", "");
  std::vector<double> t;
  for (int i = 0; i < times; ++i) {
    usleep(5000);
    const double ms = php.get("/index.php", "", &body);
    if (ms < 0 || body != page) return -1;
    t.push_back(ms);
  }
  return bench::median(t);
}

void BM_ApplicationPageRequest(benchmark::State& state) {
  bench::ScriptFolder folder;
  writeApplication(folder);
  const std::string index = folder.path + "/index.php";
  ZeltoRunRequest request{};
  request.size = sizeof request;
  request.kind = ZELTOPHP_RUN_FILE;
  request.text = index.c_str();
  request.document_root = folder.path.c_str();
  request.script_name = "/index.php";
  request.request_uri = "/index.php";
  request.on_output = keepPage;
  request.as_worker = 1;  // as the program's page requests are answered
  ZeltoRunResult result{};
  result.size = sizeof result;
  for (int i = 0; i < kWarmUp; ++i) {
    g_page.clear();
    ExecuteRun(&request, &result);
  }
  const std::string page = g_page;
  if (!endsWith(page, "opcache on")) {
    state.SkipWithError(("the page was not served by opcache: " + page.substr(0, 300)).c_str());
    return;
  }
  std::vector<double> t;
  for (auto _ : state) {
    state.PauseTiming();
    usleep(5000);
    g_page.clear();
    state.ResumeTiming();
    const auto t0 = bench::Clock::now();
    const bool ran = ExecuteRun(&request, &result) == 0;
    t.push_back(bench::ms(bench::Clock::now() - t0));
    if (!ran || g_page != page) state.SkipWithError("the page differed");
  }
  const double ours = bench::median(t);
  const double php = phpServerPageMs(folder, page, static_cast<int>(t.size()));
  if (php < 0) {
    state.SkipWithError("php -S did not serve the same page");
    return;
  }
  state.counters["median_ms"] = ours;
  state.counters["php_S_request_ms"] = php;
  state.counters["ratio"] = ours / php;
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ApplicationPageRequest)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

}  // namespace
