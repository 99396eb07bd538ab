// The program's compiled-in resources (win32/WinResource.h).
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinResource.h"

namespace {

// Keeps a process-wide table of resource blocks, keyed by type name and integer id, and serves it
// through the Win32 resource calls. Registration stores pointers, a lookup returns a handle that
// points at the table entry, and the load and size calls read that entry without the lock. Callers
// go through find, load, lock and size in the usual Win32 order.
struct Block {
  const void* data;
  DWORD size;
};

struct Table {
  std::mutex lock;
  std::map<std::pair<std::wstring, int>, Block> blocks;
};

Table& Resources() {
  static Table* table = new Table;  // filled before main, read until the process ends
  return *table;
}

// Type names compare without regard to case: "ZIPRES" and "ZipRes" share the key "zipres".
std::wstring Folded(const wchar_t* text) {
  std::wstring out;
  for (const wchar_t* at = text; at && *at; ++at)
    out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*at))));
  return out;
}

}  // namespace

// The bytes are not copied, so data must stay valid as long as the resource can be used.
// Registering the same type and id again replaces the block in place.
void KelRegisterResource(const wchar_t* type, int id, const void* data, DWORD size) {
  if (!type || (!data && size))
    return;
  Table& table = Resources();
  std::lock_guard<std::mutex> guard(table.lock);
  table.blocks[{Folded(type), id}] = Block{data, size};
}

HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // Only a string type with an integer id is supported. MAKEINTRESOURCE(101) is a pointer whose
  // value is 101, and that value is read back as the id below.
  if (!type || IS_INTRESOURCE(type) || !name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  Table& table = Resources();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.blocks.find({Folded(type), id});
  if (found == table.blocks.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle is the table's entry, which stays where it is for the process.
  return reinterpret_cast<HRSRC>(&found->second);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (!resource)
    return nullptr;
  // The loaded handle is simply the data pointer, which is why LockResource can return its
  // argument unchanged.
  return const_cast<void*>(reinterpret_cast<const Block*>(resource)->data);
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  if (!resource)
    return 0;
  return reinterpret_cast<const Block*>(resource)->size;
}

void* LockResource(HGLOBAL data) {
  return data;
}
