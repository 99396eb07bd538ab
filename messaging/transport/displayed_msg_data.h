// The read-report store: up to which time the user has read each conversation on
// another device, and one time up to which everything counts as read.
//
// Read reports are type-18 messages whose content is a "text/commontemplate"
// displayed-status record. A report names one conversation ("From", kind "Type":
// "SingleChat", "GroupChat" or "PublicMsg"), or, with "From" equal to "Group", a
// batch: the conversations of its list, or everything when the list is empty. A
// report is acted on only when it comes from the user's own identity (another device
// of the user: the sender matches the logged-in user's URI) or from the service (a
// sender URI holding "svc:"); any other report is left as it was, with a warning.
//
// Times are message times (RecvMessageInfo::time). Nothing is persisted; entries are
// only added or replaced while one user is connected, and all are forgotten when
// another user connects (KelRCSClient::ResetUserState).
//
// Threads: the dispatcher and the offline fetch call every operation on queue 2; the
// store has no lock. Messages are borrowed for the call.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "messaging/transport/public/RecvMessageInfo.h"

class DisplayNotData {
 public:
  // One conversation's read mark: messages up to `time` are read.
  struct Entry {
    std::string key;
    int64_t time = 0;
  };

  // The process's store, built on first use (the group settings are read then).
  static DisplayNotData& Instance();

  // A store of its own (the process uses Instance); reads the group settings.
  DisplayNotData();

  // Whether the message counts as read already: its time is below the "all read"
  // time, or its conversation's entry is at or after its time. Type-1 messages are
  // looked up under "tel:" and their peer's "tel" parameter; others by their peer.
  bool is_msg_displayed(const rcs::msg::RecvMessageInfo& message);
  // Remaps an accepted read report before it is dispatched: "Group" reports become
  // type 12010 and set the "all read" time; others become 12001 ("SingleChat", peer =
  // From), 12002 ("GroupChat", peer = the client's group form of From) or 12003
  // ("PublicMsg", peer = From). Answers false, changing nothing, for a message that
  // is no read report, or one whose sender is refused. The entries stay as they are.
  bool prepare_displayed_status_msg(rcs::msg::RecvMessageInfo* message);
  // Records an accepted read report fetched from the offline-message server: a single
  // report adds its conversation; a batch adds each listed conversation, sets the
  // "all read" time and becomes type 12010; an empty batch only sets the "all read"
  // time. Anything else is ignored.
  void handle_new_displayed_status_msg(rcs::msg::RecvMessageInfo* message);

  // Derives the key by kind ("GroupChat": the group form; "SingleChat": as it is;
  // other kinds: the empty key; kinds compared without case) and adds the entry.
  void add_report(const char* conversation, const char* type, int64_t time);
  // Stores or replaces the entry under its key.
  void add(const Entry& entry);
  // Sets the "all read" time, also to an earlier time than it had.
  void set_last_displayed_all_msg_time(int64_t time);
  int64_t last_displayed_all_msg_time() const { return lastDisplayedAllTime; }
  // Forgets every entry and the "all read" time (a new user connects) and reads the
  // group settings again.
  void Reset();
  // The entry under `key`, or null.
  const Entry* find(const std::string& key) const;

  // The client's group form of a group-service URI: every occurrence of the
  // group-service prefix becomes "group:" and every occurrence of the group domain
  // is removed.
  void ToGroupPeerUri(std::string& out, const std::string& uri) const;
  // Reads the group-service prefix ("groupServiceUri") and domain
  // ("groupServiceDomain") from the host's server settings, each falling back to its
  // built-in default when empty; both stay empty without the host's configuration.
  void LoadGroupServiceSettings();

 private:
  std::map<std::string, Entry> entries;
  std::string groupServiceUri;
  std::string groupDomain;
  int64_t lastDisplayedAllTime = 0;
};
