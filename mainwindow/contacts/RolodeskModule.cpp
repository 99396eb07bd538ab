/*
 * Gives the tab null-tolerant lookups into the host and turns selections into statistics events.
 * The lookups stop at the first missing link and answer null or false, so callers need only test
 * the final result. EditionFlag keeps the configuration object it found in g_configData and looks
 * again while that is null.
 */
#include "RolodeskModule.h"

#include <cstring>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/UsageCount.h"
#include "uikernel/UIApplication.h"

namespace rolodesk {

namespace {

// Kept after the first lookup (ForgetHostData lets it go).
IKelConfigData* g_configData = nullptr;

// Selections of the new friends' item since the library was loaded.
int g_buddyinSelections = 0;

struct FunctionItemStatistics {
  int64_t id;
  int code;
  const char* usageName;
};

// Ids need not be consecutive (4 has no row); an id without a row reports nothing.
constexpr FunctionItemStatistics kFunctionItemStatistics[] = {
    {0, 0x0F02000C, "MainDlg_Buddyins"}, {1, 0x0F02000D, "MainDlg_Ombrel_Friends"},
    {2, 0x0F02000E, "MainDlg_Group"},    {3, 0x0F02000F, "MainDlg_Agorix"},
    {5, 0x0F020010, "MainDlg_Address"},
};

}  // namespace

UI::IUIApplication* UiApplication() {
  return GetUIApplication();
}

UI::IDUIImageBase* LoadImageRes(const wchar_t* name) {
  if (!name || !*name)
    return nullptr;
  UI::IUIApplication* app = UiApplication();
  UI::IDUIRes* res = app ? app->GetDUIRes() : nullptr;
  return res ? res->GetImageRes(name, UI::UI_RES_IMAGE) : nullptr;
}

IKelFramework* FrameworkV1() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? framework->GetFrameworkV1() : nullptr;
}

kel::IMainContentPluginManager* ContentManager() {
  auto* platform = FindUIPublisher<kel::IMainPlatformUI>("MainPlatform");
  return platform ? platform->GetContentPluginManager() : nullptr;
}

bool EditionFlag() {
  if (!g_configData) {
    IKelFramework* v1 = FrameworkV1();
    IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
    // The cast gives null for an object of another type; the flag then reads false and the next
    // call looks again.
    g_configData = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  }
  IKelServerConfig* server = g_configData ? g_configData->GetServerConfig() : nullptr;
  return server && server->GetEditionFlag();
}

void ForgetHostData() {
  g_configData = nullptr;
}

void SendStatisticsEvent(int code) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* metricbox =
      dynamic_cast<IMetricboxBiz*>(framework ? framework->GetBizPublisher("Metricbox") : nullptr);
  if (metricbox)
    metricbox->RecordEvent(code, nullptr);
}

void SendFunctionItemStatistics(int64_t id) {
  for (const FunctionItemStatistics& entry : kFunctionItemStatistics) {
    if (entry.id != id)
      continue;
    if (id == 0) {
      // For id 0 the first selection raises the counter to 1 and returns; the second raises it to
      // 2 and reports. It stops at 2, so it cannot overflow.
      if (g_buddyinSelections < 2)
        ++g_buddyinSelections;
      if (g_buddyinSelections < 2)
        return;
    }
    SendStatisticsEvent(entry.code);
    SendUsageCount(entry.usageName);
    return;
  }
}

BizIdField MakeBizIdField(const char* bizId) {
  BizIdField field;
  // The field starts zeroed and at most 63 bytes are copied, so the last byte stays 0: a 70-byte
  // id keeps its first 63. A null id gives an empty text.
  if (bizId)
    memcpy(field.text, bizId, strnlen(bizId, sizeof(field.text) - 1));
  return field;
}

}  // namespace rolodesk
