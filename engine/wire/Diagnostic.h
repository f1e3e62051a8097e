// The diagnostics of a run as they travel from the run child to the library
// with the run's Result: what PHP reported through its error callback, in
// order.
#ifndef ZELTOPHP_WIRE_DIAGNOSTIC_H
#define ZELTOPHP_WIRE_DIAGNOSTIC_H

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zeltophp::wire {

struct Diagnostic {
  int32_t type = 0;        // PHP's E_* value (an uncaught exception is E_ERROR)
  uint32_t line = 0;       // as PHP names it; 0 when it names none
  bool in_script = false;  // in the script the run was given (not an included file, not eval()'d code)
  std::string file;        // as PHP names it
  std::string message;     // without type and place
};

// The one field list of a Diagnostic, for both directions (FieldCodec.h).
template <class Visitor, class D>
requires std::same_as<std::remove_const_t<D>, Diagnostic>
void visitFields(Visitor& v, D& d) {
  v.u32(d.type);
  v.u32(d.line);
  v.flag(d.in_script);
  v.text(d.file);
  v.text(d.message);
}

// The list as one byte string, and back; decodeDiagnostics refuses (nullopt)
// anything short or inconsistent. An empty list is an empty string, so that a
// run without diagnostics carries nothing more than before.
std::string encodeDiagnostics(const std::vector<Diagnostic>& list);
std::optional<std::vector<Diagnostic>> decodeDiagnostics(std::string_view bytes);

}  // namespace zeltophp::wire

#endif
