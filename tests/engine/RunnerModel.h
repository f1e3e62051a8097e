// The workbench runner's side of the variables exchange, as the bridge
// contract states it: BuildVariablesText before a run, MergeVariablesText
// after it. The engine tests drive the library through it, so that what
// GetArray writes is checked against the reader it is written for.
#ifndef ZELTOPHP_TESTS_RUNNER_MODEL_H
#define ZELTOPHP_TESTS_RUNNER_MODEL_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltophp::test {

using Vars = std::vector<std::pair<std::string, std::string>>;

inline bool asciiCaseEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// name=value pairs joined by "&", nothing escaped.
inline std::string buildVariablesText(const Vars& vars) {
  std::string out;
  for (size_t i = 0; i < vars.size(); ++i) {
    if (i) out += '&';
    out += vars[i].first + "=" + vars[i].second;
  }
  return out;
}

// Pieces end at ";", CR or LF outside quoted stretches (quotes kept); CR and
// LF at a piece's start are skipped; empty pieces dropped; a found name keeps
// its spelling and takes the value, a new one is appended.
inline void mergeVariablesText(Vars& vars, std::string_view text) {
  if (!text.empty() && text.back() == ';') text.remove_suffix(1);
  std::vector<std::string> pieces;
  std::string piece;
  char quote = 0;
  bool at_start = true;
  for (char c : text) {
    if (at_start && (c == '\r' || c == '\n')) continue;
    at_start = false;
    if (quote) {
      if (c == quote) quote = 0;
      piece += c;
    } else if (c == ';' || c == '\r' || c == '\n') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      at_start = true;
    } else {
      if (c == '\'' || c == '"') quote = c;
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  for (const auto& p : pieces) {
    size_t eq = p.find('=');
    std::string name = eq == std::string::npos ? "" : p.substr(0, eq);
    std::string value = eq == std::string::npos ? p : p.substr(eq + 1);
    bool found = false;
    for (auto& v : vars) {
      if (asciiCaseEqual(v.first, name)) {
        v.second = value;
        found = true;
        break;
      }
    }
    if (!found) vars.emplace_back(name, value);
  }
}

}  // namespace zeltophp::test

#endif
