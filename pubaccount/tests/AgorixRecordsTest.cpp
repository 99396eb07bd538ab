// The biz records: their defaults, the part list's text and the send-record operations.
#include "pubaccount/biz/AgorixRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using agorix::KelPublicMsgStruct;
using agorix::MessagePart;
using agorix::MessagePartList;

// Not every number starts at zero: a record used as made already carries a direction, a kind or
// some flags of 1, so code that fills only part of a record depends on these values.
TEST(AgorixRecordDefaults, NewRecordsStartEmpty) {
  agorix::PubMenu menu;
  EXPECT_TRUE(menu.commandid.IsEmpty() && menu.title.IsEmpty() && menu.submenu.empty());
  EXPECT_EQ(menu.type, 0);
  EXPECT_EQ(menu.priority, 0);

  agorix::IKelBizPubDetailInfo detail;
  EXPECT_TRUE(detail.paUuid.IsEmpty() && detail.company.IsEmpty());
  EXPECT_EQ(detail.activeStatus, 0);
  EXPECT_EQ(detail.acceptStatus, 0);

  KelPublicMsgStruct msg;
  EXPECT_EQ(msg.receivedDirection, 1);
  EXPECT_EQ(msg.activeStatus, 0);
  EXPECT_EQ(msg.recentKind, 0);
  EXPECT_EQ(msg.isPicText, 0);
  EXPECT_EQ(msg.msgTime, 0);
  EXPECT_TRUE(msg.body.IsEmpty() && msg.accountId.IsEmpty() && msg.contentType.empty());

  agorix::RecentContactRecord recent;
  EXPECT_EQ(recent.account[0], '\0');
  EXPECT_EQ(recent.recentKind, 1);
  EXPECT_EQ(recent.time, 0);

  agorix::HostContactRecord contact;
  EXPECT_EQ(contact.account[0], '\0');
  EXPECT_EQ(contact.name[0], '\0');
  EXPECT_TRUE(contact.text.IsEmpty());
  EXPECT_EQ((std::vector<int>{contact.kind, contact.value1, contact.flag1, contact.value2,
                              contact.flag2}),
            (std::vector<int>{1, 1, 1, 0, 1}));

  agorix::KelSendChatMessageArgs args;
  EXPECT_EQ(args.account[0], '\0');
  EXPECT_EQ(args.parts, nullptr);
  EXPECT_EQ(args.uploadStatus, 0);
}

// Each number is set away from its default, such as receivedDirection 2 where a new record has 1,
// so a copy that missed it would show. A field added to the record needs a line in both halves,
// since nothing here notices one left out.
TEST(AgorixRecordDefaults, CopiesCarryEveryField) {
  KelPublicMsgStruct msg;
  msg.body = L"<b/>";
  msg.timeText = L"2026-12-18 08:00";
  msg.mediaType = L"text/pic";
  msg.accountId = L"newsdesk";
  msg.msgUuid = L"u1";
  msg.activeStatus = 3;
  msg.receivedDirection = 2;
  msg.contentType = "text/plain";
  msg.displayName = L"News";
  msg.accountKind = L"6";
  msg.recentKind = 6;
  msg.isPicText = 1;
  msg.msgTime = 42;
  KelPublicMsgStruct copy = msg;
  EXPECT_EQ(copy.body, msg.body);
  EXPECT_EQ(copy.timeText, msg.timeText);
  EXPECT_EQ(copy.mediaType, msg.mediaType);
  EXPECT_EQ(copy.accountId, msg.accountId);
  EXPECT_EQ(copy.msgUuid, msg.msgUuid);
  EXPECT_EQ(copy.activeStatus, 3);
  EXPECT_EQ(copy.receivedDirection, 2);
  EXPECT_EQ(copy.contentType, "text/plain");
  EXPECT_EQ(copy.displayName, msg.displayName);
  EXPECT_EQ(copy.accountKind, msg.accountKind);
  EXPECT_EQ(copy.recentKind, 6);
  EXPECT_EQ(copy.isPicText, 1);
  EXPECT_EQ(copy.msgTime, 42);
}

// A part that counts its deletions.
class TestPart : public MessagePart {
 public:
  // deleted may be null for a part whose end is not counted; otherwise the counter has to outlive
  // the part, because the destructor writes through it.
  TestPart(int32_t kind, const wchar_t* text, int* deleted)
      : kind_(kind), text_(text), deleted_(deleted) {}
  ~TestPart() override {
    if (deleted_)
      ++*deleted_;
  }
  int32_t Kind() const override { return kind_; }
  kel::KelString DisplayText() const override { return text_; }

 private:
  int32_t kind_;
  kel::KelString text_;
  int* deleted_;
};

// The letters follow the position and not the kind: kinds 1, 3, 5 get A, B, C. The output of
// ToText therefore tells which positions were shown. The ninth letter is I, and a tenth part would
// start again at A.
std::unique_ptr<MessagePartList> PartsOfKinds(std::initializer_list<int32_t> kinds,
                                              int* deleted = nullptr) {
  auto list = std::make_unique<MessagePartList>();
  static const wchar_t* const kTexts[] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"I"};
  size_t i = 0;
  for (int32_t kind : kinds)
    list->parts.push_back(std::make_unique<TestPart>(kind, kTexts[i++ % 9], deleted));
  return list;
}

TEST(MessagePartListText, ShownKindsGoIntoTheFormat) {
  struct Case {
    std::initializer_list<int32_t> kinds;
    const wchar_t* format;
    const wchar_t* text;
  };
  const Case cases[] = {
      {{1, 3, 5}, L"", L"AC"},
      {{1, 3, 5}, L"<p>%s</p>", L"<p>AC</p>"},
      {{1, 3, 5}, L"<p>%ls</p>", L"<p>AC</p>"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, L"", L"ABCFGH"},
      {{}, L"[%s]", L"[]"},
      {{4}, L"", L""},
      // Only the first "%s" takes the text; "%%" is a percent sign.
      {{1}, L"%s and %s 100%%", L"A and %s 100%"},
      // Other conversions are never read as arguments.
      {{1}, L"%n%d%x %s%", L"%n%d%x A%"},
  };
  for (const Case& c : cases) {
    auto list = PartsOfKinds(c.kinds);
    list->format = c.format;
    EXPECT_EQ(list->ToText().str(), c.text) << c.format;
  }
}

TEST(MessagePartListText, ReleasingThePartsDeletesEachOnce) {
  // Declared ahead of the records, so it is destroyed after them and stays valid for the
  // destructors of any part they still hold.
  int deleted = 0;
  agorix::KelSendChatMessageArgs args;
  args.parts = PartsOfKinds({1, 2, 5}, &deleted);
  // The move hands the three parts to moved. Its first release deletes them, which brings the
  // count to 3; its second release and the one on the emptied args find nothing to delete.
  agorix::KelSendChatMessageArgs moved = std::move(args);
  moved.ReleaseParts();
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(moved.parts, nullptr);
  moved.ReleaseParts();
  args.ReleaseParts();
  EXPECT_EQ(deleted, 3);
}

TEST(SendRecordOperations, SetTheFieldsTheSendUses) {
  rcs::msg::SendMessageInfo info;
  EXPECT_EQ(info.messageType, 0);
  EXPECT_EQ(info.options, 0);
  EXPECT_TRUE(info.content.extensions.empty() && info.receivers.empty());

  // Both calls write the one entry PCTEXT, so the second text replaces the first instead of adding
  // another entry.
  agorix::SetTextExtension(info, "first", 5);
  agorix::SetTextExtension(info, "two", 3);
  ASSERT_EQ(info.content.extensions.size(), 1u);
  EXPECT_EQ(info.content.extensions["PCTEXT"].ToString(), "two");
  // A null text gives an empty value, even though the length passed with it is 4.
  agorix::SetTextExtension(info, nullptr, 4);
  EXPECT_EQ(info.content.extensions["PCTEXT"].ToString(), "");

  agorix::SetContentType(info, "text/plain");
  agorix::SetPeerUri(info, "pub:newsdesk@svc");
  agorix::AddReceiver(info, "a");
  agorix::AddReceiver(info, "b");
  EXPECT_EQ(info.content.contentType, "text/plain");
  EXPECT_EQ(info.peerUri, "pub:newsdesk@svc");
  EXPECT_EQ(info.receivers, (std::vector<std::string>{"a", "b"}));

  KelSendMessageArgs args;
  EXPECT_TRUE(args.uuid.empty() && args.peer.empty() && args.text.empty() && args.extra.empty());
  EXPECT_EQ(args.kind, 0);
  EXPECT_EQ(args.info, nullptr);
}

TEST(SendRecordOperations, CustomerFormUriIsFoundByItsExactName) {
  rcs::msg::RecvMsgContent content;
  EXPECT_EQ(agorix::FindCustomerFormUri(content), nullptr);
  // The lookup is case-sensitive: this spelling stays unfound, and only the all-lower-case key
  // added next gives a value.
  content.extensions["CustomerFormUri"] = kel::KelBuffer("x", 1);
  EXPECT_EQ(agorix::FindCustomerFormUri(content), nullptr);
  content.extensions["customerformuri"] = kel::KelBuffer("sip:c@x", 7);
  const kel::KelBuffer* value = agorix::FindCustomerFormUri(content);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->ToString(), "sip:c@x");
}

}  // namespace
