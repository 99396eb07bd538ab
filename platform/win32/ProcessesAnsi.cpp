// CreateProcessA (win32/WinProcess.h): the narrow texts as UTF-8, started as CreateProcessW
// starts a program.
#include <cstring>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinProcess.h"

namespace {

// The UTF-16 form of a UTF-8 text; false for ill-formed bytes.
bool Widen(const char* text, std::wstring* out) {
  // Null counts as success and leaves the output empty, so the caller has to tell null from "" by
  // its own pointer.
  if (!text)
    return true;
  if (!kel::win32::IsWellFormedUtf8(text, std::strlen(text)))
    return false;
  *out = kel::win32::Utf8ToUtf16(text);
  return true;
}

}  // namespace

// Converts all three texts before anything is started, so one ill-formed text fails the call
// without side effects. The startup information is not passed on, as CreateProcessW does not use
// it.
BOOL CreateProcessA(const char* applicationName,
                    char* commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles,
                    DWORD creationFlags,
                    void* environment,
                    const char* currentDirectory,
                    LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation) {
  std::wstring application, line, folder;
  if (!Widen(applicationName, &application) || !Widen(commandLine, &line) ||
      !Widen(currentDirectory, &folder)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return FALSE;
  }
  // Null pointers stay null, so an absent application name or folder keeps its meaning. The
  // command line passed on is a local copy, and the caller's buffer is not written to.
  return CreateProcessW(applicationName ? application.c_str() : nullptr,
                        commandLine ? line.data() : nullptr, processAttributes, threadAttributes,
                        inheritHandles, creationFlags, environment,
                        currentDirectory ? folder.c_str() : nullptr, nullptr, processInformation);
}
