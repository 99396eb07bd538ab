// Control of the message-box library stand-in (libAlertwin.so under "UI/Default" beside
// the executables, the mapped path of "UI\Default\Alertwin.dll") for tests and the host
// program: the requests it was given and the answers it gives. Reached through the
// library's export AlertwinStandInControl (look it up with dlsym on the loaded library).
//
// Threads: any; the record has its own lock. The record is the library's, valid while
// it is loaded.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace kelalertwin {

struct AlertwinControl {
  // The requests shown, oldest first (each the record's bytes, whole).
  std::vector<std::vector<uint8_t>> TakeRequests() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::vector<uint8_t>> out;
    out.swap(requests);
    return out;
  }
  // The answers of the next boxes, in order; once used up, every box answers 1.
  void ScriptAnswers(std::vector<int> values) {
    std::lock_guard<std::mutex> hold(lock);
    answers.assign(values.begin(), values.end());
  }

  std::mutex lock;
  std::vector<std::vector<uint8_t>> requests;
  std::deque<int> answers;
};

}  // namespace kelalertwin

// The library's control record.
typedef kelalertwin::AlertwinControl* (*PFN_AlertwinStandInControl)();
