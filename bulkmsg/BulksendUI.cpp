/*
 * Forwards the view's requests to the biz's queue and turns the biz's results into numbered
 * commands for the panel. A request does not wait: it is posted with its arguments, and whatever
 * comes of it arrives later through a result member. Results reach the view either as a heap
 * record, which changes owner when Send answers true, or as a record on the stack that is valid
 * only during the call. The result members depend on panel_, which CreatePanel sets and
 * DestroyPanel clears; without a panel the result is dropped.
 */
#include "bulkmsg/BulksendUI.h"

#include <algorithm>
#include <cstring>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendPanel.h"
#include "bulkmsg/BulksendPlugin.h"
#include "framework/KelFrameworkV2.h"
#include "stats/public/IMetricboxUI.h"
#include "toolkit/TextConv.h"

namespace {

constexpr int kWorker = 2;
constexpr int kSmsDetailsEvent = 0x0E02001F;

// Posts a biz member with its argument to the worker; the host deletes the runnable.
template <class... Params, class... Args>
void PostToBiz(void (CBulksendBiz::*member)(Params...), Args&&... args) {
  // Params comes from the member and Args from the call, deduced separately, so an argument only
  // has to convert to its parameter, and a moved argument is passed on as an rvalue.
  kel::PostMemberCall(kWorker, CBulksendBiz::Instance(), member, std::forward<Args>(args)...);
}

}  // namespace

// There is one overload per record type, so the payload box picks the right way to free its record
// at compile time. A new payload type needs its own overload here.
void DeleteViewPayload(RCSCreateBulksendArgs* p) {
  delete p;
}
void DeleteViewPayload(RCSBulksendLoadListResultArgs* p) {
  delete p;
}
void DeleteViewPayload(RCSBulksendLoadMSGResultArgs* p) {
  delete p;
}
void DeleteViewPayload(RCSMassReceiversSearchRstArgs* p) {
  // The record lies in a block allocated as a char array and must be freed as one; a plain delete
  // would not match the allocation. No destructor of the record runs.
  delete[] reinterpret_cast<char*>(p);
}
void DeleteViewPayload(RcsUpdateMassListUiArgs* p) {
  delete p;
}
void DeleteViewPayload(KelBulksendInfo* p) {
  delete p;
}
void DeleteViewPayload(KelUpdateObjStatusInfo* p) {
  delete p;
}
// The names are a separate heap object and go first, because the pointer to them is lost with the
// record. The check guards only that read; deleting null does nothing.
void DeleteViewPayload(KelMassInfoChangedUiArgs* p) {
  if (p)
    delete p->names;
  delete p;
}
void DeleteViewPayload(KelDeleteMassGroupSuccessArgs* p) {
  delete p;
}
void DeleteViewPayload(BulksendSmsStates* p) {
  delete p;
}
// Frees the receiver list along with the record, so two records must not share one list.
void DeleteViewPayload(ScheduleBulksendSendedResultArgs* p) {
  if (p)
    delete p->receivers;
  delete p;
}

CBulksendUI* CBulksendUI::Instance() {
  // The language guarantees that only one thread builds the static, which matters because
  // PostResult calls Instance on the posting thread.
  static CBulksendUI ui;
  return &ui;
}

CBulksendUI::CBulksendUI() = default;

CBulksendUI::~CBulksendUI() {
  delete panel_;
}

// ---- Requests ----

IAppStoreContentPlugin* CBulksendUI::GetAppPlugin() {
  // The load is only posted, so the plug-in object is returned without waiting for the server.
  // Each call posts another load.
  PostToBiz(&CBulksendBiz::LoadListsFromServer);
  return BulksendPlugin::Instance();
}

void CBulksendUI::LoadMassLists(UPDATE_MASS_LIST_ST* request) {
  // Only the pointer travels, so the request has to stay alive until the worker has run the call;
  // a caller's local would be gone by then. The same holds for LoadMassMessages.
  PostToBiz(&CBulksendBiz::LoadMassLists, request);
}

void CBulksendUI::LoadMassMessages(UPDATE_BULKSEND_ST* request) {
  PostToBiz(&CBulksendBiz::LoadMassMessages, request);
}

void CBulksendUI::SendChatMessage(KelSendChatMessageArgs args) {
  PostToBiz(&CBulksendBiz::QueueSendJob, args);
}

HWND CBulksendUI::GetViewHandle() {
  return panel_ ? panel_->ViewWindow() : nullptr;
}

void CBulksendUI::DeleteMessage(KelDeleteMsgArgs args) {
  PostToBiz(&CBulksendBiz::DeleteMessage, args);
}

void CBulksendUI::DeleteMassList(KelDeleteMsgArgs args) {
  PostToBiz(&CBulksendBiz::DeleteMassList, args);
}

void CBulksendUI::RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) {
  PostToBiz(&CBulksendBiz::RemoveMembers, std::move(args));
}

void CBulksendUI::AddMembers(SYNC_ADD_BULKSEND_MEMBER args) {
  PostToBiz(&CBulksendBiz::AddMembers, std::move(args));
}

void CBulksendUI::SearchReceivers(SEARCH_INFO args) {
  PostToBiz(&CBulksendBiz::SearchReceivers, std::move(args));
}

void CBulksendUI::SaveMassList(SYNC_BULKSEND_LIST args) {
  PostToBiz(&CBulksendBiz::SaveMassList, std::move(args));
}

void CBulksendUI::DeleteMassLists(SYNC_DEL_BULKSEND_LIST args) {
  PostToBiz(&CBulksendBiz::DeleteMassLists, std::move(args));
}

const wchar_t* CBulksendUI::QuerySmsDetails(const wchar_t* messageUuid) {
  if (!messageUuid)
    return nullptr;
  // The text is copied because the worker may run after this call has returned, when the caller's
  // buffer may no longer exist.
  PostToBiz(&CBulksendBiz::QuerySmsDetails, std::wstring(messageUuid));
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  kel::KelUIPublisherV2* publisher = framework ? framework->GetUIPublisher("Metricbox") : nullptr;
  // A dynamic_cast of null gives null, so a missing framework, a missing publisher and a publisher
  // of another type all just skip the event; the query is already on its way.
  if (auto* metricbox = dynamic_cast<IMetricboxUI*>(publisher))
    metricbox->RecordEvent(kSmsDetailsEvent, L"");
  SendUsageEvent("New_Msg_Bulksend_Send_SMS_Details");
  // This is the caller's own pointer, not a result of the query, and it lives as long as the
  // caller's buffer does.
  return messageUuid;
}

// ---- The panel ----

UI::IObject* CBulksendUI::CreatePanel(UI::IObject* parent) {
  // The parent counts only while there is no panel; later calls ignore it and answer the existing
  // window.
  if (!panel_) {
    // Both members are set before Load, so code that runs during the load already finds a panel.
    panel_ = new CBulksendPanel();
    hasPanel_ = true;
    panel_->Load(parent);
  }
  return panel_->Window();
}

void CBulksendUI::DestroyPanel() {
  if (!panel_)
    return;
  // The flag falls before the teardown starts, so other threads stop seeing a panel early, while
  // panel_ stays usable until Unload has returned.
  hasPanel_ = false;
  panel_->Unload();
  delete panel_;
  panel_ = nullptr;
}

bool CBulksendUI::HasPanel() const {
  // Reads the atomic and not panel_, which belongs to the UI thread. The answer may be outdated
  // when the caller acts on it, so it does not permit touching the panel from another thread.
  return hasPanel_;
}

// ---- Results ----

namespace {

// Hands a heap payload to the view: the view owns it once a view took the command;
// otherwise the box still owns it and frees it.
template <class T>
void SendOwned(CBulksendPanel* panel, int command, ViewPayload<T>& payload) {
  if (!panel || !payload.Get())
    return;
  // Release comes only after Send answered true; releasing earlier would leak a record that no
  // view took. Copies of the box share one holder, so after this none of them frees the record.
  if (panel->Send(command, payload.Get()))
    payload.Release();
}

// Copies UTF-8 text into a fixed field, cut to at most the field's size - 1 bytes on a
// character boundary and NUL-terminated (the view reads the field as whole characters).
void CopyCut(char* field, size_t size, const std::string& text) {
  // With a 64-byte field, 62 ASCII characters followed by a three-byte character would need 65
  // bytes, so only the first 62 are kept, then the NUL.
  CopyUtf8Field(field, size, text);
}

BulksendSendResult MakeSendResult(const std::string& uuid,
                                  int code,
                                  int flag,
                                  const std::string& text) {
  BulksendSendResult record{};
  // Here sizeof gives the capacity because the fields are arrays inside the record; for a pointer
  // it would give the pointer's size.
  CopyCut(record.uuid, sizeof(record.uuid), uuid);
  record.code = code;
  record.flag = flag;
  CopyCut(record.text, sizeof(record.text), text);
  return record;
}

}  // namespace

void CBulksendUI::OnListSaved(ViewPayload<RCSCreateBulksendArgs> result) {
  SendOwned(panel_, kBulksendListSaved, result);
}

void CBulksendUI::OnSendResult(std::string uuid, int code, int flag, std::string text) {
  if (!panel_)
    return;
  BulksendSendResult record = MakeSendResult(uuid, code, flag, text);
  panel_->Send(kBulksendSendResult, &record);
}

void CBulksendUI::OnListsLoaded(ViewPayload<RCSBulksendLoadListResultArgs> result) {
  SendOwned(panel_, kBulksendListsLoaded, result);
}

void CBulksendUI::OnMessagesLoaded(ViewPayload<RCSBulksendLoadMSGResultArgs> result) {
  SendOwned(panel_, kBulksendMessagesLoaded, result);
}

void CBulksendUI::OnReceiversFound(ViewPayload<RCSMassReceiversSearchRstArgs> result) {
  SendOwned(panel_, kBulksendReceiversFound, result);
}

void CBulksendUI::OnSaveFailed() {
  if (panel_)
    panel_->Send(kBulksendSaveFailed, nullptr);
}

void CBulksendUI::OnListsDeleted() {
  if (panel_)
    panel_->Send(kBulksendListsDeleted, nullptr);
}

void CBulksendUI::OnDeleteListsFailed() {
  if (panel_)
    panel_->Send(kBulksendDeleteListsFailed, nullptr);
}

void CBulksendUI::OnListsChanged(ViewPayload<RcsUpdateMassListUiArgs> result) {
  SendOwned(panel_, kBulksendListsChanged, result);
}

void CBulksendUI::OnMessageReceived(ViewPayload<KelBulksendInfo> info) {
  SendOwned(panel_, kBulksendMessageReceived, info);
}

void CBulksendUI::OnObjectStatus(ViewPayload<KelUpdateObjStatusInfo> info) {
  SendOwned(panel_, kBulksendObjectStatus, info);
}

void CBulksendUI::OnMembersChanged(ViewPayload<KelMassInfoChangedUiArgs> result) {
  SendOwned(panel_, kBulksendMembersChanged, result);
}

void CBulksendUI::OnListDeleted(ViewPayload<KelDeleteMassGroupSuccessArgs> result) {
  SendOwned(panel_, kBulksendListDeleted, result);
}

void CBulksendUI::OnListChangeFailed() {
  if (panel_)
    panel_->Send(kBulksendListChangeFailed, nullptr);
}

void CBulksendUI::OnSmsStates(ViewPayload<BulksendSmsStates> states) {
  // The view copies what it keeps; the record is freed when the box goes.
  BulksendSmsStates* record = states.Get();
  // The command carries the address of the pointer, not the record's own address, and Send's
  // answer is not used because ownership stays with the box.
  if (panel_ && record)
    panel_->Send(kBulksendSmsStates, &record);
}

void CBulksendUI::OnMessageDeleted() {
  if (panel_)
    panel_->Send(kBulksendMessageDeleted, nullptr);
}

void CBulksendUI::OnScheduleResult(std::string uuid, int code, int value, std::string text) {
  if (!panel_)
    return;
  // Shares the record type of OnSendResult, with value stored in the flag field; the command
  // number tells the view which result it is.
  BulksendSendResult record = MakeSendResult(uuid, code, value, text);
  panel_->Send(kBulksendScheduleResult, &record);
}

void CBulksendUI::OnScheduleSent(ViewPayload<ScheduleBulksendSendedResultArgs> result) {
  ScheduleBulksendSendedResultArgs* source = result.Get();
  if (!panel_ || !source)
    return;
  // The view takes over a copy of the record (with a copy of its receiver list).
  auto* copy = new ScheduleBulksendSendedResultArgs(*source);
  // The copy needs a list of its own: if it shared the source's, both the box and the copy's owner
  // would free it.
  if (source->receivers)
    copy->receivers = new std::vector<ScheduleReceiverStatus>(*source->receivers);
  // The box frees the source in either case. The copy is freed here only if no view took it, so
  // each record has exactly one owner.
  if (!panel_->Send(kBulksendScheduleSent, &copy))
    DeleteViewPayload(copy);
}

void CBulksendUI::OnSchedulesDeleted(std::map<std::string, int> results) {
  if (!panel_)
    return;
  // An empty map sends nothing. Each entry gets a fresh zeroed record, so nothing of the previous
  // uuid carries over.
  for (const auto& entry : results) {
    BulksendScheduleEntry record{};
    CopyCut(record.uuid, sizeof(record.uuid), entry.first);
    record.code = entry.second;
    panel_->Send(kBulksendScheduleDeleted, &record);
  }
}
