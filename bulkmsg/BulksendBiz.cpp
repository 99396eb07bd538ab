/*
 * Turns received messages into display text, history records and notices for the bulk-send view,
 * and passes the view's requests for lists, messages and members on. Data objects and services are
 * looked up by id through the current framework, and a step whose service is missing is left out.
 * A received message is converted first, then posted to the view, saved and entered as the last
 * message. Results for the view are heap objects handed over in a ViewPayload. The list store,
 * version, current list and pending work are cleared together under one recursive mutex when
 * certain framework events arrive.
 */
#include "bulkmsg/BulksendBiz.h"

#include <dlfcn.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bulkmsg/BulksendUI.h"
#include "data/KelEmoticonData.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelServices.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/UsageCount.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

constexpr int kHistoryDataId = 106;
constexpr int kModuleNameEvent = 200;
constexpr int kForwardMediaKind = 7;
constexpr int kMassMessagesPageSize = 10;
constexpr int kMassMessagesQueryKind = 2;
// Put around text/plain bodies when they are saved. The text in between has to be escaped already,
// which ConvertReceivedText takes care of.
constexpr char kFontPrefix[] = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>";
constexpr char kFontSuffix[] = "</Font>";

// The content types whose display body is the media object itself.
bool IsMediaType(const std::string& type) {
  // Compares the exact text: another letter case, or a type with parameters after it, does not
  // match and is handled as ordinary text.
  return type == "image/jpg" || type == "image/jpeg" || type == "audio/amr" || type == "video/mp4";
}

// Gives null without a framework, without a registry, or when the object under this id is of
// another class, so callers test the result.
IKelHistoryData* HistoryData(IKelFramework* framework) {
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelHistoryData*>(registry->GetData(kHistoryDataId)) : nullptr;
}

template <class Service>
Service* FindService(IKelFramework* framework, int id) {
  IKelServiceRegistry* registry = framework ? framework->GetServiceRegistry() : nullptr;
  return registry ? dynamic_cast<Service*>(registry->GetService(id)) : nullptr;
}

// The value of an attribute: the exact name first, else the name in any letter case.
const char* AttributeValue(const JabberXmlNode* node, const char* name) {
  // Two passes, so that an exact name wins over an earlier one in another case: with id="1"
  // ID="2", asking for "ID" returns "2". The returned pointer belongs to the node and lasts as
  // long as the tree.
  for (int i = 0; i < node->numAttr; ++i) {
    if (node->attr[i].name && std::strcmp(node->attr[i].name, name) == 0)
      return node->attr[i].value;
  }
  for (int i = 0; i < node->numAttr; ++i) {
    if (node->attr[i].name && strcasecmp(node->attr[i].name, name) == 0)
      return node->attr[i].value;
  }
  return nullptr;
}

// The first "OBJECT" element in document order (the name in any letter case).
const JabberXmlNode* FirstObject(const JabberXmlNode* node) {
  if (!node)
    return nullptr;
  if (node->name && strcasecmp(node->name, "OBJECT") == 0)
    return node;
  // Goes depth first: the whole subtree of one child is searched before the next child, which
  // gives document order.
  for (int i = 0; i < node->numChild; ++i) {
    if (const JabberXmlNode* found = FirstObject(node->child[i]))
      return found;
  }
  return nullptr;
}

// The "ID" of the display body's first "OBJECT" element; empty when there is none.
// The body may be a fragment of several elements, so it is read inside a wrapper.
kel::KelString FirstObjectId(const kel::KelString& body) {
  const std::string text = "<body>" + body.ToUTF8() + "</body>";
  JabberXmlState state{};
  XmlStateGuard guard(&state);
  if (!JabberXmlInitState(&state))
    return kel::KelString();
  JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size()));
  const JabberXmlNode* object = FirstObject(JabberXmlGetChild(&state, "body"));
  const char* id = object ? AttributeValue(object, "ID") : nullptr;
  // The id points into the parsed tree, so it is copied into a KelString before the guard and the
  // state go out of scope.
  return id ? kel::KelString::FromUTF8(id) : kel::KelString();
}

// The directory of the running executable, with a trailing slash; empty when unknown.
std::string ExecutableDirectory() {
  char path[PATH_MAX] = {};
  // readlink does not add a terminator, so the text is built from the returned length. For
  // /opt/app/bin/tool the result is /opt/app/bin/.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0)
    return std::string();
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// The history data takes a plain function and a context pointer. The context is the request given
// to LoadMassLists, and it is passed on here to OnMassListsLoaded, which takes it over.
void OnHistoryListsLoaded(const std::vector<KelMassHistoryEntry>* lists, void* context) {
  CBulksendBiz::Instance()->OnMassListsLoaded(lists, static_cast<UPDATE_MASS_LIST_ST*>(context));
}

void OnHistoryMessagesLoaded(int loaded, int remaining, void* argument) {
  auto* result = new RCSBulksendLoadMSGResultArgs();
  // The fields are filled in the opposite order to the parameters: first holds what remains,
  // second what was loaded.
  result->first = remaining;
  result->second = loaded;
  PostResult(&CBulksendUI::OnMessagesLoaded, ViewPayload<RCSBulksendLoadMSGResultArgs>(result));
}

}  // namespace

CBulksendBiz* CBulksendBiz::Instance() {
  static CBulksendBiz biz;
  return &biz;
}

// Runs on the first call of Instance(). Each step gives up quietly when what it needs is absent,
// so the object exists even without a framework or the string library.
CBulksendBiz::CBulksendBiz() {
  Framework();
  RegisterModuleName();
  LoadStrbank();
}

CBulksendBiz::~CBulksendBiz() {
  jobs_.clear();
  store_.Clear();
}

IKelFramework* CBulksendBiz::Framework() {
  // The host's framework is taken on every use: a host that was stopped and started
  // again in this process has a new one.
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* current = v2 ? v2->GetFrameworkV1() : nullptr;
  framework_ = current;
  return current;
}

void CBulksendBiz::RegisterModuleName() {
  auto* names = FindService<IKelNameService>(Framework(), kKelNameServiceId);
  if (!names)
    return;
  KelEventListener listener;
  listener.kind = 1;
  const wchar_t name[] = L"Bulksend";
  // The size includes the terminator: nine wide characters for the eight letters, so the
  // listener's name field has to hold at least that many.
  std::memcpy(listener.name, name, sizeof(name));
  names->Register(kModuleNameEvent, &listener);
}

void CBulksendBiz::LoadStrbank() {
  const std::string directory = ExecutableDirectory();
  if (directory.empty())
    return;
  const std::string path = directory + kStrbankLibraryName;
  // The path contains a slash, so dlopen takes exactly this file and does not search the library
  // directories. On failure both members stay as they were.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library)
    return;
  strbank_ = library;
  // dlsym can return null although the library was loaded, so the pointer needs a test before use.
  // It is valid only while the library stays loaded.
  getStringByKey_ = reinterpret_cast<PFN_GetStringByKey>(dlsym(library, kStrbankExportName));
}

// Returns false only for a command of another type. A matching command without a payload counts as
// handled, as does an event that neither branch below reacts to.
bool CBulksendBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return true;
  if (event->kind == 4 && (event->sub == 8 || event->sub == 0)) {
    ClearAccountState();
    scheduleData_.Clear();
  } else if (event->kind == 2 && event->sub == 4) {
    ReloadSchedules();
  }
  // Reached on every path that has an event, after its last use; it must not be touched after
  // this.
  event->Release();
  return true;
}

void CBulksendBiz::ClearAccountState() {
  // One lock covers all the resets, so code that takes the same mutex sees the old account's state
  // or the empty one, never a mixture.
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  store_.Clear();
  storedVersion_.clear();
  currentListId_.clear();
  pendingMembers_ = nullptr;
  pendingContext_ = 0;
  pendingRemovals_.clear();
}

std::string CBulksendBiz::StoredVersion() {
  // The string is returned by value, copied while the lock is held, so the caller keeps no
  // reference to the guarded member.
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  return storedVersion_;
}

bool CBulksendBiz::RefreshPending() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  return refreshPending_;
}

std::string CBulksendBiz::CurrentListId() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  return currentListId_;
}

void CBulksendBiz::OnAttachmentUploaded(KelAttachmentUploadResult** result) {
  // Both pointer levels are checked, and a result without a key is dropped, since the key is what
  // the upload is reported under.
  if (!result || !*result || (*result)->key.IsEmpty())
    return;
  UploadMsgAttachmentsResult((*result)->key, (*result)->status, (*result)->address);
}

void CBulksendBiz::OnListVersion(const int64_t* version) {
  if (version)
    CheckListVersion(*version);
}

void CBulksendBiz::UpdateObjStatus(const KelUpdateObjStatusInfo* info) {
  if (!info || !CBulksendUI::Instance()->HasPanel())
    return;
  // The info stays with the caller, so the view gets its own copy, handed over in the ViewPayload.
  // Without a panel the method has already returned and nothing is allocated.
  auto* copy = new KelUpdateObjStatusInfo();
  for (int i = 0; i < 4; ++i)
    copy->texts[i] = info->texts[i];
  copy->word = info->word;
  PostResult(&CBulksendUI::OnObjectStatus, ViewPayload<KelUpdateObjStatusInfo>(copy));
}

// ---- Requests of the view ----

void CBulksendBiz::LoadMassLists(UPDATE_MASS_LIST_ST* request) {
  IKelHistoryData* history = HistoryData(Framework());
  // The request belongs to this method until the load is accepted; after that it comes back
  // through OnHistoryListsLoaded. Deleting it in the accepted case as well would free it twice.
  if (!history || !history->LoadMassLists(&OnHistoryListsLoaded, request))
    delete request;  // no completion follows to take it over
}

void CBulksendBiz::LoadMassMessages(UPDATE_BULKSEND_ST* request) {
  IKelHistoryData* history = HistoryData(Framework());
  if (!history || !request)
    return;
  // Asks for one page of 10 messages around the anchor the view supplied. The answer arrives
  // through OnHistoryMessagesLoaded; without history data the view hears nothing.
  KelMassMessagesQuery query;
  query.massId = request->massId;
  query.anchor = request->anchor;
  query.count = kMassMessagesPageSize;
  query.argument = request;
  query.kind = kMassMessagesQueryKind;
  query.completion = &OnHistoryMessagesLoaded;
  history->LoadMassMessages(&query);
}

void CBulksendBiz::AddMembers(SYNC_ADD_BULKSEND_MEMBER args) {
  {
    // The id and members are copied before args is moved into the request below, and the lock ends
    // with this block, so it is not held during the request.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    currentListId_ = args.massId;
    pendingMembers_ = args.members;
  }
  RequestAddMembers(std::move(args));
}

// ---- Receive handling ----

void CBulksendBiz::OnRecvMessage(rcs::msg::RecvMessageInfo* message) {
  rcs::msg::RecvMsgContent* content = message ? message->content : nullptr;
  if (!content)
    return;
  const std::string& type = content->contentType;
  // Delivery reports and schedule notices branch off before the parsed content is asked for, so
  // they are handled even without it. Other messages lacking it are dropped here, neither shown
  // nor saved.
  if (type == "message/sendsms-mdn") {
    OnSmsDeliveryReport(message);
    return;
  }
  if (type == "notify/ScheduleMsgNotify") {
    OnScheduleNotify(message);
    return;
  }
  auto* parsed = dynamic_cast<rcs::msg::IChatMsgContentData*>(content->parsed);
  if (!parsed)
    return;

  // Owned by this method until it either goes into the ViewPayload or is deleted below; exactly
  // one of the two happens.
  auto* info = new KelBulksendInfo();
  info->peerUri = kel::KelString::FromUTF8(message->peerUri.c_str());
  info->contentType = kel::KelString::FromUTF8(type.c_str());
  info->messageUuid = kel::KelString::FromUTF8(content->uuid.c_str());
  if (IsMediaType(type)) {
    // The forwarded body and the media id come from the same XML form of the content. The id stays
    // empty when the body has no OBJECT element.
    const kel::KelString body = parsed->ToXml();
    info->mediaId = FirstObjectId(body);
    ForwardMediaToService(body, kForwardMediaKind, info->peerUri);
  }
  // The return value is not needed: after a refusal displayText is still empty, so the view gets
  // nothing, while the history record and last message are written with empty text.
  ConvertReceivedText(content->rawContent, content->rawLength, info, parsed);

  // Copied out now because info may be gone after the post or the delete, and the two calls at the
  // end still need these values.
  const kel::KelString text = info->displayText;
  const kel::KelString peer = info->peerUri;
  const kel::KelString contentType = info->contentType;
  if (!text.IsEmpty() && CBulksendUI::Instance()->HasPanel())
    PostResult(&CBulksendUI::OnMessageReceived, ViewPayload<KelBulksendInfo>(info));
  else
    delete info;  // nobody shows it

  SaveReceivedToHistory(message, text);
  UpdateLastMessage(contentType, text, peer, message->time);
}

int CBulksendBiz::ConvertReceivedText(const char* raw,
                                      int rawLength,
                                      KelBulksendInfo* info,
                                      rcs::msg::IChatMsgContentData* parsed) {
  // Returns 1 for a refusal, leaving displayText untouched, and 0 once it is set. Media types show
  // the parsed XML, other types the raw text, though an empty parsed body refuses those too.
  if (!raw || rawLength <= 0 || !parsed || !info)
    return 1;
  const kel::KelString body = parsed->ToXml();
  if (body.IsEmpty())
    return 1;
  if (IsMediaType(info->contentType.ToUTF8())) {
    info->displayText = body;
    return 0;
  }
  // The length bounds the copy, so raw needs no terminator of its own.
  const std::string text(raw, static_cast<size_t>(rawLength));
  // Escaping comes before the emoticons: "a < b" becomes "a &lt; b", and whatever the replacement
  // then inserts is not escaped again.
  kel::KelString display = kel::KelString::FromUTF8(XmlEscapeUtf8(text.c_str()).c_str());
  ReplaceEmoticonText(display);
  info->displayText = display;
  return 0;
}

void CBulksendBiz::ReplaceEmoticonText(kel::KelString& text) {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* emoticons = registry
                        ? dynamic_cast<IKelEmoticonDataMgr*>(registry->GetData(kKelEmoticonDataId))
                        : nullptr;
  if (!emoticons)
    return;
  // The codes first; the manager's further forms then go over that result.
  kel::KelString replaced = text;
  // Works on a copy, so a failed call that has already changed part of it is undone by going back
  // to the original text.
  if (!emoticons->ReplaceEmoticons(replaced))
    replaced = text;
  // The extended answer belongs to the manager: copied before anything else calls it.
  const wchar_t* extended = emoticons->ReplaceEmoticonsEx(replaced.c_str());
  // Null means the manager has no extended form; the result of the first step is then used.
  text = extended ? kel::KelString(extended) : replaced;
}

void CBulksendBiz::SaveReceivedToHistory(rcs::msg::RecvMessageInfo* message,
                                         const kel::KelString& text) {
  rcs::msg::RecvMsgContent* content = message ? message->content : nullptr;
  if (!content || !content->parsed)
    return;
  IKelHistoryData* history = HistoryData(Framework());
  if (!history)
    return;
  KelMassMessageRecord record;
  // Only plain text gets the font element: "hi" is stored as the prefix, hi and the closing tag.
  // Other types are stored as they are shown.
  if (content->contentType == "text/plain") {
    record.content = kel::KelString::FromUTF8((kFontPrefix + text.ToUTF8() + kFontSuffix).c_str());
  } else {
    record.content = text;
  }
  MassInfo list;
  // The sender's address serves as the list id. For a list that is not in the store the record is
  // still saved, just without members.
  if (store_.Get(message->peerUri.c_str(), list)) {
    for (const MassMember& member : list.members) {
      // The three vectors run in parallel: the same index means the same member, so a value is
      // added to each of them even when it is empty.
      record.numbers.push_back(kel::KelString::FromUTF8(member.number.c_str()));
      record.userIds.push_back(kel::KelString::FromUTF8(member.userId.c_str()));
      record.names.push_back(kel::KelString::FromUTF8(member.name.c_str()));
    }
  }
  record.listId = kel::KelString::FromUTF8(message->peerUri.c_str());
  record.messageUuid = kel::KelString::FromUTF8(content->uuid.c_str());
  record.messageId = message->msgId;
  record.direction = 1;
  record.status = 0;
  record.contentType = kel::KelString::FromUTF8(content->contentType.c_str());
  record.time = message->time;
  history->SaveMassMessage(&record);
}

void CBulksendBiz::ForwardMediaToService(const kel::KelString& text,
                                         int kind,
                                         const kel::KelString& peer) {
  auto* commands = FindService<IKelCommandService>(Framework(), kKelCommandServiceId);
  if (!commands)
    return;
  KelForwardMediaArgs args;
  args.bodies.push_back(text);
  args.kind = kind;
  args.peerUri = peer;
  std::vector<kel::KelString> none;
  // The command holds pointers to the local args and none, so they are valid only until this
  // method returns.
  KelServiceCommand command;
  command.command = kKelCommandForwardMedia;
  command.payload = &args;
  command.third = &none;
  commands->Execute(&command);
}

// ---- Usage counts ----

void SendUsageEvent(const char* name) {
  SendUsageCount(name);
}
