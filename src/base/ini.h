// Values of INI files (setup.cfg, pytest.ini, tox.ini), read with Debian's libinih.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The value of `key` in `[section]`, read the way Python's configparser reads it: `=` or `:`
// separates a key from its value, indented lines continue the value, `#` and `;` start comment
// lines. The lines of a continued value (and the values of a repeated key) are joined by "\n".
// Sections compare exactly, keys case-insensitively (configparser lowercases them). Nothing
// when the key is absent; lines the parser cannot read are passed over, and only the first 198
// bytes of a longer line are read.
std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key);

}  // namespace lw
