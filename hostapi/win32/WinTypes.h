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
