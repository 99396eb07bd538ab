// Controls of the Skyshelf stand-in (hostapi/skyshelf/Skyshelf.h), for tests and the host
// program. Not part of the host interface: system code never includes this header.
//
// The stand-in records a copy of every call it gets. Callbacks run on the library's own
// thread, a kelhost::MessageLoop named "skyshelf", and only when a control asks for them
// (Fire*), or, in local-copy mode, as a copy of a real file goes on. Controls are safe from
// any thread; WaitIdle is refused on a loop thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"
#include "skyshelf/Skyshelf.h"

namespace kelskyshelf {

// One call as the library got it, texts copied.
struct RecordedCall {
  std::string operation;  // the operation's name, such as "AsyncDoUpload"
  std::wstring id;        // transfer, operation or request id
  std::wstring path;      // local or save path
  std::vector<std::wstring> owners;
  std::wstring fileId;
  std::wstring fileName;  // download's file name; rename's new name
  std::wstring certificate;
  int32_t serviceCode = 0;
  int32_t option = 0;             // download option; upload's last field
  shelfns::TServerConfig server;  // RegisterServerConfig
  shelfns::TLocalConfig local;    // RegisterLocalConfig
};

// The calls since the last Take (in call order); forgets them.
KEL_HOST_API std::vector<RecordedCall> TakeCalls();
// The callback set registered last (all null when none).
KEL_HOST_API shelfns::TCallBackSet RegisteredCallbacks();

// Runs the callback of the registered set on the library's thread (copies are made now).
KEL_HOST_API void FireProgress(const std::wstring& id,
                               int32_t state,
                               int64_t progress,
                               const std::wstring& fileId = std::wstring());
KEL_HOST_API void FireFailure(const std::wstring& id, int32_t code, const std::wstring& message);
KEL_HOST_API void FireOperateResult(const std::wstring& id, const shelfns::TOperateResult& result);
KEL_HOST_API void FireQueryResult(const std::wstring& id, const shelfns::TUserConfig& result);

// What QueryOfflineFileInfo answers for a file id (any user, any name); `found` false forgets it.
KEL_HOST_API void SetOfflineFileInfo(const std::wstring& fileId,
                                     bool found,
                                     const shelfns::TOfflineFileInfo& info = {});

// Local-copy mode: uploads copy the local file (a regular file) into `storeFolder` under a
// new file id, downloads copy a stored file to the save path, each in chunks of
// `chunkBytes`, reporting state 2 after each chunk and state 4 at the end (with the file id
// for an upload); a file that cannot be read or written reports failure 5. Paths are native;
// a file id never leaves the store folder. An empty folder ends the mode.
KEL_HOST_API void SetLocalCopyMode(const std::string& storeFolder, size_t chunkBytes = 65536);

// Waits until the library's thread has nothing left to run.
KEL_HOST_API void WaitIdle();
// Forgets the calls, the callback set, the offline-file answers and local-copy mode, and
// drops what the thread had queued.
KEL_HOST_API void Reset();

}  // namespace kelskyshelf
