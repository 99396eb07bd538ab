// The check values the request check has seen: a value presented once is refused from
// then on, in any letter case.
//
// Only a value that can be a digest (32 hexadecimal digits, either case) is kept, as the
// 16 bytes it stands for; any other value can never pass the check, so it is refused
// without being kept, and no caller can fill the table with long texts. The table is
// bounded in bytes: it keeps the newest capacity() values (the bytes given over
// kBytesPerValue), and a value goes only once that many newer ones were seen after it.
//
// Not thread-safe: the service calls it under its one lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ombrel {

class UsedChecks {
 public:
  // What the service gives the table.
  static constexpr size_t kBytes = 16u << 20;
  // What one kept value costs at most: its 16 bytes in the ring of arrival order, and a
  // tree node (three links and a colour beside the 16 bytes) with the allocator's header.
  static constexpr size_t kBytesPerValue = 96;

  explicit UsedChecks(size_t bytes = kBytes);

  // True when `check` is 32 hexadecimal digits that were not seen before (in any case);
  // it is seen from now on, and the oldest kept value goes when the table is full.
  // False, changing nothing, for a value seen before and for one that is no digest.
  bool FirstUse(const std::string& check);

  size_t size() const { return seen_.size(); }
  size_t capacity() const { return capacity_; }

 private:
  using Digest = std::array<uint8_t, 16>;

  size_t capacity_;
  std::set<Digest> seen_;     // ordered: lookups stay logarithmic whatever values come
  std::vector<Digest> ring_;  // arrival order; once full, next_ is the oldest
  size_t next_ = 0;
};

}  // namespace ombrel
