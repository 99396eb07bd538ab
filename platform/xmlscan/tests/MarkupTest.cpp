/*
 * Exercises CMarkup, a document with a movable position, as a reader of files and as a writer in
 * memory. The reading tests store exact bytes in a temporary folder, load them by path, and then
 * step with find, into and out while checking the name and text at each stop. The writing tests
 * start from SetDoc or a new object, add elements at the current level, and compare the whole
 * result of GetDoc. Both groups also check that refused input leaves an empty document behind, and
 * that refused additions leave the text unchanged.
 */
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
  // The stream is a temporary, so the file is flushed and closed before the path is returned and
  // loaded. Binary mode keeps the bytes exact, which the byte-order mark cases need. A second call
  // with the same name overwrites the earlier file.
  std::wstring Write(const std::string& bytes, const std::string& name = "doc.xml") {
    std::ofstream(folder_.Native(name), std::ios::binary) << bytes;
    return kel::win32::Utf8ToUtf16(folder_.Native(name));
  }
  kel::win32::testing::TempFolder folder_;
};

// Two positions are tracked: the current element and the current child below it. Find moves
// forward among siblings, into turns the child into the current element, and out makes the parent
// current again.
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
  // The failed find leaves root current, so the child searches below still run under root.
  EXPECT_FALSE(m.FindElem());  // the top level has one element

  // Children, iterated by name, then of any name.
  ASSERT_TRUE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"one", m.GetChildData());
  ASSERT_TRUE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"two", m.GetChildData());
  EXPECT_FALSE(m.FindChildElem(L"item"));
  EXPECT_EQ(L"two", m.GetChildData());  // a failed find leaves the position
  ASSERT_TRUE(m.FindChildElem());
  // Text further down does not count: the word inside group belongs to its item child.
  EXPECT_EQ(L"", m.GetChildData());  // <group> holds no text of its own

  // Into the level of root's children: the current child becomes current.
  ASSERT_TRUE(m.IntoElem());
  EXPECT_EQ(L"group", m.GetTagName());
  ASSERT_TRUE(m.IntoElem());
  // No child of group had been chosen, so the position is before its first child and a find must
  // come first.
  EXPECT_EQ(L"", m.GetTagName());
  ASSERT_TRUE(m.FindElem(L"item"));
  EXPECT_EQ(L"inner", m.GetData());
  ASSERT_TRUE(m.OutOfElem());
  EXPECT_EQ(L"group", m.GetTagName());
  // Going out keeps the element just left as the current child of group, so its text can still be
  // read from above.
  EXPECT_EQ(L"inner", m.GetChildData());
  ASSERT_TRUE(m.OutOfElem());
  EXPECT_EQ(L"root", m.GetTagName());
  EXPECT_FALSE(m.OutOfElem());

  // Finding again from the start of a level after going into it fresh.
  ASSERT_TRUE(m.IntoElem());  // current: the child <group> found above
  EXPECT_EQ(L"group", m.GetTagName());
  // A find continues from the current element and does not wrap round. Both item children of root
  // stand before group, so neither is found.
  EXPECT_FALSE(m.FindElem(L"item"));  // no <item> after <group>
}

// No FindElem comes first: with nothing current, the child search itself makes the first top
// element current.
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
  // The UTF-16 case contains NUL bytes, so its length is given: 2 for the mark, 6 for the start
  // tag, 2 for the character and 8 for the end tag make 18. The reference 25991 is hexadecimal
  // 6587, the second Chinese character expected in the first case.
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
  // Two outcomes pass: the load is refused, or it succeeds and the entity's replacement text does
  // not show up in the data. A refusal leaves the string empty, so the search below finds nothing.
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
  // A new object for each case means that the empty answers come from the refused load and not
  // from an earlier one.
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
  // resize_file needs an existing file, hence the small write before it. One byte past the limit
  // is the smallest size that must be refused.
  std::filesystem::resize_file(folder_.Native("big.xml"), CMarkup::kMaxMarkupFileBytes + 1);
  EXPECT_FALSE(m.Load(big.c_str()));
}

TEST_F(Markup, LoadingAgainReplacesTheDocumentAndThePosition) {
  CMarkup m;
  ASSERT_TRUE(m.Load(Write("<first><a>1</a></first>", "1.xml").c_str()));
  ASSERT_TRUE(m.FindElem());
  ASSERT_TRUE(m.IntoElem());
  // The position is still inside the first document here. The next find reaches the new top
  // element, so loading must have reset the level too.
  ASSERT_TRUE(m.Load(Write("<second>2</second>", "2.xml").c_str()));
  ASSERT_TRUE(m.FindElem());
  EXPECT_EQ(L"second", m.GetTagName());
  EXPECT_FALSE(m.Load(Write("<broken>", "3.xml").c_str()));
  EXPECT_FALSE(m.FindElem());  // a refused load leaves an empty document
}

// Writing.

TEST(MarkupWriter, WritesNestedElementsWithoutWhitespaceAndTheDeclarationAsGiven) {
  CMarkup m;
  // SetDoc accepts a declaration with no element after it, as a start for writing, while Load
  // refuses a file without an element.
  ASSERT_TRUE(m.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  ASSERT_TRUE(m.AddElem(L"body"));
  ASSERT_TRUE(m.IntoElem());
  ASSERT_TRUE(m.AddElem(L"info"));
  ASSERT_TRUE(m.IntoElem());
  ASSERT_TRUE(m.AddElem(L"name", L"列表"));
  ASSERT_TRUE(m.AddElem(L"empty"));
  // Out makes info current again, so the next AddElem places its element after info, inside body.
  ASSERT_TRUE(m.OutOfElem());
  ASSERT_TRUE(m.AddElem(L"after", L"1"));
  // AddChildElem leaves the current element where it is, so c1 and c2 become siblings inside
  // after.
  ASSERT_TRUE(m.AddChildElem(L"c1", L"x"));
  ASSERT_TRUE(m.AddChildElem(L"c2"));
  EXPECT_EQ(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><info><name>列表</name><empty/>"
      L"</info><after>1<c1>x</c1><c2/></after></body>",
      m.GetDoc());

  // Without a declaration none is written; a new document replaces the old one.
  ASSERT_TRUE(m.SetDoc(nullptr));
  EXPECT_EQ(L"", m.GetDoc());
  ASSERT_TRUE(m.AddElem(L"root", L"t"));
  EXPECT_EQ(L"<root>t</root>", m.GetDoc());
}

TEST(MarkupWriter, EscapesTheFiveEntitiesInTextSoItReadsBack) {
  const std::wstring outside = L"<object type=\"x\"/> & 'q'";
  CMarkup m;
  ASSERT_TRUE(m.AddElem(L"v", outside.c_str()));
  const std::wstring doc = m.GetDoc();
  EXPECT_EQ(L"<v>&lt;object type=&quot;x&quot;/&gt; &amp; &apos;q&apos;</v>", doc);
  CMarkup back;
  ASSERT_TRUE(back.SetDoc(doc.c_str()));
  ASSERT_TRUE(back.FindElem(L"v"));
  EXPECT_EQ(outside, back.GetData());
  EXPECT_FALSE(back.FindChildElem());  // text only: no element came in
}

TEST(MarkupWriter, RefusesWhatWouldNotMakeOneWellFormedDocument) {
  struct Case {
    const wchar_t* name;
    bool added;
  };
  const std::vector<Case> names = {
      {L"ok_name-1.x", true}, {L"", false},    {L"1abc", false},
      {L"a b", false},        {L"a<b", false}, {L"a\"b", false},
  };
  for (const Case& c : names) {
    CMarkup m;
    // Each name gets its own object, because a second top element would be refused whatever its
    // name.
    EXPECT_EQ(c.added, m.AddElem(c.name)) << kel::win32::Utf16ToUtf8(c.name);
  }
  CMarkup m;
  EXPECT_FALSE(m.AddElem(nullptr));
  EXPECT_FALSE(m.AddChildElem(L"child"));  // nothing current
  ASSERT_TRUE(m.AddElem(L"root"));
  EXPECT_FALSE(m.AddElem(L"second"));  // one top element only
  EXPECT_EQ(L"<root/>", m.GetDoc());

  EXPECT_FALSE(m.SetDoc(L"<a><b></a>"));
  // The refused text also discards the root element written before it.
  EXPECT_EQ(L"", m.GetDoc());
  EXPECT_FALSE(m.SetDoc(L"<a/><b/>"));
  EXPECT_TRUE(m.SetDoc(L"<a x=\"1&amp;\">t</a>"));
  EXPECT_EQ(L"<a x=\"1&amp;\">t</a>", m.GetDoc());
}

}  // namespace
