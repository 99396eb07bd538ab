/*
 * Carries out the requests web pages send through the bridge: tokens, profiles, groups, server
 * time, navigation bar, group chat and contact picker. A request is an id in the shared callback
 * table; an operation typically looks up the stored record, reads its JSON data, asks the host's
 * data objects, and then answers through the callback or drops the id. Work on the browser control
 * is posted to queue 1 as a runnable that looks the record up again. Group chat and picker go to
 * the host as messages, and a posted picker request stays open.
 */
#include "BusinessLayer.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "BridgeFiles.h"
#include "BusinessHelpers.h"
#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelHostMessages.h"
#include "mainwindow/json/JsonObject.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinTime.h"

namespace {

constexpr char kWebTag[] = "[内置浏览器] H5通用接口--";
// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

Cmap_CallbackData* Table() {
  return Cmap_CallbackData::get();
}

// A null value is written as the text null, which is what a list built only by append becomes when
// nothing was appended.
std::string Write(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

void Answer(unsigned long id, std::string answer) {
  Table()->RunCallback_Biz(id, std::move(answer));
}

void Answer(unsigned long id, std::wstring answer) {
  Table()->RunCallback_Biz(id, std::move(answer));
}

void Drop(unsigned long id) {
  Table()->DelJsCallback(id);
}

void LogMissingRequest() {
  KEL_LOG(kel::kLogError) << kWebTag << "获取js参数为空";
}

// The request's data as JsonObject (null data reads as an object without members).
JsonObject RequestData(const CEF_JSTONATIVE_V2& record) {
  return JsonObject(record.data);
}

// The host's group data for a request that is still stored; null when the request is
// gone, or when the host has none (the request is dropped then).
IKelGroupData* GroupDataFor(unsigned long id) {
  if (!Table()->GetJsData(id))
    return nullptr;
  IKelGroupData* groups = bridge::GroupData();
  if (!groups)
    Drop(id);
  return groups;
}

// The profile members the owner's and a friend's objects share: number, user id,
// member status and level, gender, signature, birth date and portrait.
Json::Value ProfileObject(IKelContactInfo* person) {
  using bridge::Text;
  // The number is read once because it is both a member of the object and the key of the portrait
  // lookup.
  const std::string mobile = Text(person->GetMobile());
  Json::Value object(Json::objectValue);
  object["phonenumber"] = mobile;
  object["userid"] = Text(person->GetUserId());
  object["memberstatus"] = Text(person->GetMemberStatus());
  object["memberlevel"] = Text(person->GetMemberLevel());
  object["gender"] = Text(person->GetGender());
  object["impresa"] = Text(person->GetImpresa());
  object["birthdate"] = Text(person->GetBirthDate());
  object["base64"] = PersonPortraitDataUrl(mobile);
  return object;
}

// Runs on queue 1: delivers a notification through the control of a request that is
// still stored, then drops the request. Owns the notification's text.
class ControlNotice : public kel::KelRunnable {
 public:
  // Takes over the text, which must come from new[] (see GetStringBuffer) or be null. Only the id
  // is kept, not the record or its control.
  ControlNotice(unsigned long id, unsigned code, bool controlAsWParam, const wchar_t* text)
      : id_(id), code_(code), controlAsWParam_(controlAsWParam), text_(text) {}

  void OnRunning() override {
    // Looked up when the notice runs, not when it is posted: the request may have been dropped
    // while this waited in the queue, and then nothing is sent. The local pointer also keeps the
    // record alive through the notification.
    std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id_);
    if (!record)
      return;
    UI::ICefCtrl* control = record->control;
    // The text is lent, not handed over: text_ still owns it, so the pointer holds only as long as
    // this runnable does.
    CBusiness_Layer::PostMsgToCefCtrl(control, code_,
                                      controlAsWParam_ ? reinterpret_cast<WPARAM>(control) : 0,
                                      reinterpret_cast<LPARAM>(text_.get()));
    Drop(id_);
  }

 private:
  unsigned long id_;
  unsigned code_;
  bool controlAsWParam_;
  std::unique_ptr<const wchar_t[]> text_;
};

// The host's message center and layer registry of the first-generation framework.
struct MessageRoute {
  IKelMessageCenter* center = nullptr;
  IKelLayerRegistry* layers = nullptr;
};

// A null framework gives an empty route, which NewContactsMessage turns into a null message, so
// callers have a single failure to test.
MessageRoute RouteOf(IKelFramework* v1) {
  MessageRoute route;
  if (v1) {
    route.center = v1->GetMessageCenter();
    route.layers = v1->GetLayerRegistry();
  }
  return route;
}

// Allocates a host message to module 114 with its payload as the host allocated it
// (zero-filled); null when the message center or the layer registry is missing or the
// host gives no message.
KelMessage* NewContactsMessage(const MessageRoute& route, int messageId, size_t payloadSize) {
  if (!route.center || !route.layers)
    return nullptr;
  KelMessage* message = route.center->AllocMessage(payloadSize, 0);
  // A payload smaller than asked counts as a failure, because the callers write into it without
  // looking at its size again.
  if (!message || !message->payload || message->payloadSize < payloadSize)
    return nullptr;
  message->layerRegistry = route.layers;
  message->targetModule = kHostModuleChat;
  message->messageId = messageId;
  return message;
}

}  // namespace

// The second pointer is derived from the first, so framework_ has to be declared before
// frameworkV1_ in the class. Both are fetched once here, while the data objects are asked for
// again on each use.
CBusiness_Layer::CBusiness_Layer()
    : framework_(kel::globalFrameworkV2()),
      frameworkV1_(framework_ ? framework_->GetFrameworkV1() : nullptr) {}

CBusiness_Layer::~CBusiness_Layer() = default;

CBusiness_Layer& CBusiness_Layer::operator=(const CBusiness_Layer& other) {
  framework_ = other.framework_;
  frameworkV1_ = other.frameworkV1_;
  return *this;
}

void CBusiness_Layer::GetSSOToken(unsigned long id) {
  // Tested first so that no token is read for a request that is already gone.
  if (!Table()->GetJsData(id))
    return;
  std::string token = bridge::ReadLogonToken();
  if (token.empty()) {
    // An empty answer carries no credential, so it goes out directly; a real token takes the way
    // that checks the page's URL on queue 1.
    Answer(id, std::wstring());
    return;
  }
  bridge::AnswerTokenToAllowedPage(id, std::move(token));
}

void CBusiness_Layer::GetASToken(unsigned long id) {
  if (!Table()->GetJsData(id))
    return;
  auto* logon =
      framework_ ? dynamic_cast<IKelLogonBiz*>(framework_->GetBizPublisher("logonV2")) : nullptr;
  char buffer[kLogonHeaderBufferSize] = {};
  std::string token;
  if (logon) {
    logon->GetToken(-1, buffer);
    // The buffer starts zeroed and its last byte is forced back to zero, so the copy into the
    // string stops inside it even if the host filled it to the end.
    buffer[sizeof buffer - 1] = '\0';
    token = buffer;
  }
  // Wiped as soon as the string has its copy and before either way out, so the characters do not
  // stay behind on the stack.
  WipeSecret(buffer, sizeof buffer);
  if (token.empty()) {
    Answer(id, std::wstring());
    return;
  }
  bridge::AnswerTokenToAllowedPage(id, std::move(token));
}

void CBusiness_Layer::epid(unsigned long id) {
  IKelConfigData* config = bridge::ConfigData();
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  // A missing configuration gives an empty answer instead of a drop, and the request is not looked
  // up beforehand.
  Answer(id, client ? Utf8ToWide(client->GetEpid()) : std::wstring());
}

void CBusiness_Layer::SetNavigationBar(unsigned long id) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record) {
    LogMissingRequest();
    return;
  }
  JsonObject title;
  std::wstring key;
  // Data such as {"title":{"key":"Help"}} gives "Help". Without a title the key stays empty and
  // the notice carries a null text.
  if (RequestData(*record).GetObject("title", title))
    title.GetWString("key", key);
  // From here the notice owns the copied text and is the one to drop the request, after the
  // control was told. Dropping it here would make the notice find no record and send nothing.
  auto* notice = new ControlNotice(id, UI::CEFCTRL_NOTIFY_SET_NAVBAR, true, GetStringBuffer(key));
  kel::queueNonWorkflowRunnable(1, notice, false);
}

void CBusiness_Layer::HiddenNavigationBar(unsigned long id) {
  Drop(id);
}

void CBusiness_Layer::OnBrowserClose(unsigned long id) {
  if (!Table()->GetJsData(id)) {
    LogMissingRequest();
    return;
  }
  // Closing needs neither text nor control in the parameters, so both go out as zero; the control
  // is still the sender of the message.
  kel::queueNonWorkflowRunnable(1, new ControlNotice(id, UI::CEFCTRL_NOTIFY_CLOSE, false, nullptr),
                                false);
}

// Nothing is queued here: DoNotify is called directly with a message on this stack frame, so the
// control must not keep its address. Callers have to be on the right queue already, as
// ControlNotice is.
void CBusiness_Layer::PostMsgToCefCtrl(UI::ICefCtrl* control,
                                       unsigned code,
                                       WPARAM wParam,
                                       LPARAM lParam) {
  if (!control)
    return;
  UI::UIMSG msg;
  msg.message = UI::UI_MSG_NOTIFY;
  msg.sender = control;
  msg.code = code;
  msg.wParam = wParam;
  msg.lParam = lParam;
  control->DoNotify(&msg);
}

void CBusiness_Layer::GetCurrentUserInfo(unsigned long id) {
  if (!Table()->GetJsData(id))
    return;
  IKelContactInfo* owner = bridge::OwnerContact();
  if (!owner) {
    Drop(id);
    return;
  }
  Json::Value answer = ProfileObject(owner);
  // For the owner, "nickname" carries the display name; GetBuddyInfo sends a friend's nickname,
  // display name and local name as separate members.
  answer["nickname"] = bridge::Text(owner->GetDisplayName());
  Answer(id, Write(answer));
}

void CBusiness_Layer::GetBuddyInfo(unsigned long id) {
  std::vector<std::string> mobiles;
  // A missing or non-array number list drops the request, while an empty array goes on and is
  // answered without entries.
  if (!GetBuddyMobileVec(id, mobiles)) {
    Drop(id);
    return;
  }
  IKelContactInfo* owner = bridge::OwnerContact();
  if (!owner) {
    Drop(id);
    return;
  }
  using bridge::Text;
  const std::string ownMobile = Text(owner->GetMobile());
  IKelOwnerInfoFriendListData* friends = bridge::OwnerData();
  Json::Value answer;
  for (const std::string& number : mobiles) {
    IKelContactInfo* contact = friends ? friends->GetContactById(number.c_str()) : nullptr;
    if (!contact)
      continue;
    const std::string mobile = Text(contact->GetMobile());
    // Compares the number stored in the contact, not the one the page sent, so the user is left
    // out however the lookup found the record. If the owner has no number, contacts without one
    // are skipped too, as both texts are empty.
    if (mobile == ownMobile)
      continue;
    Json::Value buddy = ProfileObject(contact);
    buddy["nickname"] = Text(contact->GetNickname());
    buddy["displayname"] = Text(contact->GetDisplayName());
    buddy["localname"] = Text(contact->GetLocalName());
    answer.append(buddy);
  }
  Answer(id, Write(answer));
}

void CBusiness_Layer::GetEnterpriseGroupList(unsigned long id) {
  IKelGroupData* groups = GroupDataFor(id);
  if (!groups)
    return;
  using bridge::Text;
  std::vector<IKelGroupInfo*> list;
  groups->GetGroupList(&list);
  Json::Value answer;
  for (IKelGroupInfo* group : list) {
    // Only the exact type text "OrgGroup" passes; a null type reads as empty and is skipped.
    if (!group || Text(group->GetGroupType()) != "OrgGroup")
      continue;
    const std::string groupId = Text(group->GetGroupId());
    const std::string portrait = GroupPortraitDataUrl(groupId);
    const std::string name = Text(group->GetGroupName());
    // All three members are required, so a group with an id and a name but no portrait is left
    // out.
    if (groupId.empty() || portrait.empty() || name.empty())
      continue;
    Json::Value entry(Json::objectValue);
    entry["group_id"] = groupId;
    entry["portrait"] = portrait;
    entry["name"] = name;
    answer.append(entry);
  }
  // The first append turns the null value into an array, so a value that is still null means no
  // group passed. The page then gets an empty text, not the word null.
  Answer(id, answer.isNull() ? std::string() : Write(answer));
}

void CBusiness_Layer::GetGroupMembers(unsigned long id) {
  if (!Table()->GetJsData(id)) {
    LogMissingRequest();
    return;
  }
  std::string groupId;
  std::vector<std::string> mobiles;
  std::string answer;
  // The order matters: the first call fills the group id and the numbers that the second one
  // reads, and the second does not run if the first fails.
  if (!GetGroupMobileVec(id, groupId, mobiles) || !GetGruopMemberInfo(groupId, mobiles, answer)) {
    Drop(id);
    return;
  }
  Answer(id, std::move(answer));
}

void CBusiness_Layer::GetGroupMemberInfo(unsigned long id) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题] 为空";
    return;
  }
  const JsonObject data = RequestData(*record);
  std::string groupId;
  std::string mobile;
  data.GetString("group_id", groupId);
  data.GetString("mobile", mobile);
  KEL_LOG(kel::kLogTrace) << "[群]--[群话题]返回group_id = " << groupId << ", mobile = " << mobile;
  std::string answer;
  // The id and number are not tested for being empty beforehand; the lookup of the group and the
  // member decides, and a miss drops the request.
  if (!GetGroupMemberInfoByMobile(groupId, mobile, answer)) {
    Drop(id);
    KEL_LOG(kel::kLogError) << "[群]--[群话题] 失败";
    return;
  }
  KEL_LOG(kel::kLogTrace) << "[群]--[群话题]返回js = " << answer;
  Answer(id, std::move(answer));
}

void CBusiness_Layer::GetGroupInfo(unsigned long id) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record)
    return;
  std::string groupId;
  RequestData(*record).GetString("group_id", groupId);
  KEL_LOG(kel::kLogTrace) << "[群]--[群话题 ]group_id = " << groupId;
  IKelGroupData* groups = bridge::GroupData();
  if (!groups) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题]pGroupData 为空";
    Drop(id);
    return;
  }
  IKelGroupInfo* group = groups->FindGroup(groupId.c_str());
  if (!group) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题]pGroup 为空";
    Drop(id);
    return;
  }
  using bridge::Text;
  Json::Value answer(Json::objectValue);
  answer["group_id"] = Text(group->GetGroupId());
  // Only this operation encodes the name; the group lists send it as it stands. "A B" goes out as
  // "A+B", and "中" as "%E4%B8%AD", its three UTF-8 bytes.
  const CStringW name = UrlEncode(CStringW(Utf8ToWide(group->GetGroupName())));
  answer["name"] = WideToUtf8(name.GetString());
  // Sixteen bytes hold every 32-bit value: a sign, ten digits and the terminator make twelve. The
  // count reaches the page as a JSON string, not a number.
  char count[16];
  std::snprintf(count, sizeof count, "%d", group->GetMemberCount());
  answer["member_count"] = count;
  const std::string text = Write(answer);
  KEL_LOG(kel::kLogTrace) << "[群]--[群话题]js串 = " << text;
  Answer(id, text);
}

void CBusiness_Layer::GetOwnerGroups(unsigned long id) {
  IKelGroupData* groups = GroupDataFor(id);
  if (!groups)
    return;
  using bridge::Text;
  // The map is held as a local object, but the group objects its entries point to remain the
  // host's.
  const std::map<std::string, IKelGroupInfo*> map = groups->GetGroupMap();
  Json::Value owned;
  for (const auto& entry : map) {
    IKelGroupInfo* group = entry.second;
    if (!group || Text(group->GetOwnerFlag()) != "true")
      continue;
    Json::Value item(Json::objectValue);
    item["groupId"] = Text(group->GetGroupId());
    item["groupName"] = Text(group->GetGroupName());
    owned.append(item);
  }
  Json::Value answer(Json::objectValue);
  // Without an owned group this member is null, not an empty array, because nothing was appended.
  answer["ownerGroups"] = owned;
  Answer(id, Write(answer));
}

void CBusiness_Layer::GetServerTime(unsigned long id) {
  if (!frameworkV1_) {
    Drop(id);
    return;
  }
  const int64_t server = frameworkV1_->GetServerTime(GetTickCount());
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined into one count of 100 ns units and moved to the 1970 epoch;
  // dividing by ten million then leaves whole seconds, the fraction cut off.
  const int64_t local100ns =
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
      kUnixEpochIn100ns;
  const int64_t local = local100ns / 10000000;
  // Both are seconds since 1970; their difference times 1000 stays far inside 64 bits.
  const int64_t offset = (server - local) * 1000;
  Answer(id, std::to_wstring(offset));
}

void CBusiness_Layer::OpenGroupChat(unsigned long id) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record)
    return;
  std::string groupId;
  RequestData(*record).GetString("data", groupId);
  IKelGroupData* groups = bridge::GroupData();
  // The id comes from the page and is copied into a payload of fixed size, hence the length limit.
  // A zero character inside it would make the lookup, which reads up to the first zero, test a
  // shorter id than the one copied.
  if (groupId.empty() || groupId.size() > kMaxGroupChatIdLength ||
      groupId.find('\0') != std::string::npos || !groups || !groups->FindGroup(groupId.c_str())) {
    Drop(id);
    return;
  }
  const MessageRoute route = RouteOf(frameworkV1_);
  KelMessage* message = NewContactsMessage(route, kHostMessageOpenGroupChat, kGroupChatPayloadSize);
  if (!message) {
    Drop(id);
    return;
  }
  const std::string text = "group:" + groupId;
  // The added one copies the terminator: for group 42 the text "group:42" has 8 characters and 9
  // bytes are written.
  std::memcpy(message->payload, text.c_str(), text.size() + 1);
  if (!route.center->PostMessage(2, message)) {
    Drop(id);
    return;
  }
  // The empty object tells the page that the message was posted, not that the chat window is open.
  Answer(id, std::string("{}"));
}

void CBusiness_Layer::SelectContact(unsigned long id, HWND owner) {
  if (!Table()->GetJsData(id))
    return;
  // Without an organisation tree no picker is opened, and the page gets a fixed answer at once.
  if (!HaveOrgAddressBook()) {
    Json::Value answer(Json::objectValue);
    answer["ref_type"] = "4";
    Answer(id, Utf8ToWide(Write(answer).c_str()));
    return;
  }
  const MessageRoute route = RouteOf(frameworkV1_);
  KelMessage* message =
      NewContactsMessage(route, kHostMessageContactPicker, sizeof(ContactPickerRequest));
  if (!message) {
    Drop(id);
    return;
  }
  auto* picker = static_cast<ContactPickerRequest*>(message->payload);
  // Windows handles have only 32 significant bits, even in a 64-bit process, so the cut loses
  // nothing.
  picker->ownerWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner));
  picker->kind = kContactPickerPage;
  picker->pageFlag = 1;
  // The id travels with the message so that the choice can be matched to this request later.
  picker->requestId = static_cast<uint32_t>(id);
  // Only a failed post ends the request here. After a successful one it must stay stored, since no
  // answer has been given yet.
  if (!route.center->PostMessage(2, message))
    Drop(id);
}

bool CBusiness_Layer::GetMobileList(const JsonObject& data, std::vector<std::string>& mobiles) {
  static constexpr char kNumbers[] = "phonenumbers";
  // The object test comes first because find expects an object. It takes the name as a begin and
  // an end pointer; sizeof counts the terminator, so 13 - 1 leaves the 12 characters of the name.
  const Json::Value* numbers =
      data.isObject() ? data.find(kNumbers, kNumbers + sizeof kNumbers - 1) : nullptr;
  if (!numbers || !numbers->isArray())
    return false;
  const JsonObject list(*numbers);
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    std::string number;
    // Items that cannot be read as text are skipped, so the result may be shorter than the array.
    // Numbers are appended to whatever the caller's vector holds, in the page's order and with
    // duplicates kept.
    if (list.GetArrayItemString(i, number))
      mobiles.push_back(number);
  }
  return true;
}

bool CBusiness_Layer::GetBuddyMobileVec(unsigned long id, std::vector<std::string>& mobiles) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record) {
    LogMissingRequest();
    return false;
  }
  return GetMobileList(RequestData(*record), mobiles);
}

bool CBusiness_Layer::GetGroupMobileVec(unsigned long id,
                                        std::string& groupId,
                                        std::vector<std::string>& mobiles) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Table()->GetJsData(id);
  if (!record) {
    LogMissingRequest();
    return false;
  }
  const JsonObject data = RequestData(*record);
  // This request spells the member "groupid", while GetGroupMemberInfo and GetGroupInfo read
  // "group_id"; pages depend on both spellings.
  data.GetString("groupid", groupId);
  return GetMobileList(data, mobiles);
}

namespace {

// Builds the one object shape shared by the member list and the single-member answer, so a change
// here reaches both.
Json::Value MemberObject(IKelGroupMemberInfo* member) {
  using bridge::Text;
  const std::string mobile = Text(member->GetMobile());
  Json::Value object(Json::objectValue);
  object["phonenumber"] = mobile;
  object["displayname"] = Text(member->GetDisplayName());
  object["userid"] = Text(member->GetUserId());
  object["base64"] = PersonPortraitDataUrl(mobile);
  object["groupnickname"] = Text(member->GetGroupNickname());
  return object;
}

}  // namespace

// Fails only when the group cannot be found. Numbers that match no member are left out silently,
// so the answer can have fewer entries than numbers were asked for.
bool CBusiness_Layer::GetGruopMemberInfo(std::string groupId,
                                         const std::vector<std::string>& mobiles,
                                         std::string& answer) {
  IKelGroupData* groups = bridge::GroupData();
  IKelGroupInfo* group = groups ? groups->FindGroup(groupId.c_str()) : nullptr;
  if (!group)
    return false;
  Json::Value members;
  for (const std::string& mobile : mobiles) {
    if (IKelGroupMemberInfo* member = group->FindMember(mobile.c_str()))
      members.append(MemberObject(member));
  }
  answer = Write(members);
  return true;
}

// Each missing link (group data, group, member) is logged separately and returns false with the
// answer untouched; the caller then drops the request.
bool CBusiness_Layer::GetGroupMemberInfoByMobile(std::string groupId,
                                                 std::string mobile,
                                                 std::string& answer) {
  IKelGroupData* groups = bridge::GroupData();
  if (!groups) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题] groupDataInfo为空";
    return false;
  }
  IKelGroupInfo* group = groups->FindGroup(groupId.c_str());
  if (!group) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题] pGroup为空";
    return false;
  }
  IKelGroupMemberInfo* member = group->FindMember(mobile.c_str());
  if (!member) {
    KEL_LOG(kel::kLogError) << "[群]--[群话题] info为空";
    return false;
  }
  answer = Write(MemberObject(member));
  return true;
}

// The caller owns the result and must release it with delete[], as ControlNotice does through its
// array pointer. An empty text gives null, not an empty buffer.
const wchar_t* CBusiness_Layer::GetStringBuffer(const std::wstring& text) {
  if (text.empty())
    return nullptr;
  // The trailing () zero-fills the array, and that is what terminates the text, as the copy below
  // brings no terminator. "Help" gets 12 characters, the last 8 of them zero.
  wchar_t* copy = new wchar_t[text.size() + 8]();
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  return copy;
}

bool CBusiness_Layer::HaveOrgAddressBook() {
  IKelOwnerInfoFriendListData* owner = bridge::OwnerData();
  return owner && owner->GetOrgTree();
}
