// Configuration loading and the entry-point reader on arbitrary TOML.
#include <string>

#include "base/text.h"
#include "config/config.h"
#include "fuzz_input.h"
#include "walk/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lw;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Loading refuses a file that is not UTF-8 before parsing; the parser must cope either way.
  Result<Config> config = parse_config(text, "/repo/pyproject.toml");
  if (config) {
    for (const auto& id : config->disable)
      fuzz::require(parse_check_id(id).has_value(), "disable holds only check ids");
  } else {
    fuzz::require(starts_with(config.error().message, "invalid /repo/pyproject.toml"), "config error message");
    fuzz::require(!config.error().causes.empty(), "config error cause");
  }
  (void)parse_entry_points(text);
  return 0;
}
