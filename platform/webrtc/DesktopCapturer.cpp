// Out-of-line destructors: the capturer interfaces' type information lives here only.

#include "webrtc/DesktopCapturer.h"

namespace webrtc {

DesktopCapturer::Callback::~Callback() = default;
DesktopCapturer::~DesktopCapturer() = default;
ScreenCapturer::~ScreenCapturer() = default;

}  // namespace webrtc
