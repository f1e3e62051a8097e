#include "Diagnostic.h"

#include "FieldCodec.h"

namespace zeltophp::wire {

std::string encodeDiagnostics(const std::vector<Diagnostic>& list) {
  if (list.empty()) return {};
  Encoder e;
  e.u32(list.size());
  for (const Diagnostic& d : list) visitFields(e, d);
  return e.take();
}

std::optional<std::vector<Diagnostic>> decodeDiagnostics(std::string_view in) {
  std::vector<Diagnostic> list;
  if (in.empty()) return list;
  Decoder d(in);
  uint32_t count = 0;
  d.u32(count);
  // Each entry takes at least 20 bytes: a count beyond that is damage, not a
  // reason to reserve memory.
  if (count > d.left() / 20) return std::nullopt;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Diagnostic entry;
    visitFields(d, entry);
    list.push_back(std::move(entry));
  }
  if (!d.ok()) return std::nullopt;
  return list;
}

}  // namespace zeltophp::wire
