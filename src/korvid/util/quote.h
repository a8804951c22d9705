// Quoted text forms for logs and debug texts: double quotes around the text, with the escapes
// of a string literal (\" \\ \n \r \t \0 and \u{..} for other control characters).
// Printable non-ASCII text (Cyrillic, ...) is kept as it is; invalid UTF-8 bytes show as \x..
#pragma once

#include <string>
#include <string_view>

namespace korvid {

std::string debug_quote(std::string_view text);

}  // namespace korvid
