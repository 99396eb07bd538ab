/*
 * Keeps the live toasts and routes requests and answers to them. Show builds a toast, lists it,
 * fills it and starts its animation; from then on it is reached by its keys (CloseWindow) or its
 * serial number (ApplyAnswer). A toast removes itself from the list in its destructor, so a serial
 * that is no longer found means the toast is gone.
 */
#include "CScaloraUI.h"

#include <algorithm>
#include <cstring>

#include "StairWindow.h"

namespace scalora {

namespace {

// A stored key text matches a record's: null matches the empty text, anything else
// must be equal.
bool KeyTextMatches(const char* wanted, const char* stored) {
  return std::strcmp(wanted ? wanted : "", stored ? stored : "") == 0;
}

}  // namespace

CScaloraUI* CScaloraUI::Instance() {
  static CScaloraUI instance;
  return &instance;
}

void CScaloraUI::CloseWindow(Scalora::WindowMatch match, int32_t) {
  for (StairWindow* window : windows_) {
    Scalora::IWindowData* data = window->Data();
    if (!data || data->GetKey1() != match.key1 || data->GetKey2() != match.key2 ||
        !KeyTextMatches(match.keyText1, data->GetKeyText1()) ||
        !KeyTextMatches(match.keyText2, data->GetKeyText2()))
      continue;
    // Closing can delete the toast and change windows_ through Remove, so the loop must end here;
    // only the first match is closed.
    window->Close();
    return;
  }
}

void CScaloraUI::SetFlag(bool flag) {
  flag_ = flag;
}

void CScaloraUI::Show(ScaloraRef<Scalora::IWindowData> data,
                      ScaloraRef<Scalora::IWindowProp> properties,
                      Scalora::IBizCalllback* callback) {
  // Serials start at 1, so the 0 a ClickArgs starts with names no toast.
  auto* window = new StairWindow(++lastSerial_);
  if (!window->Initialize(data.get())) {
    delete window;
    return;
  }
  // Must follow Initialize, which stores the data that Insert reads the order from.
  Insert(window);
  window->Fill(properties.get());
  window->SetCallback(callback);
  window->ShowAnimation();
}

void CScaloraUI::ApplyAnswer(uint64_t serial, int32_t result) {
  if (StairWindow* window = Find(serial))
    window->ApplyAnswer(result);
}

StairWindow* CScaloraUI::Find(uint64_t serial) const {
  for (StairWindow* window : windows_) {
    if (window->Serial() == serial)
      return window;
  }
  return nullptr;
}

void CScaloraUI::Insert(StairWindow* window) {
  const int32_t order = window->Data() ? window->Data()->GetOrder() : 0;
  // Equal orders keep their arrival order: a new 3 in 1, 3, 5 goes between 3 and 5.
  auto at = std::find_if(windows_.begin(), windows_.end(), [order](StairWindow* listed) {
    return listed->Data() && listed->Data()->GetOrder() > order;
  });
  windows_.insert(at, window);
}

void CScaloraUI::Remove(StairWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

}  // namespace scalora
