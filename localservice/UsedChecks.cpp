/*
 * Remembers digests in a set for lookup and in a ring for age. Both hold the same values, so a
 * change to one must be matched in the other.
 */
#include "UsedChecks.h"

#include <algorithm>
#include <string>

namespace ombrel {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

UsedChecks::UsedChecks(size_t bytes) : capacity_(std::max<size_t>(bytes / kBytesPerValue, 1)) {}

bool UsedChecks::FirstUse(const std::string& check) {
  Digest digest;
  if (check.size() != 2 * digest.size())
    return false;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigit(check[2 * i]);
    const int low = HexDigit(check[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    digest[i] = static_cast<uint8_t>(high * 16 + low);
  }
  if (!seen_.insert(digest).second)
    return false;
  if (ring_.size() < capacity_) {
    // Doubles from 1024 but stops at capacity_, since the vector's own growth could pass the byte
    // bound.
    if (ring_.size() == ring_.capacity())
      ring_.reserve(std::min(capacity_, std::max<size_t>(1024, 2 * ring_.size())));
    ring_.push_back(digest);
    return true;
  }
  // The oldest digest must leave the set before its slot in the ring is overwritten.
  seen_.erase(ring_[next_]);
  ring_[next_] = digest;
  next_ = (next_ + 1) % capacity_;
  return true;
}

}  // namespace ombrel
