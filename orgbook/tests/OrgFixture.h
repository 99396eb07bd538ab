// A fixture for the enterprise address book: the host with its UI side (the recording
// views 106 and 161), an organisation tree for the user, and the organisation service on
// loopback named by the server settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/servers/orgaddr/OrgAddressServer.h"
#include "platform/testkit/HostUiFixture.h"

namespace orgtest {

constexpr char kOwnerMobile[] = "13800000001";

using Fields = kelstub::OrgAddressServer::Fields;

class OrgFixture : public kelhost::HostUiFixture {
 protected:
  std::string Settings() override {
    return R"({"owner": {"uri": "uid:10001;tel=+8613800000001", "userId": "10001",
                         "mobile": "13800000001", "displayName": "演示用户"},
               "orgTree": {}})";
  }

  void SetUp() override {
    server_ = std::make_unique<kelstub::OrgAddressServer>(kOwnerMobile);
    kelhost::HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(kelhost::SetServerSetting("orgAddressServer", server_->BaseUrl()));
    Biz()->SetViewKey(nullptr);
    kelhost::SetOrgViewsPresent(true);
    kelhost::TakeOrgNotices();
    kelhost::TakeOrgViewMessages();
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    kelhost::WaitIdle();
    kelhost::ClearOrgTree();
    Biz()->SetViewKey(nullptr);
    kelhost::TakeOrgViewMessages();
    kelhost::HostUiFixture::TearDown();
    server_.reset();
  }

  static COrgrosterBiz* Biz() { return COrgrosterBiz::Instance(); }
  static IKelOwnerInfoFriendListData* Friends() { return Biz()->FriendData(); }
  static IKelOrgTree* Tree() { return Biz()->OrgTree(); }

  // The ids of the UI messages the views received since the last call.
  static std::vector<int> MessageIds(const std::vector<kelhost::OrgViewMessage>& messages) {
    std::vector<int> ids;
    for (const auto& m : messages)
      ids.push_back(m.messageId);
    return ids;
  }
  static std::vector<int> TakeMessageIds() { return MessageIds(kelhost::TakeOrgViewMessages()); }

  // Two organisations with departments, as the server holds them.
  void ServeTwoOrganisations() {
    server_->SetOrganisation(
        {{"orgId", "A"}, {"orgName", "甲公司"}, {"orgTel", "010-1"}, {"maxOrgMemberCount", "500"}});
    server_->SetOrganisation({{"orgId", "B"}, {"orgName", "乙公司"}});
    server_->SetStructureVersion("A", "7");
    server_->SetDepartments("A",
                            {{{"deptId", "a1"}, {"deptName", "研发部"}, {"parentdeptId", "0"}},
                             {{"deptId", "a2"}, {"deptName", "测试部"}, {"parentdeptId", "a1"}}});
    server_->SetDepartments("B",
                            {{{"deptId", "b1"}, {"deptName", "市场部"}, {"parentdeptId", "0"}}});
  }

  // Fetches the organisations and waits for every answer they start.
  void FetchOrganisations() {
    Biz()->req_orgaddr_org_info_list();
    kelhost::WaitIdle();
  }

  std::unique_ptr<kelstub::OrgAddressServer> server_;
};

}  // namespace orgtest
