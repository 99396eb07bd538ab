// The statistics worker's readers and name makers, without its thread: event ids,
// cache-file names, settings documents, cache-file texts, service answers, the JSON
// escaping of record values and the masked log copy of a document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StatsThread.h"
#include "StatsThreadFixture.h"
#include "http/IKelHttpService.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/Base64.h"

namespace {

class StatsReaders : public kelhost::HostFixture {};

using statstest::Base64;

TEST(StatsEventId, FormatsModulePageAndActionZeroFilled) {
  struct Case {
    int module, page, action;
    const wchar_t* id;
  };
  // Each id is P followed by fields of at least two, three and five characters. {2, 1000, 123456}
  // gives 02, 1000 and 123456, and {-1, 0, 1} gives -1, 000 and 00001, where the sign takes one
  // place of the width.
  const std::vector<Case> cases = {
      {10, 2, 9, L"P1000200009"},
      {14, 2, 15, L"P1400200015"},  // 0x0E02000F
      {0, 0, 0, L"P0000000000"},
      {100, 2, 9, L"P10000200009"},         // a wider module is not cut
      {255, 255, 65535, L"P25525565535"},   // the largest split values
      {2, 1000, 123456, L"P021000123456"},  // the four-argument form's wide values
      {-1, 0, 1, L"P-100000001"},           // a negative module keeps its sign
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatsThread::MakeEventId(c.module, c.page, c.action), c.id) << c.id;
}

TEST(StatsEscape, EscapesWhatWouldBreakTheRecordAndKeepsTheRest) {
  struct Case {
    const wchar_t* text;
    const wchar_t* escaped;
  };
  // The expected texts are escaped once more for C++: four backslashes in the source are two in
  // the record. The row with \x01 and \x1f reaches the hex branch, which the characters with a
  // short form do not.
  const std::vector<Case> cases = {
      {L"1.2.3", L"1.2.3"},
      {L"中文 text", L"中文 text"},
      {L"say \"hi\"", L"say \\\"hi\\\""},
      {L"C:\\dir\\file", L"C:\\\\dir\\\\file"},
      {L"a\nb\tc\rd", L"a\\nb\\tc\\rd"},
      {L"\x01\x1f", L"\\u0001\\u001f"},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatsThread::EscapeJsonText(c.text), c.escaped) << c.escaped;
}

TEST_F(StatsReaders, CacheFileNamesKeepOrdinaryAccountsAndNeutraliseSeparators) {
  struct Case {
    std::string account, clientText;
    const wchar_t* name;  // empty: refused
  };
  // The time is fixed, so the whole name can be compared. A part that is ".." is refused, but
  // "../../etc" is accepted, because once its slashes are underscores it is an ordinary name.
  const std::vector<Case> cases = {
      {"13800138000", "PC", L"13800138000_PC_1700000000"},
      {"", "PC", L"_PC_1700000000"},  // before the first login
      {"a/b", "c\\d", L"a_b_c_d_1700000000"},
      {"..", "PC", L""},
      {"13800138000", ".", L""},
      {"../../etc", "x:y", L".._.._etc_x_y_1700000000"},
      {"tab\there", "nl\nx", L"tab_here_nl_x_1700000000"},
      {"张三", "客户端", L"张三_客户端_1700000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatsThread::MakeCacheFileName(c.account, c.clientText, 1700000000), c.name)
        << c.account << " / " << c.clientText;
  }
}

TEST_F(StatsReaders, SettingsDocumentsGiveTheirElementsAndRefuseWhatIsNoDocument) {
  // Element texts in the order appKey, secretKey, sdk, debug; null: the element is absent.
  using Texts = std::vector<const char*>;
  struct Case {
    std::string name;
    std::string text;  // the Base64 text given to the reader
    bool read;
    Texts want;
  };
  // The refused rows stop at different steps. The empty text ends before decoding, "just text"
  // holds no "<", and the binary row has its "<" as the last byte, so the element name comes out
  // empty. That row gives its length of 4 because it starts with a zero byte. The row with line
  // breaks puts CR LF after the first four Base64 characters, which the decoder has to pass over.
  const std::vector<Case> cases = {
      {"all four",
       Base64("<?xml version=\"1.0\"?><!-- c --><stat><appKey>k1</appKey><secretKey>s1"
              "</secretKey><sdk>web2</sdk><debug>1</debug></stat>"),
       true,
       {"k1", "s1", "web2", "1"}},
      {"some missing",
       Base64("<config><sdk>pc</sdk></config>"),
       true,
       {nullptr, nullptr, "pc", nullptr}},
      {"present but empty",
       Base64("<c><appKey/><sdk></sdk></c>"),
       true,
       {"", nullptr, "", nullptr}},
      {"cut short keeps what was read",
       Base64("<c><appKey>k2</appKey><secretKey>s"),
       true,
       {"k2", "s", nullptr, nullptr}},
      {"with line breaks",
       Base64("<c><appKey>k3</appKey></c>").insert(4, "\r\n"),
       true,
       {"k3", nullptr, nullptr, nullptr}},
      {"not base64", "!!!!", false, {}},
      {"not xml", Base64("just text"), false, {}},
      {"empty", "", false, {}},
      {"binary", Base64(std::string("\0\1\2<", 4)), false, {}},
  };
  for (const Case& c : cases) {
    StatsSettings out;
    // The preset serves both outcomes: a refused document must leave "old" in place, and a good
    // one without an appKey must replace it with an empty text.
    out.appKey = "old";
    EXPECT_EQ(StatsThread::ReadSettingsDocument(c.text.c_str(), out), c.read) << c.name;
    if (!c.read) {
      EXPECT_EQ(out.appKey, "old") << c.name;
      EXPECT_FALSE(out.hasAppKey || out.hasSecretKey || out.hasSdk || out.hasDebug) << c.name;
      // The refused rows have an empty want list, so they must not reach the loop below, which
      // reads want[i] for all four elements.
      continue;
    }
    // The order must match that of Texts, since the two lists are compared by index.
    const std::vector<std::pair<bool, std::string>> got = {{out.hasAppKey, out.appKey},
                                                           {out.hasSecretKey, out.secretKey},
                                                           {out.hasSdk, out.sdk},
                                                           {out.hasDebug, out.debug}};
    for (size_t i = 0; i < got.size(); ++i) {
      // Presence and text are checked separately, because an absent element and an empty one both
      // give an empty text.
      EXPECT_EQ(got[i].first, c.want[i] != nullptr) << c.name << " element " << i;
      EXPECT_EQ(got[i].second, c.want[i] ? c.want[i] : "") << c.name << " element " << i;
    }
  }
  StatsSettings out;
  // Null has its own check because the text of a Case is a std::string, which cannot hold it.
  EXPECT_FALSE(StatsThread::ReadSettingsDocument(nullptr, out));
}

TEST(StatsCacheText, ReadsExactlyTheRecordsOfAFile) {
  struct Case {
    std::string name;
    std::string text;
    int records;  // -1: not a record array
  };
  // The reader drops the last character and adds brackets. "two arrays" thus becomes
  // [{"a":1}],[{"b":2}], where each half is valid and only the rule against extra text refuses it.
  // In the last row the length 16 is 8 characters of record, the zero byte and 7 of garbage;
  // without it the string would end at the zero and the row would test nothing new.
  const std::vector<Case> cases = {
      {"two records", "{\"et\":\"cus\",\"eid\":\"P1\"},{\"et\":\"cus\",\"eid\":\"P2\"},", 2},
      {"one record", "{\"a\":1},", 1},
      {"cut mid-record", "{\"a\":1},{\"b\":", -1},
      {"damaged record", "{\"a\":1},{\"b\" 2},", -1},
      {"a record's value holding a quote left unescaped", "{\"a\":\"x\"y\"},", -1},
      {"two arrays", "{\"a\":1}],[{\"b\":2},", -1},
      {"empty", "", -1},
      {"only a comma", ",", 0},
      {"zero byte ends the text", std::string("{\"a\":1},\0garbage", 16), 1},
  };
  for (const Case& c : cases) {
    Json::Value records;
    const bool read = StatsThread::ReadCacheFileText(c.text, records);
    // The count doubles as the expected answer: -1 means refused, while 0 is a successful read of
    // no records.
    EXPECT_EQ(read, c.records >= 0) << c.name;
    if (read) {
      EXPECT_EQ(static_cast<int>(records.size()), c.records) << c.name;
    }
  }
}

class FixedResponse : public IKelHttpResponse {
 public:
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return 0; }
  size_t GetHeaders(char*, size_t) override { return 0; }
};

TEST(StatsAnswers, ClassifiesEveryAnswerPath) {
  FixedResponse response;
  struct Case {
    std::string name;
    int error;
    bool withResponse;
    const char* body;
    StatsAnswer answer;
    std::string message;
  };
  // The padding is 1048576 characters. The string must outlive the cases, because its row keeps
  // only the pointer from c_str().
  const std::string huge = "{\"return_code\":0,\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
  // Several rows change one condition at a time. "no response" has a body that would be accepted,
  // so only the null response can cause the transport error; "json array" is valid JSON but not an
  // object.
  const std::vector<Case> cases = {
      {"accepted", 0, true, "{\"return_code\":0}", StatsAnswer::kAccepted, ""},
      {"code as text", 0, true, "{\"return_code\":\"0\"}", StatsAnswer::kAccepted, ""},
      {"rejected", 0, true, "{\"return_code\":1,\"return_message\":\"bad ak\"}",
       StatsAnswer::kRejected, "bad ak"},
      {"rejected without message", 0, true, "{\"return_code\":-3}", StatsAnswer::kRejected, ""},
      {"not json", 0, true, "<html>busy</html>", StatsAnswer::kNotJson, ""},
      {"json array", 0, true, "[0]", StatsAnswer::kNotJson, ""},
      {"cut", 0, true, "{\"return_code\":0", StatsAnswer::kNotJson, ""},
      {"huge", 0, true, huge.c_str(), StatsAnswer::kAccepted, ""},
      {"transport error", 7, false, nullptr, StatsAnswer::kTransportError, ""},
      {"no body", 0, true, nullptr, StatsAnswer::kTransportError, ""},
      {"no response", 0, false, "{\"return_code\":0}", StatsAnswer::kTransportError, ""},
  };
  for (const Case& c : cases) {
    KelHttpResult result;
    result.error = c.error;
    result.response = c.withResponse ? &response : nullptr;
    result.body = c.body;
    result.state = kHttpStateCompleted;
    // The preset shows that a rejection without a message clears the text, since that row expects
    // an empty one.
    std::string message = "unchanged";
    EXPECT_EQ(StatsThread::ReadServiceAnswer(&result, &message), c.answer) << c.name;
    if (c.answer == StatsAnswer::kRejected) {
      EXPECT_EQ(message, c.message) << c.name;
    }
  }
  // With a null result the answer is given before the message pointer is looked at, so both may be
  // null.
  EXPECT_EQ(StatsThread::ReadServiceAnswer(nullptr, nullptr), StatsAnswer::kTransportError);
}

TEST_F(StatsReaders, LogCopyShowsOnlyTheStartOfTheApplicationKey) {
  Json::Value document;
  document["ak"] = "a7f19be2d04c8e3fb6a2917d5c0e4b8a";
  // "cuid" sorts after "ak", so "ak" opens the written text, which is where the masking looks for
  // it.
  document["cuid"] = "14u1";
  const std::string logged = StatsThread::MaskDocumentForLog(document);
  EXPECT_NE(logged.find("\"ak\":\"a7f1\xE2\x80\xA6\""), std::string::npos) << logged;
  // These are the first five characters of the key, so their absence shows that the cut comes
  // after the fourth.
  EXPECT_EQ(logged.find("a7f19"), std::string::npos) << logged;
  EXPECT_NE(logged.find("\"cuid\":\"14u1\""), std::string::npos);
  EXPECT_EQ(document["ak"].asString(), "a7f19be2d04c8e3fb6a2917d5c0e4b8a");  // a copy only
}

}  // namespace
