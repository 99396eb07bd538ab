/*
 * Manages one new[] block through a public pointer and length that change together. Release
 * empties both; Alloc and SetData end in Release when they cannot deliver, while AppendData then
 * keeps the old bytes.
 */
#include "toolkit/AutoBuffer.h"

#include <cstring>
#include <new>

CAutoBuffer::CAutoBuffer() : size(0), data(nullptr) {}

CAutoBuffer::~CAutoBuffer() {
  delete[] data;
}

void CAutoBuffer::Release() {
  delete[] data;
  data = nullptr;
  size = 0;
}

bool CAutoBuffer::Alloc(uint32_t newSize) {
  if (newSize == 0) {
    Release();
    return false;
  }
  if (newSize == size && data) {
    std::memset(data, 0, size);
    return true;
  }
  // Frees the old block first, so a failed allocation leaves the buffer empty.
  Release();
  data = new (std::nothrow) uint8_t[newSize];
  if (!data)
    return false;
  std::memset(data, 0, newSize);
  size = newSize;
  return true;
}

bool CAutoBuffer::SetData(const void* from, uint32_t count) {
  if (!from || count == 0) {
    Release();
    return false;
  }
  // The new block is filled before the old one goes, so a source inside it stays readable.
  uint8_t* block = new (std::nothrow) uint8_t[count];
  if (!block) {
    Release();
    return false;
  }
  std::memcpy(block, from, count);
  delete[] data;
  data = block;
  size = count;
  return true;
}

void CAutoBuffer::AppendData(const void* from, uint32_t count) {
  if (!from || count == 0)
    return;
  // The fields are public, so a size without a block counts as no bytes.
  uint32_t kept = data ? size : 0;
  // Added in 64 bits: 0xFFFFFFFF + 1 would wrap to 0 in 32.
  uint64_t total = uint64_t{kept} + count;
  if (total > UINT32_MAX)
    return;
  uint8_t* block = new (std::nothrow) uint8_t[total];
  if (!block)
    return;
  if (kept > 0)
    std::memcpy(block, data, kept);
  std::memcpy(block + kept, from, count);
  delete[] data;
  data = block;
  size = static_cast<uint32_t>(total);
}

void CAutoBuffer::ToString(std::string& out) const {
  if (size == 0 || !data) {
    out.clear();
    return;
  }
  out.assign(reinterpret_cast<const char*>(data), size);
}
