// Settings of the Windows stand-in, set by the host runtime (from its settings
// file) and by tests. Not part of the host interface.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "win32/WinTypes.h"

namespace kel::win32 {
// Text conversions for the stand-ins themselves (system code converts through the
// toolkit): UTF-8 to UTF-16 units and back, and the native (UTF-8) form of a wide path,
// where "\" stays as it is (callers compose with "/").
KEL_HOST_API std::wstring Utf8ToUtf16(const std::string& text);
KEL_HOST_API std::string Utf16ToUtf8(const std::wstring& text);
KEL_HOST_API std::string NativePath(const wchar_t* path);
// True when the bytes are well-formed UTF-8: Utf8ToUtf16 reads them without putting
// U+FFFD in place of an ill-formed part (one decoder serves both).
KEL_HOST_API bool IsWellFormedUtf8(const char* data, size_t size);
// The value of a hex digit (0-9, a-f, A-F); -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The ANSI code page (936 by default). Answers false for a code page iconv cannot carry.
KEL_HOST_API bool SetAnsiCodePage(UINT codePage);
// The file that holds the registry values (JSON); empty: an in-memory store only.
KEL_HOST_API void SetRegistryStorePath(const std::string& path);
KEL_HOST_API std::string RegistryStorePath();
// The folder under which drive-letter paths live (native path): "C:\stat.txt" is
// "<folder>/C/stat.txt" (win32/WinFile.h). The host runtime sets its data root while it
// runs; empty (the default): drive-letter paths name no file.
KEL_HOST_API void SetDriveRoot(const std::string& folder);
KEL_HOST_API std::string DriveRoot();
// The user's Documents folder (native path); default: XDG_DOCUMENTS_DIR, else ~/Documents.
KEL_HOST_API void SetDocumentsFolder(const std::string& path);
KEL_HOST_API std::string DocumentsFolder();

// The clock behind GetSystemTimeAsFileTime (100 ns units since 1970) and
// timeGetTime/GetTickCount (milliseconds, wrapping); null: the real clocks. The
// host installs its own clock here while it runs.
KEL_HOST_API void SetClockSource(int64_t (*unix100ns)(), uint32_t (*tickCount)());
// The real clocks behind the calls when no other source is installed.
KEL_HOST_API int64_t RealUnix100ns();
KEL_HOST_API uint32_t RealTickCount();

// Registry contents, for the host and for tests, on the store of HKEY_CURRENT_USER
// (the same store and rules as RegOpenKeyExW and the other calls of win32/WinReg.h).
// Keys are full names below HKEY_CURRENT_USER, such as L"SOFTWARE\\Vorant\\Quillon".
// Each answers false when the store cannot be changed (corrupt and not kept aside,
// unreadable, not writable).
//
// Creates the key (and so its parents) when missing; its values stay as they are.
KEL_HOST_API bool RegistryCreateKey(const std::wstring& key);
// Deletes the key with its values and every key below it; true also when it was missing.
KEL_HOST_API bool RegistryDeleteKey(const std::wstring& key);
// Sets a value of any type, creating the key when missing. For string types
// (REG_SZ, REG_EXPAND_SZ) `data` is the text in UTF-8; for other types it is the bytes.
KEL_HOST_API bool RegistrySetValue(const std::wstring& key,
                                   const std::wstring& name,
                                   DWORD type,
                                   const std::string& data);
// One value for RegistrySetValues, in the form RegistrySetValue takes.
struct RegistryValueItem {
  std::wstring key;
  std::wstring name;
  DWORD type = 0;
  std::string data;
};
// Sets many values with one read and one replacement of the store: all of them or,
// when any key name is not valid or the store cannot be changed, none. Later items win
// over earlier ones for the same key and name. True for an empty list (nothing written).
KEL_HOST_API bool RegistrySetValues(const std::vector<RegistryValueItem>& values);
// Reads a value in the same form; false when the key or the value is missing.
KEL_HOST_API bool RegistryGetValue(const std::wstring& key,
                                   const std::wstring& name,
                                   DWORD* type,
                                   std::string* data);
// Empties the store (the file is replaced by an empty store; a corrupt one is kept aside).
KEL_HOST_API bool RegistryClear();
// The system's Internet proxy settings (win32/WinInet.h); the default is a direct
// connection without proxy.
struct InternetProxySetting {
  std::string autoConfigUrl;
  DWORD autoDiscoveryFlags = 0;
  DWORD connectionFlags = 1;  // PROXY_TYPE_DIRECT
  std::string bypassList;
  std::string proxyServer;  // "host:port"
};
KEL_HOST_API void SetInternetProxyOptions(const InternetProxySetting& setting);
KEL_HOST_API InternetProxySetting InternetProxyOptions();

// HKEY_CLASSES_ROOT: string values kept in memory (keys compare without regard to ASCII
// case; an empty name is the key's default value). A key exists while a value is set
// under it or under a key below it.
KEL_HOST_API void SetClassesRootValue(const std::wstring& key,
                                      const std::wstring& name,
                                      const std::wstring& text);
KEL_HOST_API void ClearClassesRoot();

// The calls that would start programs (ShellExecuteW, WinExec): recorded, never run.
struct LaunchCall {
  std::string function;                                 // "ShellExecuteW" or "WinExec"
  std::wstring operation, file, parameters, directory;  // ShellExecuteW (null: empty)
  std::string commandLine;                              // WinExec, as given
  int showCommand = 0;
  int result = 0;  // what the call answered
};
// The calls since the last TakeLaunchCalls (at most 256 are kept; older ones are
// dropped first).
KEL_HOST_API std::vector<LaunchCall> TakeLaunchCalls();
// Scripted answers: each call takes the next answer of its function's queue; with an
// empty queue it answers the default (ShellExecuteW 42, WinExec 33).
KEL_HOST_API void ScriptShellExecuteResults(const std::vector<int>& results);
KEL_HOST_API void ScriptWinExecResults(const std::vector<int>& results);
// Forgets the recorded calls, the scripts and the classes-root values.
KEL_HOST_API void ResetLaunchStandIns();

// Named kernel objects (win32/WinSync.h). The folder of the user's objects (with its
// final '/'; empty when it is refused), the names of the entries in it, and a sweep that
// removes those only dead processes held, those whose file was cut short, and half-made
// ones whose maker died. Tests check with them that nothing is left behind.
KEL_HOST_API std::string NamedObjectFolder();
KEL_HOST_API std::vector<std::string> NamedObjectFiles();
KEL_HOST_API void SweepNamedObjects();
// The threads (of all processes) waiting on the event behind `event` right now; -1 for
// a handle that is not an event.
KEL_HOST_API int NamedEventWaiters(HANDLE event);
// How many named objects this process keeps track of (those it has open, and at most
// those closed since its last create or open).
KEL_HOST_API size_t TrackedNamedObjectCount();
// The start time of a live process of the system (clock ticks since boot); 0 when no
// process has the id or it has ended (a zombie). With the id it tells one process from a
// later one that got the same id.
KEL_HOST_API uint64_t ProcessStartTime(int pid);

// The command-line rules of CreateProcessW and GetCommandLineW (win32/WinProcess.h).
KEL_HOST_API std::vector<std::wstring> SplitCommandLine(const std::wstring& line);
KEL_HOST_API std::wstring JoinCommandLine(const std::vector<std::wstring>& args);

// What OutputDebugStringW / OutputDebugStringA wrote since the last call (the latest 256
// texts are kept).
KEL_HOST_API std::vector<std::wstring> TakeDebugOutput();

// Called on each thread that CreateThread (win32/WinThread.h) started, after its start
// routine returned and before its handle is signalled: the host runtime closes the
// thread's message queue here. One hook per process, set when the runtime loads; null
// removes it.
KEL_HOST_API void SetThreadEndHook(void (*hook)());

// Test switches of the CryptoAPI hashes (win32/WinCrypt.h): a non-zero error makes every
// call of that step fail with it (FALSE and the last error) until it is set back to 0.
struct CryptSwitches {
  DWORD acquireContextError = 0;  // CryptAcquireContextW/A
  DWORD createHashError = 0;      // CryptCreateHash
  DWORD hashDataError = 0;        // CryptHashData
  DWORD getHashParamError = 0;    // CryptGetHashParam
};
KEL_HOST_API void SetCryptSwitches(const CryptSwitches& switches);

// The volumes GetVolumeInformationW answers (win32/WinSystemInfo.h): drive letter
// ('C' to 'Z', upper case) -> serial number. A drive left out does not answer. Empty by
// default; the host runtime sets its settings' "volumeSerials" while it runs.
KEL_HOST_API void SetVolumeSerials(const std::map<char, DWORD>& serials);
KEL_HOST_API std::map<char, DWORD> VolumeSerials();
// The name GetComputerNameA answers instead of the host name (gethostname); empty: the
// host name. The host runtime sets its settings' "computerName" while it runs.
KEL_HOST_API void SetComputerNameOverride(const std::string& name);
KEL_HOST_API std::string ComputerNameOverride();

}  // namespace kel::win32
