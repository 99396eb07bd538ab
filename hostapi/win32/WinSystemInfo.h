// Facts about the machine: volume serial numbers and the computer name. Safe from any
// thread.
#pragma once

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"

#define MAX_COMPUTERNAME_LENGTH 15

// The volume of a root path "X:\" (a drive letter, a colon and one backslash or "/").
// The stand-in knows the volumes its settings name (platform/win32/control/Win32Control.h,
// SetVolumeSerials): for one of them TRUE, *serial set (when not null), the name and file
// system name "" (when their buffers are given with a size of at least 1), *maxComponent
// 255 and *flags 0. Other paths and unknown drives: FALSE with ERROR_PATH_NOT_FOUND.
KEL_HOST_API BOOL GetVolumeInformationW(const wchar_t* rootPath,
                                        wchar_t* volumeName,
                                        DWORD volumeNameSize,
                                        DWORD* serial,
                                        DWORD* maxComponent,
                                        DWORD* flags,
                                        wchar_t* fileSystemName,
                                        DWORD fileSystemNameSize);

// The computer name (the host name, or the stand-in's override) in the ANSI code page.
// *size holds the buffer's size in bytes; on success the name and a zero are written and
// *size becomes the name's length. A buffer too small: FALSE, ERROR_BUFFER_OVERFLOW and
// *size the size needed (with the zero). Null arguments: FALSE, ERROR_INVALID_PARAMETER.
KEL_HOST_API BOOL GetComputerNameA(char* buffer, DWORD* size);
