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

// Loads a library by its Windows path and takes a reference on it (dlopen). The path is
// mapped: backslashes become "/", and a file name "Name.dll" (the ending in any case, the
// name as given, since file names keep their case here) becomes "libName.so" in the same
// folder: "Plugin\Theme\Theme.dll" beside the program is
// "<folder>/Plugin/Theme/libTheme.so". A name ending in ".so" is kept. Loading the same
// library again answers the same handle and takes another reference. Null with
// ERROR_MOD_NOT_FOUND when it cannot be loaded, ERROR_INVALID_PARAMETER for a null or
// empty path.
KEL_HOST_API HMODULE LoadLibraryW(const wchar_t* path);
// Drops one reference LoadLibraryW took (dlclose); FALSE with ERROR_INVALID_HANDLE for
// a null handle or one the loader refuses.
KEL_HOST_API BOOL FreeLibrary(HMODULE module);
// The full native path of the executable (module null only; other modules answer 0 with
// ERROR_INVALID_HANDLE) into `fileName` of `size` wide characters. Answers its length;
// a path that does not fit is cut to size - 1 characters and answers size with
// ERROR_INSUFFICIENT_BUFFER. The window stand-in's control header can set another path.
KEL_HOST_API DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size);
// TRUE for a relative path: not starting with "/" or "\\" and without a drive ("C:").
// TRUE for null.
KEL_HOST_API BOOL PathIsRelativeW(const wchar_t* path);
