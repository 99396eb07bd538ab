// BSTR: [32-bit byte length][units][zero unit], the pointer at the first unit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "win32/OleAuto.h"

namespace {

// The longest text whose length still fits: 0x3FFFFFFF units are stored as 0x7FFFFFFE bytes.
constexpr UINT kMaxUnits = 0x7FFFFFFEu / 2;

uint32_t* Prefix(BSTR text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

BSTR Allocate(UINT length) {
  if (length > kMaxUnits)
    return nullptr;
  // The prefix sits in the unit just before the text, so the text keeps its alignment.
  const size_t bytes = (static_cast<size_t>(length) + 2) * sizeof(OLECHAR);
  // Two units beyond the text: one for the prefix, one for the zero unit that calloc supplies. A
  // length of 3 takes 5 units, and the BSTR points at the second.
  auto* block = static_cast<OLECHAR*>(std::calloc(1, bytes));
  if (!block)
    return nullptr;
  static_assert(sizeof(OLECHAR) >= sizeof(uint32_t), "the prefix fits in one unit");
  BSTR text = block + 1;
  *Prefix(text) = static_cast<uint32_t>(length) * 2;
  return text;
}

void Release(BSTR text) {
  std::free(reinterpret_cast<OLECHAR*>(text) - 1);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text)
    return nullptr;
  size_t length = 0;
  while (text[length])
    ++length;
  if (length > kMaxUnits)
    return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

// A null text still gives a string of length units, all zero.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  BSTR out = Allocate(length);
  if (out && text && length)
    std::memcpy(out, text, static_cast<size_t>(length) * sizeof(OLECHAR));
  return out;
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target)
    return FALSE;
  BSTR out = SysAllocStringLen(text, length);
  if (!out)
    return FALSE;
  // Freed only now, so that text may lie inside the old string and a failed allocation leaves
  // *target as it was.
  SysFreeString(*target);
  *target = out;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text)
    Release(text);
}

UINT SysStringLen(BSTR text) {
  // The prefix counts two bytes a unit, whatever the size of OLECHAR.
  return text ? *Prefix(text) / 2 : 0;
}

UINT SysStringByteLen(BSTR text) {
  return text ? *Prefix(text) : 0;
}
