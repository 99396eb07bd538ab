#include "CScaloraUI.h"

#include <algorithm>

namespace scalora {

CScaloraUI* CScaloraUI::Instance() {
  static CScaloraUI instance;
  return &instance;
}

void CScaloraUI::CloseWindow(Scalora::WindowMatch, int32_t) {}

void CScaloraUI::SetFlag(bool flag) {
  flag_ = flag;
}

void CScaloraUI::Show(Scalora::IWindowData* data,
                      Scalora::IWindowProp* properties,
                      Scalora::IBizCalllback*) {
  if (properties)
    properties->Release();
  if (data)
    data->Release();
}

void CScaloraUI::ApplyAnswer(void*, int32_t) {}

bool CScaloraUI::IsLive(const void* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void CScaloraUI::Insert(StairWindow* window) {
  windows_.push_back(window);
}

void CScaloraUI::Remove(StairWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

}  // namespace scalora
