// The host's layer components 203 (contact publisher) and 105 (customer-service
// conversations): each records a copy of the commands it knows and answers 0; others
// are ignored (0). Controls in platform/host/control/PubLayerControl.h. Any thread.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "framework/KelLayerComponents.h"
#include "platform/host/control/PubLayerControl.h"

namespace kelhost {

template <class T>
class RecordList {
 public:
  void Add(T item) {
    std::lock_guard<std::mutex> guard(lock_);
    if (items_.size() == 1024)
      items_.pop_front();
    items_.push_back(std::move(item));
  }
  std::vector<T> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<T> out(items_.begin(), items_.end());
    items_.clear();
    return out;
  }

 private:
  std::mutex lock_;
  std::deque<T> items_;
};

class ContactPublisherLayer : public IKelComponentBaseImpl<IKelLayerComponent> {
 public:
  intptr_t Execute(const KelLayerCommand* command) override;
  RecordList<ContactPublisherRecord> records;
};

class CustomerServiceLayer : public IKelComponentBaseImpl<IKelLayerComponent> {
 public:
  intptr_t Execute(const KelLayerCommand* command) override;
  RecordList<CustomerServiceMessage> records;
};

}  // namespace kelhost
