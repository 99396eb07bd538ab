// The loopback stand-ins of the two address-book services, spoken to directly.
#include <httplib.h>
#include <json/json.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/servers/orgaddr/InterflowServer.h"
#include "platform/servers/orgaddr/OrgAddressServer.h"

namespace {

// Posts JSON over HTTP to the two local services and checks what they answer from the data the
// tests give them. Post is the common path: it parses a body only when the HTTP status is 200 and
// otherwise returns a null value. A refused request can thus show up either as null or as an error
// in respCode, and the tests tell the two apart.
Json::Value Post(const std::string& base, const std::string& path, const std::string& body) {
  httplib::Client client(base);
  auto answer = client.Post(path.c_str(), body, "application/json");
  Json::Value out;
  if (answer && answer->status == 200)
    Json::Reader().parse(answer->body, out);
  return out;
}

TEST(OrgServers, InterflowServesListsDetailsAndQueries) {
  kelstub::InterflowServer server("13800000001");
  // The dotted keys come back as a nested object: departmentOfUser with departmentId and name
  // inside.
  server.SetEnterprises({{{"enterpriseId", "E1"},
                          {"name", "甲"},
                          {"departmentOfUser.departmentId", "d1"},
                          {"departmentOfUser.name", "研发"}}});
  server.SetDepartments("E1", {{{"departmentId", "d1"}, {"parentId", "0"}, {"name", "研发"}},
                               {{"departmentId", "d2"}, {"parentId", "d1"}, {"name", "测试"}}});
  // The position is given as one text with a bar between its parts and is served as an array, so
  // 组长 is element 1.
  server.SetMembers("E1", "d1",
                    {{{"contactId", "c1"},
                      {"name", "张三"},
                      {"regMobile", "13900000001"},
                      {"position", "经理|组长"},
                      {"department", "研发"}}});
  const std::string prefix = "/orgaddrinterflow/v1/tel:+8613800000001/";

  Json::Value list = Post(server.BaseUrl(), prefix + "EnterpriseList", "{}");
  EXPECT_EQ(list["respCode"].asString(), "200");
  EXPECT_EQ(list["enterprises"][0]["departmentOfUser"]["departmentId"].asString(), "d1");

  Json::Value detail = Post(server.BaseUrl(), prefix + "EnterpriseDetail",
                            R"({"enterpriseId":"E1","departmentId":"d1","depth":"1"})");
  ASSERT_EQ(detail["items"].size(), 1u);
  EXPECT_EQ(detail["items"][0]["position"][1].asString(), "组长");
  // Asking for d1 lists the departments below it, not d1 itself; d2 names it as parent.
  ASSERT_EQ(detail["departments"].size(), 1u);
  EXPECT_EQ(detail["departments"][0]["departmentId"].asString(), "d2");

  // With an empty enterpriseId the query still finds the member of E1, here by the start of the
  // mobile, and adds the enterprise's name to the item.
  Json::Value query = Post(server.BaseUrl(), prefix + "EnterpriseQuery",
                           R"({"enterpriseId":"","matchHint":"139","offset":"0","rowCount":"5"})");
  ASSERT_EQ(query["items"].size(), 1u);
  EXPECT_EQ(query["items"][0]["enterpriseName"].asString(), "甲");
  EXPECT_EQ(query["items"][0]["department"][0]["name"].asString(), "研发");

  server.AddFault(kelstub::InterflowServer::kRespCode500);
  // The fault shows in respCode while the HTTP status stays 200; otherwise Post would have given
  // null.
  EXPECT_EQ(Post(server.BaseUrl(), prefix + "EnterpriseCheck", "{}")["respCode"].asString(), "500");
  // An array as the body gets 400, not the fault's 500.
  EXPECT_EQ(Post(server.BaseUrl(), prefix + "EnterpriseCheck", "[]")["respCode"].asString(), "400");
  // The faulted and the refused request count too: list, detail, query and two checks.
  EXPECT_EQ(server.RequestCount(), 5u);
}

TEST(OrgServers, OrganisationServiceAnswersOnlyItsUser) {
  kelstub::OrgAddressServer server("13800000001");
  server.SetOrganisation({{"orgId", "A"}});
  // Another user's number in the path gives no parsed answer at all, unlike a bad body, which gets
  // a respCode of 400.
  EXPECT_TRUE(Post(server.BaseUrl(), "/orgaddr/v1/tel:+8613800000009/OrgInfoList", "{}").isNull());
  EXPECT_EQ(
      Post(server.BaseUrl(), "/orgaddr/v1/tel:+8613800000001/OrgInfoList", "{}")["data"][0]["orgId"]
          .asString(),
      "A");
  EXPECT_EQ(Post(server.BaseUrl(), "/orgaddr/v1/tel:+8613800000001/OrgInfoList", "x")["respCode"]
                .asString(),
            "400");
}

}  // namespace
