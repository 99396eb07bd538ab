/*
 * Carries toast requests to the UI thread and clicks back to the requester. ShowWindow copies the
 * request and posts it to CScaloraUI::Show on queue 1; a click later arrives at AnswerClick, whose
 * result is posted to CScaloraUI::ApplyAnswer. The callback travels as a bare pointer all the way,
 * so it must outlive the toast and its queued clicks.
 */
#include "CScaloraBiz.h"

#include <cstring>

#include "CScaloraUI.h"
#include "CStairWindowProp.h"
#include "WindowDataImpl.h"
#include "framework/IKelFramework.h"
#include "framework/KelServices.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace scalora {

namespace {

constexpr int kModuleNameEvent = 200;

}  // namespace

CScaloraBiz* CScaloraBiz::Instance() {
  static CScaloraBiz instance;
  return &instance;
}

CScaloraBiz::CScaloraBiz() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* v1 = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelServiceRegistry* services = v1 ? v1->GetServiceRegistry() : nullptr;
  auto* names =
      services ? dynamic_cast<IKelNameService*>(services->GetService(kKelNameServiceId)) : nullptr;
  if (!names)
    return;
  KelEventListener listener;
  listener.kind = 1;
  const wchar_t name[] = L"Scalora";
  // Copies 8 units: the 7 letters and the terminating null.
  std::memcpy(listener.name, name, sizeof(name));
  names->Register(kModuleNameEvent, &listener);
}

bool CScaloraBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  if (auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload()))
    event->Release();
  return true;
}

void CScaloraBiz::CreateWindowProp(Scalora::IWindowProp** out) {
  if (out)
    *out = new CStairWindowProp;
}

void CScaloraBiz::ShowWindow(const Scalora::WindowData* data,
                             Scalora::IWindowProp* properties,
                             Scalora::IBizCalllback* callback) {
  if (!data || !callback)
    return;
  // Adopt takes over the maker's reference; Share would add one that nobody drops.
  auto copy = ScaloraRef<Scalora::IWindowData>::Adopt(new WindowDataImpl(*data));
  if (copy->GetName()[0] == L'\0')
    return;
  // Share gives the posted call its own reference on the bag, so the caller may release its own
  // after this returns.
  kel::PostMemberCall(1, CScaloraUI::Instance(), &CScaloraUI::Show, std::move(copy),
                      ScaloraRef<Scalora::IWindowProp>::Share(properties), callback);
}

void CScaloraBiz::AnswerClick(std::shared_ptr<ClickArgs> args) {
  if (!args)
    return;
  // The default when there is no callback or data: an answer is still posted, because the toast
  // was disabled at the click and only ApplyAnswer enables it again.
  int32_t result = Scalora::kKeepWindow;
  if (args->callback && args->data) {
    result = args->link
                 ? args->callback->OnLink(args->data.get(), args->properties.get(), args->id)
                 : args->callback->OnButton(args->data.get(), args->properties.get(), args->id);
  }
  kel::PostMemberCall(1, CScaloraUI::Instance(), &CScaloraUI::ApplyAnswer, args->window, result);
  args.reset();
}

}  // namespace scalora
