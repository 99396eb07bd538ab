// The host's name service (service 1) and command service (service 18): both record
// what they are given (controls in platform/host/control/ServiceControl.h). Any thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"
#include "platform/host/control/ServiceControl.h"

namespace kelhost {

// A list bounded to its last kMax entries, read by taking.
template <class T>
class BoundedRecords {
 public:
  static constexpr size_t kMax = 1024;
  void Add(T item) {
    std::lock_guard<std::mutex> guard(lock_);
    if (items_.size() == kMax)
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

class NameService : public IKelNameService {
 public:
  int Register(int event, const KelEventListener* listener) override;
  // Copies of the listeners registered for an event, in order (an equal listener once).
  std::vector<KelEventListener> Listeners(int event);
  BoundedRecords<NameRegistration> records;

 private:
  std::mutex listenersLock_;
  std::map<int, std::vector<KelEventListener>> listeners_;
};

// The event layer (layer component 134): records each subscription.
class EventLayer : public IKelComponentBaseImpl<IKelLayerComponentImpl> {
 public:
  int SubscribeId(int event, const KelEventListener* listener) override;
  BoundedRecords<NameRegistration> records;
};

// Knows command 8 (attachment upload) and command 11 (forward media), which it records
// with copies of their records and answers 0; other commands are recorded by their words
// and answered 1.
class CommandService : public IKelCommandService {
 public:
  int Execute(const KelServiceCommand* command) override;
  BoundedRecords<ServiceCommandRecord> records;
  BoundedRecords<AttachmentUploadRecord> uploads;
};

}  // namespace kelhost
