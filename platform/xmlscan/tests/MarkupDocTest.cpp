// CMarkup on documents in memory: parsing text, attributes, and writing.
#include <string>

#include <gtest/gtest.h>

#include "xmlscan/Markup.h"

namespace {

TEST(MarkupDoc, WritesNestedElementsWithAttributesInOrder) {
  CMarkup m;
  ASSERT_TRUE(m.SetDoc(nullptr));
  ASSERT_TRUE(m.AddElem(L"events"));
  ASSERT_TRUE(m.IntoElem());
  ASSERT_TRUE(m.AddElem(L"event"));
  ASSERT_TRUE(m.SetAttrib(L"type", L"x"));
  ASSERT_TRUE(m.AddElem(L"note", L"text"));
  ASSERT_TRUE(m.SetAttrib(L"b", L"2"));
  ASSERT_TRUE(m.SetAttrib(L"a", L"1"));
  ASSERT_TRUE(m.SetAttrib(L"b", L"3"));  // an existing attribute keeps its place
  ASSERT_TRUE(m.OutOfElem());
  EXPECT_EQ(m.GetDoc(), L"<events><event type=\"x\"/><note b=\"3\" a=\"1\">text</note></events>");
}

TEST(MarkupDoc, EscapesValuesAndTextsAndReadsThemBack) {
  const std::wstring value = L"a\"b<c>&d'e 中";
  CMarkup writer;
  ASSERT_TRUE(writer.AddElem(L"r", L"<x> & y"));
  ASSERT_TRUE(writer.SetAttrib(L"v", value.c_str()));
  const std::wstring doc = writer.GetDoc();
  EXPECT_EQ(doc.find(L"<x>"), std::wstring::npos) << doc;
  EXPECT_EQ(doc.find(L"\"b<"), std::wstring::npos) << doc;

  CMarkup reader;
  ASSERT_TRUE(reader.SetDoc(doc.c_str()));
  ASSERT_TRUE(reader.FindElem(L"r"));
  EXPECT_EQ(reader.GetAttrib(L"v"), value);
  EXPECT_EQ(reader.GetAttrib(L"V"), L"");  // names keep their case
  EXPECT_EQ(reader.GetData(), L"<x> & y");
}

// The exact written form of values and texts: each of the five characters as its entity
// wherever it stands (first, last, several in a row), everything else as it was, names
// and values outside ASCII included.
TEST(MarkupDoc, WritesEachSpecialCharacterAsItsEntityWhereverItStands) {
  struct Case {
    const wchar_t* value;
    const wchar_t* written;
  };
  const Case cases[] = {
      {L"", L""},
      {L"plain", L"plain"},
      {L"&", L"&amp;"},
      {L"<<>>", L"&lt;&lt;&gt;&gt;"},
      {L"&start", L"&amp;start"},
      {L"end'", L"end&apos;"},
      {L"a\"b'c", L"a&quot;b&apos;c"},
      {L"季度报告 & 附件.txt", L"季度报告 &amp; 附件.txt"},
      {L"\xD83D\xDE00<", L"\xD83D\xDE00&lt;"},  // a surrogate pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    CMarkup m;
    ASSERT_TRUE(m.AddElem(L"r", c.value));
    ASSERT_TRUE(m.SetAttrib(L"v", c.value));
    ASSERT_TRUE(m.SetAttrib(L"名", L"值"));
    const std::wstring text = *c.value ? std::wstring(L">") + c.written + L"</r>" : L"/>";
    EXPECT_EQ(m.GetDoc(), std::wstring(L"<r v=\"") + c.written + L"\" 名=\"值\"" + text);
  }
}

TEST(MarkupDoc, RefusesWhatIsNoDocumentAndASecondRoot) {
  CMarkup m;
  EXPECT_FALSE(m.SetDoc(L"<a><b></a>"));
  EXPECT_FALSE(m.FindElem());
  EXPECT_FALSE(m.SetDoc(L"<a/><b/>"));
  EXPECT_FALSE(m.SetDoc(L"just text"));
  EXPECT_FALSE(m.FindElem());
  EXPECT_EQ(m.GetAttrib(L"x"), L"");
  EXPECT_FALSE(m.SetAttrib(L"x", L"1"));  // nothing current
  ASSERT_TRUE(m.SetDoc(L""));
  ASSERT_TRUE(m.AddElem(L"a"));
  EXPECT_FALSE(m.AddElem(L"b"));
  EXPECT_FALSE(m.AddElem(L""));
  EXPECT_EQ(m.GetDoc(), L"<a/>");
}

}  // namespace
