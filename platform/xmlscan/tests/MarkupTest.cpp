#include "xmlscan/Markup.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/testing/TempFolder.h"

namespace {

class Markup : public ::testing::Test {
 protected:
  std::wstring Write(const std::string& bytes, const std::string& name = "doc.xml") {
    std::ofstream(folder_.Native(name), std::ios::binary) << bytes;
    return kel::win32::Utf8ToUtf16(folder_.Native(name));
  }
  kel::win32::testing::TempFolder folder_;
};

TEST_F(Markup, WalksLevelsWithFindIntoAndOut) {
  CMarkup m;
  ASSERT_TRUE(m.Load(Write("<?xml version=\"1.0\"?><!-- c --><root a=\"1\">lead"
                           "<item>one</item><other/><item>two</item>"
                           "<group><item>inner</item></group></root>")
                         .c_str()));
  EXPECT_EQ(L"", m.GetTagName());  // nothing current before the first find
  EXPECT_FALSE(m.IntoElem());
  EXPECT_FALSE(m.OutOfElem());
  ASSERT_TRUE(m.FindElem());
  EXPECT_EQ(L"root", m.GetTagName());
  EXPECT_EQ(L"lead", m.GetData());
  EXPECT_FALSE(m.FindElem());  // the top level has one element

  // Children, iterated by name, then of any name.
  ASSERT_TRUE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"one", m.GetChildData());
  ASSERT_TRUE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"two", m.GetChildData());
  EXPECT_FALSE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"two", m.GetChildData());  // a failed find leaves the position
  ASSERT_TRUE(m.FindChildElem());
  EXPECT_EQ(L"", m.GetChildData());  // <group> holds no text of its own

  // Into the level of root's children: the current child becomes current.
  ASSERT_TRUE(m.IntoElem());
  EXPECT_EQ(L"group", m.GetTagName());
  ASSERT_TRUE(m.IntoElem());
  EXPECT_EQ(L"", m.GetTagName());
  ASSERT_TRUE(m.FindElem(L"item"));
  EXPECT_EQ(L"inner", m.GetData());
  ASSERT_TRUE(m.OutOfElem());
  EXPECT_EQ(L"group", m.GetTagName());
  EXPECT_EQ(L"inner", m.GetChildData());
  ASSERT_TRUE(m.OutOfElem());
  EXPECT_EQ(L"root", m.GetTagName());
  EXPECT_FALSE(m.OutOfElem());

  // Finding again from the start of a level after going into it fresh.
  ASSERT_TRUE(m.IntoElem());  // current: the child <group> found above
  EXPECT_EQ(L"group", m.GetTagName());
  EXPECT_FALSE(m.FindElem(L"item"));  // no <item> after <group>
}

TEST_F(Markup, FindChildElemStartsAtTheFirstElement) {
  CMarkup m;
  ASSERT_TRUE(m.Load(Write("<r><a>x</a></r>").c_str()));
  ASSERT_TRUE(m.FindChildElem(L"a"));
  EXPECT_EQ(L"r", m.GetTagName());
  EXPECT_EQ(L"x", m.GetChildData());
}

TEST_F(Markup, ReadsTextsAsWide) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring data;
  };
  const std::vector<Case> cases = {
      {"entities and character references", "<r>&lt;a&gt; &amp; &quot;&#x4E2D;&#25991;</r>",
       L"<a> & \"中文"},
      {"text and CDATA in order", "<r>a<x/>b<![CDATA[<c>]]>d</r>", L"ab<c>d"},
      {"UTF-8", "<r>渠道</r>", L"渠道"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<r>bom</r>", L"bom"},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0r\0>\0\x2D\x4E<\0/\0r\0>\0", 18),
       L"中"},
  };
  for (const Case& c : cases) {
    CMarkup m;
    ASSERT_TRUE(m.Load(Write(c.bytes).c_str())) << c.what;
    ASSERT_TRUE(m.FindElem()) << c.what;
    EXPECT_EQ(c.data, m.GetData()) << c.what;
  }
}

TEST_F(Markup, NeverExpandsEntitiesOfADocumentType) {
  CMarkup m;
  const bool loaded = m.Load(Write("<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;x</r>").c_str());
  const std::wstring data = loaded && m.FindElem() ? m.GetData() : std::wstring();
  EXPECT_EQ(std::wstring::npos, data.find(L"boom"));
}

TEST_F(Markup, RefusesWhatIsNoWellFormedDocument) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"no element", "<?xml version=\"1.0\"?><!-- only -->"},
      {"cut short", "<r><a>x</a>"},
      {"mismatched end", "<r></R>"},
      {"two top elements", "<a/><b/>"},
      {"plain text", "just text"},
  };
  for (const Case& c : cases) {
    CMarkup m;
    EXPECT_FALSE(m.Load(Write(c.bytes).c_str())) << c.what;
    EXPECT_FALSE(m.FindElem()) << c.what;
    EXPECT_EQ(L"", m.GetData()) << c.what;
  }
  CMarkup m;
  EXPECT_FALSE(m.Load(nullptr));
  EXPECT_FALSE(m.Load(kel::win32::Utf8ToUtf16(folder_.Native("missing.xml")).c_str()));
  EXPECT_FALSE(m.Load(kel::win32::Utf8ToUtf16(folder_.path()).c_str()));  // a folder
  // A document beyond the size limit is not read at all (a sparse file: no disk use).
  const std::wstring big = Write("<r>", "big.xml");
  std::filesystem::resize_file(folder_.Native("big.xml"), CMarkup::kMaxMarkupFileBytes + 1);
  EXPECT_FALSE(m.Load(big.c_str()));
}

TEST_F(Markup, LoadingAgainReplacesTheDocumentAndThePosition) {
  CMarkup m;
  ASSERT_TRUE(m.Load(Write("<first><a>1</a></first>", "1.xml").c_str()));
  ASSERT_TRUE(m.FindElem());
  ASSERT_TRUE(m.IntoElem());
  ASSERT_TRUE(m.Load(Write("<second>2</second>", "2.xml").c_str()));
  ASSERT_TRUE(m.FindElem());
  EXPECT_EQ(L"second", m.GetTagName());
  EXPECT_FALSE(m.Load(Write("<broken>", "3.xml").c_str()));
  EXPECT_FALSE(m.FindElem());  // a refused load leaves an empty document
}

}  // namespace
