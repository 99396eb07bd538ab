// The server settings of configuration data 101: each named getter answers its
// own key of the settings, and the generic lookup keeps working beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/testkit/HostFixture.h"

namespace {

// Starts a host on a known settings text and reads it back through the server part of data item
// 101. Each value in the text is different, so a getter that reads a neighbour's key returns the
// wrong string and fails. The derived fixture swaps in an empty server object to show what absent
// settings answer. Both go through Server(), which looks the item up in the running host.
class ServerConfigTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({ "config": { "server": {
      "messagingHost": "push.example.com:5222",
      "offlineMessageServer": "v1", "configServer": "v2", "scheduleServer": "v3",
      "addressBookServer": "v4", "orgAddressServer": "v5", "interflowServer": "v6",
      "fileServer": "v7", "fileServer2": "v8", "statisticsUploadUrl": "v9",
      "workbenchUrl": "v10", "MessagingHost": "old-style"
    } } })";
  }
  IKelServerConfig* Server() {
    // An item that is missing or of another type makes the cast give null, which the tests catch
    // with ASSERT_NE before they use the server.
    auto* config = dynamic_cast<IKelConfigData*>(
        kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(101));
    return config ? config->GetServerConfig() : nullptr;
  }
};

TEST_F(ServerConfigTest, EachGetterAnswersItsKey) {
  IKelServerConfig* server = Server();
  ASSERT_NE(server, nullptr);
  struct Case {
    const char* (IKelServerConfig::*getter)();
    const char* expected;
  };
  // A new getter needs a row here and a value of its own in Settings(). The loop prints the row
  // index on failure, counted from 0.
  const std::vector<Case> cases = {
      {&IKelServerConfig::GetMessagingHost, "push.example.com:5222"},
      {&IKelServerConfig::GetOfflineMessageServer, "v1"},
      {&IKelServerConfig::GetConfigServer, "v2"},
      {&IKelServerConfig::GetScheduleServer, "v3"},
      {&IKelServerConfig::GetAddressBookServer, "v4"},
      {&IKelServerConfig::GetOrgAddressServer, "v5"},
      {&IKelServerConfig::GetInterflowServer, "v6"},
      {&IKelServerConfig::GetFileServer, "v7"},
      {&IKelServerConfig::GetFileServer2, "v8"},
      {&IKelServerConfig::GetStatisticsUploadUrl, "v9"},
      {&IKelServerConfig::GetWorkbenchUrl, "v10"},
  };
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_STREQ((server->*cases[i].getter)(), cases[i].expected) << i;
  // Keys are case-sensitive: this one differs from "messagingHost" only in its first letter, yet
  // has its own value.
  EXPECT_STREQ(server->GetValue("MessagingHost"), "old-style");
  EXPECT_STREQ(server->GetValue("fileServer2"), "v8");
}

class EmptyServerConfigTest : public ServerConfigTest {
 protected:
  // The server object is present but empty, so the test reaches the getters and not a missing
  // configuration.
  std::string Settings() override { return R"({ "config": { "server": {} } })"; }
};

// An absent key answers null and not an empty string, so callers must check before using the
// result as text.
TEST_F(EmptyServerConfigTest, MissingSettingsAnswerNull) {
  IKelServerConfig* server = Server();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetOfflineMessageServer(), nullptr);
  EXPECT_EQ(server->GetWorkbenchUrl(), nullptr);
  EXPECT_EQ(server->GetMessagingHost(), nullptr);
}

}  // namespace
