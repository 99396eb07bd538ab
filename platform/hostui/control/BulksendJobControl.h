// Send jobs as the host's mass-message view makes them (BulksendSendJob with its
// IKelMsgBody, hostapi/views/BulksendView.h), for tests and the host program. Not part
// of the host interface: system code never includes this header.
//
// Ownership: NewBulksendSendJob makes a job and, when asked, its body object; the
// caller owns both and frees them together with DeleteBulksendSendJob (or holds them in
// a BulksendSendJobPtr) once the plug-in no longer holds the job.
// Threads: any thread; a job and its body are used by one thread at a time (the view's
// rule: the plug-in's worker once handed over).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kel_export.h"
#include "views/BulksendView.h"

namespace kelhost {

// A body part. In `text` the marks "{address}", "{secondAddress}" and "{fileAddress}"
// stand for the addresses set on the part (empty until set), as the view rebuilds a
// part's markup once its uploads are done. Texts are UTF-8.
struct BulksendPartSpec {
  int kind = 0;
  std::string key;
  std::string text;
  std::string fileName;
  std::string name;
  std::string secondKey;
};

struct BulksendAttachmentSpec {
  std::string key;
  std::string name;
  int kind = 0;
  int status = 0;
};

// A job. Fixed fields are cut to their size - 1 bytes. The body object is made when
// `withBody` is true.
struct BulksendJobSpec {
  std::string peer;
  std::string uuid;
  std::string contentType = "text/plain";
  int sendAsSms = 0;
  int64_t sendTime = 0;
  std::string bodyText;
  bool withBody = false;
  std::string format;
  std::vector<BulksendPartSpec> parts;
  std::vector<BulksendAttachmentSpec> attachments;
  std::vector<std::string> receivers;
  int state = kSendJobWaiting;
};

KEL_HOST_API BulksendSendJob* NewBulksendSendJob(const BulksendJobSpec& spec);
// Frees a job made by NewBulksendSendJob with its body object; null: nothing.
KEL_HOST_API void DeleteBulksendSendJob(BulksendSendJob* job);

struct BulksendSendJobDeleter {
  void operator()(BulksendSendJob* job) const { DeleteBulksendSendJob(job); }
};
using BulksendSendJobPtr = std::unique_ptr<BulksendSendJob, BulksendSendJobDeleter>;
inline BulksendSendJobPtr MakeBulksendSendJob(const BulksendJobSpec& spec) {
  return BulksendSendJobPtr(NewBulksendSendJob(spec));
}

// What a part holds now (texts UTF-8; `text` with the marks filled in).
struct BulksendPartRecord {
  int kind = 0;
  std::string key;
  std::string text;
  std::string fileName;
  std::string name;
  std::string secondKey;
  std::string address;
  std::string secondAddress;
  std::string fileAddress;
};
// The parts of a body in order (empty for null).
KEL_HOST_API std::vector<BulksendPartRecord> ReadBulksendBody(IKelMsgBody* body);

}  // namespace kelhost
