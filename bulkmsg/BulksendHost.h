// Reaching the host's data objects from the mass-message biz's pieces.
//
// The framework is taken anew on every call: a host that was stopped and started again
// in this process has a new one. Any thread; the data objects answered are the host's
// (never freed here) and valid while it runs.
#pragma once

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

// The host's framework as it is now; null when the host has none.
inline IKelFramework* HostFramework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

// The host's data object `id` seen as Data; null when missing or of another kind.
template <class Data>
Data* FindData(int id) {
  IKelFramework* framework = HostFramework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<Data*>(registry->GetData(id)) : nullptr;
}
