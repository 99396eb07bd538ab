// The one ASCII case-insensitive comparison: only A-Z and a-z fold.

#include "toolkit/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaseFoldCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(AsciiCase, FoldsLettersOnlyInNarrowAndWideText) {
  const CaseFoldCase cases[] = {
      {"Object", "OBJECT", true},
      {"", "", true},
      {"a", "", false},
      {"abc", "abcd", false},
      {"Z", "z", true},
      {"@", "`", false},  // 0x40 and 0x60 differ by the case bit but are no letters
      {"[", "{", false},
      {"^_", "~\x7F", false},
      {"\xC3\x89", "\xC3\xA9", false},  // bytes above ASCII never fold
      {"\xE3\x81", "\xC3\x81", false},
      {"a\0b", "a", true},  // C strings end at the zero
  };
  for (const CaseFoldCase& c : cases) {
    EXPECT_EQ(c.equal, AsciiEqualsIgnoreCase(c.a, c.b)) << c.a << " / " << c.b;
    const std::wstring wa(c.a, c.a + std::char_traits<char>::length(c.a));
    const std::wstring wb(c.b, c.b + std::char_traits<char>::length(c.b));
    EXPECT_EQ(c.equal, AsciiEqualsIgnoreCase(wa, wb)) << c.a << " / " << c.b;
  }
  // Wide units that differ from letters by the case bit, or only above 16 bits.
  EXPECT_FALSE(
      AsciiEqualsIgnoreCase(std::wstring(1, wchar_t(0xC9)), std::wstring(1, wchar_t(0xE9))));
  EXPECT_FALSE(AsciiEqualsIgnoreCase(std::wstring(1, wchar_t(0x10041)), L"a"));
  EXPECT_FALSE(AsciiEqualsIgnoreCase(std::wstring(1, wchar_t(0xFF21)), L"\xFF41"));
}

TEST(AsciiCase, LowerCopyFoldsLettersAndKeepsEverythingElse) {
  EXPECT_EQ("abc@[`{z\xC3\x89", AsciiLowerCopy("AbC@[`{Z\xC3\x89"));
  EXPECT_EQ(std::wstring(L"mixed\x00C9\x0130z"), AsciiLowerCopy(L"MiXeD\x00C9\x0130Z"));
  EXPECT_EQ(std::string("a\0b", 3), AsciiLowerCopy(std::string("A\0B", 3)));
}

}  // namespace
