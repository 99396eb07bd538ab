// Control of the host's public-account chat views (component type 244, one per account
// id, hostapi/views/PubChatView.h) and its history view (type 246) for tests and the
// host program. Not part of the host interface: system code never includes this header.
//
// A chat view is made by IKelUIComponentManager::CreateComponent (244, a key whose name is
// the account id; the other fields are not compared) and found by FindComponent while it
// lives; ReleaseComponent deletes it. Every command it executes is recorded with copies of
// what the command carries, made during the call. Command 541 makes the view's window (a
// hidden child of the main window) on first use and answers the view's IPubChatViewWindow.
// The history view (246, any key) is made by CreateComponent; FindComponent and
// CreateComponent take the record list its key's word2 carries (and answer 0), keeping the
// latest list.
//
// Threads: the views run on the UI thread (queue 1); the readers may run on any thread and
// answer copies made under a lock. At most the last 1024 commands are kept; views and
// records are dropped when the host's UI side starts or stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"
#include "views/PubChatView.h"
#include "win32/WinTypes.h"

namespace kelhost {

// One command a chat view executed. accountId is the view's key (UTF-8). By command:
//   209, 210: menuAccountId and menus copied from the PubMenuViewRecord;
//   216: message copied from the PubMsgViewRecord;
//   225: text = the state text;
//   541: answer = the IPubChatViewWindow answered (as intptr_t).
// `payload` tells whether args[0] was not null.
struct PubChatViewCommandRecord {
  std::string accountId;
  int command = 0;
  bool payload = false;
  std::string text;
  std::string menuAccountId;
  std::vector<agorix::PubMenu> menus;
  PubMsgViewRecord message;
  intptr_t answer = 0;
};

// The commands executed since the last call, in order.
KEL_HOST_API std::vector<PubChatViewCommandRecord> TakePubChatViewCommands();
// The keys of the chat views that live, in the order they were made.
KEL_HOST_API std::vector<std::string> PubChatViewKeys();
// The window of the chat view of an account while it lives, else null.
KEL_HOST_API HWND PubChatViewWindow(const std::string& accountId);
// The record list the history view keeps (empty when there is none) and how many lists
// it has taken since the UI side started.
KEL_HOST_API std::vector<PubMsgViewRecord> PubHistoryViewRecords();
KEL_HOST_API int PubHistoryViewListCount();

}  // namespace kelhost
