// The two directions of the wire's byte form, as visitors of a struct's one field list
// (visitFields, beside each struct): Encoder appends each field, Decoder reads each
// back into the same field, so that no field is written in one direction and forgotten
// in the other. Integers are in the machine's order (both ends are one build on one
// machine); a text or byte string is its length, then its bytes.
#ifndef ZELTOPHP_WIRE_FIELD_CODEC_H
#define ZELTOPHP_WIRE_FIELD_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeltophp::wire {

using Pair = std::pair<std::string, std::string>;

// The number of bytes Encoder writes for the same fields, so that it writes them into
// one buffer of the final size: a request or result of megabytes is not copied again
// each time its buffer would grow.
class Sizer {
 public:
  template <class T>
  void u32(const T&) {
    size_ += sizeof(uint32_t);
  }
  template <class T>
  void u64(const T&) {
    size_ += sizeof(uint64_t);
  }
  void flag(const bool&) { size_ += sizeof(uint32_t); }
  void bytes(const std::string& s) { size_ += sizeof(uint64_t) + s.size(); }
  void text(const std::string& s) { size_ += sizeof(uint32_t) + s.size(); }
  void pairs(const std::vector<Pair>& ps) {
    size_ += sizeof(uint32_t);
    for (const auto& [name, value] : ps) {
      bytes(name);
      bytes(value);
    }
  }
  template <size_t N>
  void chars(const char (&)[N]) {
    size_ += N;
  }
  // A nested value is encoded to be measured: such values (the diagnostics) are small.
  template <class T, class Encode, class Decode>
  void nested(const T& value, Encode encode, Decode) {
    size_ += sizeof(uint64_t) + encode(value).size();
  }

  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
};

class Encoder {
 public:
  Encoder() = default;
  // An encoder whose buffer holds `size` bytes before it grows (Sizer's count).
  explicit Encoder(size_t size) { out_.reserve(size); }
  // A 32-bit field: an unsigned or signed integer, or an enum.
  template <class T>
  void u32(const T& v) {
    put(static_cast<uint32_t>(v));
  }
  // A 64-bit field: an unsigned or signed integer.
  template <class T>
  void u64(const T& v) {
    put(static_cast<uint64_t>(v));
  }
  // A bool as a 32-bit 0 or 1.
  void flag(const bool& v) { put(static_cast<uint32_t>(v ? 1 : 0)); }
  // A byte string of any length: a 64-bit length, then the bytes.
  void bytes(const std::string& s) {
    put(static_cast<uint64_t>(s.size()));
    out_.append(s);
  }
  // A text up to 4 GiB: a 32-bit length, then the bytes.
  void text(const std::string& s) {
    put(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  // Name and value pairs: a 32-bit count, then each name and value as bytes().
  void pairs(const std::vector<Pair>& ps) {
    put(static_cast<uint32_t>(ps.size()));
    for (const auto& [name, value] : ps) {
      bytes(name);
      bytes(value);
    }
  }
  // A fixed array of chars, all of it.
  template <size_t N>
  void chars(const char (&a)[N]) {
    out_.append(a, N);
  }
  // A value with a byte form of its own (`encode` gives it), carried as bytes().
  template <class T, class Encode, class Decode>
  void nested(const T& value, Encode encode, Decode) {
    bytes(encode(value));
  }

  std::string take() { return std::move(out_); }

 private:
  template <class T>
  void put(T v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  std::string out_;
};

// Reads what Encoder wrote; any short or inconsistent input makes ok() false, so that a
// damaged message is refused instead of being half-read. Once failed, every further
// field reads as its zero.
class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}

  template <class T>
  void u32(T& v) {
    v = static_cast<T>(get<uint32_t>());
  }
  template <class T>
  void u64(T& v) {
    v = static_cast<T>(get<uint64_t>());
  }
  void flag(bool& v) {
    const uint32_t x = get<uint32_t>();
    if (x > 1) ok_ = false;
    v = x == 1;
  }
  void bytes(std::string& s) { s = counted(get<uint64_t>()); }
  void text(std::string& s) { s = counted(get<uint32_t>()); }
  void pairs(std::vector<Pair>& ps) {
    const uint32_t n = get<uint32_t>();
    ps.clear();
    for (uint32_t i = 0; ok_ && i < n; ++i) {
      Pair p;
      bytes(p.first);
      bytes(p.second);
      ps.push_back(std::move(p));
    }
  }
  template <size_t N>
  void chars(char (&a)[N]) {
    take(a, N);
  }
  template <class T, class Encode, class Decode>
  void nested(T& value, Encode, Decode decode) {
    std::string b;
    bytes(b);
    if (!ok_) return;
    std::optional<T> decoded = decode(std::string_view(b));
    if (decoded)
      value = std::move(*decoded);
    else
      ok_ = false;
  }

  // The bytes not read yet.
  size_t left() const { return in_.size(); }
  // True when every field was read whole and nothing is left over.
  bool ok() const { return ok_ && in_.empty(); }

 private:
  template <class T>
  T get() {
    T v{};
    take(&v, sizeof v);
    return v;
  }
  void take(void* dst, size_t n) {
    if (!ok_ || in_.size() < n) {
      ok_ = false;
      std::memset(dst, 0, n);
      return;
    }
    std::memcpy(dst, in_.data(), n);
    in_.remove_prefix(n);
  }
  std::string counted(uint64_t n) {
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(0, static_cast<size_t>(n)));
    in_.remove_prefix(static_cast<size_t>(n));
    return s;
  }

  std::string_view in_;
  bool ok_ = true;
};

}  // namespace zeltophp::wire

#endif
