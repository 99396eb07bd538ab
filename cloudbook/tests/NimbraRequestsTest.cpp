// The address book's requests against the loopback stand-in of the service: addresses,
// methods, header lines and bodies byte for byte, and what each answer changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "http/IKelHttpService.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/http/HttpService.h"
#include "platform/servers/addrbook/AddressBookServer.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/FileUtil.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/TextConv.h"

namespace {

using kelstub::AddressBookServer;
using kelstub::HttpRecordedRequest;

// The id is given in its two parts, as the reader splits it: "nb42" on the server is the prefix
// "nb" and the id "42" here. The book finds contacts by the digits alone.
NimbraAddrbookInfo Contact(const std::string& prefix,
                           const std::string& id,
                           const std::string& name,
                           NimbraTagValueList tels = {}) {
  NimbraAddrbookInfo contact;
  contact.contactIdPrefix = prefix;
  contact.contactId = id;
  contact.name = name;
  contact.tels = std::move(tels);
  return contact;
}

// Adds and updates carry their data in `contacts`, deletes in `ids`, which holds ids without their
// prefix. `kind` is passed separately, so a test can pair a request with a kind that does not fit
// it.
KelUpdateAddrbookInfoArgs Edit(int kind,
                               std::vector<NimbraAddrbookInfo> contacts,
                               std::vector<std::string> ids = {}) {
  KelUpdateAddrbookInfoArgs args;
  args.kind = kind;
  args.contacts = std::move(contacts);
  args.contactIds = std::move(ids);
  return args;
}

// Points the plug-in at a loopback server that belongs to the test. The server must listen and its
// address be set before a request goes out. `server_` is a member and is destroyed only after
// TearDown, so it can still answer while the last requests are waited for.
class NimbraRequestsTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    ASSERT_TRUE(server_.IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", server_.BaseUrl()));
    biz_ = CNimbracardsBiz::Instance();
    biz_->ClearAccountState();
    kelhost::WaitIdle();
  }

  void TearDown() override {
    // The first wait lets late answers arrive before the book is cleared; the other way round they
    // could fill it again for the next test.
    kelhost::WaitIdle();
    biz_->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::HostFixture::TearDown();
  }

  // Runs `fn` on the worker queue, as the plug-in's requests run, and waits until
  // every answer it caused was handled.
  void OnWorker(const std::function<void()>& fn) {
    // An answer is handled after the request call has returned, so a check made without the wait
    // could still see the old state.
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }

  // Gives an empty record when nothing was sent, so that a missing request shows as a failed
  // comparison and not as `back()` on an empty vector.
  HttpRecordedRequest Last() {
    const auto requests = server_.Requests();
    return requests.empty() ? HttpRecordedRequest() : requests.back();
  }

  // The header lines the plug-in gave the last request, as the HTTP service logged them.
  std::vector<std::string> LoggedHeaders() {
    // The log belongs to the host's own implementation and not to the service interface, hence the
    // cast; if it fails, the result is an empty list. The log is needed because it has the lines
    // as the plug-in wrote them, for instance with no blank after the colon.
    auto* service = dynamic_cast<kelhost::HttpService*>(GetKelHttpService());
    std::vector<std::string> lines;
    const std::vector<kelhost::HttpLogEntry> log =
        service ? service->RequestLog() : std::vector<kelhost::HttpLogEntry>();
    if (log.empty())
      return lines;
    for (const auto& header : log.back().headers)
      lines.push_back(header.line);
    return lines;
  }

  // The same user id appears in each expected path as "/addressbook/v6/10001/...".
  AddressBookServer server_{"10001"};
  CNimbracardsBiz* biz_ = nullptr;
};

TEST_F(NimbraRequestsTest, EachRequestGoesToItsPathWithItsMethodAndHeaders) {
  // The list answers replace the book with the server's, which the override sends.
  ASSERT_TRUE(server_.PutContact("nb7", "<name>Seven</name>"));
  // `path` is only the part after the user id. A null `version` demands that the header be absent,
  // which is different from its being empty.
  struct Case {
    const char* what;
    std::function<void()> send;
    const char* method;
    const char* path;
    const char* version;  // the "AddressBookVersion" header, null: none
  };
  // The first two cases use the same method and path and differ only in the version header: the
  // plain list request sends it, the one with counts does not.
  const Case cases[] = {
      {"list", [this] { biz_->RequestGetCloudAddrbookList(); }, "GET", "/List", "12"},
      {"list with counts", [this] { biz_->RequestCloudAddrbookList(NimbraListCountContext()); },
       "GET", "/List", nullptr},
      {"download", [this] { biz_->RequetDownloadFromCloud(); }, "GET", "/DownloadFromCloud",
       nullptr},
      {"override", [this] { biz_->RequestOverride(); }, "POST", "/override", nullptr},
      {"merge", [this] { biz_->RequestMerge(); }, "POST", "/merge", nullptr},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list answer of the stand-in replaces the map and version; keep them as set.
    biz_->SetAddrbookVersion("12");
    OnWorker(c.send);
    // The count rises by exactly one per case, which also catches a request that is sent twice.
    ASSERT_EQ(server_.Requests().size(), ++count);
    const HttpRecordedRequest request = Last();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, "/addressbook/v6/10001" + std::string(c.path));
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.Header("Accept-Encoding"), "xml");
    EXPECT_EQ(request.HasHeader("AddressBookVersion"), c.version != nullptr);
    // Comparing a string with a null `const char*` is not allowed, so the value is looked at only
    // when one is expected.
    if (c.version) {
      EXPECT_EQ(request.Header("AddressBookVersion"), c.version);
    }
    EXPECT_FALSE(request.HasHeader("Content-Type"));
    EXPECT_EQ(request.body, "");
    // Loopback may carry the logon header; the service never logs its value.
    EXPECT_EQ(request.Header("X-Kel-Logon"), "demo-session");
  }
}

TEST_F(NimbraRequestsTest, ListRequestSendsTheVersionHeaderEvenWhenEmptyAndNoneWhenUnsafe) {
  // `line` is the whole header line as logged, and null when no request may go out.
  struct Case {
    std::string version;
    bool sent;
    const char* line;
  };
  // An empty version and one with a blank inside are sent. A line break, a lone line feed, bytes
  // outside ASCII and a zero byte stop the request altogether; it is not sent without the header
  // instead. The last string needs its explicit length, since building it from the literal alone
  // would stop at the zero.
  const Case cases[] = {
      {"", true, "AddressBookVersion:"},      {"v 1.2", true, "AddressBookVersion:v 1.2"},
      {"1\r\nX-Injected: 1", false, nullptr}, {"1\n", false, nullptr},
      {"\xE7\x89\x88", false, nullptr},       {std::string("1\0", 2), false, nullptr},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Set again for each case, because a list answer replaces the version.
    biz_->SetAddrbookVersion(c.version);
    OnWorker([this] { biz_->RequestGetCloudAddrbookList(); });
    if (c.sent)
      ++count;
    // Only the first two cases raise the count, so it stays at 2 through the four refused ones.
    ASSERT_EQ(server_.Requests().size(), count);
    if (!c.sent)
      continue;
    const std::vector<std::string> lines = LoggedHeaders();
    // The count must be exactly 1: a second copy of the line would be as wrong as none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Accept-Encoding:xml")), 1);
    EXPECT_FALSE(Last().HasHeader("X-Injected"));
  }
}

TEST_F(NimbraRequestsTest, AddBodyIsWrittenByteForByteAndTheAnswerGivesTheContactItsId) {
  NimbraAddrbookInfo contact = Contact("", "", "A&B <x>");
  // Each list shows one writing rule in the body below. An empty entry beside a filled one is left
  // out, so `homeTel` vanishes, while a list with nothing but empty entries leaves the bare
  // `<emails />`. Two companies go in the plural element; a single position, note or department
  // takes the singular one, as `<department />` when it is empty. Lists that were never set, such
  // as `addresses`, do not appear at all.
  contact.tels = {{"mobile", "13800000009"}, {"homeTel", ""}};
  contact.emails = {{"email", ""}};
  contact.companys = {{"company", "Acme"}, {"company", "Beta"}};
  contact.departments = {{"department", ""}};
  contact.positions = {{"position", "Lead"}};
  contact.notes = {{"note", "it's"}};
  contact.groupName = "G";
  // False means that the request was sent; true is the result when there was nothing to send.
  EXPECT_FALSE(biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {contact})));
  kelhost::WaitIdle();
  ASSERT_EQ(server_.Requests().size(), 1u);
  const HttpRecordedRequest request = Last();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/addressbook/v6/10001/add");
  EXPECT_EQ(request.Header("Accept-Encoding"), "xml");
  EXPECT_FALSE(request.HasHeader("AddressBookVersion"));
  EXPECT_FALSE(request.HasHeader("Content-Type"));
  // The comparison is for the whole text, so the order of the elements counts too: the user id
  // comes before the list, and `tels` and `emails` come before the name.
  EXPECT_EQ(request.body,
            "<AddressBookListsArgs><userId>10001</userId><list>"
            "<tels><mobile>13800000009</mobile></tels><emails />"
            "<name>A&amp;B &lt;x&gt;</name>"
            "<companys><company>Acme</company><company>Beta</company></companys>"
            "<department /><position>Lead</position><note>it&apos;s</note>"
            "<groupName>G</groupName></list></AddressBookListsArgs>");

  // The stand-in gave the contact "nb1001" and version 2: the contact is stored under
  // its digits with the raw name, and the version is kept.
  NimbraAddrbookInfo stored;
  ASSERT_TRUE(biz_->FindContactById("1001", &stored));
  EXPECT_EQ(stored.contactIdPrefix, "nb");
  EXPECT_EQ(stored.name, "A&B <x>");
  EXPECT_EQ(biz_->GetAddrbookVersion(), "2");
  // The server keeps the contact under its full id, prefix included, while the book above finds it
  // as "1001".
  EXPECT_EQ(server_.Contacts().count("nb1001"), 1u);
}

// Markup characters leave as the five entities, in the request to the service and in the
// cache file, and come back as written; a file written with bare apostrophes still reads.
TEST_F(NimbraRequestsTest, MarkupCharactersGoAsEntitiesToTheServiceAndTheCacheFile) {
  const std::string name = "O'Brien \"Bo\" <x>";
  const std::string escaped = "<name>O&apos;Brien &quot;Bo&quot; &lt;x&gt;</name>";
  NimbraAddrbookInfo contact = Contact("", "", name, {{"mobile", "13800000009"}});
  // A value of nothing but one apostrophe has to come out as the entity alone.
  contact.notes = {{"note", "'"}};
  EXPECT_FALSE(biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {contact})));
  kelhost::WaitIdle();
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string body = Last().body;
  EXPECT_NE(body.find(escaped), std::string::npos) << body;
  EXPECT_NE(body.find("<note>&apos;</note>"), std::string::npos) << body;
  // No bare apostrophe may occur anywhere in the body, which also rules out markup that quotes
  // with one.
  EXPECT_EQ(body.find('\''), std::string::npos) << body;

  // The answer stored the contact and saved the cache file with the same escapes.
  const std::string cached = WideToUtf8(biz_->LoadLocalList().GetString());
  EXPECT_NE(cached.find(escaped), std::string::npos) << cached;
  EXPECT_EQ(cached.find('\''), std::string::npos) << cached;

  // A new start reads the raw text back from the file, and so does the service's list.
  biz_->ClearAccountState();
  ASSERT_TRUE(biz_->LoadAddrbookListFromLocal());
  NimbraAddrbookInfo read;
  ASSERT_TRUE(biz_->FindContactById("1001", &read));
  EXPECT_EQ(read.name, name);
  // Asserted and not just expected, because `front()` on an empty list is undefined.
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes.front().second, "'");
  // Cleared a second time, so that the contact found below comes from the server's list and not
  // from the file.
  biz_->ClearAccountState();
  OnWorker([this] { biz_->RequestGetCloudAddrbookList(); });
  ASSERT_TRUE(biz_->FindContactById("1001", &read));
  EXPECT_EQ(read.name, name);

  // A cache file of an earlier version, with bare apostrophes, reads as before.
  const std::string path = WideToUtf8(biz_->GetCacheFilePath(false).GetString());
  {
    // Binary mode keeps the bytes exactly as given and `trunc` removes the file saved above. The
    // inner block closes the stream, so the text is on disk before it is loaded.
    std::ofstream old(path, std::ios::binary | std::ios::trunc);
    // The text starts with the UTF-8 byte order mark, which the reader has to get past before the
    // root element.
    old << "\xEF\xBB\xBF<AddressBookLists><list><nb_ContactId>13</nb_ContactId>"
           "<name>O'Brien &quot;Bo&quot;</name><note>it's</note></list></AddressBookLists>";
  }
  biz_->ClearAccountState();
  ASSERT_TRUE(biz_->LoadAddrbookListFromLocal());
  ASSERT_TRUE(biz_->FindContactById("13", &read));
  EXPECT_EQ(read.name, "O'Brien \"Bo\"");
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes.front().second, "it's");
}

TEST_F(NimbraRequestsTest, UpdateBodyAlwaysHoldsTheSixListsAndSendsTheDigitsOfTheId) {
  ASSERT_TRUE(server_.PutContact("nb42", "<name>Old</name>"));
  // The name is plain text that happens to look like an entity. Its `&` is escaped once more on
  // sending, giving `&amp;amp;`, and the stored name must still be the seven characters "A&amp;B".
  NimbraAddrbookInfo contact = Contact("nb", "42", "A&amp;B");
  contact.tels = {{"mobile", "13800000009"}};
  contact.companys = {{"company", ""}};
  contact.companyWebsites = {{"companyWebsite", "http://a.example"}};
  // Puts the contact in the map without a request, as the count of 1 further down shows. The name
  // changed next exists only in the local copy until the update is answered.
  biz_->UpdateContacts(Edit(kNimbraEditAdd, {contact}));
  contact.name = "A&amp;B!";
  EXPECT_FALSE(biz_->RequestUpdateAddrbook(Edit(kNimbraEditUpdate, {contact})));
  kelhost::WaitIdle();
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(Last().path, "/addressbook/v6/10001/update");
  // Unlike an add, an update writes `tels`, `addresses`, `websites`, `days`, `emails` and
  // `messages` even when they are empty. The id goes out as "42", without its prefix, and
  // `companyWebsite` is not part of the expected body.
  EXPECT_EQ(Last().body,
            "<AddressbookResponse><tels><mobile>13800000009</mobile></tels><addresses />"
            "<websites /><days /><emails /><messages /><name>A&amp;amp;B!</name>"
            "<company /><nb_ContactId>42</nb_ContactId></AddressbookResponse>");
  // The answer's version header is kept and the edit reaches the map.
  EXPECT_EQ(biz_->GetAddrbookVersion(), server_.Version());
  NimbraAddrbookInfo stored;
  ASSERT_TRUE(biz_->FindContactById("42", &stored));
  EXPECT_EQ(stored.name, "A&amp;B!");
}

TEST_F(NimbraRequestsTest, DeleteSendsTheFullIdsOfKnownContactsOnly) {
  ASSERT_TRUE(server_.PutContact("nb42", "<name>A</name>"));
  ASSERT_TRUE(server_.PutContact("43", "<name>B</name>"));
  // One contact has a prefix and the other none, so both ways of putting the full id together are
  // covered.
  biz_->UpdateContacts(Edit(kNimbraEditAdd, {Contact("nb", "42", "A"), Contact("", "43", "B")}));
  // The ids are looked up by their digits, in the order given: "43" has no prefix and stays "43",
  // "99" is not in the book and is skipped, and "42" becomes "nb42".
  EXPECT_FALSE(biz_->RequestDeleteAddrbook(Edit(kNimbraEditDelete, {}, {"43", "99", "42"})));
  kelhost::WaitIdle();
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(Last().path, "/addressbook/v6/10001/delete");
  EXPECT_EQ(Last().body,
            "<DelAddressBookArgs><list>43</list><list>nb42</list></DelAddressBookArgs>");
  // The server holds the first contact as "nb42", so the two entries go away only if the full ids
  // were sent.
  EXPECT_TRUE(server_.Contacts().empty());
  EXPECT_EQ(biz_->ContactCount(), 0u);
  EXPECT_EQ(biz_->GetAddrbookVersion(), server_.Version());
}

TEST_F(NimbraRequestsTest, EditsThatWouldCarryNothingSendNothing) {
  // Contact 42 is in the book so that the last case has something it could wrongly match.
  biz_->UpdateContacts(Edit(kNimbraEditAdd, {Contact("nb", "42", "A")}));
  // `send` returns true when there was nothing to send, the opposite of the false that a sent
  // request gives.
  struct Case {
    const char* what;
    std::function<bool()> send;
  };
  // The first case has a contact to add but a kind that is not an add. In the last one "nb42" is
  // unknown although that contact exists, because the lookup takes the digits without the prefix.
  const Case cases[] = {
      {"kind 1",
       [this] { return biz_->RequestAddAddrbook(Edit(kNimbraEditNone, {Contact("", "", "A")})); }},
      {"add without contacts",
       [this] { return biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {})); }},
      {"update without contacts",
       [this] { return biz_->RequestUpdateAddrbook(Edit(kNimbraEditUpdate, {})); }},
      {"delete without ids",
       [this] { return biz_->RequestDeleteAddrbook(Edit(kNimbraEditDelete, {})); }},
      {"delete of unknown ids",
       [this] {
         return biz_->RequestDeleteAddrbook(Edit(kNimbraEditDelete, {}, {"1", "nb42"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.send());
  }
  // An add with an empty user id.
  ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", ""}}));
  // The account state is cleared after the owner record has changed, so that the add works with
  // the empty user id. The path and the add body are both built with that id.
  biz_->ClearAccountState();
  EXPECT_TRUE(biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {Contact("", "", "A")})));
  kelhost::WaitIdle();
  // Checked once, after the queue is idle, and so covers all the cases above, including a request
  // that would have gone out late.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(NimbraRequestsTest, FailedOrUnreadableAnswersLeaveTheMapAndVersionAlone) {
  ASSERT_TRUE(server_.PutContact("nb5", "<name>Server</name>"));
  // The book and the server hold different contacts, 42 and 5, so a bad answer that got through
  // would show in both the count and the lookup.
  biz_->UpdateContacts(Edit(kNimbraEditAdd, {Contact("nb", "42", "Mine")}));
  biz_->SetAddrbookVersion("9");
  const AddressBookServer::Fault faults[] = {
      AddressBookServer::kServerError, AddressBookServer::kNotXml, AddressBookServer::kNoStatus,
      AddressBookServer::kCloseMidAnswer};
  for (AddressBookServer::Fault fault : faults) {
    SCOPED_TRACE(fault);
    // A fault is set anew before each request and applies to one answer: the last list request in
    // this test gets a whole one without anything being reset.
    server_.InjectFault(fault);
    OnWorker([this] { biz_->RequestGetCloudAddrbookList(); });
    NimbraAddrbookInfo kept;
    EXPECT_EQ(biz_->ContactCount(), 1u);
    EXPECT_TRUE(biz_->FindContactById("42", &kept));
    EXPECT_EQ(biz_->GetAddrbookVersion(), "9");
  }
  // An add answer without a version adds nothing.
  server_.InjectFault(AddressBookServer::kNoVersion);
  // False again, as the request did go out. That the answer is of no use shows only later, when it
  // is handled.
  EXPECT_FALSE(biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {Contact("", "", "New")})));
  kelhost::WaitIdle();
  EXPECT_EQ(biz_->ContactCount(), 1u);
  EXPECT_EQ(biz_->GetAddrbookVersion(), "9");

  // A whole list answer replaces the map.
  OnWorker([this] { biz_->RequestGetCloudAddrbookList(); });
  NimbraAddrbookInfo stored;
  EXPECT_EQ(biz_->ContactCount(), 2u);  // nb5 and the contact the add stored on the server
  EXPECT_TRUE(biz_->FindContactById("5", &stored));
  // A list replaces the book and is not merged into it, so the contact that was only here is gone.
  EXPECT_FALSE(biz_->FindContactById("42", &stored));
  EXPECT_EQ(biz_->GetAddrbookVersion(), server_.Version());
}

TEST_F(NimbraRequestsTest, AnswersChangeTheBookWhileOtherThreadsReadIt) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(server_.PutContact("nb" + std::to_string(i + 1), "<name>C</name>"));
  // Atomic because the test thread sets it while the reader polls it.
  std::atomic<bool> stop{false};
  // The reader ignores what it gets, since any state of the book is valid while answers arrive.
  // The point is that lookups, the count, the delete body and the cache document are built while
  // the map changes under them. No assertion that could leave the function stands between here and
  // the join, because destroying a thread that is still joinable ends the process.
  std::thread reader([this, &stop] {
    while (!stop.load()) {
      NimbraAddrbookInfo contact;
      biz_->FindContactById("1", &contact);
      biz_->ContactCount();
      biz_->BuildDeleteBody(Edit(kNimbraEditDelete, {}, {"1", "2"}));
      biz_->BuildCacheDocument();
      biz_->GetAddrbookVersion();
    }
  });
  // The list and the three adds are sent without waiting in between, so their answers overlap with
  // each other and with the reader.
  kelhost::RunOnQueue(2, [this] {
    biz_->RequestGetCloudAddrbookList();
    for (int i = 0; i < 3; ++i)
      biz_->RequestAddAddrbook(Edit(kNimbraEditAdd, {Contact("", "", "New")}));
  });
  kelhost::WaitIdle();
  // The delete needs contact 1 to be in the book, or it would send nothing; the wait before it
  // makes sure that the list has arrived.
  kelhost::RunOnQueue(2,
                      [this] { biz_->RequestDeleteAddrbook(Edit(kNimbraEditDelete, {}, {"1"})); });
  kelhost::WaitIdle();
  stop = true;
  reader.join();
  // The map follows the server: 20 listed (the adds may have come before or after the
  // list), less the one deleted.
  EXPECT_EQ(server_.Contacts().size(), 22u);
  // The server ends with 20 + 3 - 1 = 22 contacts. The book may hold fewer: a list made before the
  // adds but handled after their answers replaces them, which leaves 20 - 1 = 19.
  EXPECT_GE(biz_->ContactCount(), 19u);
  EXPECT_FALSE(biz_->HasContact("1"));
  EXPECT_EQ(biz_->GetAddrbookVersion(), server_.Version());
}

}  // namespace
