// GUID texts: form, case and uniqueness.
#include "toolkit/GuidText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The 36-character hyphenated form with hex digits of one case only.
bool HasGuidForm(const std::string& text, bool upperCase) {
  if (text.size() != 36)
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return false;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    const bool letter = upperCase ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter)
      return false;
  }
  return true;
}

TEST(GuidText, EachCaseGivesNewTextsOfTheHyphenatedForm) {
  for (bool upperCase : {false, true}) {
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
      std::string text = "stale";
      NewGuidString(text, upperCase);
      EXPECT_TRUE(HasGuidForm(text, upperCase)) << text;
      seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 32u) << upperCase;
  }
}

}  // namespace
