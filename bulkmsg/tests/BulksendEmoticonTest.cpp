// The emoticon replacement of received display texts through the host's emoticon
// manager: codes first, the extended forms over that result, the text kept without a
// manager, and the display text of a received chat text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BulksendTestKit.h"
#include "bulkmsg/BulksendBiz.h"
#include "platform/host/control/EmoticonControl.h"
#include "platform/testkit/HostFixture.h"
#include "views/BulksendView.h"

namespace {

// Each test starts from two small tables, the codes and the extended forms, and calls the
// publisher singleton directly. The alt text of [微笑] holds :-), which the second table also knows,
// so a tag put in by the first step can be changed again by the second.
class BulksendEmoticonTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelhost::SetEmoticonTables(
        {{"[微笑]", "<IMG src='smile' alt=':-)'/>"}, {"[哭]", "<IMG src='cry'/>"}},
        {{":-)", "<IMG src='ex'/>"}, {"[害羞]", "<IMG src='shy'/>"}});
  }

  // Replaces in place: the wide copy of the text is changed by the call and then turned back into
  // UTF-8 for comparison.
  static std::string Replace(const std::string& text) {
    kel::KelString value = kel::KelString::FromUTF8(text.c_str());
    CBulksendBiz::Instance()->ReplaceEmoticonText(value);
    return value.ToUTF8();
  }
};

TEST_F(BulksendEmoticonTest, ReplacesCodesThenTheExtendedFormsOverTheResult) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // In the first row [微笑] becomes its tag, then the :-) inside that tag's alt text becomes the
  // 'ex' tag, which gives nested tags. [害羞] is found in the second table alone.
  const std::vector<Case> cases = {
      {"早[微笑]", "早<IMG src='smile' alt='<IMG src='ex'/>'/>"},
      {"[哭][害羞]", "<IMG src='cry'/><IMG src='shy'/>"},
      {"only :-)", "only <IMG src='ex'/>"},
      {"[哭]", "<IMG src='cry'/>"},
      {"nothing here", "nothing here"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Replace(c.text), c.expected);
  }
}

TEST_F(BulksendEmoticonTest, WithoutTheManagerTheTextStays) {
  kelhost::SetEmoticonManagerAbsent(true);
  EXPECT_EQ(Replace("早[微笑] :-)"), "早[微笑] :-)");
  kelhost::SetEmoticonManagerAbsent(false);
  // The tables outlive the manager's absence, so the same process replaces again at once.
  EXPECT_EQ(Replace("[哭]"), "<IMG src='cry'/>");
}

TEST_F(BulksendEmoticonTest, AReceivedTextIsEscapedBeforeItsEmoticonsAreReplaced) {
  const std::string raw = "a<b & \"c\" [微笑]";
  bulksendtest::FakeChatRecord parsed(L"<Font>a</Font>");
  KelBulksendInfo info;
  ASSERT_EQ(CBulksendBiz::Instance()->ConvertReceivedText(raw.data(), static_cast<int>(raw.size()),
                                                          &info, &parsed),
            0);
  // The shown text comes from the raw content, not from the parsed record's "a". Escaping after
  // the replacement would turn the inserted tags into visible text.
  EXPECT_EQ(info.displayText.ToUTF8(),
            "a&lt;b &amp; &quot;c&quot; <IMG src='smile' alt='<IMG src='ex'/>'/>");
}

}  // namespace
