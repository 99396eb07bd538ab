// The address book's XML readers: the contact element with its singular and plural
// rules, phone numbers, the add answer and the version header of an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "http/IKelHttpService.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

// Reads the top element of `xml` as one contact.
bool ReadContact(const std::string& xml, NimbraAddrbookInfo& out) {
  // The parse state lives on this stack frame and the guard is bound to it, so the contact is
  // filled into `out` here and the node itself is never handed to the caller.
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, xml.c_str(), static_cast<int>(xml.size()));
  // The lookup is by name, so the XML of each case has to have `list` as its top element.
  JabberXmlNode* root = JabberXmlGetChild(&state, "list");
  return CNimbracardsBiz::Instance()->ReadContactElement(root, out);
}

using Pairs = NimbraTagValueList;

TEST(NimbraReadersTest, ContactElementReadsIdsTextsAndListsInTheirForms) {
  // `read` is the expected return value. `prefix` and `id` are compared only when it is true, and
  // `check` looks at the fields beyond the id; a null `check` means the id is all that matters.
  struct Case {
    const char* what;
    std::string xml;
    bool read;
    std::string prefix;
    std::string id;
    std::function<void(const NimbraAddrbookInfo&)> check;
  };
  // The id is split at its first digit: "nb0012a" gives the prefix "nb" and the id "0012a", so
  // letters after that digit stay in the id and leading zeros survive. "abc" has no digit and
  // leaves both parts empty, yet the contact still counts as read; only a missing or empty id
  // element refuses it.
  const std::vector<Case> cases = {
      {"no id", "<list><name>A</name></list>", false, "", "", nullptr},
      {"empty id", "<list><nb_ContactId></nb_ContactId><name>A</name></list>", false, "", "",
       nullptr},
      {"letters then digits", "<list><nb_ContactId>nb0012a</nb_ContactId></list>", true, "nb",
       "0012a", nullptr},
      {"digits only", "<list><nb_ContactId>77</nb_ContactId></list>", true, "", "77", nullptr},
      {"no digit", "<list><nb_ContactId>abc</nb_ContactId><name>A</name></list>", true, "", "",
       [](const NimbraAddrbookInfo& c) { EXPECT_EQ(c.name, "A"); }},
      {"names match exactly first, else without regard to case",
       "<list><NB_CONTACTID>5</NB_CONTACTID><Name>A</Name><name>B</name><NAME>C</NAME>"
       "<Tels><Mobile>138 0000 0005</Mobile></Tels></list>",
       true, "", "5",
       [](const NimbraAddrbookInfo& c) {
         // `Name` comes first in the document, but the exact spelling `name` wins over it and over
         // `NAME`, so the value is "B" and not "A" or "C".
         EXPECT_EQ(c.name, "B");
         // `Tels` is found without regard to case, while the pair keeps the tag as the document
         // wrote it, "Mobile" with its capital.
         EXPECT_EQ(c.tels, (Pairs{{"Mobile", "13800000005"}}));
       }},
      {"texts stay raw",
       "<list><nb_ContactId>1</nb_ContactId><name>A&amp;B &lt;C&gt; &quot;q&quot; it's</name>"
       "<contactUserId>u1</contactUserId><userId>10001</userId><groupName>G&amp;H</groupName>"
       "</list>",
       true, "", "1",
       [](const NimbraAddrbookInfo& c) {
         // Entities are decoded on reading, so the struct holds plain text. Whatever writes it out
         // again has to escape it, or the `&` and `<` here would break the markup.
         EXPECT_EQ(c.name, "A&B <C> \"q\" it's");
         EXPECT_EQ(c.contactUserId, "u1");
         EXPECT_EQ(c.userId, "10001");
         EXPECT_EQ(c.groupName, "G&H");
       }},
      {"singular forms",
       "<list><nb_ContactId>1</nb_ContactId><company>Acme</company>"
       "<companyWebsite>w</companyWebsite><department>D</department><position>P</position>"
       "<note>N</note></list>",
       true, "", "1",
       [](const NimbraAddrbookInfo& c) {
         // A singular element becomes a list of one pair, tagged with the element's own name, so
         // both forms end up in the same kind of field.
         EXPECT_EQ(c.companys, (Pairs{{"company", "Acme"}}));
         EXPECT_EQ(c.companyWebsites, (Pairs{{"companyWebsite", "w"}}));
         EXPECT_EQ(c.departments, (Pairs{{"department", "D"}}));
         EXPECT_EQ(c.positions, (Pairs{{"position", "P"}}));
         EXPECT_EQ(c.notes, (Pairs{{"note", "N"}}));
       }},
      {"plural forms keep their tags and drop empty values",
       "<list><nb_ContactId>1</nb_ContactId><companys><company>A</company><x></x>"
       "<branch>B</branch></companys><notes><note>1</note><note>2</note></notes></list>",
       true, "", "1",
       [](const NimbraAddrbookInfo& c) {
         // `<x></x>` has no value and leaves no pair; the others keep their own tag and their
         // order in the document.
         EXPECT_EQ(c.companys, (Pairs{{"company", "A"}, {"branch", "B"}}));
         // Two entries with the same tag both stay, which is why these fields are lists of pairs
         // and not maps keyed by tag.
         EXPECT_EQ(c.notes, (Pairs{{"note", "1"}, {"note", "2"}}));
       }},
      {"an empty singular falls back to the plural",
       "<list><nb_ContactId>1</nb_ContactId><company/><companys><company>A</company>"
       "</companys></list>",
       true, "", "1",
       [](const NimbraAddrbookInfo& c) {
         // `<company/>` is present but empty. It must not hide the plural form, whose single entry
         // is the one taken.
         EXPECT_EQ(c.companys, (Pairs{{"company", "A"}}));
       }},
      {"numbers are normalised under tels only",
       "<list><nb_ContactId>1</nb_ContactId><tels><mobile>+86 138-0000-0009</mobile>"
       "<homeTel>010 1234</homeTel><otherTel> - </otherTel></tels>"
       "<emails><work>+86 138-0000-0009</work></emails><days><birthday>1990-01-01</birthday>"
       "</days><messages><qq>1</qq></messages><addresses><home>Street 1</home></addresses>"
       "<websites><blog>http://b.example</blog></websites></list>",
       true, "", "1",
       [](const NimbraAddrbookInfo& c) {
         // "+86 138-0000-0009" loses its blank, dashes and country code, and "010 1234" becomes
         // "0101234". `otherTel` holds only blanks and a dash, is empty once normalised, and is
         // dropped like any other empty value.
         EXPECT_EQ(c.tels, (Pairs{{"mobile", "13800000009"}, {"homeTel", "0101234"}}));
         // The same text as the mobile number, but under `emails`, comes through unchanged: the
         // number rule depends on the enclosing list and not on what the value looks like.
         EXPECT_EQ(c.emails, (Pairs{{"work", "+86 138-0000-0009"}}));
         EXPECT_EQ(c.days, (Pairs{{"birthday", "1990-01-01"}}));
         EXPECT_EQ(c.messages, (Pairs{{"qq", "1"}}));
         EXPECT_EQ(c.addresses, (Pairs{{"home", "Street 1"}}));
         EXPECT_EQ(c.websites, (Pairs{{"blog", "http://b.example"}}));
       }},
  };
  // The read result is asserted first, because the id and field checks mean something only for a
  // contact that was read. For a refused element the test makes no claim about what `out` holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NimbraAddrbookInfo contact;
    ASSERT_EQ(ReadContact(c.xml, contact), c.read);
    if (!c.read)
      continue;
    EXPECT_EQ(contact.contactIdPrefix, c.prefix);
    EXPECT_EQ(contact.contactId, c.id);
    // An empty std::function throws when called, so cases with a null `check` have to be passed
    // over here.
    if (c.check)
      c.check(contact);
  }
  // A null element is refused before anything is written: the name set beforehand is still there
  // afterwards.
  NimbraAddrbookInfo untouched;
  untouched.name = "kept";
  EXPECT_FALSE(CNimbracardsBiz::Instance()->ReadContactElement(nullptr, untouched));
  EXPECT_EQ(untouched.name, "kept");
}

TEST(NimbraReadersTest, PhoneNumbersLoseBlanksDashesAndOnlyChinasCountryCode) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Both spellings of the code, "+86" and "0086", are removed, while "+1" and "+852" keep their
  // plus sign and digits. Tabs go the same way as blanks. "+86" alone and " - " leave nothing, and
  // the result is an empty string.
  const Case cases[] = {
      {"+86 138-0000-0009", "13800000009"},
      {"0086 13800000009", "13800000009"},
      {"138 0000 0009", "13800000009"},
      {"+1 415 555 0100", "+14155550100"},
      {"+852 9123 4567", "+85291234567"},
      {"010-1234\t5678", "01012345678"},
      {"+86", ""},
      {" - ", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CNimbracardsBiz::NormalizePhoneNumber(c.in), c.out) << c.in;
  // A null pointer is accepted as well and gives the same empty result as "".
  EXPECT_EQ(CNimbracardsBiz::NormalizePhoneNumber(nullptr), "");
}

// A response whose header text is given.
class HeaderResponse : public IKelHttpResponse {
 public:
  explicit HeaderResponse(std::string headers) : headers_(std::move(headers)) {}
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return 0; }
  // Copies as much of the header text as fits and cuts the rest without a sign of it. The return
  // value counts the copied bytes without the terminating zero.
  size_t GetHeaders(char* buffer, size_t size) override {
    // With a size of 0 the `size - 1` below would wrap round to a huge value, so this check has to
    // come first.
    if (!buffer || size == 0)
      return 0;
    // One byte stays reserved for the terminator: a buffer of 1024 takes at most 1023 bytes of
    // text.
    const size_t n = std::min(size - 1, headers_.size());
    std::memcpy(buffer, headers_.data(), n);
    buffer[n] = '\0';
    return n;
  }

 private:
  std::string headers_;
};

TEST(NimbraReadersTest, VersionHeaderIsReadFromItsOwnLineWithinBounds) {
  // Every case begins with these 41 bytes, so the wanted header is never on the first line and has
  // to be found further on.
  const std::string status = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
  struct Case {
    std::string what;
    std::string headers;
    std::string value;
  };
  // The sought name includes its colon and must stand at the start of a line, so
  // "X-AddressBookVersion:" does not match. A line without an end gives nothing, since its value
  // may have been cut off. A value of 255 bytes is the longest accepted; one of 256 gives an empty
  // string and not a shortened one, although that header text is only 318 bytes long. In the last
  // case the line starts at offset 41 + 7 + 1024 + 2 = 1074, past the part that is looked at.
  const std::vector<Case> cases = {
      {"plain", status + "AddressBookVersion: 17\r\n\r\n", "17"},
      {"no blank, any case", status + "addressbookversion:18\r\n", "18"},
      {"trimmed", status + "AddressBookVersion: \t 19 \t\r\n", "19"},
      {"missing", status + "\r\n", ""},
      {"inside another name", status + "X-AddressBookVersion: 5\r\n", ""},
      {"no line end", status + "AddressBookVersion: 20", ""},
      {"empty value", status + "AddressBookVersion:\r\n", ""},
      {"255 bytes", status + "AddressBookVersion:" + std::string(255, '7') + "\r\n",
       std::string(255, '7')},
      {"256 bytes", status + "AddressBookVersion:" + std::string(256, '7') + "\r\n", ""},
      {"beyond the first 1024 bytes",
       status + "X-Pad: " + std::string(1024, 'p') + "\r\nAddressBookVersion: 21\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderResponse response(c.headers);
    EXPECT_EQ(CNimbracardsBiz::ExtractResponseHeader(&response, "AddressBookVersion:"), c.value);
  }
  EXPECT_EQ(CNimbracardsBiz::ExtractResponseHeader(nullptr, "AddressBookVersion:"), "");
}

// The biz object is a singleton that outlives each test, so its account state is cleared on both
// sides of a test. The host comes up before the object is touched and goes down last.
class NimbraAddAnswerTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    biz_ = CNimbracardsBiz::Instance();
    biz_->ClearAccountState();
  }
  void TearDown() override {
    biz_->ClearAccountState();
    // Whatever is still queued has to finish while the host is up, so this wait comes before the
    // base class tears it down.
    kelhost::WaitIdle();
    kelhost::HostFixture::TearDown();
  }
  CNimbracardsBiz* biz_ = nullptr;
};

TEST_F(NimbraAddAnswerTest, AddAnswerGivesTheOneNewContactItsIdAndNeverStoresAnEmptyOne) {
  // Builds fresh arguments for each case, so that nothing from one answer can carry into the next.
  // The contact has no id: only the answer can supply it.
  auto one = [] {
    KelUpdateAddrbookInfoArgs args;
    args.kind = kNimbraEditAdd;
    NimbraAddrbookInfo contact;
    contact.name = "New";
    contact.tels = {{"mobile", "13800000009"}};
    args.contacts.push_back(contact);
    return args;
  };
  // A `result` of 0 means the answer was accepted and 1 that it was refused. `version` and `ids`
  // describe the book afterwards, where "0" is the version a cleared account starts with.
  struct Case {
    const char* what;
    std::string answer;
    int result;
    std::string version;           // stored afterwards
    std::vector<std::string> ids;  // stored afterwards
  };
  // The version element decides whether an answer counts: without it the id is ignored too, while
  // a `statusCode` of 500 beside a version changes nothing. In the case with `&#13;&#10;` the
  // version decodes to text with a line break, which could not go into a header line; the contact
  // is stored but the version stays "0". The id "nb" has no digit, so there is no key to store the
  // contact under, though version 7 is kept.
  const std::vector<Case> cases = {
      {"not xml", "<html>", 1, "0", {}},
      {"other root", "<AddressBookLists><version>3</version></AddressBookLists>", 1, "0", {}},
      {"no version",
       "<UpdateAddressBookListArgs><list><nb_ContactId>nb1</nb_ContactId></list>"
       "</UpdateAddressBookListArgs>",
       1,
       "0",
       {}},
      {"version without list",
       "<UpdateAddressBookListArgs><version>4</version>"
       "</UpdateAddressBookListArgs>",
       0,
       "4",
       {}},
      {"one id",
       "<UpdateAddressBookListArgs><statusCode>500</statusCode><version>5</version><list>"
       "<nb_ContactId>nb31</nb_ContactId></list></UpdateAddressBookListArgs>",
       0,
       "5",
       {"31"}},
      {"the last id wins",
       "<UpdateAddressBookListArgs><version>6</version><list><nb_ContactId>nb31</nb_ContactId>"
       "</list><list><nb_ContactId>x32</nb_ContactId></list></UpdateAddressBookListArgs>",
       0,
       "6",
       {"32"}},
      {"a version that could not be sent back is passed over",
       "<UpdateAddressBookListArgs><version>1&#13;&#10;X: y</version><list><nb_ContactId>"
       "nb33</nb_ContactId></list></UpdateAddressBookListArgs>",
       0,
       "0",
       {"33"}},
      {"an id without digits",
       "<UpdateAddressBookListArgs><version>7</version><list><nb_ContactId>nb</nb_ContactId>"
       "</list></UpdateAddressBookListArgs>",
       0,
       "7",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the contacts and version of the case before would still be counted.
    biz_->ClearAccountState();
    KelUpdateAddrbookInfoArgs args = one();
    EXPECT_EQ(biz_->ApplyAddAnswer(c.answer.c_str(), args), c.result);
    EXPECT_EQ(biz_->GetAddrbookVersion(), c.version);
    EXPECT_EQ(biz_->ContactCount(), c.ids.size());
    for (const std::string& id : c.ids) {
      NimbraAddrbookInfo stored;
      ASSERT_TRUE(biz_->FindContactById(id, &stored));
      // The answers carry no name, so "New" shows that the stored contact is the one from the
      // arguments, completed with the id from the answer.
      EXPECT_EQ(stored.name, "New");
    }
  }
  // With two new contacts the answer's ids are not matched to them: neither is stored
  // until a list brings them.
  KelUpdateAddrbookInfoArgs two = one();
  // Adding a vector's own element to it is allowed: push_back has to work even when the vector
  // reallocates.
  two.contacts.push_back(two.contacts.front());
  EXPECT_EQ(biz_->ApplyAddAnswer("<UpdateAddressBookListArgs><version>8</version><list>"
                                 "<nb_ContactId>1</nb_ContactId></list><list><nb_ContactId>2"
                                 "</nb_ContactId></list></UpdateAddressBookListArgs>",
                                 two),
            0);
  EXPECT_EQ(biz_->ContactCount(), 0u);
  // The version is taken although neither contact was stored.
  EXPECT_EQ(biz_->GetAddrbookVersion(), "8");
  KelUpdateAddrbookInfoArgs none = one();
  // A null answer is refused with the same result as text that is not XML.
  EXPECT_EQ(biz_->ApplyAddAnswer(nullptr, none), 1);
}

}  // namespace
