// The one table of HANDLE values the stand-in gives out.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/win32/Win32Internal.h"

namespace kel::win32 {
namespace {

struct Table {
  std::mutex mutex;
  // Multiples of 4 from 4 on, as Windows hands them out; never reused.
  uintptr_t next = 4;
  std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects;
};

Table& TheTable() {
  static Table* table = new Table();  // outlives every static destructor that closes handles
  return *table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<HandleObject> object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<HandleObject> object;
  Table& table = TheTable();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end())
      return false;
    object = std::move(it->second);
    table.objects.erase(it);
  }
  // The object is destroyed here, outside the lock, unless another thread still uses it.
  return true;
}

}  // namespace kel::win32
