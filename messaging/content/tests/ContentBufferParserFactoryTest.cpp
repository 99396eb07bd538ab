// The content-type table: keys, families, the unknown-type warning.
#include <memory>

#include "ContentTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"

namespace {

using contenttest::ContentTest;
using rcs::msg::ContentBufferParserFactory;

// Checks the table that leads from a content type to its parser: lookup by key, the result of
// Parse, and the warning Parse logs when no parser fits. All tests use the one Shared() instance.
// Reading the log also empties it, so the log tests clear it before they call Parse. The fixture
// itself adds nothing; it takes over the schema registration that Encode needs.
class FactoryTest : public ContentTest {};

TEST_F(FactoryTest, KnowsEveryContentTypeAndSharesTwoParsers) {
  ContentBufferParserFactory& factory = ContentBufferParserFactory::Shared();
  // An entry added to or removed from the table fails here, so this number has to move with it.
  EXPECT_EQ(factory.size(), 63u);
  for (const char* key : {"notify/InviteBuddy", "notify/EpidMPOPBack", "image/*", "audio/*",
                          "video/*", "message/sendsms-mdn", "notify/ScheduleMsgNotify",
                          "text/commontemplate", "notify/GroupInfoNotify"}) {
    EXPECT_NE(factory.FindParser(key), nullptr) << key;
  }
  EXPECT_EQ(factory.FindParser("text/mixpictext"), factory.FindParser("text/htmlfragment"));
  EXPECT_EQ(factory.FindParser("application/file"), factory.FindParser("application/nbfile"));
  EXPECT_NE(factory.FindParser("text/plain"), nullptr);
  EXPECT_EQ(factory.FindParser(nullptr), nullptr);
  // Lookup takes the key as it stands: other case or parameters after the type find nothing.
  EXPECT_EQ(factory.FindParser("IMAGE/*"), nullptr);
  EXPECT_EQ(factory.FindParser("text/plain; charset=utf-8"), nullptr);
  EXPECT_EQ(&factory, &ContentBufferParserFactory::Shared());
}

TEST_F(FactoryTest, TypesWithoutParserAreWarnedAboutAsReceived) {
  struct Case {
    const char* contentType;
    bool warned;
  } cases[] = {
      {"notify/PubAccNotify", true},
      {"", true},
      {"IMAGE/JPEG", true},  // the family test is case-sensitive
      {"text/plain; charset=utf-8", true},
      {"notify/ScheduleMsgNotify", false},  // a parser that finds nothing logs nothing
  };
  for (const Case& c : cases) {
    // Drops lines left by the previous case, so that the single line expected below can only come
    // from this Parse.
    Lines();
    EXPECT_EQ(ContentBufferParserFactory::Shared().Parse(c.contentType, "x", 1), nullptr);
    const auto lines = LinesOf("rcs::msg::ContentBufferParserFactory::Parse");
    if (!c.warned) {
      EXPECT_TRUE(lines.empty()) << c.contentType;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.contentType;
    EXPECT_EQ(lines[0], std::string("[MQTTClient]-- 不能找到Parser:") + c.contentType);
  }
  Lines();
  EXPECT_EQ(ContentBufferParserFactory::Shared().Parse(nullptr, "x", 1), nullptr);
  EXPECT_TRUE(Lines().empty()) << "a null type is no warning";
}

TEST_F(FactoryTest, MediaFamiliesReachTheirParserWhereverTheyStand) {
  ContentBufferParserFactory& factory = ContentBufferParserFactory::Shared();
  // Every type of a family reaches the family's key; unknown types warn, family types don't.
  for (const char* type : {"image/jpeg", "x-image/png;q=1", "video/mp4 image/gif", "audio/amr",
                           "video/3gpp", "application/audio/x"}) {
    Lines();
    // An empty body is enough, since only the choice of parser counts: the absence of a warning
    // shows that one was found.
    factory.Parse(type, "", 0);
    EXPECT_TRUE(LinesOf("rcs::msg::ContentBufferParserFactory::Parse").empty()) << type;
  }
}

TEST_F(FactoryTest, ScheduleNotifyGoesThroughTheTable) {
  // Takes one field through the whole path: set in a message, serialized, parsed by way of the
  // table and read back from the typed record.
  const std::string body = contenttest::Encode(
      "ScheduleMsgNotify", [](rly_proto* m) { rly_proto_put_string(m, "uuid", "u-1"); });
  std::unique_ptr<rcs::msg::INotifyContentData, contenttest::ReleaseRecord> record(
      ContentBufferParserFactory::Shared().Parse("notify/ScheduleMsgNotify", body.data(),
                                                 static_cast<int>(body.size())));
  auto* schedule = dynamic_cast<rcs::msg::IRcsScheduleMsgNotifyData*>(record.get());
  ASSERT_NE(schedule, nullptr);
  EXPECT_STREQ(schedule->GetUuid(), "u-1");
}

}  // namespace
