// The host's public-account chat view: a view component of type kPubChatViewType per
// account, keyed by a KelComponentKey whose name is the account id, seen as an
// IBizUiRouter (framework/IKelUIComponentManager.h) and driven with
// {command; args[0]; 0; 0; 0}; and the history view (kPubHistoryViewType) that shows an
// account's recent messages.
//
// Threads: UI thread (queue 1) only.
// Ownership, by command (args[0]):
//  - kPubChatCmdMenus, kPubChatCmdClosed: a PubMenuViewRecord*, borrowed for the call
//    (the view copies it);
//  - kPubChatCmdNewMessage: a PubMsgViewRecord*, borrowed for the call (copied);
//  - kPubChatCmdOnlineState: a const char* (NUL-terminated), borrowed for the call;
//  - kPubChatCmdAttachmentStatus: the plug-in's attachment-state record, borrowed for the
//    call;
//  - kPubChatCmdWindow: none; Execute answers the view's IPubChatViewWindow* (cast to
//    intptr_t), owned by the view and valid while the view lives, or 0.
// History view: the key's kind is 0 and word2 carries a std::vector<PubMsgViewRecord>*
// made with new. FindComponent or CreateComponent answering 0 means the view took the
// list (it deletes it); on a non-zero answer the list stays the caller's.
#pragma once

#include <cstdint>
#include <vector>

#include "basekit/KelString.h"
#include "kel_export.h"
#include "win32/WinTypes.h"

constexpr int kPubChatViewType = 244;
constexpr int kPubHistoryViewType = 246;

constexpr int kPubChatCmdMenus = 209;
constexpr int kPubChatCmdClosed = 210;
constexpr int kPubChatCmdNewMessage = 216;
constexpr int kPubChatCmdOnlineState = 225;
constexpr int kPubChatCmdWindow = 541;
constexpr int kPubChatCmdAttachmentStatus = 543;

namespace agorix {

// One item of an account's menu; the menu is a vector of top items.
struct PubMenu {
  kel::KelString commandid;      // command id of the item, XML-unescaped
  kel::KelString title;          // caption, as the platform sends it
  int32_t type = 0;              // item type as the platform sends it
  int32_t priority = 0;          // ordering value as the platform sends it
  std::vector<PubMenu> submenu;  // child items (one level below a top item)
};

}  // namespace agorix

// One message of the chat view (also a row record of the subscription list): six texts,
// then four numbers.
struct PubMsgViewRecord {
  kel::KelString body;
  kel::KelString timeText;
  kel::KelString mediaType;
  kel::KelString accountId;
  kel::KelString msgUuid;
  kel::KelString displayName;
  int32_t activeStatus = 0;
  uint8_t flag = 0;
  int32_t direction = 1;
  uint8_t isPicText = 0;
};

// An account's menu for the chat view: the zero-filled account id (at most 127 bytes of
// UTF-8) and the top items.
struct PubMenuViewRecord {
  char accountId[128] = {};
  std::vector<agorix::PubMenu> menus;
};

// What command kPubChatCmdWindow answers: the chat view's window, to be hosted by a
// panel of the plug-in (attached to its placeholder control).
class KEL_IFACE IPubChatViewWindow {
 public:
  virtual ~IPubChatViewWindow();
  // The view's window; null once the view's window is gone.
  virtual HWND GetWindow() = 0;
};
