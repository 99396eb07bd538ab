// Windows base types as the stand-in under platform/win32 uses them.
// wchar_t holds one UTF-16 code unit (see DESIGN.md); paths are native.
#pragma once

#include <cstdint>

#include "kel_export.h"

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int32_t HRESULT;
typedef int BOOL;
typedef uint32_t UINT;
typedef void* HANDLE;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int64_t LONGLONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
// A window: a small handle number issued by the window table (below 2^32, so a
// 32-bit field of a fixed-layout record carries it); never dereferenced.
typedef struct HWND__* HWND;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define KEL_HRESULT_FROM_WIN32(e) \
  ((HRESULT)(e) <= 0 ? (HRESULT)(e) : (HRESULT)(((e)&0x0000FFFF) | (7 << 16) | 0x80000000))

// Identity records and GDI handles shared by the stand-ins.
#ifndef KEL_WIN_GUID_DEFINED
#define KEL_WIN_GUID_DEFINED
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
    return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i])
      return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
  return !(a == b);
}
#endif

#ifndef KEL_WIN_GDI_HANDLES_DEFINED
#define KEL_WIN_GDI_HANDLES_DEFINED
typedef struct HBITMAP__* HBITMAP;
typedef DWORD COLORREF;
#endif
