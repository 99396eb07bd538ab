/*
 * Reads UI settings from the host, going from the framework through its V1 interface and the data
 * registry to the config data. A missing link on the way gives null, and the width then falls back
 * to a default.
 */
#include "mainwindow/platform/UiSettings.h"

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

namespace sidedock {

namespace {
constexpr int kConfigDataId = 101;
}

IKelUiSettings* HostUiSettings() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
  auto* config =
      registry ? dynamic_cast<IKelConfigData*>(registry->GetData(kConfigDataId)) : nullptr;
  return config ? config->GetUiSettings() : nullptr;
}

int StoredLeftPaneWidth() {
  IKelUiSettings* settings = HostUiSettings();
  const int width = settings ? settings->GetLeftPaneWidth() : 0;
  // Zero stands both for missing settings and for a stored zero; other widths, negative ones
  // included, are passed on as they are.
  return width != 0 ? width : kDefaultLeftPaneWidth;
}

}  // namespace sidedock
