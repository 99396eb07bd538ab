// The stateless pieces of an account's detail and menu files, the detail refresh and
// the conversation opener: the readers of a detail reply and of a menu text, the check
// for a stored detail file, and the statistics text of an opened conversation. The
// operations that keep state are AgorixBiz's (AgorixDetail.cpp).
//
// Files, in the account's cache folder (GetAgorixAccountFolder: user data path + user
// id + "/Agorix/" + account id + "/"), both compressed text files:
//   Info      the last detail reply of the account
//   PubMenu   the last menu reply of the account
// An id that cannot name a folder (IsCacheableAccountId) gets no files.
//
// Threads: any thread; nothing here keeps state. The readers take outside input.
#pragma once

#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixUISide.h"

namespace agorix {

constexpr const wchar_t* kDetailFileName = L"Info";
constexpr const wchar_t* kMenuFileName = L"PubMenu";

// The "publicaccount" child of a "getpublicdetail" reply's "body", by value.
struct DetailAccount {
  std::string paUuid;  // as sent
  std::string intro;
  std::string name;
  std::string accountType;
  std::string logo;
  bool hasPaUuid = false;
  bool hasIntro = false;
  bool hasName = false;
  bool hasAccountType = false;
};

// Reads a detail reply (UTF-8). False when it has no "body" or no "publicaccount".
bool ReadDetailAccount(const std::string& text, DetailAccount& out);

// Reads a menu text (UTF-8): `address` from "pa_uuid" of "body" (empty when absent),
// and for each element child of "menulist", in order, one item: "commandid"
// XML-unescaped once more, "title" as it reads, "type" and "priority" as decimal
// integers (0 when not a number; clamped to the int range), and the children of
// "submenu" as its items with the same four fields; no deeper level is read. Answers
// whether "body" and its "menulist" exist (`menus` empty otherwise).
bool ReadMenuText(const std::string& text, std::string& address, std::vector<PubMenu>& menus);

// The menu as the UI side takes it.
std::vector<AgorixMenuItem> ToMenuItems(const std::vector<PubMenu>& menus);

// Whether the account's "Info" file exists and is no folder (the id is normalised
// first); false without an owner or for an id that cannot name a folder.
bool HasDetailFile(const std::string& accountId);

// The statistics text of an opened conversation: "公众号ID":"<id>","公众号类型":"<kind>"
// with both values JSON-escaped.
kel::KelString OpenChatUsageText(const std::string& accountId, const std::string& accountKind);

}  // namespace agorix
