// The delivered library as the host loads it: its exports, the module name it
// registers, and a toast asked for through the publisher found by name, as another
// plug-in asks for one (the cast to the shared interface works across libraries).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ScaloraFixture.h"
#include "platform/host/control/ServiceControl.h"
#include "toolkit/HostPublishers.h"

namespace {

class ScaloraPluginTest : public scalora_test::ScaloraFixture {};

TEST_F(ScaloraPluginTest, LoadsRegistersItsNameAndShowsAToastForAnotherPlugin) {
  // The result is dropped on purpose: the loop after the load should see just the registrations
  // that the load made.
  kelhost::TakeNameRegistrations();
  kelhost::PluginInfo plugin;
  std::string error;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libScalora.so", "Scalora", &plugin, &error))
      << error;
  EXPECT_EQ(plugin.entry, "KelLoadModuleV2");
  auto pluginGet = reinterpret_cast<void* (*)()>(dlsym(plugin.handle, "Plugin_Get"));
  ASSERT_NE(pluginGet, nullptr);
  EXPECT_EQ(pluginGet(), nullptr);
  // These are the Itanium-mangled names of CScalora's copy and move assignment operators; dlsym
  // needs the exact symbol, so renaming the class breaks both lookups.
  EXPECT_NE(dlsym(plugin.handle, "_ZN8CScaloraaSERKS_"), nullptr);
  EXPECT_NE(dlsym(plugin.handle, "_ZN8CScaloraaSEOS_"), nullptr);

  bool registered = false;
  for (const auto& r : kelhost::TakeNameRegistrations())
    registered |= r.event == 200 && r.kind == 1 && r.module == 0 && r.name == "Scalora";
  EXPECT_TRUE(registered);

  auto* biz = FindBizPublisher<IScaloraBiz>("Scalora");
  auto* ui = FindUIPublisher<IScaloraUI>("Scalora");
  ASSERT_NE(biz, nullptr);
  ASSERT_NE(ui, nullptr);
  Scalora::IWindowProp* bag = nullptr;
  biz->CreateWindowProp(&bag);
  ASSERT_NE(bag, nullptr);
  bag->SetString(L"title", L"来自另一个插件");
  // Sticky, so no display time runs out before the click and the close; 42 and "addrbook" are what
  // the match below looks for.
  Scalora::WindowData record = Record(0, 0, Scalora::kWindowSticky, 42, "addrbook");
  const size_t windowsBefore = kelhost::LiveWindowCount();
  biz->ShowWindow(&record, bag, &callback_);
  bag->Release();
  kelhost::WaitIdle();
  ASSERT_EQ(kelhost::LiveWindowCount(), windowsBefore + 1);
  HWND toast = kelhost::ListWindows().back().window;
  kelui::ObjectInfo title;
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(kelui::WindowRoot(toast), L"title"), &title));
  EXPECT_EQ(title.text, L"来自另一个插件");

  // The callback answers kKeepWindow by default, so the toast outlives this click and is still
  // there for CloseWindow.
  kelui::Click(kelui::FindObject(kelui::WindowRoot(toast), L"btnOk"));
  kelhost::WaitIdle();
  ASSERT_EQ(callback_.Calls().size(), 1u);
  EXPECT_EQ(callback_.Calls()[0].id, L"btnOk");

  // The second key and text keep their defaults: 0 equals the record's 0, and null matches the
  // empty text stored for the record's null.
  Scalora::WindowMatch match;
  match.key1 = 42;
  match.keyText1 = "addrbook";
  // CloseWindow belongs to the UI thread, hence queue 1.
  kelhost::RunOnQueue(1, [&] { ui->CloseWindow(match, 0); });
  kelhost::WaitIdle();
  EXPECT_EQ(kelhost::LiveWindowCount(), windowsBefore);
}

}  // namespace
