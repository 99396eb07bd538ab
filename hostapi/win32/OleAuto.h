// BSTR: a length-prefixed string of UTF-16 units, allocated by the host.
//
// A BSTR points at its first unit; the 32-bit byte length sits just before it and a
// terminating zero unit just after its last unit. It may hold zero units inside (the
// length, not the first zero, ends it). A null BSTR counts as the empty string.
// Ownership: whoever receives a BSTR from SysAllocString* (or from an out-parameter)
// frees it once with SysFreeString. Safe from any thread.
#pragma once

#include "kel_export.h"
#include "win32/WinTypes.h"

typedef wchar_t OLECHAR;
typedef OLECHAR* BSTR;

// A copy of `text` up to its first zero unit; null for a null text or no memory.
KEL_HOST_API BSTR SysAllocString(const OLECHAR* text);
// A string of `length` units copied from `text` (zero units included), or left zero-
// filled when `text` is null. Null for no memory or a length above 0x7FFFFFFE / 2.
KEL_HOST_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Replaces *target by a copy of `length` units of `text`; FALSE (and *target kept) for
// no memory. `text` may point into *target.
KEL_HOST_API BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Frees a BSTR; null is ignored.
KEL_HOST_API void SysFreeString(BSTR text);
// The number of UTF-16 units; 0 for null.
KEL_HOST_API UINT SysStringLen(BSTR text);
// The number of bytes (units times 2); 0 for null.
KEL_HOST_API UINT SysStringByteLen(BSTR text);
