// CBusiness_Layer: the work behind the page actions of the JavaScript bridge.
//
// CPagebridge embeds one and posts one member call per page request to queue 2 (the
// host's worker), passing the id of a request record stored in the callback registry
// Cmap_CallbackData. Each operation reads the record by its id and ends in exactly
// one of:
//  - an answer: Cmap_CallbackData::RunCallback_Biz, which runs the page's function
//    with the text on queue 1 and removes the record there;
//  - a drop: Cmap_CallbackData::DelJsCallback, the page gets no answer;
//  - a notice to the page's browser control (the navigation bar, closing), delivered
//    on queue 1, after which the request is dropped there;
//  - a hand-over to the host's contact picker (SelectContact), whose result comes
//    back through CPagebridge::Ref_SelectContectDlg.
// A request whose record is gone when the operation runs gets nothing.
//
// Answers are jsoncpp's compact writer's text (sorted keys, all values strings, a
// final line feed the registry removes). Tokens are answered only to a page whose
// control shows, when the answer is made, a URL that may carry the logon header
// (toolkit/LogonHeaderRule.h); other pages' token requests are dropped. No token or
// logon header is logged.
//
// The group chat opens only for a group the host knows whose id fits the host's
// payload, and "{}" is answered only once the host message was posted; otherwise the
// request is dropped.
//
// Threads: every page action runs on queue 2; the class keeps no state of its own but
// two borrowed framework pointers, so copies are cheap. The host's data objects are
// asked of its data registry on each use (any thread). Notices to the control run on
// queue 1 in a posted call that owns the notice's text; the request is looked up again
// there, so a request the bridge removed in the meantime (its control gone) gets no
// notice.
#pragma once

#include <string>
#include <vector>

#include "framework/KelHostMessages.h"
#include "win32/WinTypes.h"

#ifndef PAGEBRIDGE_API
#define PAGEBRIDGE_API __attribute__((visibility("default")))
#endif

namespace kel {
class KelFrameworkV2;
}
namespace UI {
class ICefCtrl;
}
class IKelFramework;
class JsonObject;

// The longest group id the bridge opens a chat for: "group:", the id and the zero that
// ends them fill the open-group-chat payload at most.
constexpr size_t kMaxGroupChatIdLength = kGroupChatPayloadSize - sizeof("group:");

class PAGEBRIDGE_API CBusiness_Layer {
 public:
  // Takes the framework from kel::globalFrameworkV2 and its first generation.
  CBusiness_Layer();
  ~CBusiness_Layer();
  CBusiness_Layer(const CBusiness_Layer& other) = default;
  CBusiness_Layer& operator=(const CBusiness_Layer& other);

  // Queue 2. The page actions, each with the id of its request record.
  void GetSSOToken(unsigned long id);             // "win_getSSOToken"
  void GetASToken(unsigned long id);              // "win_getASToken"
  void epid(unsigned long id);                    // "win_getEPId"
  void SetNavigationBar(unsigned long id);        // "win_setNavigationBar"
  void HiddenNavigationBar(unsigned long id);     // "win_hiddenNavigationBar"
  void OnBrowserClose(unsigned long id);          // "win_onBrowserClose"
  void GetCurrentUserInfo(unsigned long id);      // "win_getCurrentUserInfo"
  void GetBuddyInfo(unsigned long id);            // "win_getBuddyInfo"
  void GetEnterpriseGroupList(unsigned long id);  // "win_getEnterpriseGroupList"
  void GetGroupMembers(unsigned long id);         // "win_getGroupMembers"
  void GetGroupMemberInfo(unsigned long id);      // "win_getGroupMemberInfo"
  void GetGroupInfo(unsigned long id);            // "win_getGroupInfo"
  void GetOwnerGroups(unsigned long id);          // "win_getOwnerGroups"
  void GetServerTime(unsigned long id);           // "win_getServerTime"
  void OpenGroupChat(unsigned long id);           // "win_openGroupChat"
  // "win_selectContact"; `owner` is the window the picker belongs to.
  void SelectContact(unsigned long id, HWND owner);

  // Queue 1 (the control's thread). Delivers a notification through the control as
  // the control sends its own (message 2304, the control as sender); nothing for a
  // null control. What lParam points to is borrowed by the receivers for the call;
  // the sender frees it afterwards.
  static void PostMsgToCefCtrl(UI::ICefCtrl* control, unsigned code, WPARAM wParam, LPARAM lParam);

 private:
  bool GetBuddyMobileVec(unsigned long id, std::vector<std::string>& mobiles);
  bool GetGroupMobileVec(unsigned long id, std::string& groupId, std::vector<std::string>& mobiles);
  bool GetMobileList(const JsonObject& data, std::vector<std::string>& mobiles);
  bool GetGruopMemberInfo(std::string groupId,
                          const std::vector<std::string>& mobiles,
                          std::string& answer);
  bool GetGroupMemberInfoByMobile(std::string groupId, std::string mobile, std::string& answer);
  // A zero-filled heap copy (length + 8 units, array new) of a non-empty text; null
  // for an empty one. The caller owns it.
  const wchar_t* GetStringBuffer(const std::wstring& text);
  bool HaveOrgAddressBook();

  kel::KelFrameworkV2* framework_;  // borrowed from the host
  IKelFramework* frameworkV1_;      // borrowed; may be null
};

// The portrait of a person as a data URL ("data:image/png;base64," and the Base64 of
// the cached file without its first 4 bytes, or of the whole default portrait); empty
// when there is none. Any thread.
std::string PersonPortraitDataUrl(const std::string& mobile);
// The same for a group (folder kind 8).
std::string GroupPortraitDataUrl(const std::string& groupId);
// The data URL of the portrait file at `path` (its first 4 bytes left out); the
// default portrait when the path names no file; empty when neither can be read.
std::string PortraitFileToDataUrl(const std::wstring& path);
// The default portrait beside the program: "#TestImage/Portraits/V5Default.png".
std::wstring DefaultPortraitPath();
