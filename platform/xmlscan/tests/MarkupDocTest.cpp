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
