#include "Diagnostic.h"

#include <cstring>

namespace zeltophp::wire {
namespace {

void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

void putText(std::string& out, std::string_view s) {
  putU32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

bool takeU32(std::string_view& in, uint32_t& v) {
  if (in.size() < sizeof v) return false;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}

bool takeText(std::string_view& in, std::string& s) {
  uint32_t n = 0;
  if (!takeU32(in, n) || n > in.size()) return false;
  s.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

}  // namespace

std::string encodeDiagnostics(const std::vector<Diagnostic>& list) {
  std::string out;
  if (list.empty()) return out;
  putU32(out, static_cast<uint32_t>(list.size()));
  for (const Diagnostic& d : list) {
    putU32(out, static_cast<uint32_t>(d.type));
    putU32(out, d.line);
    putU32(out, d.in_script ? 1 : 0);
    putText(out, d.file);
    putText(out, d.message);
  }
  return out;
}

std::optional<std::vector<Diagnostic>> decodeDiagnostics(std::string_view in) {
  std::vector<Diagnostic> list;
  if (in.empty()) return list;
  uint32_t count = 0;
  if (!takeU32(in, count)) return std::nullopt;
  // Each entry takes at least 20 bytes: a count beyond that is damage, not a
  // reason to reserve memory.
  if (count > in.size() / 20) return std::nullopt;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Diagnostic d;
    uint32_t type = 0, in_script = 0;
    if (!takeU32(in, type) || !takeU32(in, d.line) || !takeU32(in, in_script) || in_script > 1 ||
        !takeText(in, d.file) || !takeText(in, d.message))
      return std::nullopt;
    d.type = static_cast<int32_t>(type);
    d.in_script = in_script == 1;
    list.push_back(std::move(d));
  }
  if (!in.empty()) return std::nullopt;
  return list;
}

}  // namespace zeltophp::wire
