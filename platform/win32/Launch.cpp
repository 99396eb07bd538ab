// The calls that start programs (ShellExecuteW, WinExec), recorded and answered by
// script, never run; and the in-memory keys of HKEY_CLASSES_ROOT.

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinReg.h"
#include "win32/WinShell.h"

namespace kel::win32 {
namespace {

// Beyond this many untaken calls, Record drops the oldest.
constexpr size_t kMaxLaunchCalls = 256;
constexpr int kDefaultShellExecuteResult = 42;
constexpr int kDefaultWinExecResult = 33;

// This mutex and g_classesMutex are never held together, so they need no locking order.
std::mutex g_launchMutex;
std::deque<LaunchCall> g_calls;    // guarded by g_launchMutex
std::deque<int> g_shellResults;    // guarded by g_launchMutex
std::deque<int> g_winExecResults;  // guarded by g_launchMutex

// Keys and values of HKEY_CLASSES_ROOT: folded key name -> folded value name -> text.
std::mutex g_classesMutex;
std::map<std::wstring, std::map<std::wstring, std::wstring>> g_classes;  // g_classesMutex
// A handle maps to a key name, not to an entry of g_classes, so it survives ClearClassesRoot and
// finds the key again if it is set anew.
std::map<uintptr_t, std::wstring> g_classesHandles;                      // g_classesMutex
uintptr_t g_nextClassesHandle = 0x70000002;  // 2 mod 4: never an HKEY_CURRENT_USER handle

std::wstring Fold(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    // Only ASCII letters are folded; names that differ in the case of other letters stay distinct.
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// The folded key name without separators at either end; "" for the root.
std::wstring KeyName(const std::wstring& key) {
  size_t first = key.find_first_not_of(L'\\');
  if (first == std::wstring::npos)
    return std::wstring();
  size_t last = key.find_last_not_of(L'\\');
  return Fold(key.substr(first, last - first + 1));
}

// Needs g_classesMutex held. A key also exists when only a key below it was set: after a\b is set,
// a exists too. Comparing with the separator appended keeps ab\c from counting as a child of a.
bool KeyExistsLocked(const std::wstring& name) {
  if (name.empty())
    return true;
  for (const auto& entry : g_classes) {
    if (entry.first == name || entry.first.compare(0, name.size() + 1, name + L"\\") == 0)
      return true;
  }
  return false;
}

// The key name of a classes-root key; false for any other key.
bool ClassesKeyName(HKEY key, std::wstring* name) {
  if (key == HKEY_CLASSES_ROOT) {
    name->clear();
    return true;
  }
  // The lock is taken here and std::mutex is not recursive, so callers must resolve the key before
  // locking g_classesMutex themselves.
  std::lock_guard<std::mutex> lock(g_classesMutex);
  auto it = g_classesHandles.find(reinterpret_cast<uintptr_t>(key));
  if (it == g_classesHandles.end())
    return false;
  *name = it->second;
  return true;
}

// Needs g_launchMutex held. Each scripted result serves one call: a script of 5, 31 with fallback
// 42 yields 5, 31, then 42 from there on.
int NextResult(std::deque<int>& script, int fallback) {
  if (script.empty())
    return fallback;
  int result = script.front();
  script.pop_front();
  return result;
}

void Record(LaunchCall call) {
  g_calls.push_back(std::move(call));
  while (g_calls.size() > kMaxLaunchCalls)
    g_calls.pop_front();
}

std::wstring OrEmpty(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

}  // namespace

void SetClassesRootValue(const std::wstring& key,
                         const std::wstring& name,
                         const std::wstring& text) {
  std::lock_guard<std::mutex> lock(g_classesMutex);
  // Makes the key if it is new and overwrites an existing value. An empty value name is the one a
  // query with a null name reads.
  g_classes[KeyName(key)][Fold(name)] = text;
}

void ClearClassesRoot() {
  std::lock_guard<std::mutex> lock(g_classesMutex);
  g_classes.clear();
}

std::vector<LaunchCall> TakeLaunchCalls() {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  std::vector<LaunchCall> out(g_calls.begin(), g_calls.end());
  g_calls.clear();
  return out;
}

void ScriptShellExecuteResults(const std::vector<int>& results) {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  // Replaces whatever was left of an earlier script rather than adding to it.
  g_shellResults.assign(results.begin(), results.end());
}

void ScriptWinExecResults(const std::vector<int>& results) {
  std::lock_guard<std::mutex> lock(g_launchMutex);
  g_winExecResults.assign(results.begin(), results.end());
}

void ResetLaunchStandIns() {
  {
    std::lock_guard<std::mutex> lock(g_launchMutex);
    g_calls.clear();
    g_shellResults.clear();
    g_winExecResults.clear();
  }
  ClearClassesRoot();
}

// The return value says only whether the key belongs to the classes root; the outcome is in rc. On
// false, neither rc nor result is touched.
bool ClassesRootOpen(HKEY key, const wchar_t* subKey, DWORD access, HKEY* result, LONG* rc) {
  std::wstring base;
  if (!ClassesKeyName(key, &base))
    return false;
  std::wstring sub = KeyName(OrEmpty(subKey));
  // An empty side adds no separator: foo and bar give foo\bar, while the root and bar give bar.
  std::wstring name = base.empty() ? sub : (sub.empty() ? base : base + L"\\" + sub);
  std::lock_guard<std::mutex> lock(g_classesMutex);
  if (!KeyExistsLocked(name)) {
    *rc = ERROR_FILE_NOT_FOUND;
    return true;
  }
  // Every successful open gets a new value, even for the same key, so each needs its own close.
  uintptr_t value = g_nextClassesHandle;
  g_nextClassesHandle += 4;
  g_classesHandles.emplace(value, name);
  *result = reinterpret_cast<HKEY>(value);
  *rc = ERROR_SUCCESS;
  return true;
}

bool ClassesRootQuery(HKEY key,
                      const wchar_t* name,
                      DWORD* type,
                      BYTE* data,
                      DWORD* dataSize,
                      LONG* rc) {
  std::wstring keyName;
  if (!ClassesKeyName(key, &keyName))
    return false;
  if (data && !dataSize) {
    *rc = ERROR_INVALID_PARAMETER;
    return true;
  }
  std::wstring text;
  {
    std::lock_guard<std::mutex> lock(g_classesMutex);
    auto keyIt = g_classes.find(keyName);
    // A key known only through its subkeys has no entry here, nor has a root without values: they
    // exist but lack the value. Any other name was cleared after its handle was opened.
    if (keyIt == g_classes.end()) {
      *rc = KeyExistsLocked(keyName) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
      return true;
    }
    auto valueIt = keyIt->second.find(Fold(OrEmpty(name)));
    if (valueIt == keyIt->second.end()) {
      *rc = ERROR_FILE_NOT_FOUND;
      return true;
    }
    text = valueIt->second;
  }
  if (type)
    *type = REG_SZ;
  // The size is in bytes and includes the terminator: with a 4-byte wchar_t, abc needs 16.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (!data) {
    if (dataSize)
      *dataSize = needed;
    *rc = ERROR_SUCCESS;
    return true;
  }
  // Nothing is copied when the buffer is too small; the caller gets the size for a second try, and
  // the type is already set.
  if (*dataSize < needed) {
    *dataSize = needed;
    *rc = ERROR_MORE_DATA;
    return true;
  }
  std::memcpy(data, text.c_str(), needed);
  *dataSize = needed;
  *rc = ERROR_SUCCESS;
  return true;
}

bool ClassesRootSet(HKEY key, LONG* rc) {
  std::wstring name;
  // Values change only through SetClassesRootValue; a set through any classes-root key is refused.
  if (!ClassesKeyName(key, &name))
    return false;
  *rc = ERROR_ACCESS_DENIED;
  return true;
}

bool ClassesRootClose(HKEY key, LONG* rc) {
  // The predefined root is never in the handle table, so closing it succeeds and changes nothing.
  if (key == HKEY_CLASSES_ROOT) {
    *rc = ERROR_SUCCESS;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_classesMutex);
  // A handle closed before is no longer known here, so a second close returns false and leaves rc
  // alone.
  if (!g_classesHandles.erase(reinterpret_cast<uintptr_t>(key)))
    return false;
  *rc = ERROR_SUCCESS;
  return true;
}

}  // namespace kel::win32

HINSTANCE ShellExecuteW(HWND hwnd,
                        const wchar_t* operation,
                        const wchar_t* file,
                        const wchar_t* parameters,
                        const wchar_t* directory,
                        int showCommand) {
  using namespace kel::win32;
  // Held from picking the result to recording the call, so that with several threads the recorded
  // order matches the order in which scripted results were used.
  std::lock_guard<std::mutex> lock(g_launchMutex);
  LaunchCall call;
  call.function = "ShellExecuteW";
  call.operation = OrEmpty(operation);
  call.file = OrEmpty(file);
  call.parameters = OrEmpty(parameters);
  call.directory = OrEmpty(directory);
  call.showCommand = showCommand;
  call.result = NextResult(g_shellResults, kDefaultShellExecuteResult);
  // Read before the call is moved into the queue.
  const int result = call.result;
  Record(std::move(call));
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}

UINT WinExec(const char* commandLine, UINT showCommand) {
  using namespace kel::win32;
  std::lock_guard<std::mutex> lock(g_launchMutex);
  LaunchCall call;
  call.function = "WinExec";
  call.commandLine = commandLine ? commandLine : "";
  call.showCommand = static_cast<int>(showCommand);
  call.result = NextResult(g_winExecResults, kDefaultWinExecResult);
  const int result = call.result;
  Record(std::move(call));
  return static_cast<UINT>(result);
}
