// The address book's cache file: written packed and read back equal, byte for byte;
// plain files; removal; and corrupt files that load nothing and lose nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/addrbook/AddressBookServer.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"

namespace {

using Pairs = NimbraTagValueList;

// A file that cannot be opened reads as an empty string, so callers check the content before they
// index into it. Binary mode keeps the bytes exactly as stored.
std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(WideToUtf8(path.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Missing parent folders are made first, since a test may write before anything has been saved.
// Old content is truncated, and the stream closes on return, so the bytes are on disk before the
// load that follows.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::filesystem::create_directories(
      std::filesystem::path(WideToUtf8(path.c_str())).parent_path());
  std::ofstream out(WideToUtf8(path.c_str()), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file's form of a text: UTF-8 with the byte-order mark.
std::string FileOf(const std::wstring& text) {
  return "\xEF\xBB\xBF" + WideToUtf8(text.c_str());
}

// A contact built to strain the writer: characters that XML must escape, text beyond ASCII, lists
// whose only value is empty, an empty value between filled ones, and a tag used twice in one list.
NimbraAddrbookInfo Full() {
  NimbraAddrbookInfo c;
  c.contactIdPrefix = "nb";
  c.contactId = "12";
  c.contactUserId = "cu";
  c.userId = "10001";
  c.groupName = "G";
  c.name = "A&B <\xE5\xBC\xA0>";
  c.companyWebsites = {{"companyWebsite", "http://a.example/?x=1&y=2"}};
  c.companys = {{"company", "Acme"}, {"company", ""}, {"branch", "B"}};
  c.departments = {{"department", ""}};
  c.positions = {{"position", "P1"}, {"position", "P2"}};
  c.notes = {{"note", "it's"}};
  c.days = {{"birthday", "1990-01-01"}};
  c.tels = {{"mobile", "13800000009"}, {"homeTel", ""}};
  c.emails = {{"email", ""}};
  c.messages = {{"qq", "1"}};
  c.addresses = {{"home", "Street 1"}};
  c.websites = {{"blog", "http://b.example"}};
  return c;
}

// The id is written whole, prefix first, as nb12. An empty value beside filled ones is left out,
// as with the second company and homeTel, while a list holding nothing but an empty value leaves
// an empty element. Two positions get a surrounding positions element, whereas the lone department
// and note stand directly in the contact.
const char kFullXml[] =
    "<list><nb_ContactId>nb12</nb_ContactId><contactUserId>cu</contactUserId>"
    "<userId>10001</userId><groupName>G</groupName><name>A&amp;B &lt;\xE5\xBC\xA0&gt;</name>"
    "<companyWebsite>http://a.example/?x=1&amp;y=2</companyWebsite>"
    "<companys><company>Acme</company><branch>B</branch></companys><department />"
    "<positions><position>P1</position><position>P2</position></positions><note>it&apos;s</note>"
    "<days><birthday>1990-01-01</birthday></days><tels><mobile>13800000009</mobile></tels>"
    "<emails /><messages><qq>1</qq></messages><addresses><home>Street 1</home></addresses>"
    "<websites><blog>http://b.example</blog></websites></list>";

// The biz object is a singleton that outlives each test, so its account state is cleared both
// before and after the body. Otherwise contacts from one test would show up in the counts of the
// next.
class NimbraCacheTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    biz_ = CNimbracardsBiz::Instance();
    biz_->ClearAccountState();
    // Work that the clearing may have queued has to finish before the test adds its own contacts.
    kelhost::WaitIdle();
    path_ = biz_->GetCacheFilePath(false).GetString();
    ASSERT_FALSE(path_.empty());
  }
  void TearDown() override {
    biz_->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::HostFixture::TearDown();
  }

  // Contacts go in through the same edit call that carries updates and deletes; an add reads the
  // contacts list, so the id list stays empty.
  void Add(std::vector<NimbraAddrbookInfo> contacts) {
    KelUpdateAddrbookInfoArgs args;
    args.kind = kNimbraEditAdd;
    args.contacts = std::move(contacts);
    biz_->UpdateContacts(args);
  }

  // The contacts in the map, by id.
  std::map<std::string, NimbraAddrbookInfo> Map() {
    std::map<std::string, NimbraAddrbookInfo> out;
    // The lock is held across all the lookups so that they describe one state of the map. It is
    // recursive, so a lookup that locks again on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> guard(biz_->Lock());
    // Only these three ids are asked for, in the form without prefix, so nb12 is found as 12. A
    // contact with another id would not appear in the result; use ContactCount to notice one.
    for (const char* id : {"12", "13", "7"}) {
      NimbraAddrbookInfo c;
      if (biz_->FindContactById(id, &c))
        out[id] = c;
    }
    return out;
  }

  CNimbracardsBiz* biz_ = nullptr;
  std::wstring path_;
};

TEST_F(NimbraCacheTest, WrittenPackedAndReadBackEqual) {
  // The opposite extreme to the full contact: no prefix, no name and one number. The document
  // expected below has just an id and tels for it, so unset fields leave no element at all.
  NimbraAddrbookInfo bare;
  bare.contactId = "7";
  bare.tels = {{"mobile", "13800000007"}};
  Add({Full(), bare});
  biz_->SetAddrbookVersion("31");
  biz_->SaveAddressBookToLocal();

  const std::string bytes = ReadBytes(path_);
  // The file opens with the three-byte UTF-8 mark, then the marker character of packed text.
  // Checking four bytes also guarantees that skipping three below stays inside the string.
  ASSERT_EQ(bytes.compare(0, 4, "\xEF\xBB\xBF\x01"), 0);
  std::wstring document;
  // Only the byte-order mark is skipped; the marker stays, as UnpackText is given the packed text
  // with it. Contact 12 is expected ahead of 7, which is the order of the ids as text, not as
  // numbers.
  ASSERT_TRUE(UnpackText(Utf8ToWide(bytes.c_str() + 3), document));
  EXPECT_EQ(WideToUtf8(document.c_str()),
            std::string("<AddressBookLists><statusCode>200</statusCode><version>31</version>") +
                kFullXml +
                "<list><nb_ContactId>7</nb_ContactId><tels><mobile>13800000007</mobile></tels>"
                "</list></AddressBookLists>");
  EXPECT_EQ(biz_->LoadLocalList().GetString(), document);

  // A new start: the map is rebuilt from the file, the empty values and the mobile
  // number worked out again.
  const auto before = Map();
  // The map is emptied so that what is found afterwards can only have come from the file.
  biz_->ClearAccountState();
  ASSERT_TRUE(biz_->LoadAddrbookListFromLocal());
  EXPECT_EQ(biz_->GetAddrbookVersion(), "31");
  const auto after = Map();
  ASSERT_EQ(after.size(), 2u);
  // The contact is expected back without its empty values: three companies become two, homeTel is
  // gone, and the department and email lists are empty, because an empty element adds no entry on
  // loading.
  NimbraAddrbookInfo expected = Full();
  expected.companys = {{"company", "Acme"}, {"branch", "B"}};
  expected.departments.clear();
  expected.tels = {{"mobile", "13800000009"}};
  expected.emails.clear();
  expected.mobile = after.at("12").mobile;
  const NimbraAddrbookInfo& read = after.at("12");
  EXPECT_EQ(read.name, expected.name);
  EXPECT_EQ(read.companyWebsites, expected.companyWebsites);
  EXPECT_EQ(read.companys, expected.companys);
  EXPECT_EQ(read.positions, expected.positions);
  EXPECT_EQ(read.notes, expected.notes);
  EXPECT_EQ(read.tels, expected.tels);
  EXPECT_EQ(read.websites, expected.websites);
  EXPECT_EQ(read.contactIdPrefix, "nb");
  EXPECT_EQ(read.groupName, "G");
  EXPECT_EQ(before.at("7").tels, after.at("7").tels);

  // Saved again, the file holds the same document.
  biz_->SaveAddressBookToLocal();
  std::wstring again;
  ASSERT_TRUE(UnpackText(Utf8ToWide(ReadBytes(path_).c_str() + 3), again));
  // The first save wrote an empty department element, but loading did not keep that entry, so the
  // second save has nothing to write for it.
  EXPECT_EQ(again.find(L"<department />"), std::wstring::npos);
  biz_->SetAddrbookVersion("31");
}

TEST_F(NimbraCacheTest, PlainXmlLoadsAndReplacesTheMapWhileAnEmptyMapRemovesTheFile) {
  // This contact is not in the file written next. It has to vanish on loading, which is how the
  // count of 1 below proves replacement and not merging.
  Add({Full()});
  // Of the three entries only 13 can be stored: abc has no digit to start a key from, and the last
  // has no id at all. Neither of them makes the load fail.
  WriteBytes(path_, FileOf(L"<AddressBookLists><list><nb_ContactId>13</nb_ContactId>"
                           L"<name>P</name></list><list><nb_ContactId>abc</nb_ContactId>"
                           L"</list><list><name>no id</name></list></AddressBookLists>"));
  biz_->SetAddrbookVersion("5");
  ASSERT_TRUE(biz_->LoadAddrbookListFromLocal());
  // Loading empties the map first; an id without digits is not kept; a file without a
  // version leaves the stored one.
  EXPECT_EQ(biz_->ContactCount(), 1u);
  NimbraAddrbookInfo read;
  ASSERT_TRUE(biz_->FindContactById("13", &read));
  EXPECT_EQ(read.name, "P");
  EXPECT_EQ(biz_->GetAddrbookVersion(), "5");
  // Nor does a version that could not be sent back with the next list request.
  WriteBytes(path_, FileOf(L"<AddressBookLists><version>\x7248\x672C</version><list>"
                           L"<nb_ContactId>13</nb_ContactId></list></AddressBookLists>"));
  ASSERT_TRUE(biz_->LoadAddrbookListFromLocal());
  EXPECT_EQ(biz_->GetAddrbookVersion(), "5");

  // Saving with an empty map removes the file; the next load finds nothing.
  biz_->ClearAddrbookList();
  kelhost::WaitIdle();
  // The file written above still exists here, so its absence afterwards is the work of this save.
  biz_->SaveAddressBookToLocal();
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(path_.c_str())));
  EXPECT_FALSE(biz_->LoadAddrbookListFromLocal());
  EXPECT_TRUE(biz_->LoadLocalList().IsEmpty());
}

TEST_F(NimbraCacheTest, CorruptFilesLoadNothingAndLoseNothing) {
  // The document carries version 8 and contact 13, neither of which the map holds while the
  // damaged files are tried, so any part of it that slipped through would be seen.
  const std::wstring packed = PackText(
      L"<AddressBookLists><version>8</version><list>"
      L"<nb_ContactId>13</nb_ContactId></list>"
      L"</AddressBookLists>");
  ASSERT_FALSE(packed.empty());
  std::string frame;
  {
    // The frame inside the packed text, to damage it.
    CAutoBuffer decoded;
    ASSERT_TRUE(Base64DecodeToBuffer(WideToUtf8(packed.c_str() + 1), decoded));
    decoded.ToString(frame);
  }
  // Reverses the unpacking above: frame bytes to Base64 without line breaks, the marker in front,
  // then the byte-order mark. Damage is thus confined to the frame, and the outer layers stay
  // valid.
  auto repack = [](const std::string& frameBytes) {
    return FileOf(
        std::wstring(1, kPackedTextMarker) +
        Utf8ToWide(Base64EncodeToString(reinterpret_cast<const uint8_t*>(frameBytes.data()),
                                        static_cast<int>(frameBytes.size()), kBase64NoLineBreaks)
                       .c_str()));
  };
  // The first 10 and last 8 bytes are kept and only the compressed data between them is
  // overwritten. With all bits set, the first deflate block has the reserved type 3, which a
  // decoder must reject.
  std::string brokenDeflate = frame;
  for (size_t i = 10; i < brokenDeflate.size() - 8; ++i)
    brokenDeflate[i] = static_cast<char>(0xFF);
  // The 10 leading and 8 trailing bytes are joined with no data between, giving exactly 18 bytes.
  // That is just long enough to get past the length case and fail in the decompression instead.
  std::string cutDeflate = frame.substr(0, 10) + frame.substr(frame.size() - 8);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cases move inwards through the layers: Base64, frame length, deflate data, recorded size,
  // XML syntax and the root element's name. The last is a file of zero bytes, without even a
  // byte-order mark.
  const std::vector<Case> cases = {
      {"not Base64", FileOf(L"\x0001"
                            L"#### not base64 ****")},
      {"a frame under 18 bytes", repack(frame.substr(0, 17))},
      {"broken deflate", repack(brokenDeflate)},
      {"deflate cut short", repack(cutDeflate)},
      {"recorded size differs", repack(frame.substr(0, frame.size() - 1) + "\x7F")},
      {"not XML", FileOf(L"just text")},
      {"cut XML", FileOf(L"<AddressBookLists><list><nb_ContactId>13</nb_ContactId>")},
      {"other root", FileOf(L"<Other><list><nb_ContactId>13</nb_ContactId></list></Other>")},
      {"empty", std::string()},
  };
  // Contact 12 and version 3 are the state that must survive every case. Since the map is never
  // refilled inside the loop, a load that cleared it before noticing the damage would fail from
  // that case on.
  Add({Full()});
  biz_->SetAddrbookVersion("3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, c.bytes);
    EXPECT_FALSE(biz_->LoadAddrbookListFromLocal());
    EXPECT_EQ(biz_->ContactCount(), 1u);
    EXPECT_EQ(biz_->GetAddrbookVersion(), "3");
    NimbraAddrbookInfo kept;
    EXPECT_TRUE(biz_->FindContactById("12", &kept));
  }
  // The good frame loads.
  WriteBytes(path_, repack(frame));
  // The undamaged frame goes through the same repack helper, which shows that the failures above
  // come from the damage and not from the way the files were built.
  EXPECT_TRUE(biz_->LoadAddrbookListFromLocal());
  EXPECT_EQ(biz_->GetAddrbookVersion(), "8");
}

TEST_F(NimbraCacheTest, ANewStartLoadsTheFileAndAsksForTheListWithItsVersion) {
  kelstub::AddressBookServer server("10001");
  ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", server.BaseUrl()));
  biz_->ClearAccountState();
  // A contact is needed for the version to be stored at all, because saving with an empty map
  // removes the file.
  Add({Full()});
  biz_->SetAddrbookVersion("44");
  biz_->SaveAddressBookToLocal();
  // Cleared again after the save, so the start below has to take its contacts and version from the
  // file.
  biz_->ClearAccountState();
  // The start-up work is run on queue 2, the worker, where requests to the server belong; the wait
  // after it lets the request arrive before it is counted.
  kelhost::RunOnQueue(2, [this] { biz_->InitAddrbookData(); });
  kelhost::WaitIdle();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].path, "/addressbook/v6/10001/List");
  // The version saved as 44 appears in the request, so the file is read before the list is asked
  // for. In the other order the header could not carry it.
  EXPECT_EQ(server.Requests()[0].Header("AddressBookVersion"), "44");
}

}  // namespace
