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
  Release();
  data = new (std::nothrow) uint8_t[newSize];
  if (!data)
    return false;
  std::memset(data, 0, newSize);
  size = newSize;
  return true;
}

void CAutoBuffer::ToString(std::string& out) const {
  if (size == 0 || !data) {
    out.clear();
    return;
  }
  out.assign(reinterpret_cast<const char*>(data), size);
}
