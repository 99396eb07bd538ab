// Module handles: the loaded shared libraries seen as Windows modules.
//
// GetModuleHandleW(null) answers the executable. A name "Name.dll" (case as given, the
// ".dll" ending optional, any folder before it ignored) names the library
// "libName.so" that the process has already loaded (dlopen with RTLD_NOLOAD): it is not
// loaded here, and the handle is the one the dynamic loader keeps (no reference is
// taken, so it is valid while the library stays loaded). A name that ends in ".so" is
// taken as the library's file name. A library that is not loaded answers null with
// ERROR_MOD_NOT_FOUND. GetProcAddress looks an exported symbol up (dlsym); null with
// ERROR_PROC_NOT_FOUND when missing. Safe from any thread.
#pragma once

#include "kel_export.h"
#include "win32/WinUser.h"

// An exported function of unknown type; cast it to the function type it has (a
// function type of no parameters and no result converts to any without a warning).
typedef void (*FARPROC)();

KEL_HOST_API HMODULE GetModuleHandleW(const wchar_t* moduleName);
KEL_HOST_API FARPROC GetProcAddress(HMODULE module, const char* procName);
