// Text put into the HTML the engine writes around PHP's own (the library's notices, the
// host's start-up messages), escaped as PHP escapes the messages it shows with
// html_errors on, so that both read alike byte for byte.
#ifndef ZELTOPHP_COMMON_HTML_TEXT_H
#define ZELTOPHP_COMMON_HTML_TEXT_H

#include <string>
#include <string_view>

namespace zeltophp {

// `text` for the content of an HTML element: "&", "<", ">" and '"' as entities, every
// other byte as it is. "'" stays, as in PHP's own error messages (its escape_html:
// htmlspecialchars with ENT_COMPAT), since it needs no entity outside an attribute.
std::string escapeHtml(std::string_view text);

}  // namespace zeltophp

#endif
