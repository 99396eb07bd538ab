// The start rule against the loopback address-book service: which starts ask the
// server for the list, and a valid cache file loaded first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/addrbook/AddressBookServer.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/FileUtil.h"

namespace {

class NimbraStart : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({"owner": {"userId": "10001"}, "addressBookVersion": "v-host",
               "numberRanges": {"first": {"13800000000": "13899999999"}}})";
  }

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    ASSERT_TRUE(server_.IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", server_.BaseUrl()));
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
  }

  void TearDown() override {
    kelhost::WaitIdle();
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::HostFixture::TearDown();
  }

  static CNimbracardsBiz* Biz() { return CNimbracardsBiz::Instance(); }

  // Runs the start rule on the worker and answers the list requests it sent.
  size_t Start() {
    const size_t before = server_.Requests().size();
    kelhost::RunOnQueue(2, [] { Biz()->InitAddrbookData(); });
    kelhost::WaitIdle();
    size_t lists = 0;
    const auto requests = server_.Requests();
    for (size_t i = before; i < requests.size(); ++i) {
      if (requests[i].path == server_.Prefix() + "/List")
        ++lists;
    }
    return lists;
  }

  // Writes the cache file from a map of these contacts, then forgets them in memory.
  void SaveCache(const std::vector<NimbraAddrbookInfo>& contacts) {
    KelUpdateAddrbookInfoArgs add;
    add.kind = kNimbraEditAdd;
    add.contacts = contacts;
    Biz()->UpdateContacts(add);
    Biz()->SaveAddressBookToLocal();
    ASSERT_TRUE(FileExists(Biz()->GetCacheFilePath(false).GetString()));
    KelUpdateAddrbookInfoArgs remove;
    remove.kind = kNimbraEditDelete;
    for (const auto& contact : contacts)
      remove.contactIds.push_back(contact.contactId);
    Biz()->UpdateContacts(remove);
  }

  static NimbraAddrbookInfo Contact(const std::string& id, const std::string& name) {
    NimbraAddrbookInfo contact;
    contact.contactIdPrefix = "nb";
    contact.contactId = id;
    contact.name = name;
    contact.tels.emplace_back("mobile", "1380000" + id);
    return contact;
  }

  kelstub::AddressBookServer server_{"10001"};
};

TEST_F(NimbraStart, FirstStartWithoutCacheAsksForTheList) {
  EXPECT_EQ(Start(), 1u);
}

TEST_F(NimbraStart, KnownVersionWithoutCacheAsksNothingUnlessTheHostsDiffers) {
  Biz()->SetAddrbookVersion("v-host");
  EXPECT_EQ(Start(), 0u);
  kelhost::SetAddressBookVersion("v-newer");
  Biz()->SetAddrbookVersion("v-host");
  EXPECT_EQ(Start(), 1u);
}

TEST_F(NimbraStart, ValidCacheIsLoadedAndTheListStillAsked) {
  SaveCache({Contact("1001", "张三"), Contact("1002", "李四")});
  Biz()->SetAddrbookVersion("v-host");  // without the cache, nothing would be asked
  ASSERT_EQ(Biz()->ContactCount(), 0u);
  // The server fails this once, so the map holds what the cache gave.
  server_.InjectFault(kelstub::AddressBookServer::kServerError);
  EXPECT_EQ(Start(), 1u);
  NimbraAddrbookInfo loaded;
  ASSERT_TRUE(Biz()->FindContactById("1001", &loaded));
  EXPECT_EQ(loaded.name, "张三");
  EXPECT_EQ(loaded.mobile, "13800001001");
  std::vector<NimbraMatchInfo> results;
  EXPECT_TRUE(Biz()->SearchContacts(CStringW(L"ls"), &results));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].info.contactId, "1002");
}

TEST_F(NimbraStart, BrokenCacheFallsBackToTheServer) {
  SaveCache({Contact("1001", "张三")});
  const std::wstring path = Biz()->GetCacheFilePath(false).Std();
  // A marker and Base64 of a frame far shorter than a gzip header and trailer.
  ASSERT_TRUE(WriteTextFile(path.c_str(), std::wstring(1, L'\x0001') + L"H4sIAA==", 2));
  EXPECT_EQ(Start(), 1u);
  EXPECT_FALSE(Biz()->FindContactById("1001", nullptr));
}

}  // namespace
