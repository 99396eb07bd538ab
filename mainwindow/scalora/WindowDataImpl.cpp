/*
 * Copies a toast record into owned strings and counts references to the copy, which deletes
 * itself.
 */
#include "WindowDataImpl.h"

namespace scalora {

WindowDataImpl::WindowDataImpl(const Scalora::WindowData& data)
    : name_(data.name ? data.name : L""),
      order_(data.order),
      flags_(data.flags),
      duration_(data.duration),
      key1_(data.key1),
      key2_(data.key2),
      keyText1_(data.keyText1 ? data.keyText1 : ""),
      keyText2_(data.keyText2 ? data.keyText2 : ""),
      reserved_(data.reserved) {}

void WindowDataImpl::AddRef() {
  refs_.fetch_add(1, std::memory_order_relaxed);
}

void WindowDataImpl::Release() {
  // fetch_sub answers the count before the decrement, so 1 marks the last reference.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

int32_t WindowDataImpl::GetDuration() {
  // The sticky bit outranks the duration: 2500 with flag 1 gives 0.
  if (flags_ & Scalora::kWindowSticky)
    return 0;
  return duration_ == 0 ? Scalora::kDefaultDuration : duration_;
}

}  // namespace scalora
