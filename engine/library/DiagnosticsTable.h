// The library's copy of the last run's diagnostics, in the C form of the
// extension's result (zeltophp.h): the texts are owned here, the table points
// into them.
#ifndef ZELTOPHP_LIBRARY_DIAGNOSTICS_TABLE_H
#define ZELTOPHP_LIBRARY_DIAGNOSTICS_TABLE_H

#include <cstdint>
#include <vector>

#include "Diagnostic.h"
#include "zeltophp.h"

namespace zeltophp {

class DiagnosticsTable {
 public:
  // Takes the run's list; the table handed out before is no longer valid.
  void assign(std::vector<wire::Diagnostic> list);
  void clear() { assign({}); }
  // The table and its length; never null (an empty table has no entries).
  const ZeltoPhpDiagnostic* entries(int32_t* count) const;
  // The table of no entries: never null, valid for the library's life.
  static const ZeltoPhpDiagnostic* none();

 private:
  std::vector<wire::Diagnostic> list_;
  std::vector<ZeltoPhpDiagnostic> table_;
};

}  // namespace zeltophp

#endif
