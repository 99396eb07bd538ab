// Skyshelf: the cloud-file centre that uploads, downloads, removes, renames and lists
// offline, group and discussion-group files on the file servers (libskyshelf.so, linked by
// the file-transfer plug-in).
//
// Guarantees:
//  - Every operation copies what it is given (records, texts, the callback set) before it
//    returns; the caller's texts only need to stay valid for the call.
//  - Results come only through the registered callback set, on the library's own thread
//    (never on the caller's), one at a time, in the order the library produces them. A
//    callback's id text and report are the library's and valid for the call only: a
//    receiver that keeps anything copies it.
//  - Operations are safe from any thread and never block on the network.
//  - Without a registered callback set, results are dropped. Registering a set waits for a
//    callback of the earlier set that is running; once it returns, no callback of the
//    earlier set runs (a library that unloads registers an empty set first).
#pragma once

#include <cstdint>
#include <string>

#include "kel_export.h"

namespace shelfns {

// The service a transfer belongs to, passed through from the host's command records
// (offline files 1; other values are the host's).
typedef int32_t EServiceCode;

// Server addresses and the proxy to reach them. The password is a secret: the library
// never logs it.
struct TServerConfig {
  std::wstring fileServer;
  std::wstring fileServer2;
  std::wstring proxyHost;
  uint16_t proxyPort = 0;
  std::wstring proxyUserName;
  std::wstring proxyPassword;
};

// The local user: user id and the account's data folder.
struct TLocalConfig {
  std::wstring userId;
  std::wstring accountDataPath;
};

// Progress of a transfer. State 2 transferring, 3 paused by the library, 4 finished.
struct TTransferProgressChangedResult {
  int32_t state = 0;
  int64_t progress = 0;  // bytes moved so far
  std::wstring fileId;   // the server's id of an uploaded file (set with state 4)
  std::wstring detail;   // the library's own note; callers do not read it
};

// A failed transfer: the library's code and its message (zero-terminated, the library's).
struct TTransferFailedResult {
  int32_t code = 0;
  const wchar_t* message = nullptr;
};

// The result of a remove or rename.
struct TOperateResult {
  int32_t code = 0;  // 0 done
  std::wstring text;
  int32_t value1 = 0;
  int32_t value2 = 0;
};

// The answer to a file-list query of a group's cloud centre.
struct TUserConfig {
  int32_t code = 0;  // 0 answered
  int64_t capacity = 0;
  int64_t used = 0;
  int32_t fileCount = 0;
  std::wstring files;  // the library's list text
};

// What the library knows of an offline file.
struct TOfflineFileInfo {
  std::wstring text;
  int64_t value = 0;
};

// Callbacks, called on the library's thread (see above).
typedef void (*PFN_TransferProgress)(const wchar_t* id, const TTransferProgressChangedResult* r);
typedef void (*PFN_TransferFailed)(const wchar_t* id, const TTransferFailedResult* r);
typedef void (*PFN_Reserved)(const wchar_t* id, const void* r);
typedef void (*PFN_QueryResult)(const wchar_t* id, const TUserConfig* r);
typedef void (*PFN_OperateResult)(const wchar_t* id, const TOperateResult* r);

struct TCallBackSet {
  PFN_TransferProgress progress = nullptr;
  PFN_TransferFailed failure = nullptr;
  PFN_Reserved reserved = nullptr;
  PFN_QueryResult query = nullptr;
  PFN_OperateResult operate = nullptr;
};

// An upload. Texts are zero-terminated and valid for the call.
struct TUploadArgs {
  const wchar_t* transferId = nullptr;
  const wchar_t* localPath = nullptr;
  const wchar_t* const* owners = nullptr;
  int32_t ownerCount = 0;
  int32_t serviceCode = 0;
  const wchar_t* certificate = nullptr;
  int32_t reserved = 0;
};

// A download. Texts are zero-terminated and valid for the call.
struct TDownloadArgs {
  const wchar_t* transferId = nullptr;
  const wchar_t* savePath = nullptr;
  const wchar_t* owner = nullptr;
  const wchar_t* fileId = nullptr;
  const wchar_t* fileName = nullptr;
  int32_t serviceCode = 0;
  int32_t downloadOption = 0;
  const wchar_t* certificate = nullptr;
};

KEL_HOST_API void RegisterServerConfig(const TServerConfig& config);
KEL_HOST_API void RegisterLocalConfig(const TLocalConfig& config);
KEL_HOST_API void RegisterOfflineFileCallBackSet(const TCallBackSet& callbacks);

// Starts a transfer under its id; progress and the end come through the callbacks.
KEL_HOST_API void AsyncDoUpload(const TUploadArgs& args);
KEL_HOST_API void AsyncDoDownload(const TDownloadArgs& args);
// Stops the transfer under the id; no callback for it follows. Unknown ids: nothing.
KEL_HOST_API void CancelSession(const wchar_t* id);

// Group operations; the result comes through the operation-result callback under
// `operationId`, the query's through the query callback under `requestId`.
KEL_HOST_API void AsyncRemoveFile(const wchar_t* fileId,
                                  const wchar_t* certificate,
                                  EServiceCode serviceCode,
                                  const wchar_t* owner,
                                  const wchar_t* operationId);
KEL_HOST_API void AsyncModifyFileName(const wchar_t* fileId,
                                      const wchar_t* certificate,
                                      EServiceCode serviceCode,
                                      const wchar_t* owner,
                                      const wchar_t* operationId,
                                      const wchar_t* newName);
KEL_HOST_API void AsyncQueryCloudCentreInfo(const wchar_t* requestId,
                                            const wchar_t* certificate,
                                            EServiceCode serviceCode,
                                            const wchar_t* reserved);

// Synchronous: non-zero, with `info` filled, when the library knows the offline file.
KEL_HOST_API int QueryOfflineFileInfo(const wchar_t* userId,
                                      const wchar_t* fileId,
                                      const wchar_t* fileName,
                                      TOfflineFileInfo& info);

}  // namespace shelfns
