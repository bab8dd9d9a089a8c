// Texts taken from analysed repositories, made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace lw {

// Appends `text` with every control character except tab written as a visible escape, so a
// file name or source snippet cannot move the cursor, recolour the terminal or start a new
// output line. The escaped characters are C0 (U+0000 to U+001F, tab excluded), DEL (U+007F)
// and C1 (U+0080 to U+009F); each becomes "\u{" + its code point in lower-case hexadecimal
// without leading zeros + "}": ESC is "\u{1b}", a newline "\u{a}", NUL "\u{0}", U+009B
// "\u{9b}". Bytes that are not well-formed UTF-8 become U+FFFD first. Everything else,
// backslashes included, is copied unchanged.
void append_terminal_safe(std::string& out, std::string_view text);

std::string terminal_safe(std::string_view text);

}  // namespace lw
