// A stand-in for the public-account plug-in as the contacts tab sees it, built as a
// library of its own: its UI publisher implements IAgorixUI and hands out a static
// contact sub-plug-in with id 3. Tests load it with kelhost::LoadPlugin under the name
// "com.quendo.gzpingtai", so the tab reaches it across libraries the way it reaches the
// real plug-in. Its sub-plug-in counts the messages it receives (AgorixDoubleNotices).
#include <vector>

#include "mainwindow/public/IRolodeskPlugin.h"
#include "pubaccount/public/IAgorixUI.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

std::vector<int>& Notices() {
  static std::vector<int> notices;
  return notices;
}

class AgorixContactPlugin : public IRolodeskPlugin {
 public:
  int GetId() override { return kRolodeskIdPublicAccounts; }
  const wchar_t* GetName() override { return L"公众号"; }
  const wchar_t* GetIconName() override { return L""; }
  UI::IObject* CreatePanel(UI::IObject* parent) override { return nullptr; }
  void DestroyPanel() override {}
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override {
    Notices().push_back(msg);
    return 0;
  }
};

class AgorixUIDouble : public IAgorixUI {
 public:
  static AgorixUIDouble* Instance() {
    static AgorixUIDouble instance;
    return &instance;
  }
  IRolodeskPlugin* GetContactPlugin() override {
    static AgorixContactPlugin plugin;
    return &plugin;
  }
};

class AgorixBizDouble : public kel::KelBizPublisherV2 {
 public:
  static AgorixBizDouble* Instance() {
    static AgorixBizDouble instance;
    return &instance;
  }
};

kel::KelUIPublisherV2* UIInstance() {
  return AgorixUIDouble::Instance();
}

kel::KelBizPublisherV2* BizInstance() {
  return AgorixBizDouble::Instance();
}

}  // namespace

KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)

// The messages the sub-plug-in received since the last call, in order.
KEL_PLUGIN_EXPORT void AgorixDoubleTakeNotices(std::vector<int>* out) {
  out->swap(Notices());
  Notices().clear();
}
