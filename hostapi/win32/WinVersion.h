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
#pragma once

#include "win32/WinTypes.h"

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
