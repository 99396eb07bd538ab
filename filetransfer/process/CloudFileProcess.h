// The per-kind file processes: what differs between offline (one-to-one), group and
// discussion-group transfers: the certificate the cloud-file library needs, the owner
// text it gets, the announcements sent when a transfer finishes, and the texts of
// failures.
//
// Transfer kinds (serviceType): 3 and 4 group files (upload, download), 6 and 7
// discussion-group files, any other value offline files (1 upload, others download).
// The sending kinds are 1, 3 and 6.
//
// Threads: OnProgress and OnError run on the host's worker queue 2 (through the
// adapter); GetCertificate and GetOwnerText run on the command's thread, and the group
// processes' GetCertificate blocks it until the host's SIP-C service answers.
// Ownership: processes hold no state; the adapter deletes each with its task or after
// its one-shot operation. The task is the adapter's, borrowed for the call.
#pragma once

#include <memory>

#include "basekit/KelString.h"
#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"

struct TransferTask;  // the adapter's record of one running transfer
namespace shelfns {
struct TTransferProgressChangedResult;
}  // namespace shelfns

class ICloudFileProcess {
 public:
  virtual ~ICloudFileProcess() = default;
  // Takes the report into the transfer's info, does the completion work on state 4,
  // then emits 2002. Answers 1.
  virtual int OnProgress(TransferTask* task, const shelfns::TTransferProgressChangedResult& report);
  // The owner text the library gets for the target (a group's owner text, an offline
  // peer's user id); empty when the host has none.
  virtual void GetOwnerText(kel::KelString& out, const kel::KelString& text) = 0;
  // The certificate for an operation on `target`; empty when none could be had.
  virtual void GetCertificate(kel::KelString& out, const kel::KelString& target) = 0;
  // Turns a failure code into the task's error text and stored code and emits 2003.
  // Answers 1.
  virtual int OnError(TransferTask* task, int code, const kel::KelString& message);

 protected:
  // The completion work on a report with state 4; `info` is what the event shows.
  virtual void OnCompleted(TransferTask* task,
                           KelTransferInfo& info,
                           const shelfns::TTransferProgressChangedResult& report) = 0;
  // Whether progress is written into the task itself (offline) or into a copy of its
  // info that the events carry (groups).
  virtual bool WritesIntoTask() const = 0;
};

// The share bodies of the group processes.
class IGroupBase {
 public:
  virtual ~IGroupBase() = default;
  virtual void BuildShareBody(kel::KelString& out, const KelGroupFileInfo& info) = 0;
  virtual void ParseShareBody(KelGroupFileInfo& out, const kel::KelString& body) = 0;
};

class CGroupProcessBase : public ICloudFileProcess, public IGroupBase {
 public:
  void GetOwnerText(kel::KelString& out, const kel::KelString& text) override;

 protected:
  void OnCompleted(TransferTask* task,
                   KelTransferInfo& info,
                   const shelfns::TTransferProgressChangedResult& report) override;
  bool WritesIntoTask() const override { return false; }
  // "PGShareFile" or "DGShareFile".
  virtual const char* ShareEvent() const = 0;
  // Groups set fileType "1" on their own transfers; discussion groups leave it empty.
  virtual bool SetsFileType() const = 0;
};

class CGroupFileProcess : public CGroupProcessBase {
 public:
  void GetCertificate(kel::KelString& out, const kel::KelString& target) override;
  void BuildShareBody(kel::KelString& out, const KelGroupFileInfo& info) override;
  void ParseShareBody(KelGroupFileInfo& out, const kel::KelString& body) override;

 protected:
  const char* ShareEvent() const override { return "PGShareFile"; }
  bool SetsFileType() const override { return true; }
};

class CDiscussGroupFileProcess : public CGroupProcessBase {
 public:
  void GetCertificate(kel::KelString& out, const kel::KelString& target) override;
  void BuildShareBody(kel::KelString& out, const KelGroupFileInfo& info) override;
  void ParseShareBody(KelGroupFileInfo& out, const kel::KelString& body) override;

 protected:
  const char* ShareEvent() const override { return "DGShareFile"; }
  bool SetsFileType() const override { return false; }
};

class COfflineFileProcess : public ICloudFileProcess {
 public:
  void GetOwnerText(kel::KelString& out, const kel::KelString& text) override;
  void GetCertificate(kel::KelString& out, const kel::KelString& target) override;

 protected:
  void OnCompleted(TransferTask* task,
                   KelTransferInfo& info,
                   const shelfns::TTransferProgressChangedResult& report) override;
  bool WritesIntoTask() const override { return true; }

 private:
  std::weak_ptr<COfflineFileProcess> self_;  // empty; kept as the record has it
};

// A new process for the transfer kind (never null); the caller owns it.
std::unique_ptr<ICloudFileProcess> CreateFileProcess(int serviceType);
// True for the sending kinds 1, 3 and 6.
bool IsSendingKind(int serviceType);

// An incoming notice (command 104): kind 0 emits 2004 with the parsed offline notice,
// kinds 1 and 2 emit 2005 with the parsed share notice (its uri defaulting to the
// record's peer); other kinds do nothing.
void ReceiveInfo(const KelOfflineFileReceiveParam& record);
