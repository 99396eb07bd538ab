// The host's "AVChat" publisher (UI side): the audio/video call module. Plug-ins reach
// it only through the commands below, run with kel::KelUIPublisherV2::ObjExecute on
// the publisher they look up by name (kel::KelFrameworkV2::GetUIPublisher).
//
// Threads: UI thread (queue 1) only. The host owns the publisher; the caller owns the
// command and the result it passes (both usually on its stack).
#pragma once

#include <cstdint>

#include "framework/KelFrameworkV2.h"

// Payload of CommandCheckAVHasOpen.
struct CommandCheckAVHasOpen__ {
  uint8_t flag = 1;  // 1: ask whether a call window is open
};

// Asks whether an audio/video call window is open. Run it with ObjExecute(command,
// result), `result` a CommandCheckAVHasOpenResult* (passed as it is, not through a base
// pointer): the host sets the result's status word, non-zero when a call window is
// open, and may set its text.
class KEL_IFACE CommandCheckAVHasOpen : public kel::KelCommandV2<CommandCheckAVHasOpen>,
                                        public CommandCheckAVHasOpen__ {
 public:
  static constexpr int kId = 2013;
  static constexpr const wchar_t* kName = L"CommandCheckAVHasOpen";
  CommandCheckAVHasOpen() : kel::KelCommandV2<CommandCheckAVHasOpen>(kId, kName) {}
  ~CommandCheckAVHasOpen() override;
};

class KEL_IFACE CommandCheckAVHasOpenResult
    : public kel::KelCommandResultV2<CommandCheckAVHasOpenResult> {
 public:
  ~CommandCheckAVHasOpenResult() override;
};
