// The checks by id: the one list the driver, the configuration and the reports name them from.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace lw {

// In the order the checks run and their findings are joined.
enum class CheckId : uint8_t { OneImpl, ConstParam, PassThrough, DeadCode };

inline constexpr CheckId kAllChecks[] = {CheckId::OneImpl, CheckId::ConstParam, CheckId::PassThrough,
                                         CheckId::DeadCode};
inline constexpr size_t kCheckCount = std::size(kAllChecks);

// "one-impl", "const-param", "pass-through" or "dead-code": the id as reports and the
// configuration spell it.
const char* to_string(CheckId id);

// The check a spelled id names; nullopt for any other text (ids are case-sensitive).
std::optional<CheckId> parse_check_id(std::string_view text);

}  // namespace lw
