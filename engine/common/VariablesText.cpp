#include "VariablesText.h"

namespace zeltophp {
namespace {

bool isQuote(char c) { return c == '\'' || c == '"'; }

// A set of bytes as a table: std::string_view::find_first_of looks each byte of
// the text up in the set with a call of its own, which a merge of many entries
// pays per byte.
struct ByteSet {
  bool has[256] = {};
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) has[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool anyIn(std::string_view text) const {
    for (char c : text)
      if (has[static_cast<unsigned char>(c)]) return true;
    return false;
  }
};

constexpr ByteSet kWrapped(";&\r\n'\"");
constexpr ByteSet kNotInName(std::string_view("=;&'\"\r\n\0", 8));
constexpr ByteSet kZero(std::string_view("\0", 1));

// Appends `value` wrapped as wrapValue says.
void appendWrapped(std::string& out, std::string_view value) {
  bool single = value.find('\'') != std::string_view::npos;
  bool dbl = value.find('"') != std::string_view::npos;
  if (!single || !dbl) {
    char q = single ? '"' : '\'';
    out += q;
    out.append(value);
    out += q;
    return;
  }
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
}

}  // namespace

// Reads a run of quoted segments starting at `at` (which holds a quote).
// Succeeds when the run ends at "&" or at the end of the text; then `value`
// holds the unwrapped text and `at` points after the run. One segment, the
// usual case, is a view into the text; only more are joined.
bool VariablesReader::readWrapped(size_t& at, std::string_view& value) {
  size_t i = at;
  size_t segments = 0;
  std::string_view first;
  while (i < text_.size() && isQuote(text_[i])) {
    size_t close = text_.find(text_[i], i + 1);
    if (close == std::string_view::npos) return false;
    std::string_view segment = text_.substr(i + 1, close - i - 1);
    if (segments == 0) {
      first = segment;
    } else {
      if (segments == 1) joined_.assign(first);
      joined_.append(segment);
    }
    ++segments;
    i = close + 1;
  }
  if (i < text_.size() && text_[i] != '&') return false;
  value = segments > 1 ? std::string_view(joined_) : first;
  at = i;
  return true;
}

bool VariablesReader::next(std::string_view& name, std::string_view& value) {
  while (at_ < text_.size()) {
    size_t at = at_;
    size_t end = text_.find('&', at);
    if (end == std::string_view::npos) end = text_.size();
    size_t eq = text_.substr(0, end).find('=', at);
    if (eq == std::string_view::npos) {
      at_ = end + 1;
      if (end == at) continue;  // an empty piece
      name = text_.substr(at, end - at);
      value = {};
      return true;
    }
    name = text_.substr(at, eq - at);
    size_t vstart = eq + 1;
    size_t after = vstart;
    if (vstart < text_.size() && isQuote(text_[vstart]) && readWrapped(after, value)) {
      end = after;
    } else {
      value = text_.substr(vstart, end - vstart);
    }
    at_ = end + 1;
    return true;
  }
  return false;
}

std::vector<Pair> parseVariablesText(std::string_view text) {
  std::vector<Pair> pairs;
  VariablesReader reader(text);
  std::string_view name, value;
  while (reader.next(name, value)) pairs.emplace_back(std::string(name), std::string(value));
  return pairs;
}

bool valueNeedsWrap(std::string_view value) {
  // Any quote, not only a leading one: the merge opens a quoted stretch at a
  // quote anywhere, and an unclosed one would swallow the entries after it.
  return kWrapped.anyIn(value);
}

std::string wrapValue(std::string_view value) {
  std::string out;
  appendWrapped(out, value);
  return out;
}

bool entryCanTravel(std::string_view name, std::string_view value) {
  return !kNotInName.anyIn(name) && !kZero.anyIn(value);
}

void appendReadBack(std::string& out, std::string_view name, std::string_view value) {
  if (!entryCanTravel(name, value)) return;
  out.append(name);
  out += '=';
  if (valueNeedsWrap(value))
    appendWrapped(out, value);
  else
    out.append(value);
  out += ';';
}

std::string formatReadBack(const std::vector<Pair>& entries) {
  std::string out;
  for (const auto& [name, value] : entries) appendReadBack(out, name, value);
  return out;
}

std::string readBackOfSent(std::string_view sent) {
  std::string out;
  // Mostly the pairs come back as they went (a few quotes more): one buffer of about their size.
  out.reserve(sent.size() + sent.size() / 8 + 16);
  VariablesReader reader(sent);
  std::string_view name, value;
  while (reader.next(name, value)) appendReadBack(out, name, value);
  return out;
}

}  // namespace zeltophp
