// The host's command 208: the state of a chat attachment changed. The host executes it
// on the publisher of the conversation's plug-in (KelPublisherV2::OnCommandObjExecute)
// under any name; four texts and two numbers follow the command header.
//
// Ownership: the command is the host's and lives only during the call; a receiver that
// keeps anything copies it. Threads: the host's thread that executes commands.
#pragma once

#include <cstdint>

#include "basekit/KelString.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

constexpr int kAttachmentStatusCommandId = 208;

class KEL_IFACE CmdAttachmentStatusUpdateInfo : public kel::KelCommandObjectV2 {
 public:
  explicit CmdAttachmentStatusUpdateInfo(const kel::KelString& name)
      : kel::KelCommandObjectV2(kAttachmentStatusCommandId, name) {}
  ~CmdAttachmentStatusUpdateInfo() override;

  // The four texts; the fourth names the conversation (the peer's id).
  kel::KelString first;
  kel::KelString second;
  kel::KelString third;
  kel::KelString fourth;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};
