// The capture library's exports: a new capturer; the diagnostic routine lives in
// DesktopDuplicationTest.cpp.

#include "utility/grabkit/Grabkit.h"

#include <new>

webrtc::ScreenCapturerWinDX* Utility_GetDesktopCapturer() {
  return new (std::nothrow) webrtc::ScreenCapturerWinDX();
}
