#pragma once
// Lines the program adds to a run's page to point the user to what would have worked.

#include "bridge/RunDiagnostics.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelto {

// The line the page of Run gets when the text starts with PHP's opening tag (after
// blanks) and PHP reports a parse error on the tag's line: Run with tags runs such a
// text. In the program's notice style (HTML); empty when neither holds.
std::string tagsHint(std::string_view text, const std::vector<RunDiagnostic> &diagnostics);

} // namespace zelto
