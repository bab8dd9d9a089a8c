// Every class's own methods by name, for looking methods up through the bases.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "index/records.h"

namespace lw {

// What a class's own methods say of a name.
enum class MethodMatch : uint8_t {
  Absent,     // the class defines no method of that name
  Found,      // exactly one: `function`
  Ambiguous,  // more than one (a property's getter and setter, overload stubs, redefinitions)
};
struct MethodFind {
  MethodMatch match = MethodMatch::Absent;
  FunctionId function = 0;  // for Found
};

// One open-addressing table per class over a shared array of function ids: a slot is four
// bytes, and the name a slot stands for is read from the function itself. A large repository
// has a hundred thousand methods and more; a table of (name, function) entries took six times
// the bytes.
class MethodTables {
 public:
  MethodTables() = default;
  explicit MethodTables(const RepoIndex& index);

  MethodFind find(ClassId cls, std::string_view name) const { return find(cls, name, hash_text(name)); }
  MethodFind find(ClassId cls, Atom name) const { return find(cls, name.view(), name.hash()); }

 private:
  MethodFind find(ClassId cls, std::string_view name, uint64_t hash) const;

  // A class's table: slots_[offset, offset + mask + 1); no slots for a class without methods.
  struct Table {
    uint32_t offset = 0;
    uint32_t mask = 0;  // capacity - 1; 0 with no slots
  };
  static constexpr uint32_t kAmbiguous = 1u << 31;  // set on the slot of a name defined twice

  const RepoIndex* index_ = nullptr;
  std::vector<Table> tables_;  // by ClassId
  // 0: a free slot; else the function's id + 1, with kAmbiguous.
  std::vector<uint32_t> slots_;
};

}  // namespace lw
