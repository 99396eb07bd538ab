// Desktop calls: DPI awareness, the input desktop, the execution state, the display
// devices and COM start-up on a thread.
//
// The stand-in records each call (platform/win32/control/DesktopControl.h reads the
// records) and answers as its test switches say; by default every call succeeds.
// Every call is safe from any thread; the DPI awareness, the thread's desktop, the
// execution state and COM start-up are kept per thread, as on Windows.
#pragma once

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

// --- DPI awareness -------------------------------------------------------------------
// Also reached as the export "SetThreadDpiAwarenessContext" of the built-in module
// "User32.dll" (LoadLibraryW / GetProcAddress, win32/WinModule.h).
typedef struct DPI_AWARENESS_CONTEXT__* DPI_AWARENESS_CONTEXT;
#define DPI_AWARENESS_CONTEXT_UNAWARE ((DPI_AWARENESS_CONTEXT)-1)
#define DPI_AWARENESS_CONTEXT_SYSTEM_AWARE ((DPI_AWARENESS_CONTEXT)-2)
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE ((DPI_AWARENESS_CONTEXT)-3)
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ((DPI_AWARENESS_CONTEXT)-4)
#define DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED ((DPI_AWARENESS_CONTEXT)-5)
typedef DPI_AWARENESS_CONTEXT (*PFN_SetThreadDpiAwarenessContext)(DPI_AWARENESS_CONTEXT);

// Sets the calling thread's awareness (one of the five contexts above) and answers the
// previous one (DPI_AWARENESS_CONTEXT_UNAWARE for a thread that set none); null with
// ERROR_INVALID_PARAMETER for any other value.
KEL_HOST_API DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);

// --- Input desktop -------------------------------------------------------------------
typedef struct HDESK__* HDESK;
typedef DWORD ACCESS_MASK;
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000u
#endif

// A handle to the desktop that receives the user's input, owned by the caller and
// closed with CloseDesktop; null with the last error when the switches refuse it
// (ERROR_ACCESS_DENIED on a secure desktop, for instance).
KEL_HOST_API HDESK OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK desiredAccess);
// Makes the desktop the calling thread's; FALSE with ERROR_INVALID_HANDLE for an
// unknown handle, or with the error the switches give (ERROR_BUSY: the thread has
// windows or hooks on its current desktop).
KEL_HOST_API BOOL SetThreadDesktop(HDESK desktop);
// FALSE with ERROR_INVALID_HANDLE for an unknown or closed handle.
KEL_HOST_API BOOL CloseDesktop(HDESK desktop);

// --- Execution state -----------------------------------------------------------------
typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u

// Asks to keep the system or the display awake. With ES_CONTINUOUS the flags become
// the thread's state; without, they apply once and the state stays. Answers the
// thread's previous state (ES_CONTINUOUS for a thread that set none), or 0 with the
// last error: ERROR_INVALID_PARAMETER for unknown flags, or what the switches give.
KEL_HOST_API EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// --- Display devices -----------------------------------------------------------------
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001u
#define DISPLAY_DEVICE_MULTI_DRIVER 0x00000002u
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004u
#define DISPLAY_DEVICE_MIRRORING_DRIVER 0x00000008u

struct DISPLAY_DEVICEW {
  DWORD cb;  // set by the caller to sizeof(DISPLAY_DEVICEW)
  WCHAR DeviceName[32];
  WCHAR DeviceString[128];
  DWORD StateFlags;
  WCHAR DeviceID[128];
  WCHAR DeviceKey[128];
};
typedef DISPLAY_DEVICEW* PDISPLAY_DEVICEW;

// Fills `info` with display device number `deviceNumber` (device null: the display
// adapters). The devices are the X screens of the display the DXGI stand-in shows, in
// screen order (device n is DXGI output n), or a list a test set. FALSE past the last
// device, for a non-null `device`, and with ERROR_INVALID_PARAMETER for a null `info` or
// a `cb` other than sizeof(DISPLAY_DEVICEW).
KEL_HOST_API BOOL EnumDisplayDevicesW(const wchar_t* device,
                                      DWORD deviceNumber,
                                      PDISPLAY_DEVICEW info,
                                      DWORD flags);

// --- COM start-up --------------------------------------------------------------------
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#endif

// Starts COM on the calling thread: S_OK the first time, S_FALSE when it already runs
// in the same mode (each success is balanced by one CoUninitialize), RPC_E_CHANGED_MODE
// for another mode, or the failure the switches give. CoInitialize is the apartment
// mode.
KEL_HOST_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
KEL_HOST_API HRESULT CoInitialize(void* reserved);
// Balances one successful start-up on the calling thread; nothing when none is left.
KEL_HOST_API void CoUninitialize();
