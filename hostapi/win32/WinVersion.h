// The operating-system version record and RtlGetVersion, as NTDLL offers it.
//
// RtlGetVersion is not declared for direct calls: callers find it as on Windows,
// GetModuleHandleW(L"NTDLL") (any case, ".dll" optional: a built-in module of the
// stand-in, always present) and GetProcAddress(module, "RtlGetVersion"), and cast the
// answer to RtlGetVersionFunc.
//
// The version it reports is the host's setting "osVersion" ("major.minor" or
// "major.minor.build"). Without that setting the call fails (STATUS_NOT_IMPLEMENTED)
// and leaves the record as it was. A null record, or one whose size member is not
// sizeof(RTL_OSVERSIONINFOW), answers STATUS_INVALID_PARAMETER. On success it fills
// the major, minor and build numbers, platform id 2 and an empty service-pack text.
// Safe from any thread.
//
// File version information (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW).
//
// A file's version information is its fixed-info block (VS_FIXEDFILEINFO): 13 little-endian
// 32-bit words beginning with the signature 0xFEEF04BD and the structure version 0x00010000.
// Our binaries carry one that the build writes from the project version (the CMake function
// kel_embed_version); a Windows executable carries one in its version resource. The reader
// scans the file for the first such block at an offset that is a multiple of 4, so it reads
// both. The version information these calls hand over is that block alone.
//
// Safe from any thread; nothing is kept between calls.
#pragma once

#include "kel_export.h"
#include "win32/WinTypes.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// The size of the file's version information (sizeof(VS_FIXEDFILEINFO)), or 0 with the last
// error: ERROR_INVALID_PARAMETER for a null or empty path, ERROR_FILE_NOT_FOUND and the like
// when the file cannot be read, ERROR_RESOURCE_TYPE_NOT_FOUND when it holds no block. *handle,
// when given, is set to 0 (it has no use, as on Windows).
KEL_HOST_API DWORD GetFileVersionInfoSizeW(const wchar_t* file, DWORD* handle);
// Copies the file's version information into the caller's `data` of `size` bytes. FALSE
// (ERROR_INSUFFICIENT_BUFFER) when size is below GetFileVersionInfoSizeW's answer, and with
// the errors above.
KEL_HOST_API BOOL GetFileVersionInfoW(const wchar_t* file, DWORD handle, DWORD size, void* data);
// Points *buffer into the caller's `block` (filled by GetFileVersionInfoW) at the requested
// value and sets *length to its size in bytes. The root block ("\" or the empty text) is the
// VS_FIXEDFILEINFO; any other sub-block, a block without the signature or a null argument
// answers FALSE.
KEL_HOST_API BOOL VerQueryValueW(const void* block,
                                 const wchar_t* subBlock,
                                 void** buffer,
                                 UINT* length);

typedef LONG NTSTATUS;

#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif
#ifndef STATUS_NOT_IMPLEMENTED
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002L)
#endif
#ifndef STATUS_INVALID_PARAMETER
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#endif

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  wchar_t szCSDVersion[128];
};
typedef OSVERSIONINFOW RTL_OSVERSIONINFOW;
typedef RTL_OSVERSIONINFOW* PRTL_OSVERSIONINFOW;

typedef NTSTATUS (*RtlGetVersionFunc)(PRTL_OSVERSIONINFOW versionInformation);
