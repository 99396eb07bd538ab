// The per-person conversations of the host's chat history (data 106,
// IKelHistoryData::OpenContactData), kept in memory. Completions and query events go
// through the history's completion path (run at once, or held by a test). Any thread:
// one lock guards the store; completions and events run outside it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/KelHistoryData.h"
#include "platform/host/control/HistoryControl.h"

namespace kelhost {

class ContactHistory : public IKelContactData {
 public:
  using Completer = std::function<void(std::function<void()>)>;
  explicit ContactHistory(Completer complete) : complete_(std::move(complete)) {}

  IKelContactParam* CreateParam(int kind) override;
  void ReleaseParam(IKelContactParam* param) override;
  IKelContactDataItem* CreateItem() override;
  void ReleaseItem(IKelContactDataItem* item) override;
  int SaveMessage(IKelContactParam* param, IKelContactDataItem* item) override;
  bool SaveMessages(const KelBulkSaveArgs& args,
                    const std::vector<IKelContactDataItem*>& items) override;
  void SetEventCallback(IKelHistoryEventCallback* callback) override;
  int QueryMessages(IKelContactParam* param) override;

  std::vector<ContactHistoryItem> Items();
  std::vector<ContactHistoryQuery> TakeQueries();
  void Clear();
  void SetRefusing(bool refusing) { refusing_ = refusing; }

 private:
  std::mutex lock_;
  std::vector<ContactHistoryItem> items_;
  std::vector<ContactHistoryQuery> queries_;
  IKelHistoryEventCallback* callback_ = nullptr;
  bool refusing_ = false;
  Completer complete_;
};

}  // namespace kelhost
