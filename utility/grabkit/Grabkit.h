// The capture library's exports, looked up by name by the host after it loads the
// library ("libGrabkit.so").
#pragma once

#include "kel_export.h"
#include "utility/grabkit/ScreenCapturerWinDX.h"

// A new screen capturer with no screen selected (-1). The caller owns it and deletes it
// through its virtual destructor; the capturer's thread rules are in its header.
KEL_PLUGIN_EXPORT webrtc::ScreenCapturerWinDX* Utility_GetDesktopCapturer();
typedef webrtc::ScreenCapturerWinDX* (*PFN_Utility_GetDesktopCapturer)();

// Exercises desktop duplication on the calling thread, printing what happens to standard
// output, and returns when it gives up: after a failed start-up or frame, or when its
// bounds are reached. The bounds and the saving of frames (off unless asked) are read
// from the registry key "SOFTWARE\Vorant\Quillon\Grabkit" below HKEY_CURRENT_USER:
//   "SaveImages"  1: save every tenth frame as a PNG file in "D:\tmp\image\" (under the
//                 host's data root; the folder is made private to the user), at most 20
//                 files;
//   "MaxFrames"   acquisitions in all, restarts included (default 600);
//   "MaxSeconds"  time in all on the host's clock (default 60).
// Values are DWORDs or decimal strings.
KEL_PLUGIN_EXPORT void Utility_TestDX();
typedef void (*PFN_Utility_TestDX)();
