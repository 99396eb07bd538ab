// WaitForSingleObject and WaitForMultipleObjects (win32/WinSync.h) over the waitable
// handles: time-outs count on the host clock (GetTickCount), which may be the manual
// clock of a test, so a finite wait blocks in short real-time slices and looks at the
// clock between them.

#include <memory>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "win32/WinError.h"
#include "win32/WinSync.h"
#include "win32/WinTime.h"

namespace kel::win32 {
namespace {

// How long one real-time slice of a finite wait lasts. A wait on several objects blocks on
// the first and looks at the others between slices, which start at 1 ms and double up
// to the same 20 ms while nothing happens.
constexpr DWORD kSliceMs = 20;
constexpr DWORD kFirstMultipleSliceMs = 1;

DWORD Indexed(DWORD result, DWORD index) {
  if (result == WAIT_OBJECT_0)
    return WAIT_OBJECT_0 + index;
  if (result == WAIT_ABANDONED)
    return WAIT_ABANDONED_0 + index;
  return result;
}

DWORD WaitOn(const std::vector<std::shared_ptr<WaitableObject>>& objects, DWORD milliseconds) {
  if (objects.size() == 1 && milliseconds == INFINITE)
    return objects[0]->WaitReal(INFINITE);
  const DWORD start = GetTickCount();
  DWORD slice = objects.size() == 1 ? kSliceMs : kFirstMultipleSliceMs;
  for (;;) {
    for (DWORD i = 0; i < objects.size(); ++i) {
      const DWORD result = objects[i]->TryWait();
      if (result != WAIT_TIMEOUT)
        return Indexed(result, i);
    }
    DWORD realSlice = slice;
    if (milliseconds != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= milliseconds)
        return WAIT_TIMEOUT;
      if (milliseconds - elapsed < realSlice)
        realSlice = milliseconds - elapsed;
    }
    const DWORD result = objects[0]->WaitReal(realSlice);
    if (result != WAIT_TIMEOUT)
      return Indexed(result, 0);
    slice = slice * 2 < kSliceMs ? slice * 2 : kSliceMs;
  }
}

}  // namespace
}  // namespace kel::win32

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = kel::win32::LookupHandleAs<kel::win32::WaitableObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return kel::win32::WaitOn({object}, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (waitAll || count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<kel::win32::WaitableObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = kel::win32::LookupHandleAs<kel::win32::WaitableObject>(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return kel::win32::WaitOn(objects, milliseconds);
}
