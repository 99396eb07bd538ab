// The delivered library: its loader hands out publishers that other plug-ins reach by
// the name "Nimbracards" through the shared interfaces, and the contact sub-plug-in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cloudbook/public/INimbracardsBiz.h"
#include "cloudbook/public/INimbracardsUI.h"
#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

using NimbraPlugin = kelhost::HostFixture;

TEST_F(NimbraPlugin, LoadsAndHandsOutItsPublishersAndSubPlugin) {
  kelhost::PluginInfo info;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(KEL_BIN_DIR "/libNimbracards.so", "Nimbracards", &info, &error))
      << error;
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  ASSERT_NE(framework, nullptr);
  auto* ui = dynamic_cast<INimbracardsUI*>(framework->GetUIPublisher("Nimbracards"));
  auto* biz = dynamic_cast<INimbracardsBiz*>(framework->GetBizPublisher("Nimbracards"));
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(biz, nullptr);

  kelhost::RunOnQueue(1, [ui] {
    IRolodeskPlugin* plugin = ui->GetContactPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin, ui->GetContactPlugin());
    EXPECT_EQ(plugin->GetId(), kRolodeskIdCloudAddrbook);
    EXPECT_EQ(std::wstring(plugin->GetName()), L"通讯录");
    EXPECT_EQ(std::wstring(plugin->GetIconName()), L"rolodesk_icon_addrbook");
    // Without a parent there is no panel, and the forwarders do nothing.
    EXPECT_EQ(plugin->CreatePanel(nullptr), nullptr);
    plugin->DestroyPanel();
    EXPECT_EQ(plugin->Notify(kRolodeskNotifyItemSelected, 0, 0), 0);
    ui->ShowContact("13800000001", "张三");
    ui->NewContact();
    ui->EditSelectedContact();
    ui->DeleteSelectedContacts();
  });

  // The library's own (empty) address book.
  EXPECT_FALSE(biz->HasContact(""));
  EXPECT_FALSE(biz->HasContact("13800000001"));
  std::map<std::string, NimbraAddrbookInfo> range;
  EXPECT_FALSE(biz->GetRangeContacts(&range));
  std::vector<NimbraMatchInfo> results;
  EXPECT_FALSE(biz->SearchContacts(CStringW(L"  "), &results));
  EXPECT_TRUE(biz->SearchContacts(CStringW(L"zhang"), &results));
  EXPECT_TRUE(results.empty());
}

}  // namespace
