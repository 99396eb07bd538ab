// ScheduleMsgData: the plug-in's list of scheduled messages (uuid -> ScheduleMsgInfo,
// ordered by the uuid bytes) and its per-account file "RCS_ScheduleMsgList.dat".
//
// The file is a packed text (toolkit/PackedText.h) of the XML document
//   <schedule_msg_list><schedule_msg uuid=".." schedule_id=".." schedule_timestamp=".."
//    status=".." msg_type=".."/>...</schedule_msg_list>
// with one element per entry in uuid order; it is replaced only by a complete new file.
//
// Threads: used from the worker (queue 2), the HTTP service's thread and the messaging
// client's dispatch thread. Every operation holds the one mutex while it reads or changes
// the map and takes no other lock inside it; entries go in and out as copies. Saves take
// turns on a second mutex (taken before the map's, never inside it), so the file always
// ends with the state of the last save.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bulkmsg/public/BulksendRecords.h"
#include "messaging/transport/public/SendMessageInfo.h"

// What travels with an add request to its answer: the job's send time (seconds since
// 1970) and the history record of the message in the form of a send answer (uuid, peer,
// body text, the send-as-SMS value as kind). Made by the requester, owned by the answer
// from an accepted send on; deleting it deletes the record.
struct SetScheduleMsgContext {
  ~SetScheduleMsgContext();
  int64_t sendTime = 0;
  std::unique_ptr<rcs::msg::SendMessageAck> record;
};

class ScheduleMsgData {
 public:
  // Inserts or overwrites the entry of its uuid.
  bool Set(const ScheduleMsgInfo& entry);
  // Copies the entry of the uuid into out; false when there is none.
  bool Find(const std::string& uuid, ScheduleMsgInfo& out);
  // Erases the entry of the uuid when present.
  bool Remove(const std::string& uuid);
  // Sets the status of a present entry; false when there is none.
  bool SetStatus(const std::string& uuid, int status);
  void Clear();
  // out becomes schedule id -> uuid of every pending entry (status 11 or 12), filled in
  // uuid order (a schedule id met twice keeps the later uuid).
  bool CollectPending(std::map<std::string, std::string>& out);
  // The number of entries.
  size_t Size();

  // Adds the entries of the signed-in account's file (GetAccountDataPath of the owner's
  // user id). False without a signed-in user; otherwise LoadFromPath.
  bool LoadFromFile();
  // Writes all entries to the signed-in account's file (nothing without a signed-in
  // user). A failed write keeps the old file and is not reported.
  void SaveToFile();

  // Adds the entries of the file at path: true when it is missing, unreadable or empty
  // (nothing added) or was read; false when its text holds no "schedule_msg_list".
  bool LoadFromPath(const std::wstring& path);
  // Writes the file into folder (created when missing); true when it was replaced.
  bool SaveToFolder(const std::wstring& folder);
  // The document the file holds before packing.
  std::string ToDocument();

  // The file's name in the account folder.
  static const wchar_t* FileName() { return L"RCS_ScheduleMsgList.dat"; }

 private:
  std::mutex mutex_;  // guards entries_
  std::map<std::string, ScheduleMsgInfo> entries_;
  std::mutex saveMutex_;  // one save at a time
};
