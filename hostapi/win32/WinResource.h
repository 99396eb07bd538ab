// Resources compiled into the program: typed, numbered byte blocks, looked up by type
// name (compared without regard to case, as on Windows) and number.
//
// The build turns a program's resource list into a table that registers itself when the
// program starts (KelRegisterResource); lookups then find the program's own blocks for
// the module of the executable (null or GetModuleHandleW(null)). The bytes are static:
// LoadResource and LockResource answer them in place, nothing is ever freed.
//
// Threads: lookups are safe from any thread once the program runs; registration happens
// before main.
#pragma once

#include "kel_export.h"
#include "win32/WinUser.h"

typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when there is
// no such block; `name` is a number (MAKEINTRESOURCEW), `type` a type name.
KEL_HOST_API HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type);
KEL_HOST_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
KEL_HOST_API DWORD SizeofResource(HMODULE module, HRSRC resource);
KEL_HOST_API void* LockResource(HGLOBAL data);

// Stand-in call: enters one block of the program's table (static bytes, kept).
KEL_HOST_API void KelRegisterResource(const wchar_t* type, int id, const void* data, DWORD size);

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif
