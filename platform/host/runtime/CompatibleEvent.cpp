// The key functions of the first-generation event and state records and of the host's
// attachment-status command.
#include "framework/KelAttachmentStatus.h"
#include "framework/KelCompatibleEvent.h"

IKelCompatibleEvent::~IKelCompatibleEvent() = default;
IKelCompatibleState::~IKelCompatibleState() = default;
CmdAttachmentStatusUpdateInfo::~CmdAttachmentStatusUpdateInfo() = default;
