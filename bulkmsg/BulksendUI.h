// CBulksendUI: the mass-message plug-in's UI publisher ("Bulksend"). It answers the app
// store's plug-in object, moves the view's requests to the biz on the worker (queue 2),
// and hands the biz's results to the view through the panel (CBulksendPanel) as
// numbered router commands.
//
// Threads: UI thread (queue 1), except QuerySmsDetails (any thread). The result members
// run on the UI thread (the biz posts them there with PostResult).
// Ownership: a process singleton (Instance(), a function-local static). It owns the
// panel while one exists. Each result member owns the payload it is handed: it passes
// it to the view with the command (the view frees it then) or frees it when there is no
// panel (or no view to take it).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bulkmsg/public/IBulksendUI.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "views/BulksendView.h"

class CBulksendPanel;

// Frees a view payload that no view took, with what the record owns.
void DeleteViewPayload(RCSCreateBulksendArgs* p);
void DeleteViewPayload(RCSBulksendLoadListResultArgs* p);
void DeleteViewPayload(RCSBulksendLoadMSGResultArgs* p);
void DeleteViewPayload(RCSMassReceiversSearchRstArgs* p);  // the char block
void DeleteViewPayload(RcsUpdateMassListUiArgs* p);
void DeleteViewPayload(KelBulksendInfo* p);
void DeleteViewPayload(KelUpdateObjStatusInfo* p);
void DeleteViewPayload(KelMassInfoChangedUiArgs* p);
void DeleteViewPayload(KelDeleteMassGroupSuccessArgs* p);
void DeleteViewPayload(BulksendSmsStates* p);
void DeleteViewPayload(ScheduleBulksendSendedResultArgs* p);

// A heap payload on its way from the biz to the view: owned by the box (and its copies,
// which share it) until Release hands it on; freed with DeleteViewPayload when no one
// released it (a result dropped unrun by a stopping host).
template <class T>
class ViewPayload {
 public:
  ViewPayload() = default;
  explicit ViewPayload(T* payload) : holder_(std::make_shared<Holder>(payload)) {}
  T* Get() const { return holder_ ? holder_->payload : nullptr; }
  T* Release() {
    if (!holder_)
      return nullptr;
    return std::exchange(holder_->payload, nullptr);
  }

 private:
  struct Holder {
    explicit Holder(T* p) : payload(p) {}
    ~Holder() {
      if (payload)
        DeleteViewPayload(payload);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    T* payload;
  };
  std::shared_ptr<Holder> holder_;
};

class CBulksendUI : public IBulksendUI {
 public:
  static CBulksendUI* Instance();
  ~CBulksendUI() override;
  CBulksendUI(const CBulksendUI&) = delete;
  CBulksendUI& operator=(const CBulksendUI&) = delete;

  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override { return false; }
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  // IAppStoreContentProvider / IBulksendUI.
  IAppStoreContentPlugin* GetAppPlugin() override;
  void LoadMassLists(UPDATE_MASS_LIST_ST* request) override;
  void LoadMassMessages(UPDATE_BULKSEND_ST* request) override;
  void SendChatMessage(KelSendChatMessageArgs args) override;
  HWND GetViewHandle() override;
  void DeleteMessage(KelDeleteMsgArgs args) override;
  void DeleteMassList(KelDeleteMsgArgs args) override;
  void RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args) override;
  void AddMembers(SYNC_ADD_BULKSEND_MEMBER args) override;
  void SearchReceivers(SEARCH_INFO args) override;
  void SaveMassList(SYNC_BULKSEND_LIST args) override;
  void DeleteMassLists(SYNC_DEL_BULKSEND_LIST args) override;
  const wchar_t* QuerySmsDetails(const wchar_t* messageUuid) override;

  // The panel (UI thread): made and loaded into parent on the first call, answering its
  // window (null when it could not load); DestroyPanel unloads and deletes it.
  UI::IObject* CreatePanel(UI::IObject* parent);
  void DestroyPanel();
  // Whether a panel exists; safe from any thread.
  bool HasPanel() const;

  // ---- Results (UI thread; each frees its payload when there is no panel) ----
  void OnListSaved(ViewPayload<RCSCreateBulksendArgs> result);  // 551
  // 552: uuid cut to 63 bytes, text to 511; the record lives for the call only.
  void OnSendResult(std::string uuid, int code, int flag, std::string text);
  void OnListsLoaded(ViewPayload<RCSBulksendLoadListResultArgs> result);           // 553
  void OnMessagesLoaded(ViewPayload<RCSBulksendLoadMSGResultArgs> result);         // 554
  void OnReceiversFound(ViewPayload<RCSMassReceiversSearchRstArgs> result);        // 556
  void OnSaveFailed();                                                             // 557
  void OnListsDeleted();                                                           // 558
  void OnDeleteListsFailed();                                                      // 559
  void OnListsChanged(ViewPayload<RcsUpdateMassListUiArgs> result);                // 561
  void OnMessageReceived(ViewPayload<KelBulksendInfo> info);                       // 562
  void OnObjectStatus(ViewPayload<KelUpdateObjStatusInfo> info);                   // 563
  void OnMembersChanged(ViewPayload<KelMassInfoChangedUiArgs> result);             // 566
  void OnListDeleted(ViewPayload<KelDeleteMassGroupSuccessArgs> result);           // 567
  void OnListChangeFailed();                                                       // 568
  void OnSmsStates(ViewPayload<BulksendSmsStates> states);                         // 570
  void OnMessageDeleted();                                                         // 571
  void OnScheduleResult(std::string uuid, int code, int value, std::string text);  // 572
  void OnScheduleSent(ViewPayload<ScheduleBulksendSendedResultArgs> result);       // 573
  // 574: one command per entry, in key order; uuids cut to 63 bytes.
  void OnSchedulesDeleted(std::map<std::string, int> results);

 private:
  CBulksendUI();

  CBulksendPanel* panel_ = nullptr;
  std::atomic<bool> hasPanel_{false};
};

// Posts a result member of the UI publisher to the UI thread (queue 1) with its
// arguments; what a dropped runnable carried is freed with it.
template <class... Params, class... Args>
bool PostResult(void (CBulksendUI::*member)(Params...), Args&&... args) {
  return kel::PostMemberCall(1, CBulksendUI::Instance(), member, std::forward<Args>(args)...);
}
