#include "UsedChecks.h"

#include <string>

#include "OmbrelAnswers.h"

namespace ombrel {

bool UsedChecks::FirstUse(const std::string& check) {
  std::string key = LowerAscii(check);
  if (!seen_.insert(key).second)
    return false;
  order_.push_back(std::move(key));
  while (order_.size() > capacity_) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
  return true;
}

}  // namespace ombrel
