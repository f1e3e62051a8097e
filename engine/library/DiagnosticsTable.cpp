#include "DiagnosticsTable.h"

#include <climits>

namespace zeltophp {

void DiagnosticsTable::assign(std::vector<wire::Diagnostic> list) {
  list_ = std::move(list);
  table_.clear();
  table_.reserve(list_.size());
  for (const wire::Diagnostic& d : list_) {
    ZeltoPhpDiagnostic e{};
    e.type = d.type;
    e.line = d.line > INT32_MAX ? 0 : static_cast<int32_t>(d.line);
    e.in_script = d.in_script ? 1 : 0;
    e.file = d.file.c_str();
    e.message = d.message.c_str();
    table_.push_back(e);
  }
}

const ZeltoPhpDiagnostic* DiagnosticsTable::none() {
  static const ZeltoPhpDiagnostic kNone{};
  return &kNone;
}

const ZeltoPhpDiagnostic* DiagnosticsTable::entries(int32_t* count) const {
  if (count) *count = static_cast<int32_t>(table_.size());
  return table_.empty() ? none() : table_.data();
}

}  // namespace zeltophp
