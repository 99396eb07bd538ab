// The events of the file-transfer component (layer component 214) and their argument
// classes.
//
// A subscriber with a registry receives a message (message id = the listener's
// messageId, target module = its moduleId) posted on queue 2 with
// IKelMessageCenter::PostEvent; its payload is a heap clone of the arguments seen as
// KelEventArgs* (DocferryEventArgs::FromPayload gives the object back; the event id
// tells its class), which the host frees after the handler returned. A subscriber known
// only by name receives the arguments themselves, borrowed for the framework's
// ForwardV1Event call.
//
// Every argument object owns deep copies of its texts; a clone shares nothing with its
// original, so a clone may travel to another thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "basekit/KelString.h"
#include "framework/KelEvents.h"

enum DocferryEvent : uint32_t {
  kDocferryGroupOperateResult = 2000,
  kDocferryQueryResult = 2001,
  kDocferryProgress = 2002,
  kDocferryFailure = 2003,
  kDocferryEventInfo = 2004,
  kDocferryGroupFileInfo = 2005,
};

// The state of one transfer as events show it.
struct KelTransferInfo {
  int32_t serviceType = 1;
  int32_t state = 1;  // 1 transferring, 2 the library's third state, 3 finished
  int32_t contentKind = 3;
  kel::KelString transferId;
  kel::KelString fileName;  // the path's part behind its last "/" or "\" (else empty)
  kel::KelString localPath;
  kel::KelString target;
  int64_t fileSize = 0;
  int64_t progress = 0;
  int32_t errorCode = 0;
  kel::KelString errorText;
};

// One group or discussion-group file.
struct KelGroupFileInfo {
  // 1 "StartUpload", 2 "CompleteUpload", 3 "CancelUpdload", 4 "DeleteGroupFile",
  // 5 "RenameGroupFile", 0 none; 2 after an own upload, 6 after a download.
  int32_t action = 0;
  kel::KelString uri;
  kel::KelString fileName;
  kel::KelString text2;
  kel::KelString text3;
  kel::KelString fileId;
  kel::KelString uploader;
  kel::KelString fileType;
  kel::KelString text4;
  uint8_t reserved[22] = {};
  int64_t fileSize = 0;
  int32_t reserved2 = 0;
};

// One incoming offline-file notice. The four text references are owned by the record:
// copying it copies the texts, destroying it frees them (null when parsing stopped
// early).
struct KelOfflineFileEventInfo {
  KelOfflineFileEventInfo() = default;
  KelOfflineFileEventInfo(const KelOfflineFileEventInfo& other) { *this = other; }
  KelOfflineFileEventInfo& operator=(const KelOfflineFileEventInfo& other);
  ~KelOfflineFileEventInfo() { FreeTexts(); }
  void FreeTexts();
  // Sets the four references: three new empty texts and a copy of `extra`.
  void MakeTexts();

  int32_t kind = 0;  // 1 file announcement, 2 reject, 3 finish, 0 none
  kel::KelString peer;
  kel::KelString extra;
  kel::KelString text3;
  kel::KelString fileId;
  kel::KelString fileName;
  kel::KelString offlineInfoText;
  kel::KelString fileSizeText;
  kel::KelString desc;
  int64_t offlineInfoValue = 0;
  int32_t offlineInfoValid = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int64_t zero1 = 0;
  int64_t zero2 = 0;
  kel::KelString* texts[4] = {nullptr, nullptr, nullptr, nullptr};
};

inline void KelOfflineFileEventInfo::FreeTexts() {
  for (kel::KelString*& text : texts) {
    delete text;
    text = nullptr;
  }
}

inline void KelOfflineFileEventInfo::MakeTexts() {
  FreeTexts();
  texts[0] = new kel::KelString;
  texts[1] = new kel::KelString;
  texts[2] = new kel::KelString;
  texts[3] = new kel::KelString(extra);
}

inline KelOfflineFileEventInfo& KelOfflineFileEventInfo::operator=(
    const KelOfflineFileEventInfo& other) {
  if (this == &other)
    return *this;
  FreeTexts();
  kind = other.kind;
  peer = other.peer;
  extra = other.extra;
  text3 = other.text3;
  fileId = other.fileId;
  fileName = other.fileName;
  offlineInfoText = other.offlineInfoText;
  fileSizeText = other.fileSizeText;
  desc = other.desc;
  offlineInfoValue = other.offlineInfoValue;
  offlineInfoValid = other.offlineInfoValid;
  value1 = other.value1;
  value2 = other.value2;
  zero1 = other.zero1;
  zero2 = other.zero2;
  for (int i = 0; i < 4; ++i)
    texts[i] = other.texts[i] ? new kel::KelString(*other.texts[i]) : nullptr;
  return *this;
}

// The common base of the component's argument classes: Clone (a heap copy of every
// field) and the deleting destructor, in that slot order.
class DocferryEventArgs : public KelEventArgs {
 public:
  virtual DocferryEventArgs* Clone() const = 0;
  virtual ~DocferryEventArgs() = default;
  // The object a posted payload (KelEventArgs*) belongs to.
  static DocferryEventArgs* FromPayload(void* payload) {
    return static_cast<DocferryEventArgs*>(static_cast<KelEventArgs*>(payload));
  }
};

template <class Derived>
class DocferryEventArgsImpl : public DocferryEventArgs {
 public:
  DocferryEventArgs* Clone() const override {
    return new Derived(static_cast<const Derived&>(*this));
  }
};

// 2002: every progress report of a transfer.
class KelOfflineFileProgressArg : public DocferryEventArgsImpl<KelOfflineFileProgressArg> {
 public:
  KelOfflineFileProgressArg() { std::strcpy(flag, "1"); }
  KelTransferInfo info;
  char flag[16] = {};
};

// 2003: a transfer failed, or a completion notice could not be sent.
class KelOfflineFileExcpetionArg : public DocferryEventArgsImpl<KelOfflineFileExcpetionArg> {
 public:
  KelTransferInfo info;
};

// 2000: the result of a group file operation.
class KelGroupOperateResultArg : public DocferryEventArgsImpl<KelGroupOperateResultArg> {
 public:
  int32_t code = 0;
  kel::KelString text;
  int32_t value1 = 0;
  int32_t value2 = 0;
};

// 2004: an incoming offline-file notice.
class KelOfflineFileEventInfoArg : public DocferryEventArgsImpl<KelOfflineFileEventInfoArg> {
 public:
  KelOfflineFileEventInfo info;
};

// 2005: an incoming group file notice, or a finished group transfer.
class KelOffGroupFileInfoEventArg : public DocferryEventArgsImpl<KelOffGroupFileInfoEventArg> {
 public:
  KelGroupFileInfo info;
  kel::KelString text;
  char bytes2048[2048] = {};
  char bytes22[22] = {};
  int16_t word = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
};

// 2001 (KelQueryGroupFileInfoResultArg) carries the cloud-file library's query record
// and is declared in KelDocferryQueryResult.h.
