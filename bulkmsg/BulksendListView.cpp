// CBulksendBiz: the panel's list view and the list store's fill and last messages.
//
// OnMassListsLoaded and FillStoreFromHistory run where the history calls its completion,
// UpdateLastMessage on the worker (queue 2); the store locks itself. The view's JSON goes
// to the UI publisher on queue 1.
#include <memory>
#include <string>
#include <vector>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "bulkmsg/MassListSync.h"
#include "bulkmsg/MassListView.h"
#include "data/KelHistoryData.h"
#include "toolkit/MicroTime.h"

void CBulksendBiz::OnMassListsLoaded(const std::vector<KelMassHistoryEntry>* lists,
                                     UPDATE_MASS_LIST_ST* request) {
  const std::unique_ptr<UPDATE_MASS_LIST_ST> owned(request);
  if (!lists || lists->empty())
    return;
  const ListTimeLabels labels(CMicroTime::Now(), [this](const std::string& key) {
    return GetLocalizedString(key).ToUTF8();
  });
  const std::string json =
      BuildListViewJson(*lists, [&labels](int64_t t) { return labels.Format(t); });
  auto* result = new RCSBulksendLoadListResultArgs();
  if (request) {
    result->context1 = request->context1;
    result->context2 = request->context2;
  }
  result->listJson = kel::KelString::FromUTF8(json.c_str());
  FillStoreFromHistory(lists);
  PostResult(&CBulksendUI::OnListsLoaded, ViewPayload<RCSBulksendLoadListResultArgs>(result));
}

void CBulksendBiz::FillStoreFromHistory(const std::vector<KelMassHistoryEntry>* lists) {
  if (lists)
    FillStoreFromHistoryLists(store_, *lists);
  ReloadSchedules();
}

void CBulksendBiz::UpdateLastMessage(const kel::KelString& contentType,
                                     const kel::KelString& text,
                                     const kel::KelString& listId,
                                     int64_t time) {
  const std::string id = listId.ToUTF8();
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  MassInfo* entry = store_.Find(id.c_str());
  if (!entry)
    return;
  if (contentType.str() == L"text/plain")
    entry->lastText = text;
  // The message's time, in the store's milliseconds like the lists' own times.
  entry->lastTime = time / kHistoryTimeUnitsPerMillisecond;
}

kel::KelString CBulksendBiz::FormatListTime(int64_t seconds) {
  const std::string label =
      FormatListTimeAt(seconds, CMicroTime::Now(),
                       [this](const std::string& key) { return GetLocalizedString(key).ToUTF8(); });
  return kel::KelString::FromUTF8(label.c_str());
}

kel::KelString CBulksendBiz::GetLocalizedString(const std::string& key) {
  if (!getStringByKey_)
    return kel::KelString();
  const char* text = getStringByKey_(key);
  return kel::KelString::FromUTF8(text ? text : "");
}
