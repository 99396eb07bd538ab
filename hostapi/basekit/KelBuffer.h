// kel::KelBuffer: the host's owned byte buffer (message contents, bodies).
// A plain value; copy it freely, share one object between threads only under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"

namespace kel {

class KEL_IFACE KelBuffer {
 public:
  KelBuffer() = default;
  KelBuffer(const void* data, size_t size) { Assign(data, size); }
  virtual ~KelBuffer() = default;

  void Assign(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.assign(p, p + (data ? size : 0));
  }
  void Append(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (data)
      bytes_.insert(bytes_.end(), p, p + size);
  }
  void Clear() { bytes_.clear(); }
  const uint8_t* GetData() const { return bytes_.data(); }
  uint8_t* GetData() { return bytes_.data(); }
  size_t GetSize() const { return bytes_.size(); }
  std::string ToString() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace kel
