// The Skyshelf stand-in: records every call (copied), calls back on its own message loop
// when a control asks, and in local-copy mode moves real files in chunks.
#include "skyshelf/Skyshelf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/host/runtime/MessageLoop.h"
#include "platform/skyshelf/SkyshelfControl.h"
#include "platform/win32/control/Win32Control.h"

namespace {

using kelskyshelf::RecordedCall;

std::wstring Copy(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

struct CopyJob {
  std::wstring id;
  bool upload = true;
  std::filesystem::path from;
  std::filesystem::path to;     // where the bytes go: a sibling ".part" file
  std::filesystem::path final;  // renamed to at the end
  std::wstring fileId;
  std::shared_ptr<std::ifstream> in;
  int out = -1;          // the ".part" file this job created, while open
  bool created = false;  // `to` is this job's own file (removed when the copy ends badly)
  int64_t done = 0;

  ~CopyJob() {
    if (out >= 0)
      close(out);
  }

  // Creates the ".part" file afresh. Whatever has its name goes first (a file left by a
  // copy that died, or a link planted to make the copy write elsewhere); the new file is
  // made only where no entry of that name exists and never through a link, so the bytes
  // land in a file of this job's own. False when it cannot be made.
  bool OpenPart() {
    if (unlink(to.c_str()) != 0 && errno != ENOENT)
      return false;
    out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    created = out >= 0;
    return created;
  }
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t wrote = write(out, data, size);
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote <= 0)
        return false;
      data += wrote;
      size -= static_cast<size_t>(wrote);
    }
    return true;
  }
  // Closes the file; false when its last bytes could not be written.
  bool ClosePart() {
    if (out < 0)
      return true;
    const bool closed = close(out) == 0;
    out = -1;
    return closed;
  }
  // Closes and removes the file this job made (nothing it did not make).
  void DropPart() {
    ClosePart();
    if (created) {
      std::error_code ec;
      std::filesystem::remove(to, ec);
      created = false;
    }
  }
};

class Shelf {
 public:
  static Shelf& Get() {
    static Shelf* shelf = new Shelf();  // lives for the process; its thread ends at exit
    return *shelf;
  }

  void Record(RecordedCall call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }

  std::vector<RecordedCall> TakeCalls() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordedCall> out;
    out.swap(calls_);
    return out;
  }

  // Waits for a running callback: the earlier set's code may be about to go away.
  void SetCallbacks(const shelfns::TCallBackSet& set) {
    std::lock_guard<std::recursive_mutex> calling(callLock_);
    std::lock_guard<std::mutex> guard(lock_);
    callbacks_ = set;
  }

  // Runs `fn` with the registered set, which stays registered until `fn` returns.
  template <class Fn>
  void WithCallbacks(Fn fn) {
    std::lock_guard<std::recursive_mutex> calling(callLock_);
    fn(Callbacks());
  }

  shelfns::TCallBackSet Callbacks() {
    std::lock_guard<std::mutex> guard(lock_);
    return callbacks_;
  }

  // Runs `fn` on the library's thread.
  void Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> guard(loopLock_);
    if (!loop_) {
      loop_.reset(new kelhost::MessageLoop("skyshelf"));
      loop_->Start();
    }
    loop_->Post(kelhost::Task{std::move(fn), nullptr});
  }

  void WaitIdle() {
    kelhost::MessageLoop* loop = nullptr;
    {
      std::lock_guard<std::mutex> guard(loopLock_);
      loop = loop_.get();
    }
    if (loop)
      loop->WaitIdle();
  }

  void Reset() {
    {
      std::lock_guard<std::mutex> guard(loopLock_);
      if (loop_) {
        loop_->Stop();
        loop_.reset();
      }
    }
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
    callbacks_ = shelfns::TCallBackSet();
    offline_.clear();
    store_.clear();
    jobs_.clear();
    nextFile_ = 1;
  }

  void SetOffline(const std::wstring& fileId, bool found, const shelfns::TOfflineFileInfo& info) {
    std::lock_guard<std::mutex> guard(lock_);
    if (found)
      offline_[fileId] = info;
    else
      offline_.erase(fileId);
  }

  bool FindOffline(const std::wstring& fileId, shelfns::TOfflineFileInfo* info) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = offline_.find(fileId);
    if (it == offline_.end())
      return false;
    *info = it->second;
    return true;
  }

  void SetLocalCopy(const std::string& folder, size_t chunk) {
    std::lock_guard<std::mutex> guard(lock_);
    store_ = folder;
    chunk_ = chunk == 0 ? 65536 : chunk;
  }

  // The callbacks, called on the library's thread with copies made by the caller.
  void CallProgress(const std::wstring& id, const shelfns::TTransferProgressChangedResult& r) {
    WithCallbacks([&](const shelfns::TCallBackSet& set) {
      if (set.progress)
        set.progress(id.c_str(), &r);
    });
  }
  void CallFailure(const std::wstring& id, int32_t code, const std::wstring& message) {
    shelfns::TTransferFailedResult r;
    r.code = code;
    r.message = message.c_str();
    WithCallbacks([&](const shelfns::TCallBackSet& set) {
      if (set.failure)
        set.failure(id.c_str(), &r);
    });
  }

  // Local copy: starts a job when the mode is on; false when it is off.
  bool StartUpload(const std::wstring& id, const std::wstring& localPath);
  bool StartDownload(const std::wstring& id, const std::wstring& fileId, const std::wstring& save);
  // Ends a copy; its partial file is removed on the library's thread, after any chunk
  // that runs now.
  void Cancel(const std::wstring& id) {
    std::shared_ptr<CopyJob> job;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = jobs_.find(id);
      if (it == jobs_.end())
        return;
      job = it->second.second;
      jobs_.erase(it);
    }
    Post([job] { job->DropPart(); });
  }

 private:
  Shelf() = default;
  void Step(std::wstring id, uint64_t generation);
  void Fail(const std::wstring& id, CopyJob& job);

  std::recursive_mutex callLock_;  // held while a callback runs, and to change the set
  std::mutex lock_;
  std::vector<RecordedCall> calls_;
  shelfns::TCallBackSet callbacks_;
  std::map<std::wstring, shelfns::TOfflineFileInfo> offline_;
  std::string store_;
  size_t chunk_ = 65536;
  int nextFile_ = 1;
  uint64_t generation_ = 0;
  std::map<std::wstring, std::pair<uint64_t, std::shared_ptr<CopyJob>>> jobs_;

  std::mutex loopLock_;
  std::unique_ptr<kelhost::MessageLoop> loop_;
};

// A file id names one file inside the store: no separator, no dot names, no NUL.
bool IsStoreName(const std::wstring& fileId) {
  if (fileId.empty() || fileId == L"." || fileId == L"..")
    return false;
  for (wchar_t c : fileId) {
    if (c == L'/' || c == L'\\' || c == 0)
      return false;
  }
  return true;
}

std::filesystem::path NativePath(const std::wstring& path) {
  return std::filesystem::path(kel::win32::Utf16ToUtf8(path));
}

bool Shelf::StartUpload(const std::wstring& id, const std::wstring& localPath) {
  auto job = std::make_shared<CopyJob>();
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (store_.empty())
      return false;
    job->fileId = L"sf" + std::to_wstring(nextFile_++);
    job->final = std::filesystem::path(store_) / kel::win32::Utf16ToUtf8(job->fileId);
    generation = ++generation_;
    jobs_[id] = {generation, job};
  }
  job->id = id;
  job->upload = true;
  job->from = NativePath(localPath);
  job->to = job->final;
  job->to += ".part";
  Post([this, id, generation] { Step(id, generation); });
  return true;
}

bool Shelf::StartDownload(const std::wstring& id,
                          const std::wstring& fileId,
                          const std::wstring& save) {
  auto job = std::make_shared<CopyJob>();
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (store_.empty())
      return false;
    generation = ++generation_;
    jobs_[id] = {generation, job};
    job->from = IsStoreName(fileId)
                    ? std::filesystem::path(store_) / kel::win32::Utf16ToUtf8(fileId)
                    : std::filesystem::path();
  }
  job->id = id;
  job->upload = false;
  job->fileId = fileId;
  job->final = NativePath(save);
  job->to = job->final;
  job->to += ".part";
  Post([this, id, generation] { Step(id, generation); });
  return true;
}

void Shelf::Fail(const std::wstring& id, CopyJob& job) {
  job.DropPart();
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.erase(id);
  }
  CallFailure(id, 5, L"file access failed");
}

// One chunk of a copy, on the library's thread; the next chunk is queued behind other work.
void Shelf::Step(std::wstring id, uint64_t generation) {
  std::shared_ptr<CopyJob> job;
  size_t chunk = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second.first != generation)
      return;  // cancelled
    job = it->second.second;
    chunk = chunk_;
  }
  if (!job->in) {
    std::error_code ec;
    if (job->from.empty() || !std::filesystem::is_regular_file(job->from, ec))
      return Fail(id, *job);
    job->in = std::make_shared<std::ifstream>(job->from, std::ios::binary);
    if (!*job->in || !job->OpenPart())
      return Fail(id, *job);
  }
  std::vector<char> buffer(chunk);
  job->in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  const std::streamsize got = job->in->gcount();
  if (got > 0) {
    if (!job->Write(buffer.data(), static_cast<size_t>(got)))
      return Fail(id, *job);
    job->done += got;
  }
  shelfns::TTransferProgressChangedResult r;
  r.progress = job->done;
  if (got > 0 && !job->in->eof()) {
    r.state = 2;
    CallProgress(id, r);
    Post([this, id, generation] { Step(id, generation); });
    return;
  }
  if (job->in->bad())
    return Fail(id, *job);
  if (!job->ClosePart())
    return Fail(id, *job);
  std::error_code ec;
  std::filesystem::rename(job->to, job->final, ec);
  if (ec)
    return Fail(id, *job);
  job->created = false;  // the file is the saved one now
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.erase(id);  // a cancel from here on finds nothing to end
  }
  if (got > 0) {
    r.state = 2;
    CallProgress(id, r);
  }
  r.state = 4;
  if (job->upload)
    r.fileId = job->fileId;
  CallProgress(id, r);
}

}  // namespace

namespace shelfns {

void RegisterServerConfig(const TServerConfig& config) {
  RecordedCall call;
  call.operation = "RegisterServerConfig";
  call.server = config;
  Shelf::Get().Record(std::move(call));
}

void RegisterLocalConfig(const TLocalConfig& config) {
  RecordedCall call;
  call.operation = "RegisterLocalConfig";
  call.local = config;
  Shelf::Get().Record(std::move(call));
}

void RegisterOfflineFileCallBackSet(const TCallBackSet& callbacks) {
  RecordedCall call;
  call.operation = "RegisterOfflineFileCallBackSet";
  Shelf::Get().Record(std::move(call));
  Shelf::Get().SetCallbacks(callbacks);
}

void AsyncDoUpload(const TUploadArgs& args) {
  RecordedCall call;
  call.operation = "AsyncDoUpload";
  call.id = Copy(args.transferId);
  call.path = Copy(args.localPath);
  for (int32_t i = 0; args.owners && i < args.ownerCount; ++i)
    call.owners.push_back(Copy(args.owners[i]));
  call.serviceCode = args.serviceCode;
  call.certificate = Copy(args.certificate);
  call.option = args.reserved;
  const std::wstring id = call.id;
  const std::wstring path = call.path;
  Shelf::Get().Record(std::move(call));
  Shelf::Get().StartUpload(id, path);
}

void AsyncDoDownload(const TDownloadArgs& args) {
  RecordedCall call;
  call.operation = "AsyncDoDownload";
  call.id = Copy(args.transferId);
  call.path = Copy(args.savePath);
  call.owners.push_back(Copy(args.owner));
  call.fileId = Copy(args.fileId);
  call.fileName = Copy(args.fileName);
  call.serviceCode = args.serviceCode;
  call.option = args.downloadOption;
  call.certificate = Copy(args.certificate);
  const std::wstring id = call.id;
  const std::wstring fileId = call.fileId;
  const std::wstring path = call.path;
  Shelf::Get().Record(std::move(call));
  Shelf::Get().StartDownload(id, fileId, path);
}

void CancelSession(const wchar_t* id) {
  RecordedCall call;
  call.operation = "CancelSession";
  call.id = Copy(id);
  Shelf::Get().Cancel(call.id);
  Shelf::Get().Record(std::move(call));
}

void AsyncRemoveFile(const wchar_t* fileId,
                     const wchar_t* certificate,
                     EServiceCode serviceCode,
                     const wchar_t* owner,
                     const wchar_t* operationId) {
  RecordedCall call;
  call.operation = "AsyncRemoveFile";
  call.id = Copy(operationId);
  call.fileId = Copy(fileId);
  call.certificate = Copy(certificate);
  call.serviceCode = serviceCode;
  call.owners.push_back(Copy(owner));
  Shelf::Get().Record(std::move(call));
}

void AsyncModifyFileName(const wchar_t* fileId,
                         const wchar_t* certificate,
                         EServiceCode serviceCode,
                         const wchar_t* owner,
                         const wchar_t* operationId,
                         const wchar_t* newName) {
  RecordedCall call;
  call.operation = "AsyncModifyFileName";
  call.id = Copy(operationId);
  call.fileId = Copy(fileId);
  call.certificate = Copy(certificate);
  call.serviceCode = serviceCode;
  call.owners.push_back(Copy(owner));
  call.fileName = Copy(newName);
  Shelf::Get().Record(std::move(call));
}

void AsyncQueryCloudCentreInfo(const wchar_t* requestId,
                               const wchar_t* certificate,
                               EServiceCode serviceCode,
                               const wchar_t* reserved) {
  RecordedCall call;
  call.operation = "AsyncQueryCloudCentreInfo";
  call.id = Copy(requestId);
  call.certificate = Copy(certificate);
  call.serviceCode = serviceCode;
  call.path = Copy(reserved);
  Shelf::Get().Record(std::move(call));
}

int QueryOfflineFileInfo(const wchar_t* userId,
                         const wchar_t* fileId,
                         const wchar_t* fileName,
                         TOfflineFileInfo& info) {
  RecordedCall call;
  call.operation = "QueryOfflineFileInfo";
  call.owners.push_back(Copy(userId));
  call.fileId = Copy(fileId);
  call.fileName = Copy(fileName);
  Shelf::Get().Record(std::move(call));
  return Shelf::Get().FindOffline(Copy(fileId), &info) ? 1 : 0;
}

}  // namespace shelfns

namespace kelskyshelf {

std::vector<RecordedCall> TakeCalls() {
  return Shelf::Get().TakeCalls();
}

shelfns::TCallBackSet RegisteredCallbacks() {
  return Shelf::Get().Callbacks();
}

void FireProgress(const std::wstring& id,
                  int32_t state,
                  int64_t progress,
                  const std::wstring& fileId) {
  shelfns::TTransferProgressChangedResult r;
  r.state = state;
  r.progress = progress;
  r.fileId = fileId;
  Shelf::Get().Post([id, r] { Shelf::Get().CallProgress(id, r); });
}

void FireFailure(const std::wstring& id, int32_t code, const std::wstring& message) {
  Shelf::Get().Post([id, code, message] { Shelf::Get().CallFailure(id, code, message); });
}

void FireOperateResult(const std::wstring& id, const shelfns::TOperateResult& result) {
  Shelf::Get().Post([id, result] {
    Shelf::Get().WithCallbacks([&](const shelfns::TCallBackSet& set) {
      if (set.operate)
        set.operate(id.c_str(), &result);
    });
  });
}

void FireQueryResult(const std::wstring& id, const shelfns::TUserConfig& result) {
  Shelf::Get().Post([id, result] {
    Shelf::Get().WithCallbacks([&](const shelfns::TCallBackSet& set) {
      if (set.query)
        set.query(id.c_str(), &result);
    });
  });
}

void SetOfflineFileInfo(const std::wstring& fileId,
                        bool found,
                        const shelfns::TOfflineFileInfo& info) {
  Shelf::Get().SetOffline(fileId, found, info);
}

void SetLocalCopyMode(const std::string& storeFolder, size_t chunkBytes) {
  Shelf::Get().SetLocalCopy(storeFolder, chunkBytes);
}

void WaitIdle() {
  Shelf::Get().WaitIdle();
}

void Reset() {
  Shelf::Get().Reset();
}

}  // namespace kelskyshelf
