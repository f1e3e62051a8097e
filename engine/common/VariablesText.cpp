#include "VariablesText.h"

namespace zeltophp {
namespace {

bool isQuote(char c) { return c == '\'' || c == '"'; }

// Reads a run of quoted segments starting at `at` (which holds a quote).
// Succeeds when the run ends at "&" or at the end of the text; then `value`
// holds the unwrapped text and `at` points after the run.
bool readWrapped(std::string_view text, size_t& at, std::string& value) {
  std::string out;
  size_t i = at;
  while (i < text.size() && isQuote(text[i])) {
    size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) return false;
    out.append(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  if (i < text.size() && text[i] != '&') return false;
  value = std::move(out);
  at = i;
  return true;
}

}  // namespace

std::vector<Pair> parseVariablesText(std::string_view text) {
  std::vector<Pair> pairs;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('&', at);
    if (end == std::string_view::npos) end = text.size();
    size_t eq = text.find('=', at);
    if (eq == std::string_view::npos || eq > end) {
      if (end > at) pairs.emplace_back(std::string(text.substr(at, end - at)), std::string());
      at = end + 1;
      continue;
    }
    std::string name(text.substr(at, eq - at));
    size_t vstart = eq + 1;
    std::string value;
    size_t after = vstart;
    if (vstart < text.size() && isQuote(text[vstart]) && readWrapped(text, after, value)) {
      end = after;
    } else {
      value.assign(text.substr(vstart, end - vstart));
    }
    pairs.emplace_back(std::move(name), std::move(value));
    at = end + 1;
  }
  return pairs;
}

bool valueNeedsWrap(std::string_view value) {
  // Any quote, not only a leading one: the merge opens a quoted stretch at a
  // quote anywhere, and an unclosed one would swallow the entries after it.
  return value.find_first_of(";&\r\n'\"") != std::string_view::npos;
}

std::string wrapValue(std::string_view value) {
  bool single = value.find('\'') != std::string_view::npos;
  bool dbl = value.find('"') != std::string_view::npos;
  if (!single) return "'" + std::string(value) + "'";
  if (!dbl) return "\"" + std::string(value) + "\"";
  std::string out;
  size_t i = 0;
  while (i < value.size()) {
    bool quotes = value[i] == '\'';
    size_t j = i;
    while (j < value.size() && (value[j] == '\'') == quotes) ++j;
    char q = quotes ? '"' : '\'';
    out += q;
    out.append(value.substr(i, j - i));
    out += q;
    i = j;
  }
  return out;
}

bool entryCanTravel(std::string_view name, std::string_view value) {
  if (name.find_first_of(std::string_view("=;&'\"\r\n\0", 8)) != std::string_view::npos) return false;
  return value.find('\0') == std::string_view::npos;
}

std::string formatReadBack(const std::vector<Pair>& entries) {
  std::string out;
  for (const auto& [name, value] : entries) {
    if (!entryCanTravel(name, value)) continue;
    out += name;
    out += '=';
    if (valueNeedsWrap(value))
      out += wrapValue(value);
    else
      out += value;
    out += ';';
  }
  return out;
}

}  // namespace zeltophp
