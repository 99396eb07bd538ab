// The check values the request check has seen: a value presented once is refused from
// then on, in any letter case. The newest `capacity` values are kept (100 000 in the
// service), so the set stays bounded however long the service runs.
//
// Not thread-safe: the service calls it under its one lock.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

namespace ombrel {

class UsedChecks {
 public:
  static constexpr size_t kCapacity = 100000;

  explicit UsedChecks(size_t capacity = kCapacity) : capacity_(capacity ? capacity : 1) {}

  // True when `check` (compared in lower case) was not seen before; it is seen from now
  // on. False, changing nothing, for a value seen before.
  bool FirstUse(const std::string& check);

  size_t size() const { return seen_.size(); }

 private:
  size_t capacity_;
  std::unordered_set<std::string> seen_;
  std::deque<std::string> order_;  // oldest first
};

}  // namespace ombrel
