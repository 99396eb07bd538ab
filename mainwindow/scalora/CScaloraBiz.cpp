#include "CScaloraBiz.h"

namespace scalora {

CScaloraBiz* CScaloraBiz::Instance() {
  static CScaloraBiz instance;
  return &instance;
}

CScaloraBiz::CScaloraBiz() = default;

bool CScaloraBiz::OnCommandObjExecute(kel::KelCommandObjectV2*) {
  return false;
}

void CScaloraBiz::CreateWindowProp(Scalora::IWindowProp** out) {
  if (out)
    *out = nullptr;
}

void CScaloraBiz::ShowWindow(const Scalora::WindowData*,
                             Scalora::IWindowProp*,
                             Scalora::IBizCalllback*) {}

void CScaloraBiz::AnswerClick(ClickArgs) {}

}  // namespace scalora
