// Address-book notifications: the request answer and the three cloud results, each
// filling only its own counts, their trace lines and refused bodies.
#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/AddressBookNotifyRecords.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Builds wire bodies field by field, parses them by content type, and compares the resulting
// records and trace lines with written-out expectations. A table case gives the content type, the
// schema the body is built with, its fields, the getters with their expected texts, and then the
// function, unit and lines of the trace. One record interface serves all three cloud results,
// which is why they share the getters below. The request answer has an interface of its own and
// logs nothing. The last test turns to refused bodies and to a body built with another
// notification's schema.
class AddressBookNotifyTest : public NotifyTest {};

using C = IRcsToCloudFinishNotifyData;
const Getter kStatus = Get("statusCode", &C::GetStatusCode);
const Getter kDownload = Get("downloadCount", &C::GetDownloadCount);
const Getter kFail = Get("failCount", &C::GetFailCount);
const Getter kSuccess = Get("successCount", &C::GetSuccessCount);
const Getter kAdded = Get("addedCount", &C::GetAddedCount);
const Getter kMerged = Get("mergedCount", &C::GetMergedCount);
// Namespace prefix that the last test joins to a parser's name when it looks up trace lines; the
// table cases spell the full name out instead.
const char kFunction[] = "rcs::msg::";
const char kUnit[] = "msg_parsers\\ToCloudFinishNotifyParser";

// An expected "" marks a count that does not belong to the notification, and "0" one that belongs
// to it but was not sent. The upload with only statusCode 500 therefore gives downloadCount "0"
// but addedCount "". A parser that set a foreign count to zero would fail here.
TEST_F(AddressBookNotifyTest, CloudResultsFillOnlyTheirOwnCounts) {
  Run({
      {"upload",
       "notify/toCloudFinishNotify",
       "toCloudFinishNotify",
       {I("statusCode", 200), I("downloadCount", 17)},
       {{kStatus, "200"},
        {kDownload, "17"},
        {kFail, ""},
        {kSuccess, ""},
        {kAdded, ""},
        {kMerged, ""}},
       "rcs::msg::ToCloudFinishNotifyParser::Parse",
       kUnit,
       {"[MQTTClient]-- Recv notify/toCloudFinishNotify:\r\nstatusCode: 200, "
        "downloadCount:17\r\n"}},
      {"upload without a count",
       "notify/toCloudFinishNotify",
       "toCloudFinishNotify",
       {I("statusCode", 500)},
       {{kStatus, "500"}, {kDownload, "0"}, {kAdded, ""}},
       "rcs::msg::ToCloudFinishNotifyParser::Parse",
       kUnit,
       {"[MQTTClient]-- Recv notify/toCloudFinishNotify:\r\nstatusCode: 500, downloadCount:0\r\n"}},
      {"overwrite",
       "notify/OverrideFinishedNotify",
       "OverrideFinishedNotify",
       {I("statusCode", 200), I("failCount", 1), I("successCount", 99)},
       {{kStatus, "200"},
        {kFail, "1"},
        {kSuccess, "99"},
        {kDownload, ""},
        {kAdded, ""},
        {kMerged, ""}},
       "rcs::msg::ToOverrideFinishedNotifyParser::Parse",
       kUnit,
       {"[MQTTClient]-- Recv notify/OverrideFinishedNotify:\r\nstatusCode: 200 failCount: 1 "
        "successCount: 99\r\n"}},
      {"merge",
       "notify/MergeFinishedNotify",
       "MergeFinishedNotify",
       {I("statusCode", 200), I("addedCount", 3), I("mergedCount", 5)},
       {{kStatus, "200"},
        {kAdded, "3"},
        {kMerged, "5"},
        {kDownload, ""},
        {kFail, ""},
        {kSuccess, ""}},
       "rcs::msg::ToMergeFinishedNotifyParser::Parse",
       kUnit,
       {"[MQTTClient]-- Recv notify/MergeFinishedNotify:\r\nstatusCode: 200 addedCount: 3 "
        "mergedCount: 5\r\n"}},
      {"merge with only a count",
       "notify/MergeFinishedNotify",
       "MergeFinishedNotify",
       {I("mergedCount", -1)},
       {{kStatus, "0"}, {kAdded, "0"}, {kMerged, "-1"}, {kFail, ""}},
       "rcs::msg::ToMergeFinishedNotifyParser::Parse",
       kUnit,
       {"[MQTTClient]-- Recv notify/MergeFinishedNotify:\r\nstatusCode: 0 addedCount: 0 "
        "mergedCount: -1\r\n"}},
  });
}

// The userId of 5000000000 does not fit in 32 bits, so narrowing it on the way to the record would
// change the expected text. A field left out reads "0", while spare, which no case sends, stays
// empty.
TEST_F(AddressBookNotifyTest, RequestAnswerIsSilentAndKeepsSigns) {
  using H = IRcsHandleAddressbookData;
  // The two null pointers and the empty list stand for the trace function, unit and lines: these
  // cases expect no trace line.
  Run({
      {"answer with every field",
       "notify/EpidMPOPBack",
       "EpidMPOPBack",
       {L("userId", 5000000000LL), I("statusCode", 200), I("resultCode", -12)},
       {{Get("userId", &H::GetUserId), "5000000000"},
        {Get("statusCode", &H::GetStatusCode), "200"},
        {Get("resultCode", &H::GetResultCode), "-12"},
        {Get("spare", &H::GetSpare), ""}},
       nullptr,
       nullptr,
       {}},
      {"answer with a result code only",
       "notify/EpidMPOPBack",
       "EpidMPOPBack",
       {I("resultCode", 1)},
       {{Get("userId", &H::GetUserId), "0"},
        {Get("statusCode", &H::GetStatusCode), "0"},
        {Get("resultCode", &H::GetResultCode), "1"}},
       nullptr,
       nullptr,
       {}},
  });
}

// Each call passes a well-formed body with a single field.
TEST_F(AddressBookNotifyTest, BrokenBodiesGiveNoRecord) {
  ExpectBrokenBodiesRefused("notify/EpidMPOPBack", Body("EpidMPOPBack", {L("userId", 1)}));
  ExpectBrokenBodiesRefused("notify/toCloudFinishNotify",
                            Body("toCloudFinishNotify", {I("statusCode", 200)}));
  ExpectBrokenBodiesRefused("notify/OverrideFinishedNotify",
                            Body("OverrideFinishedNotify", {I("successCount", 2)}));
  ExpectBrokenBodiesRefused("notify/MergeFinishedNotify",
                            Body("MergeFinishedNotify", {I("addedCount", 2)}));
  // An overwrite result (three counts) read as an upload result (two): the third count
  // is a field the upload schema does not declare, kept and not read.
  Lines();
  // The Lines() call before this parse drops what the refused bodies above may have logged, so the
  // count that follows covers this parse alone.
  EXPECT_TRUE(ParseContent("notify/toCloudFinishNotify",
                           Body("OverrideFinishedNotify", {I("successCount", 2)})));
  // Exactly one line under the upload parser's name shows that the foreign body went through the
  // normal path, trace included.
  EXPECT_EQ(LinesOf(std::string(kFunction) + "ToCloudFinishNotifyParser::Parse").size(), 1u);
}

}  // namespace
