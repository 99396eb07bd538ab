// The host's emoticon manager (data object 108): replacement of codes with the set
// tables, the longest code winning, no second pass over replacements, the extended
// answer's lifetime, and its absence.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "data/KelEmoticonData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/EmoticonControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

IKelEmoticonDataMgr* Emoticons() {
  return dynamic_cast<IKelEmoticonDataMgr*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(kKelEmoticonDataId));
}

std::string Utf8(const wchar_t* text) {
  return text ? kel::KelString(text).ToUTF8() : "(null)";
}

class EmoticonDataTest : public kelhost::HostFixture {};

TEST_F(EmoticonDataTest, ReplacesCodesFromTheStartWithTheLongestMatch) {
  kelhost::SetEmoticonTables({{"[微笑]", "<IMG src='smile'/>"},
                              {"[微笑了]", "<IMG src='smiled'/>"},
                              {"[", "<IMG src='bracket[微笑]'/>"},
                              {"", "never"}},
                             {{":-)", "<IMG src='ex'/>"}});
  struct Case {
    std::string text;
    bool replaced;
    std::string codes;     // after ReplaceEmoticons
    std::string extended;  // ReplaceEmoticonsEx of the text as it came
  };
  const std::vector<Case> cases = {
      {"你好[微笑]", true, "你好<IMG src='smile'/>", "(null)"},
      {"[微笑了][微笑]", true, "<IMG src='smiled'/><IMG src='smile'/>", "(null)"},
      // A replacement's markup is not scanned again.
      {"[x", true, "<IMG src='bracket[微笑]'/>x", "(null)"},
      {"没有表情", false, "没有表情", "(null)"},
      {"", false, "", "(null)"},
      {"a :-) b :-)", false, "a :-) b :-)", "a <IMG src='ex'/> b <IMG src='ex'/>"},
  };
  IKelEmoticonDataMgr* emoticons = Emoticons();
  ASSERT_NE(emoticons, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kel::KelString text = kel::KelString::FromUTF8(c.text.c_str());
    EXPECT_EQ(emoticons->ReplaceEmoticons(text), c.replaced);
    EXPECT_EQ(text.ToUTF8(), c.codes);
    const kel::KelString original = kel::KelString::FromUTF8(c.text.c_str());
    EXPECT_EQ(Utf8(emoticons->ReplaceEmoticonsEx(original.c_str())), c.extended);
  }
  EXPECT_EQ(emoticons->ReplaceEmoticonsEx(nullptr), nullptr);
}

TEST_F(EmoticonDataTest, AnExtendedAnswerLastsUntilTheSameThreadAsksAgain) {
  kelhost::SetEmoticonTables({}, {{"A", "1"}, {"B", "2"}});
  IKelEmoticonDataMgr* emoticons = Emoticons();
  const wchar_t* first = emoticons->ReplaceEmoticonsEx(L"AA");
  ASSERT_NE(first, nullptr);
  // Another thread's calls leave this thread's answer alone.
  std::thread other([emoticons] {
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(Utf8(emoticons->ReplaceEmoticonsEx(L"BB")), "22");
  });
  other.join();
  EXPECT_EQ(Utf8(first), "11");
  // A call with nothing to replace answers null and leaves the earlier answer as it was.
  EXPECT_EQ(emoticons->ReplaceEmoticonsEx(L"xyz"), nullptr);
  EXPECT_EQ(Utf8(first), "11");
}

TEST_F(EmoticonDataTest, StartsEmptyAndCanBeMadeAbsent) {
  IKelEmoticonDataMgr* emoticons = Emoticons();
  ASSERT_NE(emoticons, nullptr);
  kel::KelString text = L"[微笑]";
  EXPECT_FALSE(emoticons->ReplaceEmoticons(text));
  EXPECT_EQ(emoticons->ReplaceEmoticonsEx(text.c_str()), nullptr);
  kelhost::SetEmoticonManagerAbsent(true);
  EXPECT_EQ(Emoticons(), nullptr);
  kelhost::SetEmoticonManagerAbsent(false);
  EXPECT_EQ(Emoticons(), emoticons);
}

}  // namespace
