// Received-message records: the content's raw copy and extensions, and what
// deleting a record releases.
#include <gtest/gtest.h>

#include <string>

#include "messaging/content/public/INotifyContentData.h"
#include "messaging/transport/public/RecvMessageInfo.h"

namespace {

using rcs::msg::RecvMessageInfo;
using rcs::msg::RecvMsgContent;

// A parsed record that counts its releases.
class CountingRecord : public rcs::msg::INotifyContentData {
 public:
  // The counter is borrowed and must outlive the record, because Release writes to it.
  explicit CountingRecord(int* releases) : releases_(releases) {}
  // The count goes up first, since nothing of the object may be touched after it deletes itself.
  void Release() override {
    ++*releases_;
    delete this;
  }

 private:
  int* releases_;
};

std::string Raw(const RecvMsgContent& content) {
  return content.rawContent ? std::string(content.rawContent, content.rawLength) : "<none>";
}

TEST(RecvMsgContent, RawContentKeepsACopyOnlyForPositiveLengths) {
  struct Case {
    const char* data;
    int len;
    std::string expected;
  };
  const char bytes[] = {'a', '\0', 'b'};
  for (const Case& c : {Case{bytes, 3, std::string(bytes, 3)}, Case{bytes, 0, "<none>"},
                        Case{bytes, -5, "<none>"}, Case{nullptr, 4, "<none>"}}) {
    RecvMsgContent content;
    // An older content is set first, so the three refused inputs must clear the earlier copy and
    // its length, not just be ignored.
    content.SetRawContent("old", 3);
    content.SetRawContent(c.data, c.len);
    EXPECT_EQ(Raw(content), c.expected) << c.len;
    EXPECT_EQ(content.rawLength, c.expected == "<none>" ? 0 : c.len);
  }
}

TEST(RecvMsgContent, RawContentIsACopyOfTheCallersBytes) {
  std::string bytes = "content";
  RecvMsgContent content;
  content.SetRawContent(bytes.data(), static_cast<int>(bytes.size()));
  // Changing the caller's buffer afterwards would show through if only the pointer had been kept.
  bytes[0] = 'X';
  EXPECT_EQ(Raw(content), "content");
}

TEST(RecvMsgContent, ExtensionsAreReplacedByKeyAndComparedByteWise) {
  RecvMsgContent content;
  // Seven letters of care are not needed to count: "k", "K", "empty" and "negative" remain, which
  // makes 4. The second "k" replaces the first, and the null key adds nothing.
  content.SetExtension("k", "one", 3);
  content.SetExtension("K", "upper", 5);
  content.SetExtension("k", "two\0x", 5);
  content.SetExtension(nullptr, "ignored", 7);
  // A null value or a negative length still creates the entry, with size 0, whatever length came
  // with it.
  content.SetExtension("empty", nullptr, 9);
  content.SetExtension("negative", "abc", -1);

  ASSERT_NE(content.GetExtension("k"), nullptr);
  EXPECT_EQ(content.GetExtension("k")->ToString(), std::string("two\0x", 5));
  EXPECT_EQ(content.GetExtension("K")->ToString(), "upper");
  EXPECT_EQ(content.GetExtension("empty")->GetSize(), 0u);
  EXPECT_EQ(content.GetExtension("negative")->GetSize(), 0u);
  EXPECT_EQ(content.GetExtension("missing"), nullptr);
  EXPECT_EQ(content.GetExtension(nullptr), nullptr);
  EXPECT_EQ(content.extensions.size(), 4u);
}

// The content is created on the first GetContent and then reused. Destroy frees the record
// together with its content and releases the parsed record, so nothing may be used afterwards
// except the counter, which lives on the test's stack.
TEST(RecvMessageInfo, GetContentCreatesOnceAndDestroyReleasesTheParsedRecordOnce) {
  int releases = 0;
  auto* record = new RecvMessageInfo();
  EXPECT_EQ(record->refCount, 0);
  RecvMsgContent* content = record->GetContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(record->GetContent(), content);
  content->parsed = new CountingRecord(&releases);
  content->SetRawContent("abc", 3);
  record->Destroy();  // sanitizers report a leak or a double free
  EXPECT_EQ(releases, 1);
}

// Covers the two incomplete states: a record whose content was never created, and one whose
// content has no parsed record to release.
TEST(RecvMessageInfo, DestroyWithoutContentOrParsedRecord) {
  (new RecvMessageInfo())->Destroy();
  auto* record = new RecvMessageInfo();
  record->GetContent();
  record->Destroy();
}

}  // namespace
