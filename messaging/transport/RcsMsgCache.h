// The received-message cache: the raw bytes of every received batch that a plug-in
// still has to store, one file per batch, loaded again after a restart and logon
// until a plug-in confirms the batch (clear) or the file was loaded three times.
//
// Files: "sims_cache_<highest message id>.sims" in the user's folder
// "<data folder>/<user id>/simscache/". Layout (little-endian): a 128-byte header
// {version 1 (int32), reserved 0 (int32), highest message id (int64), message count
// (int32), load count (int32, 0 when written, +1 at each load), header size 128
// (int32), content size (int32), kind (int32: 0 a "ServerPublish", 1 a
// "GetMessagesResult"), reserved zeros up to byte 128}, then the content: the
// serialized protobuf message exactly as received. A batch is written under a
// temporary name in the same folder (".sims_tmp_<id>_<process id>_<n>.tmp") and
// renamed into place when complete, so a file of that name is always whole; a file of
// the same id is never overwritten. Temporary files of writers that are gone are
// removed when the folder is loaded (toolkit/AbandonedTemps.h).
//
// Loading hands each batch to the receive path through the batch sink (see
// SetBatchSink); without a sink, loaded batches are counted and dropped. A batch is
// handed over once per process: loading the folder again (at the subscription after a
// reconnect) passes over the batches this process wrote or loaded already, and only a
// load that hands a batch over counts towards kMaxLoads. Only regular files named
// exactly "sims_cache_<digits>.sims" whose header (version, header size, id, sizes)
// agrees with its name and size are loaded; they are opened without following links
// and without waiting. Anything else is left as it is and logged (links and other
// non-files once per file and user).
//
// Threads: writes come from the push SDK's worker (online publishes) and from the
// offline fetch; setting the user and loading come on queue 2; clearing on the
// confirming plug-in's thread. The user, folder, sink and the per-process records
// (batches handed over, entries refused) are guarded; every file operation works on
// files of its own id, and the id in the name keeps writers of different batches apart.
// The records hold only entries of the folder: they are trimmed to what the folder
// lists at each load, so they never outgrow the files on disk.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "basekit/KelBuffer.h"
#include "basekit/KelString.h"
#include "relaykit/Relaykit.h"

class RcsMsgCache {
 public:
  // The fixed part of every cache file.
  struct Header {
    int32_t version = 1;
    int64_t maxMsgId = 0;
    int32_t count = 0;
    int32_t loadCount = 0;
    int32_t headerSize = 128;
    int32_t contentSize = 0;
    int32_t kind = 0;
  };
  static constexpr int kHeaderSize = 128;
  static constexpr int kMaxLoads = 3;
  // The largest content the writer keeps, and so the largest a loaded file may hold: a
  // server publish is at most 16 MiB on the push service's wire (its frame limit); an
  // offline page of up to 100 messages gets twice that. A larger batch is handed over
  // but not kept.
  static constexpr int32_t kMaxContentSize = 32 << 20;

  // One loaded batch, handed to the sink on the loading thread. The message handles
  // belong to the push SDK and stay readable after the call.
  struct LoadedBatch {
    int kind = 0;                 // 0 a server publish, 1 an offline page, other: unknown
    int64_t maxMsgId = 0;         // the highest message id, from the file's header
    const char* topic = nullptr;  // the topic to build the records under (may be null)
    // Kind 0: each record's message id is to be marked as received under "SF", so that
    // a later publish of the same message is recognised as a repeat.
    bool markReceived = false;
    // The entries of "messages" in wire order; empty when the content did not
    // deserialize or the kind is unknown.
    std::vector<rly_proto*> messages;
  };
  // The receive path's intake of loaded batches: it builds a record of each entry
  // (rcs::net::parse_notify_message(topic, entry)), marks it when asked, holds it per
  // peer (KelRCSClient::HoldPeerMessage), and then dispatches every held record with
  // maxMsgId (KelRCSClient::FlushAllPeerMessages). Called once per loaded file, on the
  // loading thread (queue 2), never with the cache's lock held.
  using BatchSink = std::function<void(const LoadedBatch&)>;

  // The process's cache, built on first use.
  static RcsMsgCache& Instance();
  // A cache of its own (the process uses Instance): no user, no sink.
  RcsMsgCache();

  // Sets (or, with an empty one, clears) the sink; safe from any thread.
  void SetBatchSink(BatchSink sink);

  // Takes the user whose folder the cache uses and creates the folder. Only a user id
  // of 1 to 19 ASCII digits is taken; anything else answers false and leaves the cache
  // without a user, so nothing is written, loaded or deleted until a valid one is set.
  // False too when the folder cannot be made. Another folder than before starts its
  // records afresh: that user's batches are handed over again at the next load.
  bool SetCurrentUser(const char* userId);

  // Keeps the raw bytes of a server publish (kind 0) or of an offline page (kind 1) as
  // one file. 0 when the file is in place; -1000 for a null buffer; -2 for an empty
  // one; -3 when the file cannot be created (no user, a file of that id exists, or the
  // content is larger than kMaxContentSize);
  // -4 when the header, -5 when the content could not be written (nothing is left
  // behind then).
  int WriteOnlineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content);
  int WriteOfflineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content);
  // The same for a publish's bytes that the caller keeps during the call (written
  // from where they are, without a copy).
  int WriteOnlineMsgCache(int64_t maxMsgId, int count, const void* bytes, size_t size);
  // Writes a file with the header's id, count and kind; -1 for a null buffer, else as
  // above.
  int WriteRecvedMsgCache(const Header& header, const kel::KelBuffer* content);

  // Removes the temporary files of writers that are gone, then loads every cache file
  // of the user's folder whose batch this process has not handed over yet, in the
  // order the folder lists them; other entries are skipped. Answers 0.
  int LoadAllRecvedMsgCache();
  // Loads one file: a file already loaded three times is deleted unparsed; a link,
  // a non-file, a file whose header disagrees with its name or layout, and a file whose
  // size disagrees with its header or exceeds the largest batch are left as they are.
  // Otherwise its load count is raised and its batch handed to the sink. Answers the
  // parse result (-1 when a server publish does not deserialize) and 0 on every other
  // outcome.
  int LoadRecvedMsgCache(const kel::KelString& path);
  // Deserializes a server publish (ParseOnlineMsg) or an offline page
  // (ParseOfflineMsg) into `batch`. ParseOnlineMsg answers -1 when the content does
  // not deserialize; both answer 0 otherwise.
  int ParseOnlineMsg(int count,
                     int64_t maxMsgId,
                     const kel::KelBuffer& content,
                     LoadedBatch* batch);
  int ParseOfflineMsg(int count,
                      int64_t maxMsgId,
                      const kel::KelBuffer& content,
                      LoadedBatch* batch);
  // The same over bytes the caller keeps.
  int ParseOnlineMsg(int count,
                     int64_t maxMsgId,
                     const uint8_t* content,
                     size_t size,
                     LoadedBatch* batch);
  int ParseOfflineMsg(int count,
                      int64_t maxMsgId,
                      const uint8_t* content,
                      size_t size,
                      LoadedBatch* batch);

  // Deletes every cache file whose id is not above `upToMsgId`; answers 0.
  int ClearRecvedMsgCache(int64_t upToMsgId);

  // The folder, "sims_cache_", the id, ".sims"; empty without a user.
  kel::KelString CacheFilePath(int64_t id);
  // The decimal number between "sims_cache_" and the first ".sims" of a file name; 0
  // for a null name, one without the prefix, or when that part is empty or the
  // suffix is missing or comes first.
  static int64_t MsgIdFromFileName(const wchar_t* name);

 private:
  // The header of a new file of a batch (kind 0 online, 1 offline).
  static Header BatchHeader(int64_t maxMsgId, int count, int kind);
  int WriteRecvedBytes(const Header& header, const uint8_t* data, size_t size);
  // The user's cache folder (ending in "/"), empty without a user.
  std::wstring Folder();
  // The file names of the folder that start with the prefix (folders skipped).
  std::vector<std::wstring> ListCacheFiles(const std::wstring& folder);
  // The names of the folder that a load takes: "sims_cache_<digits>.sims" (folders and
  // temporary files skipped); every other name is logged.
  std::vector<std::wstring> ListLoadableFiles(const std::wstring& folder);
  // The batch `id` of `folder` is about to appear under its name (BeginWrite; false
  // when it was noted as handed over already), and its write is done (EndWrite; `keep`
  // false forgets the note again). Notes of a folder that is no longer the user's are
  // not taken.
  bool BeginWrite(const std::wstring& folder, int64_t id);
  void EndWrite(const std::wstring& folder, int64_t id, bool keep);
  // Notes that this process handed the batch `id` of `folder` over from its file.
  void NoteLoaded(const std::wstring& folder, int64_t id);
  // Logs `text` (after the tag, before the path) the first time `path` is refused.
  void LogRefusedOnce(const wchar_t* path, const wchar_t* text);

  std::mutex lock_;
  std::string userId_;
  std::wstring folder_;
  BatchSink sink_;
  // Of folder_: the ids of the batches this process handed over, the ids being
  // written, and the paths of entries refused and logged.
  std::set<int64_t> handedOver_;
  std::multiset<int64_t> writing_;
  std::set<std::wstring> refused_;
};
