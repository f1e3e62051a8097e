// The one URL encoding of the carried variables, as PHP's urlencode() writes it (and a
// browser's form sends it): letters, digits, "-", "_" and "." as they are, a space as
// "+", any other byte as %XX. The engine host makes a run's QUERY_STRING with it; the
// program the query of the page its variables make. Header only: the program takes it
// without linking anything of the engine.
#ifndef ZELTOPHP_COMMON_URL_ENCODING_H
#define ZELTOPHP_COMMON_URL_ENCODING_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zeltophp {

// The bytes urlencode() keeps as they are.
inline constexpr std::array<bool, 256> kKeptByUrlEncode = [] {
  std::array<bool, 256> kept{};
  for (int c = 0; c < 256; ++c)
    kept[static_cast<size_t>(c)] =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
  return kept;
}();

// The length of `text` URL-encoded.
inline size_t urlEncodedSize(std::string_view text) {
  size_t size = text.size();
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!kKeptByUrlEncode[b] && b != ' ') size += 2;
  }
  return size;
}

// Writes `text` URL-encoded at `out` (urlEncodedSize(text) bytes); returns the end.
inline char* writeUrlEncoded(char* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (kKeptByUrlEncode[b]) {
      *out++ = c;
    } else if (b == ' ') {
      *out++ = '+';
    } else {
      *out++ = '%';
      *out++ = kHex[b >> 4];
      *out++ = kHex[b & 15];
    }
  }
  return out;
}

// Appends `text` URL-encoded to `out`.
inline void appendUrlEncoded(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + urlEncodedSize(text));
  writeUrlEncoded(out.data() + at, text);
}

}  // namespace zeltophp

#endif
